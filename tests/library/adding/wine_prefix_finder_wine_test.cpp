// A prefix that Wine itself made is recognised where another app would keep it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "library/adding/wine_prefix_finder.h"
#include "support/debian_wine.h"
#include "support/test_support.h"

namespace ombrel::WinePrefixFinder {
namespace {

namespace fs = std::filesystem;

TEST(RealWinePrefix, AWinebootedPrefixIsFoundInsideABottlesFolder) {
  testing::TempDir dir;
  const fs::path start = fs::canonical(dir.path()) / "Bottles";
  fs::create_directories(start);
  const fs::path prefix = start / "Games";
  std::string why;
  if (!testing::copyTemplateBottle(prefix, why)) GTEST_SKIP() << why;
  EXPECT_TRUE(isPrefix(prefix));
  // Its dosdevices links and the user folders linked to the home folder are not followed.
  const Result result = find(start.string());
  EXPECT_EQ(result, (Result{{{prefix, {"Bottles", "Games"}}}, false}));
}

}  // namespace
}  // namespace ombrel::WinePrefixFinder
