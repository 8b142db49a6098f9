/*
 * Checks how frame summaries are read from JSON, first as single texts and then as files in a
 * folder. The parsing tests separate what makes a whole file refused from what only leaves one
 * value absent. The folder tests give their files modification times counted back from one
 * instant, so order and limits do not depend on how fast the test runs. There, files() shows which
 * paths are listed and in what order, and recent() shows which of them yield a summary within a
 * limit.
 */
#include "model/frame_summary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A whole file of the format with the given members after the required ones; a member
// given again replaces the earlier one, as the reader keeps the last of repeated keys.
std::string file(const std::string& members = "",
                 const std::string& required = R"("format": "ombrel-frame-summary",
  "version": 1, "exe": "C:\\Games\\Doom\\DOOMx64.exe", "pid": 4242, "started": 1800000000)") {
  // A repeated key can change a required member but not remove it; to leave one out, a test passes
  // its own `required`.
  return "{" + required + (members.empty() ? "" : ", " + members) + "}";
}

TEST(FrameSummaryFile, ReadsEveryField) {
  // The members include one the format does not know, with an array as its value; it must not
  // disturb the others.
  const auto summary = FrameSummaryFile::parse(file(R"("updated": 1800000060.5,
      "frames": 3600, "seconds": 60.5, "paused_seconds": 2, "avg_fps": 59.9, "low1_fps": 41,
      "low01_fps": 30, "p50_ms": 16.6, "p99_ms": 24, "max_ms": 80, "over50": 3,
      "over100": 1, "drawn_w": 2560, "drawn_h": 1440, "unknown": [1, 2])"));
  ASSERT_TRUE(summary);
  // One backslash on each side: the raw string in file() holds two, which JSON reads as one, and
  // the literal here is escaped for C++.
  EXPECT_EQ(summary->exe, "C:\\Games\\Doom\\DOOMx64.exe");
  EXPECT_EQ(summary->pid, 4242);
  EXPECT_EQ(summary->started, Date::fromUnixSeconds(1'800'000'000));
  EXPECT_EQ(summary->updated, Date::fromUnixSeconds(1'800'000'060.5));
  EXPECT_EQ(summary->frames, 3600);
  EXPECT_EQ(summary->seconds, 60.5);
  EXPECT_EQ(summary->pausedSeconds, 2);
  EXPECT_EQ(summary->averageFPS, 59.9);
  EXPECT_EQ(summary->low1FPS, 41);
  EXPECT_EQ(summary->low01FPS, 30);
  EXPECT_EQ(summary->p50Milliseconds, 16.6);
  EXPECT_EQ(summary->p99Milliseconds, 24);
  EXPECT_EQ(summary->maxMilliseconds, 80);
  EXPECT_EQ(summary->over50, 3);
  EXPECT_EQ(summary->over100, 1);
  EXPECT_EQ(summary->drawnWidth, 2560);
  EXPECT_EQ(summary->drawnHeight, 1440);
  EXPECT_TRUE(summary->hasFrameRate());
}

TEST(FrameSummaryFile, RefusesFilesThatAreNotSummaries) {
  // From the fifth entry on, most are complete summaries with one required member wrong, so only
  // that member can cause the refusal. The two that pass their own `required` leave out "started"
  // and "version". The last is 300 arrays deep and must end in a plain refusal too.
  const std::string refused[] = {
      "",
      "not json",
      "[1, 2]",
      R"({"format": "ombrel-frame-summary", "version": 1)",  // cut off mid-write
      file(R"("version": 2)"),
      file(R"("version": "1")"),
      file(R"("version": true)"),
      file(R"("format": "other")"),
      file(R"("exe": "")"),
      file(R"("exe": 7)"),
      file(R"("pid": -1)"),
      file(R"("pid": 2147483647)"),
      file(R"("pid": "12")"),
      file(R"("started": 0)"),
      file(R"("started": -5)"),
      file(R"("started": true)"),
      file("", R"("format": "ombrel-frame-summary", "version": 1, "exe": "a.exe", "pid": 1)"),
      file("", R"("format": "ombrel-frame-summary", "exe": "a.exe", "pid": 1, "started": 1)"),
      std::string(300, '[') + std::string(300, ']'),
  };
  for (const auto& bytes : refused) {
    // Prints at most 120 characters, which keeps the 600 brackets of the last entry out of the
    // log.
    EXPECT_FALSE(FrameSummaryFile::parse(bytes)) << bytes.substr(0, 120);
  }
}

TEST(FrameSummaryFile, LenientValues) {
  auto summary = FrameSummaryFile::parse(file(R"("version": 1.0, "pid": 3.9)"));
  ASSERT_TRUE(summary) << "1.0 is the version 1";
  EXPECT_EQ(summary->pid, 3) << "counts are truncated";
  EXPECT_EQ(summary->updated, summary->started) << "no update yet: the start";

  // Two kinds of fallback: frames, seconds and the drawn width become 0, while rates, times and
  // the "over" counts become absent. The text "9" is not turned into a number.
  summary = FrameSummaryFile::parse(file(R"("updated": 0, "frames": -3, "seconds": -1,
      "avg_fps": 0, "low1_fps": -2, "over100": 2147483647, "drawn_w": true, "max_ms": "9")"));
  ASSERT_TRUE(summary) << "values out of range go absent; the file stays";
  EXPECT_EQ(summary->updated, summary->started);
  EXPECT_EQ(summary->frames, 0);
  EXPECT_EQ(summary->seconds, 0);
  EXPECT_FALSE(summary->averageFPS);
  EXPECT_FALSE(summary->low1FPS);
  EXPECT_FALSE(summary->maxMilliseconds);
  EXPECT_FALSE(summary->over100) << "a count out of range is no count, never 0";
  EXPECT_FALSE(summary->over50) << "nor is one the file leaves out";
  EXPECT_EQ(summary->drawnWidth, 0);
  EXPECT_FALSE(summary->hasFrameRate());

  // This is 1000 seconds before the start at 1800000000; the reader neither refuses it nor raises
  // it to the start.
  summary = FrameSummaryFile::parse(file(R"("updated": 1799999000)"));
  ASSERT_TRUE(summary) << "an update before the start is kept as it is";
  EXPECT_EQ(summary->updated, Date::fromUnixSeconds(1'799'999'000));
}

class FrameSummaryFolderTest : public ::testing::Test {
 protected:
  // A summary file of the program, modified `age` seconds before a fixed instant.
  fs::path write(const std::string& name, const std::string& contents, int age) {
    const fs::path path = folder / name;
    testing::writeFile(path, contents);
    fs::last_write_time(path, base - std::chrono::seconds(age));
    return path;
  }
  // The name goes into the JSON unescaped, so it must hold no quotes or backslashes.
  static std::string of(const std::string& exe) {
    return file("", R"("format": "ombrel-frame-summary", "version": 1, "exe": ")" + exe +
                        R"(", "pid": 1, "started": 1800000000)");
  }
  std::vector<std::string> exes(const std::vector<FrameSummary>& summaries) {
    std::vector<std::string> out;
    for (const auto& summary : summaries) out.push_back(summary.exe);
    return out;
  }

  testing::TempDir temp;
  // Only a path: the fixture does not create the folder, and the test of a missing folder relies
  // on that.
  fs::path folder = temp / "frames";
  // Taken once per test, so two files with the same age have exactly equal times and form a real
  // tie.
  fs::file_time_type base = fs::file_time_type::clock::now();
};

TEST_F(FrameSummaryFolderTest, ListsJSONFilesNewestFirstThenByName) {
  // "b" is written before "a" with the same age, so only the sort by name can put "a" first. The
  // hidden file, the text file and the one in the subfolder are the newest, so they would lead the
  // list if they were let in.
  write("b-2.json", of("b"), 10);
  write("a-1.json", of("a"), 10);
  write("new-3.JSON", of("new"), 1);
  write("old-4.json", of("old"), 100);
  write(".hidden-5.json", of("hidden"), 0);
  write("notes.txt", of("text"), 0);
  fs::create_directories(folder / "sub");
  write("sub/deep-6.json", of("deep"), 0);

  std::vector<std::string> names;
  for (const auto& path : FrameSummaryFile::files(folder)) {
    names.push_back(path.filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"new-3.JSON", "a-1.json", "b-2.json", "old-4.json"}));
  EXPECT_EQ(exes(FrameSummaryFolder().recent(folder, 30)),
            (std::vector<std::string>{"new", "a", "b", "old"}));
}

TEST_F(FrameSummaryFolderTest, DamagedFilesCountTowardsTheLimit) {
  write("damaged-1.json", R"({"format": "ombrel-frame-summary", "vers)", 1);
  write("wrong-2.json", file(R"("version": 2)"), 2);
  // A folder with a summary's name takes up a place as well. If it were passed over, the limit of
  // 4 below would reach "older".
  fs::create_directories(folder / "folder-3.json");
  fs::last_write_time(folder / "folder-3.json", base - std::chrono::seconds(3));
  write("good-4.json", of("good"), 4);
  write("older-5.json", of("older"), 5);

  const FrameSummaryFolder reader;
  // The ages 1 to 5 are also the places in the list: four places cover the three unreadable
  // entries and "good", three cover only the unreadable ones.
  EXPECT_EQ(exes(reader.recent(folder, 4)), (std::vector<std::string>{"good"}));
  EXPECT_TRUE(reader.recent(folder, 3).empty()) << "older files never stand in for damaged ones";
  EXPECT_EQ(exes(reader.recent(folder, 30)), (std::vector<std::string>{"good", "older"}));
  EXPECT_TRUE(reader.recent(folder, 0).empty());
  EXPECT_TRUE(reader.recent(folder, -1).empty());
}

TEST_F(FrameSummaryFolderTest, AMissingFolderHasNoSummaries) {
  EXPECT_TRUE(FrameSummaryFile::files(folder).empty());
  EXPECT_TRUE(FrameSummaryFolder().recent(folder, 30).empty());
  // Now the path exists but is a regular file, which must give an empty result as well.
  testing::writeFile(folder, "a file, not a folder");
  EXPECT_TRUE(FrameSummaryFolder().recent(folder, 30).empty());
}

TEST_F(FrameSummaryFolderTest, AnOversizedFileIsSkipped) {
  // The padding alone is as long as the cap, so the whole file exceeds it. The content is
  // otherwise a valid summary with an unknown member, which leaves size as the only reason to skip
  // it.
  write("huge-1.json", file(R"("pad": ")" + std::string(FrameSummaryFile::sizeCap, 'x') + "\""), 1);
  write("fine-2.json", of("fine"), 2);
  EXPECT_EQ(exes(FrameSummaryFolder().recent(folder, 30)), (std::vector<std::string>{"fine"}));
}

}  // namespace
}  // namespace ombrel
