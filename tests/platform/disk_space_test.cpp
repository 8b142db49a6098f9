#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

DiskSpace withFree(std::optional<std::int64_t> free) {
  DiskSpace::Probe probe;
  probe.available = [free](const fs::path&) { return free; };
  return DiskSpace(probe);
}

TEST(DiskSpace, HasRoom) {
  const DiskSpace ten = withFree(10'000'000'000);
  EXPECT_TRUE(ten.hasRoom(5'000'000'000, "/", 5'000'000'000));
  EXPECT_FALSE(ten.hasRoom(5'000'000'001, "/", 5'000'000'000));
  EXPECT_FALSE(ten.hasRoom(std::numeric_limits<std::int64_t>::max(), "/", 1));

  const DiskSpace unknown = withFree(std::nullopt);
  EXPECT_TRUE(unknown.hasRoom(std::numeric_limits<std::int64_t>::max(), "/", 0));
  EXPECT_FALSE(unknown.available("/").has_value());
}

TEST(DiskSpace, NearestExistingFolder) {
  testing::TempDir folder;
  EXPECT_EQ(DiskSpace::nearestExistingFolder(folder / "a" / "b" / "c"), folder.path());
  EXPECT_EQ(DiskSpace::nearestExistingFolder(folder / "a" / ".." / "x"), folder.path());
  EXPECT_EQ(DiskSpace::nearestExistingFolder(folder.path()), folder.path());
  EXPECT_EQ(DiskSpace::nearestExistingFolder("/no-such-folder-here/x"), fs::path("/"));
}

TEST(DiskSpace, LiveProbeMeasuresTheParentOfAMissingFolder) {
  testing::TempDir folder;
  const DiskSpace live;
  const auto free = live.available(folder / "not" / "yet");
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0);
  EXPECT_TRUE(live.probe().fileSystem(folder / "not").has_value());
  EXPECT_EQ(live.probe().volume(folder.path()), live.probe().volume(folder / "not" / "yet"));
}

}  // namespace
}  // namespace ombrel
