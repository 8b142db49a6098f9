/*
 * Follows a growing log through one LogTail per test, alternating between changing the file on
 * disk and calling readNewLines. The tail carries two things from call to call: an offset, where
 * the next read starts, and pending, the bytes after the last line feed. A call returns the lines
 * completed since the previous one. The file can also shrink, be replaced, be missing or be no
 * regular file at that path, and each case fixes what happens to that state.
 */
#include "base/log_tail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class LogTailTest : public ::testing::Test {
 protected:
  // The stream closes on return, so the bytes are in the file before the test's next read. Binary
  // mode keeps carriage returns and malformed bytes as given.
  void append(std::string_view bytes) {
    std::ofstream out(log_, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Must stay above log_, whose initializer uses it.
  testing::TempDir dir_;
  fs::path log_ = dir_ / "steam-shaders.log";
};

TEST_F(LogTailTest, StartsAtThePresentEndOfTheFile) {
  append("--- earlier run\nold line\n");
  LogTail tail(log_);
  EXPECT_EQ(tail.offset, 25u);
  EXPECT_EQ(tail.readNewLines(), Lines{});

  append("--- 2026-03-04T05:06:07Z fossilize (Preparing shaders)\n");
  EXPECT_EQ(tail.readNewLines(), Lines{"--- 2026-03-04T05:06:07Z fossilize (Preparing shaders)"});
}

TEST_F(LogTailTest, MissingFileIsReadFromItsFirstByteOnceItExists) {
  LogTail tail(log_);
  EXPECT_EQ(tail.offset, 0u);
  EXPECT_EQ(tail.readNewLines(), Lines{});
  append("one\ntwo\n");
  EXPECT_EQ(tail.readNewLines(), (Lines{"one", "two"}));
}

TEST_F(LogTailTest, CallsWithoutNewBytesChangeNothing) {
  LogTail tail(log_);
  append("x\npartial");
  EXPECT_EQ(tail.readNewLines(), Lines{"x"});
  // The copy is taken while "partial" is pending, so the comparison would also catch an idle call
  // that dropped or doubled those bytes.
  LogTail before = tail;
  EXPECT_EQ(tail.readNewLines(), Lines{});
  EXPECT_EQ(tail.readNewLines(), Lines{});
  EXPECT_EQ(tail, before);
}

TEST_F(LogTailTest, UnfinishedLinesWaitForTheirLineFeedAndEmptyLinesAreKept) {
  LogTail tail(log_);
  append("a");
  EXPECT_EQ(tail.readNewLines(), Lines{});
  append("b\n\nc");
  EXPECT_EQ(tail.readNewLines(), (Lines{"ab", ""}));
  EXPECT_EQ(tail.pending, (std::vector<std::uint8_t>{'c'}));
  append("\r\n");
  EXPECT_EQ(tail.readNewLines(), Lines{"c\r"});
  EXPECT_TRUE(tail.pending.empty());
}

TEST_F(LogTailTest, LargeArrivalsComeInPortionsOfAtMostOneChunk) {
  LogTail tail(log_);
  std::string line(99, 'p');
  std::string all;
  for (int i = 0; i < 30'000; ++i) all += line + "\n";
  append(all);

  Lines received;
  // The 30,000 lines of 100 bytes make 3,000,000 bytes. Three calls must take them all and none
  // may come back empty.
  for (int call = 0; call < 3; ++call) {
    std::uint64_t before = tail.offset;
    Lines portion = tail.readNewLines();
    EXPECT_LE(tail.offset - before, LogTail::chunkSize);
    EXPECT_FALSE(portion.empty());
    received.insert(received.end(), portion.begin(), portion.end());
  }
  EXPECT_EQ(received.size(), 30'000u);
  EXPECT_EQ(received.back(), line);
  EXPECT_EQ(tail.offset, all.size());
  EXPECT_EQ(tail.readNewLines(), Lines{});
}

TEST_F(LogTailTest, ShorterFileIsReadAgainFromItsStart) {
  LogTail tail(log_);
  append("first run, line one\nfirst run, line two\nunfinished");
  EXPECT_EQ(tail.readNewLines().size(), 2u);

  // A trim cuts the log down; the program goes on writing at the new end.
  fs::resize_file(log_, 0);
  // The call that finds the file shorter than the offset must also drop "unfinished", or it would
  // be glued to the next line written.
  EXPECT_EQ(tail.readNewLines(), Lines{});
  EXPECT_EQ(tail.offset, 0u);
  EXPECT_TRUE(tail.pending.empty());
  append("--- trimmed\nafter\n");
  EXPECT_EQ(tail.readNewLines(), (Lines{"--- trimmed", "after"}));

  // A shorter file moved into place (rotation) is read from its first byte too.
  testing::writeFile(dir_ / "new.log", "fresh\n");
  // The offset is 18 here and the new file has 6 bytes, so its length alone reveals the change.
  fs::rename(dir_ / "new.log", log_);
  EXPECT_EQ(tail.readNewLines(), Lines{"fresh"});
}

TEST_F(LogTailTest, ReplacementAtLeastAsLongIsReadOnFromTheOldOffset) {
  LogTail tail(log_);
  append("12345\n");
  EXPECT_EQ(tail.readNewLines(), Lines{"12345"});
  testing::writeFile(dir_ / "new.log", "abcdefgh\nij\n");
  fs::rename(dir_ / "new.log", log_);
  // Only length is compared: with the offset at 6 and 12 bytes in the new file, reading resumes at
  // "gh".
  EXPECT_EQ(tail.readNewLines(), (Lines{"gh", "ij"}));
}

TEST_F(LogTailTest, InvalidUTF8BecomesReplacementCharactersWithoutDroppingLines) {
  LogTail tail(log_);
  // The lone \xc3 is followed by a line feed, which must still end the line and not be swallowed
  // as part of the broken character.
  append("ok \xff\xfe end\n\xc3\n\xc3\xa9t\xc3\xa9\n");
  EXPECT_EQ(tail.readNewLines(),
            (Lines{"ok \xef\xbf\xbd\xef\xbf\xbd end", "\xef\xbf\xbd", "\xc3\xa9t\xc3\xa9"}));
}

TEST_F(LogTailTest, CallerCanMoveTheOffset) {
  append("one\ntwo\n");
  LogTail tail(log_);
  tail.offset = 4;
  EXPECT_EQ(tail.readNewLines(), Lines{"two"});
}

TEST_F(LogTailTest, AFifoOrALinkInThePlaceOfTheLogGivesNoLines) {
  LogTail tail(log_);
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(log_.c_str(), 0600), 0);
  EXPECT_EQ(tail.readNewLines(), Lines{});
  fs::remove(log_);
  const fs::path elsewhere = dir_ / "elsewhere.log";
  testing::writeFile(elsewhere, "not ours\n");
  fs::create_symlink(elsewhere, log_);
  EXPECT_EQ(tail.readNewLines(), Lines{});
}

}  // namespace
}  // namespace ombrel
