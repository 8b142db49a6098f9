#include "platform/resource_folder.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(ResourceFolder, ExecutableFolderHoldsThisTest) {
  std::optional<fs::path> folder = ResourceFolder::executableFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(fs::exists(*folder / "platform_tests"));
}

// An installed program (bin/ beside share/) and one with its data files beside it.
TEST(ResourceFolder, BesideTheProgramThenInTheInstalledShareFolder) {
  testing::TempDir prefix;
  fs::create_directories(prefix / "bin");
  EXPECT_EQ(ResourceFolder::find("ombrel", prefix / "bin"), std::nullopt);
  fs::create_directories(prefix / "share/ombrel/resources");
  EXPECT_EQ(ResourceFolder::find("ombrel", prefix / "bin"), prefix / "share/ombrel/resources");
  EXPECT_EQ(ResourceFolder::find("other", prefix / "bin"), std::nullopt);
  fs::create_directories(prefix / "bin/resources");
  EXPECT_EQ(ResourceFolder::find("ombrel", prefix / "bin"), prefix / "bin/resources");
  testing::writeFile(prefix / "other/bin/resources", "a file is no folder");
  EXPECT_EQ(ResourceFolder::find("ombrel", prefix / "other/bin"), std::nullopt);
}

// The build links the checkout's data files beside the test programs, as beside the app,
// so no environment is needed to find them.
TEST(ResourceFolder, TheBuildTreeHasTheCheckoutsFilesBesideItsPrograms) {
  std::optional<fs::path> found = ResourceFolder::find("ombrel");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(fs::canonical(*found), fs::canonical(testing::sourceDir() / "resources"));
}

}  // namespace
}  // namespace ombrel
