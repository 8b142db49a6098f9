#include "core/app_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(AppBundle, SetFolderWinsWhileItExists) {
  testing::TempDir folder;
  AppBundle::setResourcesFolder(folder.path());
  EXPECT_EQ(AppBundle::resourcesFolder(), folder.path());
  AppBundle::setResourcesFolder(folder / "missing");
  EXPECT_FALSE(AppBundle::resourcesFolder().has_value());
  AppBundle::setResourcesFolder(std::nullopt);
}

TEST(AppBundle, FallsBackToTheSourceTree) {
  testing::TempDir source;
  fs::create_directories(source / "resources");
  testing::ScopedEnv environment("OMBREL_SOURCE_DIR", source.path().string());
  EXPECT_EQ(AppBundle::resourcesFolder(), source / "resources");
}

TEST(AppBundle, ProgramFolders) {
  const auto folder = AppBundle::executableFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_EQ(AppBundle::contentsFolder(), folder->parent_path());
}

}  // namespace
}  // namespace ombrel
