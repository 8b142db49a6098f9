/*
 * Pins down how the raw logs of a session are picked, filtered and cut before they go into its
 * folder. engineLogs() chooses one process and one segment from file names, sizes and summaries.
 * Other functions judge content line by line, drop what doesn't fit and keep the result within a
 * size limit. Several of them return no value, not an empty text, where nothing usable is left.
 */
#include "play/tuning_logs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

std::string bytes(std::size_t count) { return std::string(count, 'x'); }

TEST(TuningEngineLogs, ChoosesTheGamesProcessAndItsLargestSegment) {
  TempDir raw;
  // The first number in a name is the process and the second the segment. Segment 2 of process 12
  // beats segment 1 with 500 bytes, or 900 with its .prev file, against 300. The .prev file is
  // listed ahead of the current one.
  writeFile(raw / "frames-12-1.frames.csv", bytes(300));
  writeFile(raw / "frames-12-2.frames.csv", bytes(500));
  writeFile(raw / "frames-12-2.frames.prev.csv", bytes(400));
  writeFile(raw / "frames-12-2.frames.json", R"({"exe":"Game.exe"})");
  writeFile(raw / "shaders-12.shaders.csv", bytes(10));
  writeFile(raw / "frames-12-1.frames.json", R"({"exe":"C:\\Games\\Game.exe"})");
  // Names that parse as no process add nothing.
  writeFile(raw / "frames-99.frames.csv", bytes(9000));
  // At 9000 bytes, each of these files would win on size if its name were accepted.
  writeFile(raw / "frames-98-x.frames.csv", bytes(9000));
  writeFile(raw / ".frames-97-1.frames.csv", bytes(9000));

  const TuningSession::EngineLogs logs = TuningSession::engineLogs(raw.path(), {"game.exe"}, {});
  EXPECT_EQ(logs.pid, 12);
  ASSERT_TRUE(logs.frames);
  EXPECT_EQ(*logs.frames, (std::vector<fs::path>{raw / "frames-12-2.frames.prev.csv",
                                                 raw / "frames-12-2.frames.csv"}));
  EXPECT_EQ(logs.framesSummary, raw / "frames-12-2.frames.json");
  EXPECT_EQ(logs.shaders, (std::vector<fs::path>{raw / "shaders-12.shaders.csv"}));
  EXPECT_FALSE(logs.shadersSummary);
  EXPECT_FALSE(logs.pipelineCache);
}

TEST(TuningEngineLogs, TriesProcessesBySizeAndLetsTheFrameSummaryDecideFirst) {
  TempDir raw;
  // Process 41 is larger and so is tried first, but its frame summary names launcher.exe. That
  // settles it, although its shader summary names game.exe, and the choice falls to 40.
  writeFile(raw / "frames-40-1.frames.csv", bytes(200));
  writeFile(raw / "frames-40-1.frames.json", R"({"exe":"game.exe"})");
  writeFile(raw / "frames-41-1.frames.csv", bytes(500));
  writeFile(raw / "frames-41-1.frames.json", R"({"exe":"launcher.exe"})");
  writeFile(raw / "shaders-41.shaders.json", R"({"exe":"game.exe"})");
  writeFile(raw / "pipeline-cache-a.json", "{}");

  EXPECT_EQ(TuningSession::engineLogs(raw.path(), {"Game.exe"}, {}).pid, 40);
  // A given process without CSV files is ignored.
  EXPECT_EQ(TuningSession::engineLogs(raw.path(), {"Game.exe"}, 7).pid, 40);
  // Process 41 has CSV files, so giving its number is enough: the launcher.exe in its frame
  // summary isn't held against it.
  EXPECT_EQ(TuningSession::engineLogs(raw.path(), {"Game.exe"}, 41).pid, 41);
  // Without names the largest process; with names that match none, none, but the
  // pipeline-cache log still.
  EXPECT_EQ(TuningSession::engineLogs(raw.path(), {}, {}).pid, 41);
  const TuningSession::EngineLogs none = TuningSession::engineLogs(raw.path(), {"other.exe"}, {});
  EXPECT_FALSE(none.pid);
  EXPECT_FALSE(none.frames);
  EXPECT_EQ(none.pipelineCache, raw / "pipeline-cache-a.json");
  EXPECT_EQ(TuningSession::engineLogs(raw / "missing", {}, {}), TuningSession::EngineLogs{});
}

