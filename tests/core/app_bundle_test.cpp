/*
 * Checks which resources folder is reported and how the program's own folders relate to it. The
 * folder set with setResourcesFolder is static state that outlives a test, so the first test sets
 * it back to nullopt and the second relies on that.
 */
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
  // A set folder that doesn't exist gives no value; the program's own folder doesn't step in.
  AppBundle::setResourcesFolder(folder / "missing");
  EXPECT_FALSE(AppBundle::resourcesFolder().has_value());
  AppBundle::setResourcesFolder(std::nullopt);
}

TEST(AppBundle, WithoutASetFolderTheProgramsOwnIsUsed) {
  const auto folder = AppBundle::resourcesFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, *AppBundle::executableFolder() / "resources");
  EXPECT_TRUE(fs::exists(*folder / "engines.json"));
}

TEST(AppBundle, ProgramFolders) {
  const auto folder = AppBundle::executableFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_EQ(AppBundle::contentsFolder(), folder->parent_path());
}

}  // namespace
}  // namespace ombrel
