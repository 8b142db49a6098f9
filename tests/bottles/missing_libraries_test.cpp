// The missing-libraries report: Debian's Wine's own error lines, a large log read as its first
// and last windows, the cap of eight, and the name rules.
#include "bottles/missing_libraries.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using MissingLibraries::Report;

// Feeds Wine log text to MissingLibraries and compares whole Reports, which hold the missing DLLs
// first and the programs that failed to start second. scan() works on text in memory, while read()
// takes a path and a window size and looks at the two ends of a large file. missing() and failed()
// build the two kinds of error line that matter, and filler() pads logs to an exact size so that
// the tests control which lines fall inside a window. The last test checks the rules for single
// names directly.
std::string realLog() {
  return testing::readFile(testing::sourceDir() / "tests/fixtures/logs/missing-dll.log");
}

// The backslashes in the path are doubled in the text itself, the way Wine prints quoted strings:
// L"C:\\Games\\x\\game.exe". The expected reports hold only the last part of such a path.
std::string missing(std::string_view dll, std::string_view program) {
  return "0024:err:module:import_dll Library " + std::string(dll) +
         " (which is needed by L\"C:\\\\Games\\\\x\\\\" + std::string(program) + "\") not found\n";
}

std::string failed(std::string_view program) {
  return "0024:err:module:LdrInitializeThunk Importing dlls for L\"C:\\\\Games\\\\x\\\\" +
         std::string(program) + "\" failed, status c0000135\n";
}

// Returns exactly the number of bytes asked for: whole lines while one still fits, then dots.
// filler(1000) is 16 lines of 62 bytes and 8 dots. The dots have no line break, so whatever is
// appended next continues their line.
std::string filler(std::size_t bytes) {
  std::string text;
  const std::string line = "0090:fixme:hid:handle_IRP_MN_QUERY_ID Unhandled type 00000005\n";
  while (text.size() + line.size() <= bytes) text += line;
  text.append(bytes - text.size(), '.');
  return text;
}

TEST(MissingLibraries, RootCauseOfALogDebiansWineWrote) {
  const std::string log = realLog();
  // Checks that the fixture still holds a failed start, without which the expected program below
  // could not come from it.
  ASSERT_NE(log.find("status c0000135"), std::string::npos);
  // gamecore_helper.dll is there but can't load without gamecore_runtime.dll: only the
  // latter is a root cause.
  EXPECT_EQ(MissingLibraries::scan(log), (Report{{"gamecore_runtime.dll"}, {"game.exe"}}));
  EXPECT_EQ(MissingLibraries::read(testing::sourceDir() / "tests/fixtures/logs/missing-dll.log",
                                   MissingLibraries::evidenceWindow),
            (Report{{"gamecore_runtime.dll"}, {"game.exe"}}));
}

