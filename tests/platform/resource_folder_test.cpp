#include "platform/resource_folder.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

TEST(ResourceFolder, ExecutableFolderHoldsThisTest) {
  std::optional<std::filesystem::path> folder = ResourceFolder::executableFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(std::filesystem::exists(*folder / "platform_tests"));
}

TEST(ResourceFolder, FallsBackToTheCheckout) {
  testing::TempDir checkout;
  testing::ScopedEnv source("OMBREL_SOURCE_DIR", checkout.path().string());
  EXPECT_EQ(ResourceFolder::find("ombrel"), std::nullopt);  // no resources folder there yet
  std::filesystem::create_directory(checkout / "resources");
  EXPECT_EQ(ResourceFolder::find("ombrel"), checkout / "resources");
}

TEST(ResourceFolder, NoneWithoutACheckout) {
  testing::ScopedEnv source("OMBREL_SOURCE_DIR", std::nullopt);
  EXPECT_EQ(ResourceFolder::find("ombrel"), std::nullopt);
}

}  // namespace
}  // namespace ombrel
