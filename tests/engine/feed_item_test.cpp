/*
 * Checks how engine version strings become lists of numbers, how two such lists are ordered, and
 * when a feed item may run on a given app build and system. The version tests feed versionParts
 * results into compareVersionParts, so both must agree that the revision is the last element.
 */
#include "engine/feed_item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_release.h"
#include "engine/readiness.h"

namespace ombrel {
namespace {

using Parts = std::vector<std::int64_t>;

TEST(VersionParts, OfEngineVersions) {
  // Each run of digits becomes a part and the revision goes last, 0 when there is none: "2.0rc1"
  // gives 2, 0, 1 and then 0. A run too large for 64 bits is dropped, which leaves {5, 0}.
  const std::vector<std::pair<std::string, Parts>> cases = {
      {"ombrel-20260101.7", {20260101, 7, 0}},
      {"ombrel-20260101.7-r2", {20260101, 7, 2}},
      {"ombrel-20260101.7-dev", {20260101, 7, 0}},
      {"ombrel-20260101.1-dev-r3", {20260101, 1, 3}},
      {"1.0", {1, 0, 0}},
      {"2.0rc1", {2, 0, 1, 0}},
      {"ombrel-99999999999999999999.5", {5, 0}},
      {"", {0}},
  };
  for (const auto& [version, parts] : cases) EXPECT_EQ(versionParts(version), parts) << version;
}

TEST(CompareVersionParts, Order) {
  EXPECT_TRUE(compareVersionParts({1, 2, 1}, {1, 2}));
  // Lists aren't padded with zeros: on a shared prefix the longer one is newer, so {0} beats {}.
  EXPECT_FALSE(compareVersionParts({1, 2}, {1, 2, 0}));
  EXPECT_TRUE(compareVersionParts({1, 3}, {1, 2, 9}));
  EXPECT_FALSE(compareVersionParts({1, 2, 3}, {1, 2, 3}));
  EXPECT_FALSE(compareVersionParts({}, {}));
  EXPECT_TRUE(compareVersionParts({0}, {}));
  // The dev build orders equal to its release; a numbered build after a revision.
  EXPECT_FALSE(compareVersionParts(versionParts("ombrel-20260101.7-dev"),
                                   versionParts("ombrel-20260101.7")));
  EXPECT_TRUE(compareVersionParts(versionParts("ombrel-20260101.12"),
                                  versionParts("ombrel-20260101.7-r9")));
}

TEST(FeedItemSupported, ByBuildAndSystem) {
  FeedItem item;
  EXPECT_TRUE(item.isSupported(0, SystemVersion{1, 0, 0}));
  item.minimumApp = 100;
  EXPECT_FALSE(item.isSupported(99, SystemVersion{27, 0, 0}));
  EXPECT_TRUE(item.isSupported(100, SystemVersion{27, 0, 0}));
  // Missing components count as zero, so "14" admits 14.0.0.
  item.minimumMacOS = "14";
  EXPECT_TRUE(item.isSupported(100, SystemVersion{14, 0, 0}));
  EXPECT_TRUE(item.isSupported(100, SystemVersion{15, 1, 0}));
  item.minimumMacOS = "14.4";
  EXPECT_FALSE(item.isSupported(100, SystemVersion{14, 3, 9}));
  item.minimumMacOS = "27.0.1";
  EXPECT_FALSE(item.isSupported(100, SystemVersion{27, 0, 0}));
}

TEST(FeedItemSupported, NoMacOSMinimumAppliesWhereTheSystemIsNoMacOS) {
  FeedItem item;
  item.minimumApp = 100;
  for (const char* minimum : {"14", "27.1", "99", "99.9.9", "not a version"}) {
    item.minimumMacOS = minimum;
    // Without a system version the minimum isn't compared, so even unreadable text passes.
    EXPECT_TRUE(item.isSupported(100, std::nullopt)) << minimum;
    // This machine's own answer.
    EXPECT_TRUE(item.isSupported(100, Readiness::currentMacOS())) << minimum;
  }
  // The app's own build still counts.
  EXPECT_FALSE(item.isSupported(99, std::nullopt));
}

}  // namespace
}  // namespace ombrel