TEST(MissingLibraries, ScanRules) {
  struct Case {
    const char* what;
    std::string log;
    // The DLL names first, then the failed programs; {} is a report with both lists empty.
    Report expected;
  };
  // Names are compared and reported in lower case. A DLL that itself needs a missing one is
  // present, so it isn't listed: vcruntime140_1.dll is named and msvcp140.dll is not. 62 letters
  // and ".dll" make 66 bytes, over the limit of 64. In the last case the literals are split after
  // \x85 and \xA8 because a hex escape takes in every hex digit that follows, and the next text
  // starts with an e.
  const std::vector<Case> cases = {
      {"a game missing the C++ runtime",
       missing("MSVCP140.dll", "game.exe") + failed("game.exe"),
       {{"msvcp140.dll"}, {"game.exe"}}},
      {"a dependency's dependency",
       missing("vcruntime140_1.dll", "msvcp140.dll") + missing("msvcp140.dll", "game.exe"),
       {{"vcruntime140_1.dll"}, {}}},
      {"one DLL for two programs",
       missing("d3dx9_43.dll", "a.exe") + missing("D3DX9_43.DLL", "b.exe"),
       {{"d3dx9_43.dll"}, {}}},
      {"a DLL with a space", missing("my lib.dll", "game.exe"), {}},
      {"a path as DLL", missing("..\\x.dll", "game.exe") + missing("sub/x.dll", "game.exe"), {}},
      {"a DLL with ..", missing("x..dll", "game.exe"), {}},
      {"a DLL longer than 64 bytes", missing(std::string(62, 'a') + ".dll", "game.exe"), {}},
      {"no err:module",
       "0024:warn:module:import_dll Library x.dll (which is needed by L\"a.exe\") not found\n",
       {}},
      {"not ending in not found",
       "err:module:import_dll Library x.dll (which is needed by L\"a.exe\")\n",
       {}},
      {"a needing program without quotes",
       "err:module:import_dll Library x.dll (which is needed by a.exe) not found\n",
       {{"x.dll"}, {}}},
      {"a failed start without a closing quote",
       "err:module:Ldr for L\"C:\\\\a.exe failed, status c0000135\n",
       {}},
      {"an overlong line",
       "err:module:import_dll Library x.dll (which is needed by L\"" + std::string(2000, 'p') +
           ".exe\") not found\n",
       {}},
      {"lines split by other separators",
       "err:module:import_dll Library a.dll (which is needed by L\"g.exe\") not found\r"
       "err:module:import_dll Library b.dll (which is needed by L\"g.exe\") not found\xC2\x85"
       "err:module:import_dll Library c.dll (which is needed by L\"g.exe\") not found\xE2\x80\xA8"
       "err:module:x L\"G.EXE\" status c0000135",
       {{"a.dll", "b.dll", "c.dll"}, {"g.exe"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(MissingLibraries::scan(c.log), c.expected) << c.what;
}

TEST(MissingLibraries, EachListStopsAtEight) {
  std::string log;
  // One more of each than a list holds. The first eight are kept and the ninth is dropped, so the
  // lists end at lib8.dll and game8.exe.
  for (int i = 1; i <= 9; ++i) {
    log += missing("lib" + std::to_string(i) + ".dll", "game.exe");
    log += failed("game" + std::to_string(i) + ".exe");
  }
  const Report report = MissingLibraries::scan(log);
  // An ASSERT, because back() on an empty vector is undefined.
  ASSERT_EQ(report.names.size(), 8u);
  EXPECT_EQ(report.names.back(), "lib8.dll");
  ASSERT_EQ(report.failedPrograms.size(), 8u);
  EXPECT_EQ(report.failedPrograms.back(), "game8.exe");
}

class MissingLibrariesFile : public ::testing::Test {
 protected:
  fs::path write(std::string_view name, std::string_view text) {
    testing::writeFile(folder_ / name, text);
    return folder_ / name;
  }
  testing::TempDir folder_;
};

TEST_F(MissingLibrariesFile, LargeLogIsReadAsItsHeadAndTail) {
  // Start-up failures at the beginning, the latest run at the end, noise between.
  const std::string head = realLog();
  const std::string middle = missing("middle.dll", "game.exe");
  const std::string tail = missing("latest.dll", "game.exe") + failed("game.exe");
  // The first two parts fill 1,200,000 bytes, so the middle line starts at that offset. With
  // windows of 1,000,000 bytes, the head ends before it and the tail begins at 2,000,000, so
  // neither sees it.
  const std::string log = head + filler(1'200'000 - head.size()) + middle +
                          filler(1'800'000 - tail.size() - middle.size()) + tail;
  ASSERT_EQ(log.size(), 3'000'000u);
  const fs::path file = write("launch.log", log);
  // game.exe fails in both the head and the tail but is listed once, and the DLLs keep the order
  // of the log.
  EXPECT_EQ(MissingLibraries::read(file, 1'000'000),
            (Report{{"gamecore_runtime.dll", "latest.dll"}, {"game.exe"}}));
  // A window larger than half the file reads it whole.
  EXPECT_EQ(MissingLibraries::read(file, 1'500'000),
            (Report{{"gamecore_runtime.dll", "middle.dll", "latest.dll"}, {"game.exe"}}));
  // A window below one byte counts as one.
  EXPECT_EQ(MissingLibraries::read(file, 0), Report::empty());
}

TEST_F(MissingLibrariesFile, WindowsDontJoinASplitLine) {
  // A line cut by the window's edge is not read as another line.
  const std::string line = missing("edge.dll", "game.exe");
  const std::string log = filler(1000) + line + filler(3000);
  const fs::path file = write("edge.log", log);
  // The head ends halfway through the line, before its "not found". The tail starts well inside
  // the last filler, so the rest of the line is in neither window, and the cut half must not be
  // completed with the tail's text.
  EXPECT_EQ(MissingLibraries::read(file, 1000 + line.size() / 2), Report::empty());
}

TEST_F(MissingLibrariesFile, UnusableFilesGiveTheEmptyReport) {
  const fs::path real = write("real.log", realLog());
  fs::create_symlink(real, folder_ / "link.log");
  fs::create_directory(folder_ / "folder.log");
  // The link points to a log that does name a missing DLL, so an empty report shows that the link
  // isn't followed. None of these files makes read() throw.
  for (const fs::path& file : {folder_ / "link.log", folder_ / "folder.log", write("empty.log", ""),
                               folder_ / "missing.log"}) {
    EXPECT_EQ(MissingLibraries::read(file, MissingLibraries::evidenceWindow), Report::empty())
        << file;
  }
  // Two bytes that are not valid UTF-8 come before the log's first line; the rest is still read.
  EXPECT_EQ(MissingLibraries::read(write("bad.log", "\xff\xfe" + realLog()), 10'000).names,
            std::vector<std::string>{"gamecore_runtime.dll"});
}

TEST(MissingLibraries, NameRules) {
  // A good name comes back in lower case, a bad one gives no value.
  EXPECT_EQ(MissingLibraries::dllName("MSVCP140.dll"), "msvcp140.dll");
  EXPECT_EQ(MissingLibraries::dllName("api-ms-win-crt-runtime-l1-1-0.dll"),
            "api-ms-win-crt-runtime-l1-1-0.dll");
  EXPECT_EQ(MissingLibraries::dllName("a+b_c.dll"), "a+b_c.dll");
  // An underscore is fine inside a name, as in a+b_c.dll, but not at its start. The é is two bytes
  // in UTF-8, neither of them ASCII.
  for (const char* bad :
       {"", ".dll", "_x.dll", "dll", "x.", "x..y", "x y.dll", "x/y.dll", "é.dll"}) {
    EXPECT_FALSE(MissingLibraries::dllName(bad)) << bad;
  }
  // The limit of 64 bytes includes the suffix: 60 letters and ".dll" just fit, 61 don't.
  EXPECT_TRUE(MissingLibraries::dllName(std::string(60, 'a') + ".dll"));
  EXPECT_FALSE(MissingLibraries::dllName(std::string(61, 'a') + ".dll"));
  EXPECT_TRUE(MissingLibraries::isDLLName("msvcp140.dll"));
  // isDLLName() accepts only the lower-case form that dllName() returns; it doesn't convert.
  EXPECT_FALSE(MissingLibraries::isDLLName("MSVCP140.dll"));

  // Takes what follows the last separator, of either kind, and lower-cases it.
  EXPECT_EQ(MissingLibraries::programName("C:\\\\Games\\\\x\\\\Game.EXE"), "game.exe");
  EXPECT_EQ(MissingLibraries::programName("/opt/games/run.exe/"), "run.exe");
  // With nothing but separators no name is left. A trailing one alone, as in the line above, is
  // ignored.
  EXPECT_FALSE(MissingLibraries::programName("\\\\//"));
  // Up to 260 bytes are accepted, and a program name needs no .exe ending.
  EXPECT_TRUE(MissingLibraries::programName(std::string(260, 'p')));
  EXPECT_FALSE(MissingLibraries::programName(std::string(261, 'p')));
}

}  // namespace
}  // namespace ombrel