TEST(TuningEngineLogs, EqualSegmentsGoToTheSmallerNumber) {
  TempDir raw;
  writeFile(raw / "frames-5-3.frames.csv", bytes(100));
  writeFile(raw / "frames-5-2.frames.csv", bytes(100));
  const TuningSession::EngineLogs logs = TuningSession::engineLogs(raw.path(), {}, {});
  EXPECT_EQ(logs.frames, (std::vector<fs::path>{raw / "frames-5-2.frames.csv"}));
}

TEST(TuningHeadAndTail, KeepsAQuarterFromTheStartAndTheRestFromTheEnd) {
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) lines.push_back("line-" + std::string(i < 10 ? "000" : "00") +
                                               std::to_string(i));
  for (const std::string& line : lines) ASSERT_EQ(line.size(), 9u);
  const TuningSession::HeadAndTail kept = TuningSession::keepHeadAndTail(lines, 100);
  EXPECT_TRUE(kept.truncated);
  ASSERT_EQ(kept.lines.size(), 10u);
  EXPECT_EQ(kept.lines[1], lines[1]);
  EXPECT_EQ(kept.lines[2], lines[22]);
  EXPECT_EQ(kept.lines.back(), lines.back());
  EXPECT_FALSE(TuningSession::keepHeadAndTail(lines, 300).truncated);
}

