// MangoHud's frame logs read as a capture's input: the fixture logs of tests/fixtures/mangohud
// (machine facts and column names first, frame times in microseconds, an outlier first row,
// a last row cut short, damaged rows, a MangoHud summary beside a log), the chunk list that
// orders them, and what the statistics make of them.
#include "play/mangohud_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "play/frame_statistics.h"
#include "play/hud_lines.h"
#include "support/test_support.h"

namespace ombrel::PerformanceCapture {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

fs::path fixture(const std::string& name) {
  return testing::sourceDir() / "tests/fixtures/mangohud" / name;
}

std::vector<double> intervals(const Input& input) {
  std::vector<double> all;
  for (const Batch& batch : input.batches)
    for (const Frame& frame : *batch.frames) all.push_back(frame.interval);
  return all;
}

TEST(MangoHudLog, FixtureLogs) {
  struct Case {
    const char* file;
    std::vector<double> intervals;  // ms, in order
    std::int64_t counter;           // rows read, the left-out first one included
    std::int64_t malformed;
  };
  const Case cases[] = {
      // The 14.658 ms first row is left out; microseconds become milliseconds.
      {"steady.csv", {20, 20, 40, 16, 24}, 6, 0},
      // The row without its line feed may have lost digits: not read.
      {"cut.csv", {20, 20}, 3, 1},
      {"damaged.csv", {20, 20}, 3, 4},
      // Without the column names no row can be read: the first two lines pass for the
      // machine facts.
      {"headless.csv", {}, 0, 1},
      // MangoHud's own summary beside a log is no log.
      {"steady_summary.csv", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Input input;
    std::int64_t counter = 0;
    readMangoHudLog(readFile(fixture(c.file)), Chunk{c.file, 41, "game.exe", 1000}, counter,
                    input);
    EXPECT_EQ(intervals(input), c.intervals);
    EXPECT_EQ(counter, c.counter);
    EXPECT_EQ(input.malformed, c.malformed);
    for (const Batch& batch : input.batches) {
      EXPECT_EQ(batch.source, Source::mangohud);
      EXPECT_EQ(batch.pid, 41);
      EXPECT_EQ(batch.process, "game.exe");
      for (const Frame& frame : *batch.frames) EXPECT_EQ(frame.gpu, 0);
    }
  }
}

TEST(MangoHudLog, ABatchForEachSecondOfLogAtItsLastRow) {
  Input input;
  std::int64_t counter = 10;  // an earlier chunk of the same process counted ten frames
  readMangoHudLog(readFile(fixture("steady.csv")), Chunk{"steady.csv", 41, "game.exe", 1000},
                  counter, input);
  ASSERT_EQ(input.batches.size(), 3u);
  EXPECT_DOUBLE_EQ(input.batches[0].time, 1000.98);
  EXPECT_DOUBLE_EQ(input.batches[1].time, 1001.036);
  EXPECT_DOUBLE_EQ(input.batches[2].time, 1002.06);
  // The left-out first row counts: the chunk's first batch is one frame behind its list.
  EXPECT_EQ(input.batches[0].counter, 13);
  EXPECT_EQ(input.batches[1].counter, 15);
  EXPECT_EQ(input.batches[2].counter, 16);
}

// The machine facts and column names of a MangoHud log, then the rows given.
std::string logWith(const std::string& rows) {
  return "os,cpu,gpu,ram,kernel,driver,cpuscheduler\n"
         "Debian GNU/Linux 12 (bookworm),AMD EPYC,,24678068,6.1.0-13-amd64,,\n"
         "fps,frametime,cpu_load,gpu_load,cpu_temp,gpu_temp,gpu_core_clock,gpu_mem_clock,"
         "gpu_vram_used,gpu_power,ram_used,elapsed\n" +
         rows;
}

// A row of `micros` frame time logged `nanos` after logging started.
std::string row(const std::string& micros, const std::string& nanos) {
  return "50," + micros + ",99.7,0,0,0,0,0,0,0,8.05," + nanos + "\n";
}

TEST(MangoHudLog, NumbersOutOfRangeAreDamagedRows) {
  const std::string huge(300, '9');
  struct Case {
    const char* label;
    std::string micros, nanos;
  };
  const Case cases[] = {
      {"a 300-digit time", "20000", huge},
      {"a 300-digit frame time", huge, "1020000000"},
      {"a 300-digit time with decimals", "20000", huge + ".5"},
      {"a time over a week", "20000", "604800000000001"},
      {"a frame time over an hour", "3600000001", "1020000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Input input;
    std::int64_t counter = 0;
    // The first row is left out; the damaged one sits between two good ones.
    readMangoHudLog(logWith(row("14658", "14663546") + row("20000", "1000000000") +
                            row(c.micros, c.nanos) + row("40000", "1040000000")),
                    Chunk{"a.csv", 41, "game.exe", 1000}, counter, input);
    EXPECT_EQ(intervals(input), (std::vector<double>{20, 40}));
    EXPECT_EQ(input.malformed, 1);
    EXPECT_EQ(counter, 3);
  }
  // At the edges the values still read.
  Input input;
  std::int64_t counter = 0;
  readMangoHudLog(logWith(row("1", "1") + row("3600000000", "604800000000000")),
                  Chunk{"a.csv", 41, "game.exe", 1000}, counter, input);
  EXPECT_EQ(intervals(input), (std::vector<double>{3600000}));
  EXPECT_EQ(input.malformed, 0);
}

TEST(MangoHudLog, RowsPastTheBudgetAreCutAndCounted) {
  // Six rows over three seconds of log; the first is left out.
  const std::string log =
      logWith(row("14658", "14663546") + row("20000", "500000000") + row("20000", "1000000000") +
              row("20000", "1500000000") + row("20000", "2000000000") + row("20000", "2500000000"));
  struct Case {
    const char* label;
    LogBudget budget;
    std::size_t frames, batches;
    std::int64_t malformed;
    LogBudget left;
  };
  const Case cases[] = {
      {"room for all", {10, 10}, 5, 3, 0, {4, 7}},
      {"three rows", {3, 10}, 2, 2, 3, {0, 8}},
      {"one second", {10, 1}, 1, 1, 4, {8, 0}},
      {"nothing left", {0, 0}, 0, 0, 6, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Input input;
    std::int64_t counter = 0;
    LogBudget budget = c.budget;
    readMangoHudLog(log, Chunk{"a.csv", 41, "game.exe", 1000}, counter, input, budget);
    EXPECT_EQ(intervals(input).size(), c.frames);
    EXPECT_EQ(input.batches.size(), c.batches);
    EXPECT_EQ(input.malformed, c.malformed);
    EXPECT_EQ(budget.rows, c.left.rows);
    EXPECT_EQ(budget.batches, c.left.batches);
  }
}

// A chunk file larger than an hour of log: rows before the cap, a hole of zeros across it,
// and rows after it.
TEST(MangoHudLog, OfAChunkFileOverTheCapOnlyTheLinesBeforeItAreRead) {
  testing::TempDir dir;
  const fs::path folder = dir.path();
  const std::string before = logWith(row("14658", "14663546") + row("20000", "1000000000"));
  const std::string after = "\n" + row("40000", "1040000000") + row("16000", "1056000000");
  {
    const int fd = ::open((folder / "big.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    ASSERT_EQ(::pwrite(fd, after.data(), after.size(), static_cast<off_t>(maxLogBytes + 10)),
              static_cast<ssize_t>(after.size()));
    ::close(fd);
  }
  writeFile(folder / "chunks.ndjson", chunkLine({"big.csv", 41, "game.exe", 1000}));
  const Input read = input(folder);
  EXPECT_EQ(intervals(read), std::vector<double>{20});
  EXPECT_EQ(read.malformed, 1);
}

// A list may name one file many times, and the files together may run past what one capture
// reads: each file is read once, and the bytes stop at the budget, at a whole line.
TEST(MangoHudLog, EachChunkFileIsReadOnceAndTheCaptureReadsNoMoreThanItsBytes) {
  // Three rows over one second; the first is left out.
  const std::string log =
      logWith(row("14658", "14663546") + row("20000", "500000000") + row("30000", "1000000000"));
  struct Case {
    const char* label;
    std::vector<std::string> listed;
    std::uint64_t bytes;
    std::vector<double> intervals;
    std::int64_t malformed;
  };
  const std::vector<std::string> forty(40, "a.csv");
  const Case cases[] = {
      {"one file listed forty times", forty, LogBudget{}.bytes, {20, 30}, 39},
      {"two files within the bytes", {"a.csv", "b.csv"}, 2 * log.size(), {20, 30, 20, 30}, 0},
      // The second file is cut after its second row: its last whole line.
      {"the bytes run out inside the second file", {"a.csv", "b.csv", "c.csv"},
       log.size() + log.size() - row("30000", "1000000000").size() + 3, {20, 30, 20}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const fs::path folder = dir.path();
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) writeFile(folder / name, log);
    std::string list;
    for (const std::string& name : c.listed) list += chunkLine({name, 41, "game.exe", 1000});
    writeFile(folder / "chunks.ndjson", list);
    Input read;
    LogBudget budget;
    budget.bytes = c.bytes;
    readChunks(folder, read, budget);
    EXPECT_EQ(intervals(read), c.intervals);
    EXPECT_EQ(read.malformed, c.malformed);
  }
}

TEST(MangoHudLog, ChunkLines) {
  const Chunk chunk{"mangohud-0001.csv", 41, "Gäme \"1\".exe", 1700000000.25};
  const std::string line = chunkLine(chunk);
  EXPECT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(parseChunkLine(line), chunk);
  struct Case {
    const char* line;
    bool reads;
  };
  const Case cases[] = {
      {R"({"file":"mangohud-0002.csv","pid":7,"start":12.5})", true},  // no process: ""
      {R"({"file":"../elsewhere.csv","pid":7,"process":"a","start":1})", false},
      {R"({"file":"sub/x.csv","pid":7,"process":"a","start":1})", false},
      {R"({"file":".hidden.csv","pid":7,"process":"a","start":1})", false},
      {R"({"file":"","pid":7,"process":"a","start":1})", false},
      {R"({"file":"x.csv","pid":-7,"process":"a","start":1})", false},
      {R"({"file":"x.csv","pid":7.5,"process":"a","start":1})", false},
      {R"({"file":"x.csv","process":"a","start":1})", false},
      {R"({"file":"x.csv","pid":7,"process":"a","start":"1"})", false},
      {R"(["x.csv",7])", false},
      {R"({"file":"x.csv","pid":7,)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parseChunkLine(c.line).has_value(), c.reads) << c.line;
}

// A capture folder as the recorder leaves it: two chunks of one process, MangoHud's summaries
// beside them, one damaged list line, and a listed chunk whose file is gone.
TEST(MangoHudLog, AFolderReadsItsChunksInListOrderAndTheJoinIsAGap) {
  testing::TempDir dir;
  const fs::path folder = dir.path();
  fs::copy_file(fixture("steady.csv"), folder / "mangohud-0002.csv");
  fs::copy_file(fixture("steady_summary.csv"), folder / "mangohud-0002_summary.csv");
  fs::copy_file(fixture("cut.csv"), folder / "mangohud-0001.csv");
  fs::copy_file(fixture("steady_summary.csv"), folder / "mangohud-0001_summary.csv");
  writeFile(folder / "chunks.ndjson",
            chunkLine({"mangohud-0001.csv", 41, "game.exe", 1000}) + "not a chunk\n" +
                chunkLine({"mangohud-0002.csv", 41, "game.exe", 1000.2}) +
                chunkLine({"mangohud-0003.csv", 41, "game.exe", 1005}));
  const Input read = input(folder);
  EXPECT_EQ(intervals(read), (std::vector<double>{20, 20, 20, 20, 40, 16, 24}));
  EXPECT_EQ(read.malformed, 2);  // the cut row and the list line
  ASSERT_FALSE(read.batches.empty());
  EXPECT_DOUBLE_EQ(read.batches.front().time, 1000.118549020);

  Options all;
  all.all = true;
  const Summary made = summary(read, all);
  EXPECT_EQ(made.source, "mangohud");
  EXPECT_TRUE(made.perFrame);
  EXPECT_EQ(made.process, "game.exe");
  EXPECT_EQ(made.pid, 41);
  EXPECT_EQ(made.frames, 7);
  EXPECT_DOUBLE_EQ(*made.medianMS, 20);
  // The second chunk's first row was left out and the rows between the chunks were never
  // logged: one gap, and no frame longer than the longest logged one.
  EXPECT_EQ(made.counterGaps, 1);
  EXPECT_EQ(made.stuttersOver50ms, 0);
  EXPECT_DOUBLE_EQ(*made.maxMS, 40);
  // MangoHud logs no GPU time and no process memory: nothing is made up for them.
  EXPECT_FALSE(made.gpuMedianMS);
  EXPECT_FALSE(made.gpuBoundFrac);
  EXPECT_FALSE(made.cpuBoundFrac);
  EXPECT_FALSE(made.peakMemoryMB);
  EXPECT_TRUE(made.encoded());
  EXPECT_TRUE(std::holds_alternative<Timeline::Frames>(timeline(read, all).value));
}

TEST(MangoHudLog, TheGameOutweighsAHelperAndOtherSourcesComeFirst) {
  Input input;
  std::int64_t game = 0, helper = 0;
  const std::string log = readFile(fixture("steady.csv"));
  readMangoHudLog(log, {"a.csv", 41, "game.exe", 1000}, game, input);
  readMangoHudLog(log, {"b.csv", 41, "game.exe", 1003}, game, input);
  readMangoHudLog(readFile(fixture("cut.csv")), {"c.csv", 77, "launcher.exe", 1000}, helper,
                  input);
  Options all;
  all.all = true;
  Summary made = summary(input, all);
  EXPECT_EQ(made.pid, 41);
  ASSERT_EQ(made.processes.size(), 2u);
  EXPECT_EQ(made.processes[1], (ProcessEntry{77, "launcher.exe", 2}));

  // Overlay lines of the game's error output are the better source when both exist.
  input.batches.push_back(
      Batch{1001, 41, "game.exe", 500, 300, std::vector<Frame>{{16, 8}}, Source::stderr});
  made = summary(input, all);
  EXPECT_EQ(made.source, "stderr");
  EXPECT_EQ(made.frames, 1);
}

}  // namespace
}  // namespace ombrel::PerformanceCapture
