/*
 * Checks how BottleFile reads, copies and finds files in a bottle, against real files, links and a
 * FIFO on disk. The fixture makes a temporary folder with a bottle folder inside it, so a test can
 * place targets and copies beside the bottle as well as in it. Refused reads come back as an empty
 * optional and refused copies as false, so the tests compare results instead of catching
 * exceptions. Most refusals use a limit far above the file's size, which leaves the kind of path
 * as the only reason to fail.
 */
#include "bottles/bottle_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Keeps a refused read apart from an empty file: nullopt stays nullopt, while zero bytes become an
// empty string.
std::optional<std::string> text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

class BottleFileTest : public ::testing::Test {
 protected:
  // Must stay above bottle_, whose initializer uses it: members are initialized in the order they
  // are declared.
  TempDir dir_;
  fs::path bottle_ = dir_ / "bottle";
  void SetUp() override { fs::create_directories(bottle_); }
};

TEST_F(BottleFileTest, ReadsUpToExactlyTheLimit) {
  writeFile(bottle_ / "ten", "0123456789");
  EXPECT_EQ(text(BottleFile::data(bottle_ / "ten", 10)), "0123456789");
  // The limit is inclusive and never truncates: ten bytes pass with a limit of 10, and with 9
  // there is no result at all, not the first nine bytes.
  EXPECT_EQ(BottleFile::data(bottle_ / "ten", 9), std::nullopt);
  writeFile(bottle_ / "empty", "");
  auto empty = BottleFile::data(bottle_ / "empty", 10);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST_F(BottleFileTest, OverLimitFailsBeforeAnythingIsRead) {
  writeFile(bottle_ / "eleven", "01234567890");
  int calls = 0;
  EXPECT_FALSE(BottleFile::read(bottle_ / "eleven", 10, [&](BottleFile::Chunk) {
    ++calls;
    return true;
  }));
  // Eleven bytes against a limit of 10 fail without one call, so a callback never has to undo work
  // on the start of a file that turns out too big.
  EXPECT_EQ(calls, 0);
}

TEST_F(BottleFileTest, ReadsInBufferSizedChunksAndStopsWhenAsked) {
  // Two full buffers and 5 bytes more, so the last chunk is a short one and its size must be the
  // bytes read, not the buffer's size.
  writeFile(bottle_ / "big", std::string(BottleFile::bufferBytes * 2 + 5, 'a'));
  std::vector<std::size_t> sizes;
  EXPECT_TRUE(BottleFile::read(bottle_ / "big", BottleFile::maxTextBytes, [&](auto chunk) {
    sizes.push_back(chunk.size());
    return true;
  }));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{BottleFile::bufferBytes, BottleFile::bufferBytes, 5}));
  int calls = 0;
  // A callback that returns false ends the read after that chunk and makes read itself return
  // false, the same answer as for a file over the limit.
  EXPECT_FALSE(BottleFile::read(bottle_ / "big", BottleFile::maxTextBytes, [&](auto) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

TEST_F(BottleFileTest, RefusesLinksFoldersAndDevices) {
  writeFile(dir_ / "outside.txt", "secret");
  fs::create_symlink(dir_ / "outside.txt", bottle_ / "link.txt");
  EXPECT_EQ(BottleFile::data(bottle_ / "link.txt", 100), std::nullopt);
  // The target is only 6 bytes long, so the limit of 100 can't be what refuses it. The copy must
  // not leave an empty destination behind either.
  EXPECT_FALSE(BottleFile::copy(bottle_ / "link.txt", dir_ / "copy", 100));
  EXPECT_FALSE(fs::exists(dir_ / "copy"));
  fs::create_directories(bottle_ / "folder");
  EXPECT_EQ(BottleFile::data(bottle_ / "folder", 100), std::nullopt);
  EXPECT_EQ(BottleFile::data("/dev/null", 100), std::nullopt);
  // Opening a FIFO for reading normally blocks until a writer opens it. There is no writer here,
  // so a read that waited for one would hang the test.
  ASSERT_EQ(::mkfifo((bottle_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(BottleFile::data(bottle_ / "fifo", 100), std::nullopt);
  EXPECT_EQ(BottleFile::data(bottle_ / "missing", 100), std::nullopt);
}

TEST_F(BottleFileTest, RefusesALinkAtAnyPartBelowTheBottle) {
  writeFile(dir_ / "elsewhere/Manifests/a.item", "{}");
  fs::create_directories(bottle_ / "drive_c");
  fs::create_directory_symlink(dir_ / "elsewhere", bottle_ / "drive_c/ProgramData");
  const fs::path file = bottle_ / "drive_c/ProgramData/Manifests/a.item";
  // The third argument is the fence: the parts between it and the file are checked too. a.item is
  // an ordinary file, but ProgramData on the way to it is a link, so the read is refused.
  EXPECT_EQ(BottleFile::data(file, 100, bottle_), std::nullopt);
  // Only the file's own folder fenced: the linked folder above it is not looked at.
  EXPECT_EQ(text(BottleFile::data(file, 100)), "{}");
  // A path that isn't below the fence is refused outright.
  EXPECT_EQ(BottleFile::data(dir_ / "elsewhere/Manifests/a.item", 100, bottle_), std::nullopt);
}

TEST_F(BottleFileTest, TheBottleFolderItselfMayBeReachedThroughALink) {
  writeFile(bottle_ / "drive_c/x.txt", "x");
  fs::create_directory_symlink(bottle_, dir_ / "alias");
  // Here the fence is itself a link. Only what lies below it is checked, and drive_c and x.txt are
  // real, so the read succeeds.
  EXPECT_EQ(text(BottleFile::data(dir_ / "alias/drive_c/x.txt", 10, dir_ / "alias")), "x");
}

TEST_F(BottleFileTest, CopiesIntoANewPrivateFile) {
  writeFile(bottle_ / "db", "rows");
  ASSERT_TRUE(BottleFile::copy(bottle_ / "db", dir_ / "copy", 100));
  EXPECT_EQ(testing::readFile(dir_ / "copy"), "rows");
  // The mask keeps the nine read, write and execute bits. The result must be exactly 0600, so
  // group and others get nothing.
  EXPECT_EQ(fs::status(dir_ / "copy").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(BottleFileTest, CopyNeverOverwritesAndLeavesNothingOnFailure) {
  writeFile(bottle_ / "db", "new");
  writeFile(dir_ / "existing", "old");
  EXPECT_FALSE(BottleFile::copy(bottle_ / "db", dir_ / "existing", 100));
  EXPECT_EQ(testing::readFile(dir_ / "existing"), "old");
  // "new" is 3 bytes, one over the limit of 2. The destination must not exist afterwards, not even
  // empty or partly written.
  EXPECT_FALSE(BottleFile::copy(bottle_ / "db", dir_ / "small", 2));
  EXPECT_FALSE(fs::exists(dir_ / "small"));
  EXPECT_FALSE(BottleFile::copy(bottle_ / "missing", dir_ / "none", 100));
  EXPECT_FALSE(fs::exists(dir_ / "none"));
}

TEST_F(BottleFileTest, ChildIsFoundWithoutRegardToCaseInItsOwnSpelling) {
  writeFile(bottle_ / "game-1.info", "{}");
  // The path returned carries the name as it is on disk, not as the caller spelled it, so it also
  // opens on a file system that minds case.
  EXPECT_EQ(BottleFile::child("GAME-1.INFO", bottle_), bottle_ / "game-1.info");
  EXPECT_EQ(BottleFile::child("game-2.info", bottle_), std::nullopt);
  // A folder that doesn't exist counts as having no such child; it is not an error.
  EXPECT_EQ(BottleFile::child("x", bottle_ / "missing"), std::nullopt);
}

TEST_F(BottleFileTest, IsDirectoryFollowsLinks) {
  fs::create_directories(bottle_ / "real");
  fs::create_directory_symlink(bottle_ / "real", bottle_ / "linked");
  writeFile(bottle_ / "file", "");
  EXPECT_TRUE(BottleFile::isDirectory(bottle_ / "real"));
  // Unlike data and copy, which refuse a link as the file, this check accepts a link that leads to
  // a folder.
  EXPECT_TRUE(BottleFile::isDirectory(bottle_ / "linked"));
  EXPECT_FALSE(BottleFile::isDirectory(bottle_ / "file"));
  EXPECT_FALSE(BottleFile::isDirectory(bottle_ / "missing"));
}

}  // namespace
}  // namespace ombrel
