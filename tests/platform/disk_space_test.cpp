/*
 * Checks how DiskSpace judges free space, decides whether a copy can be a clone, and adds up a
 * folder's allocated size. Its questions to the system go through a Probe of replaceable
 * functions: withFree and withVolumes fill in only those a test needs, which gives exact numbers
 * on any machine. The live tests use a default DiskSpace or its static functions on temporary
 * folders.
 */
#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "support/process_end.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Every path reports the same free space; nullopt stands for a volume whose free space can't be
// read.
DiskSpace withFree(std::optional<std::int64_t> free) {
  DiskSpace::Probe probe;
  probe.available = [free](const fs::path&) { return free; };
  return DiskSpace(probe);
}

TEST(DiskSpace, HasRoom) {
  const DiskSpace ten = withFree(10'000'000'000);
  // The last argument is kept free on top of the size asked for: 5 + 5 billion fits 10 billion
  // exactly, and one byte more doesn't.
  EXPECT_TRUE(ten.hasRoom(5'000'000'000, "/", 5'000'000'000));
  EXPECT_FALSE(ten.hasRoom(5'000'000'001, "/", 5'000'000'000));
  // Adding 1 to the largest 64-bit value would overflow, so a plain sum could turn negative and
  // pass as room.
  EXPECT_FALSE(ten.hasRoom(std::numeric_limits<std::int64_t>::max(), "/", 1));

  const DiskSpace unknown = withFree(std::nullopt);
  // Unknown free space counts as room, even for the largest size.
  EXPECT_TRUE(unknown.hasRoom(std::numeric_limits<std::int64_t>::max(), "/", 0));
  EXPECT_FALSE(unknown.available("/").has_value());
}

TEST(DiskSpace, NearestExistingFolder) {
  testing::TempDir folder;
  EXPECT_EQ(DiskSpace::nearestExistingFolder(folder / "a" / "b" / "c"), folder.path());
  // The ".." is resolved although "a" doesn't exist, so the climb ends at the folder itself.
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

// Only the exact path "/from" gets the source's volume and any other path the destination's, so
// callers must pass "/from" as the source.
DiskSpace withVolumes(std::optional<std::uint64_t> source, std::optional<std::uint64_t> destination,
                      bool clones) {
  DiskSpace::Probe probe;
  probe.volume = [=](const fs::path& path) { return path == "/from" ? source : destination; };
  probe.clones = [clones](const fs::path&) { return clones; };
  return DiskSpace(probe);
}

TEST(DiskSpace, ClonesOnlyInsideOneVolumeThatClones) {
  EXPECT_TRUE(withVolumes(1, 1, true).canClone("/from", "/to"));
  EXPECT_FALSE(withVolumes(1, 1, false).canClone("/from", "/to")) << "a volume without reflinks";
  EXPECT_FALSE(withVolumes(1, 2, true).canClone("/from", "/to")) << "two volumes";
  // An unknown volume is no match, even where the probe says that cloning works.
  EXPECT_FALSE(withVolumes(std::nullopt, 1, true).canClone("/from", "/to"));
}

TEST(DiskSpace, LiveCloneAnswerMatchesWhatTheVolumeDoes) {
  testing::TempDir folder;
  testing::writeFile(folder / "a", "x");
  // Whether this machine's temporary folder makes reflinks is asked of the kernel directly.
  const std::string probe = (folder / "probe").string();
  // With --reflink=always cp fails instead of falling back to a plain copy, so an exit status of 0
  // means a reflink was made.
  const bool reflinks =
      testing::runAndRead({.executable = "/bin/cp",
                           .arguments = {"--reflink=always", (folder / "a").string(), probe}})
          .status == ExitStatus::exited(0);
  const DiskSpace live;
  EXPECT_EQ(live.canClone(folder / "a", folder / "b"), reflinks);
  // The file cp made must go before the count, which should find only "a".
  fs::remove(probe);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "the clone trial leaves no file behind";
}

TEST(DiskSpace, AllocatedSizeCountsRegularFilesOnly) {
  testing::TempDir folder;
  fs::create_directories(folder / "empty" / "nested");
  // Folders add nothing themselves, and a missing path is 0 rather than an error.
  EXPECT_EQ(DiskSpace::allocatedSize(folder.path()), 0);
  EXPECT_EQ(DiskSpace::allocatedSize(folder / "missing"), 0);
  testing::writeFile(folder / "data" / "big.bin", std::string(100'000, 'x'));
  fs::create_symlink(folder / "data" / "big.bin", folder / "link");
  const std::int64_t size = DiskSpace::allocatedSize(folder.path());
  // Space is allocated in blocks, so the size is checked as a range: with 4 KiB blocks, 100,000
  // bytes take 25 of them, 102,400 bytes. Following the link would count the file twice and pass
  // 200,000.
  EXPECT_GE(size, 100'000);
  EXPECT_LT(size, 200'000) << "the link adds nothing";
}

TEST(DiskSpace, AllocatedSizeSkipsFoldersItCantListAndGoesOn) {
  testing::TempDir folder;
  // Root can list a folder whatever its permissions, so the locked folders only work for an
  // unprivileged user. The result comes back as text, empty when all went well.
  const std::string answer = testing::asUnprivilegedUser(folder.path(), [&]() -> std::string {
    // Locked folders between the readable ones, so some come before others in any listing.
    constexpr int kOpen = 8;
    for (int i = 0; i < kOpen; ++i) {
      const fs::path locked = folder / "tree" / ("locked-" + std::to_string(i));
      testing::writeFile(locked / "hidden.bin", std::string(100'000, 'x'));
      // Locked only after its file is written, as nothing can be created in it afterwards.
      fs::permissions(locked, fs::perms::none);
      testing::writeFile(folder / "tree" / ("open-" + std::to_string(i)) / "deep" / "data.bin",
                         std::string(100'000, 'x'));
    }
    const std::int64_t size = DiskSpace::allocatedSize(folder / "tree");
    // Unlocked before either check can return, so that the folders can be listed and removed
    // again.
    for (int i = 0; i < kOpen; ++i) {
      fs::permissions(folder / "tree" / ("locked-" + std::to_string(i)), fs::perms::owner_all);
    }
    // The 8 open files hold 800,000 bytes, the least a full walk can count; with the 8 locked ones
    // it would be 1,600,000 or more.
    if (size < kOpen * 100'000) return "counted only " + std::to_string(size) + " bytes";
    if (size >= 2 * kOpen * 100'000) return "counted the locked files too";
    return "";
  });
  EXPECT_EQ(answer, "");
}

}  // namespace
}  // namespace ombrel