TEST(TuningFramesLog, KeepsOnlyStampedOverlayLines) {
  struct Case {
    std::string line;
    bool kept;
  };
  // Each of the last four is refused for one reason: no leading time, a withheld text in place of
  // the figures, a $ in the program's name, and a letter in the leading time.
  const std::vector<Case> cases{
      {"1709296496.5 2024-03-01 12:34:56.789 Game[1234:abcd] metal-HUD: 1,2,3.5", true},
      {"2024-03-01 12:34:56.789 Game[1234:abcd] metal-HUD: 1,2,3.5", false},
      {"1709296496.5 2024-03-01 12:34:56.789 Game[1234:abcd] metal-HUD: <private>", false},
      {"1709296496.5 2024-03-01 12:34:56.789 Ga$me[1234:abcd] metal-HUD: 1,2", false},
      {"17a9 2024-03-01 12:34:56.789 Game[1234:abcd] metal-HUD: 1,2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TuningSession::isFramesLogLine(c.line), c.kept) << c.line;

  TempDir folder;
  std::string text;
  for (const Case& c : cases) text += c.line + "\n";
  writeFile(folder / "frames.log", text);
  const auto log = TuningSession::framesLog(folder / "frames.log", 1'000);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->text, cases[0].line + "\n");
  EXPECT_EQ(log->dropped, 4);
  // A file without a single valid line yields no log, not an empty one.
  writeFile(folder / "bad.log", cases[2].line + "\n");
  EXPECT_FALSE(TuningSession::framesLog(folder / "bad.log", 1'000));
}

TEST(TuningCSV, OneHeaderInvalidLinesCountedNoHeaderNoCopy) {
  TempDir folder;
  // Three lines fall out, for a space, a quote and a semicolon in a field. The repeated header of
  // b.csv is left out without being counted, and the missing file between the two is passed over.
  // digits.csv starts with a digit where a header belongs, so there is no copy at all.
  writeFile(folder / "a.csv", "time,name\n1,a\n2,b c\n3,\"q\"\n");
  writeFile(folder / "b.csv", "time,name\n4,d;e\n5,e\n");
  writeFile(folder / "digits.csv", "1,a\n2,b\n");
  const auto copy = TuningSession::csv({folder / "a.csv", folder / "missing.csv", folder / "b.csv"},
                                       1'000);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->text, "time,name\n1,a\n5,e\n");
  EXPECT_EQ(copy->dropped, 3);
  EXPECT_FALSE(copy->truncated);
  EXPECT_FALSE(TuningSession::csv({folder / "digits.csv"}, 1'000));
}

TEST(TuningSummaryCopy, NeedsItsFormatAndASmallFile) {
  TempDir folder;
  const Redaction redaction{.home = "/home/ada", .userNames = {"ada"}, .computerNames = {}};
  writeFile(folder / "s.json", R"({"format":"ombrel-dxmt-shaders","path":"/home/ada/x"})");
  writeFile(folder / "other.json", R"({"format":"ombrel-dxmt-frames"})");
  // The format is right here, so size alone turns the file down.
  writeFile(folder / "big.json",
            R"({"format":"ombrel-dxmt-shaders","pad":")" + bytes(1'000'001) + "\"}");
  const auto copy = TuningSession::summary(folder / "s.json", "ombrel-dxmt-shaders", redaction);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->find("/home/ada"), std::string::npos);
  EXPECT_FALSE(TuningSession::summary(folder / "other.json", "ombrel-dxmt-shaders", redaction));
  EXPECT_FALSE(TuningSession::summary(folder / "big.json", "ombrel-dxmt-shaders", redaction));
}

TEST(TuningEngineLogLines, TheRulesInTheirOrder) {
  struct Case {
    std::string line;
    bool kept;
  };
  // A line may mention shaders and still be refused, as when it carries the metal-HUD mark or
  // starts with a bracket or a tab. Wine's lines need a thread, a known class and a channel:
  // "note" is no class, "0024:err: " has no channel, and "fps:trace:x" has no thread.
  const std::vector<Case> cases{
      {"info: loaded", true},
      {"err: failed", true},
      {"[shader] compiled", false},
      {"\tshader", false},
      {"a PSO is compiling", true},
      {"ombrel-dxmt ready", true},
      {"x ombrel-macdrv y", true},
      {"shader metal-HUD: 1", false},
      {"nothing here", false},
      {"The MTLLibrary was made", true},
      // Wine's debug lines: the thread, after the time and the process where asked for.
      {"0024:err:module:import_dll Library d3dx9_43.dll (which is needed by L\"C:\\g.exe\") "
       "not found",
       true},
      {"10264.911:0020:0024:trace:fps:wined3d_swapchain_gl_present @ approx 50.01fps", true},
      {"0024:fixme:ver:GetCurrentPackageId (0x31fd74 (nil)): stub", true},
      {"0020:0024:warn:d3d_perf:state_init Using software vertex processing", true},
      {"0024:err: no channel", false},
      {"0024:note:fps:x", false},
      {"fps:trace:x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TuningSession::isEngineLogLine(c.line), c.kept) << c.line;
}

TEST(TuningEngineLogExcerpt, CutsTheMiddleWithOneMarkerAndScrubs) {
  const Redaction redaction{.home = "/home/ada", .userNames = {"ada"}, .computerNames = {}};
  std::string text;
  // These 200 lines come to 5,290 characters before scrubbing, well over the limit of 2,000. The
  // count in excerpt.lines covers the lines cut out as well, but not the unrelated one.
  for (int i = 0; i < 200; ++i) text += "info: shader " + std::to_string(i) + " /home/ada\n";
  text += "unrelated\n";
  const TuningSession::Excerpt excerpt = TuningSession::engineLogExcerpt(text, redaction, 2'000);
  EXPECT_EQ(excerpt.lines, 200);
  EXPECT_TRUE(excerpt.truncated);
  ASSERT_TRUE(excerpt.text);
  EXPECT_EQ(excerpt.text->find("/home/ada"), std::string::npos);
  std::size_t markers = 0;
  for (std::size_t at = excerpt.text->find("lines left out here"); at != std::string::npos;
       at = excerpt.text->find("lines left out here", at + 1))
    ++markers;
  EXPECT_EQ(markers, 1u);
  EXPECT_EQ(excerpt.text->back(), '\n');
  EXPECT_FALSE(TuningSession::engineLogExcerpt("nothing\n", redaction, 2'000).text);
  // A long line is cut to 600 characters.
  const auto cut = TuningSession::engineLogExcerpt("info: " + std::string(1'000, 'y'), redaction,
                                                   2'000);
  ASSERT_TRUE(cut.text);
  // 600 characters and the newline that ends the line.
  EXPECT_EQ(cut.text->size(), 601u);
}

TEST(TuningClientLog, ALongSliceKeepsItsEndFromALineStart) {
  TempDir folder;
  // The slice is 67 bytes long: 11, 51 and 5. Its last 20 begin inside the row of x's, so that
  // broken line is dropped and only "last\n" is left. The mark's offset of 4 skips "old\n".
  std::string text = "first line\n" + bytes(50) + "\nlast\n";
  writeFile(folder / "client.log", "old\n" + text);
  const PerformanceCapture::Recording mark{.clientLog = (folder / "client.log").string(),
                                           .offset = 4,
                                           .inode = PerformanceCapture::inode(folder / "client.log"),
                                           .end = {}, .stream = {}, .streamStarted = {}};
  EXPECT_EQ(TuningSession::clientLogSince(folder / "client.log", mark, 1'000), text);
  EXPECT_EQ(TuningSession::clientLogSince(folder / "client.log", mark, 20), "last\n");
}

}  // namespace
}  // namespace ombrel
