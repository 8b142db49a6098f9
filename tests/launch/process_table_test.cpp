/*
 * Tests how the list of running processes is built: which rows are kept, how they are related, and
 * what happens when the system's listing can't be had. Most tests fill a fake source with made-up
 * processes and compare the resulting rows of pid, parent and command, where order counts too.
 * Others feed text to the parser of ps output, which serves as the fallback. A few run against the
 * real system, finding this test's own process in the output of ps and real child processes in the
 * kernel's listing.
 */
#include "launch/process_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/paths.h"
#include "engine_child.h"
#include "launch/process_args.h"
#include "support/data_root.h"
#include "support/fake_process_info.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Row = Processes::Row;
using testing::FakeProcessInfo;

// The closing slash is part of the comparison, so a path that stops at "/data/runtimes" does not
// match.
const std::string kPrefix = "/data/runtimes/";
const std::string kWine = "/data/runtimes/9.0/lib/wine/wine64";

// Pid 10 lies outside the prefix but is the parent of both 20 and 21, so it is kept, and only
// once. Pid 30 has no such tie and is dropped. The blanks around the command of 21 are trimmed
// off.
TEST(ProcessTable, KeepsEngineProcessesAndTheirParentsOnce) {
  FakeProcessInfo info;
  info.addProgram(10, 1, "/usr/bin/bash", "bash");
  info.addProgram(20, 10, kWine, "C:\\Games\\a.exe");
  info.addProgram(21, 10, kWine, "  C:\\Games\\b.exe\t");
  info.addProgram(30, 1, "/usr/bin/top", "top");
  auto rows = ProcessTable::kernelRows(kPrefix, false, info);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows,
            (std::vector<Row>{
                {10, 1, "bash"}, {20, 10, "C:\\Games\\a.exe"}, {21, 10, "C:\\Games\\b.exe"}}));
}

// An executable equal to the prefix itself matches. One byte less does not, and neither does a
// different case.
TEST(ProcessTable, MatchesThePrefixByItsBytes) {
  FakeProcessInfo info;
  info.addProgram(5, 0, "/data/runtimes/", "exact");
  info.addProgram(6, 0, "/data/runtimes", "short");
  info.addProgram(7, 0, "/DATA/runtimes/9.0/wine", "case");
  auto rows = ProcessTable::kernelRows(kPrefix, false, info);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, (std::vector<Row>{{5, 0, "exact"}}));
}

// A matching process whose first argument can't be read is left out; the same process as
// a parent or a descendant is kept under its program's path.
TEST(ProcessTable, PathStandsInOnlyForRelatives) {
  FakeProcessInfo info;
  info.add(40, {.executable = "/usr/lib/launcher", .parent = 1, .arguments = std::nullopt});
  info.addProgram(41, 40, kWine, "C:\\a.exe");
  info.add(42, {.executable = kWine, .parent = 41, .arguments = std::nullopt});
  info.add(43, {.executable = "/usr/bin/helper", .parent = 42, .arguments = std::nullopt});
  // Its argument can be read but is blank. That is not the same as unreadable: the path does not
  // stand in, and 44 is missing even from the list with descendants.
  info.add(44, {.executable = "/usr/bin/blank",
                .parent = 41,
                .arguments = std::vector<std::string>{" \t "}});

  auto plain = ProcessTable::kernelRows(kPrefix, false, info);
  ASSERT_TRUE(plain.has_value());
  // 42 matches the prefix but has no readable argument, so it is left out. 40 does not match, yet
  // it is the parent of 41 and appears under its path.
  EXPECT_EQ(*plain, (std::vector<Row>{{40, 1, "/usr/lib/launcher"}, {41, 40, "C:\\a.exe"}}));

  // With descendants asked for, 42 returns as a child of 41, and 43 as a child of 42, both under
  // their paths.
  auto family = ProcessTable::kernelRows(kPrefix, true, info);
  ASSERT_TRUE(family.has_value());
  EXPECT_EQ(*family, (std::vector<Row>{{40, 1, "/usr/lib/launcher"},
                                       {41, 40, "C:\\a.exe"},
                                       {42, 41, kWine},
                                       {43, 42, "/usr/bin/helper"}}));
}

TEST(ProcessTable, DescendantsAreFollowedThroughEveryLevelInAnyOrder) {
  FakeProcessInfo info;
  // Listed before their parents, so one pass is not enough.
  info.addProgram(90, 80, "/usr/bin/c", "grandchild");
  info.addProgram(80, 70, "/usr/bin/b", "child");
  info.addProgram(70, 1, kWine, "C:\\steam.exe");
  info.addProgram(60, 1, "/usr/bin/x", "unrelated");
  auto rows = ProcessTable::kernelRows(kPrefix, true, info);
  ASSERT_TRUE(rows.has_value());
  // The rows come out as 70, 80, 90 although they were added the other way round. Pid 60 has the
  // same parent as 70, but sharing a parent does not make it a relative to keep.
  EXPECT_EQ(*rows, (std::vector<Row>{
                       {70, 1, "C:\\steam.exe"}, {80, 70, "child"}, {90, 80, "grandchild"}}));
  // Nothing matched: no descendants and no parents.
  EXPECT_EQ(ProcessTable::kernelRows("/elsewhere/", true, info), std::vector<Row>{});
}

TEST(ProcessTable, FallsBackToPSOnlyWhenTheListingFails) {
  FakeProcessInfo info;
  info.addProgram(20, 1, kWine, "C:\\a.exe");
  int psRuns = 0;
  auto ps = [&]() -> std::optional<std::string> {
    ++psRuns;
    // Neither command lies under the prefix, so a result holding both rows shows that they came
    // from here and were not filtered.
    return "  7 1 /usr/bin/top\n 8 7 C:\\b.exe\n";
  };
  EXPECT_EQ(ProcessTable::rows(kPrefix, info, ps), (std::vector<Row>{{20, 1, "C:\\a.exe"}}));
  // The counter proves that ps is not run at all when the listing works, not merely that its
  // output goes unused.
  EXPECT_EQ(psRuns, 0);
  // A listing without a single process counts as failed.
  FakeProcessInfo none;
  EXPECT_EQ(ProcessTable::rows(kPrefix, none, ps)->size(), 2u);
  EXPECT_EQ(psRuns, 1);

  info.setListingFails(true);
  // A failed listing is nullopt, while a working one without a match is an empty list. Callers can
  // tell "unknown" from "none".
  EXPECT_EQ(ProcessTable::kernelRows(kPrefix, false, info), std::nullopt);
  EXPECT_EQ(ProcessTable::rows(kPrefix, info, ps),
            (std::vector<Row>{{7, 1, "/usr/bin/top"}, {8, 7, "C:\\b.exe"}}));
  EXPECT_EQ(ProcessTable::rows(kPrefix, info, [] { return std::optional<std::string>(); }),
            std::nullopt);
  // Output without a single row that parses counts as a failure too, so the answer is nullopt and
  // not an empty list.
  EXPECT_EQ(ProcessTable::rows(kPrefix, info, [] { return std::optional<std::string>("x\n"); }),
            std::nullopt);
}

struct PSLineCase {
  const char* name;
  std::string line;
  std::optional<Row> expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const PSLineCase& c, std::ostream* out) { *out << c.name; }

class PSLine : public ::testing::TestWithParam<PSLineCase> {};

TEST_P(PSLine, Parses) {
  EXPECT_EQ(ProcessTable::parsePSLine(GetParam().line), GetParam().expected);
}

// Runs of blanks separate the two numbers and the command, and blanks within the command stay, as
// in "Game Name". Each number may carry one sign and must fill its whole field, which rules out
// "+-1" and "12x". 2147483647 is the largest 32-bit signed value; one more is refused, not wrapped
// round to a negative pid.
INSTANTIATE_TEST_SUITE_P(
    Cases, PSLine,
    ::testing::Values(PSLineCase{"Spaced", "  123     1   C:\\Games\\Game Name\\game.exe  ",
                                 Row{123, 1, "C:\\Games\\Game Name\\game.exe"}},
                      PSLineCase{"Tabs", "\t9\t8\tsteam.exe", Row{9, 8, "steam.exe"}},
                      PSLineCase{"Signs", "+12 -3 x", Row{12, -3, "x"}},
                      PSLineCase{"NotANumber", "abc 1 x", std::nullopt},
                      PSLineCase{"NoCommand", "12 34", std::nullopt},
                      PSLineCase{"BlankCommand", "12 34  \t ", std::nullopt},
                      PSLineCase{"Overflow", "2147483648 1 x", std::nullopt},
                      PSLineCase{"Largest", "2147483647 1 x", Row{2147483647, 1, "x"}},
                      PSLineCase{"DoubleSign", "+-1 1 x", std::nullopt},
                      PSLineCase{"Trailing", "12x 1 x", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ProcessTable, PSOutputIsCutAtEveryLineBreak) {
  // Beside the ASCII breaks, the text uses U+0085, U+2028 and U+2029 in their UTF-8 bytes. The
  // literals are split after those because the digit that follows would be read as part of the hex
  // escape. Blank lines and "not a row" give no row, which leaves nine.
  std::string text =
      "1 0 a\r\n2 0 b\r3 0 c\v4 0 d\f5 0 e\xC2\x85"
      "6 0 f\xE2\x80\xA8"
      "7 0 g\xE2\x80\xA9"
      "8 0 h\n\n\nnot a row\n9 0 i";
  std::vector<Row> rows = ProcessTable::parsePS(text);
  ASSERT_EQ(rows.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    // Pid and letter advance together, so row 3 must be "c". A break that was missed or left in
    // the command would show up here.
    EXPECT_EQ(rows[static_cast<std::size_t>(i)], (Row{i + 1, 0, std::string(1, char('a' + i))}));
  }
}

TEST(ProcessTable, RealPSOutputParses) {
  if (!fs::exists("/bin/ps")) GTEST_SKIP() << "no /bin/ps";
  auto output = ProcessTable::runPS();
  ASSERT_TRUE(output.has_value());
  std::vector<Row> rows = ProcessTable::parsePS(*output);
  // The test's own process is the one row whose pid and parent are known for certain.
  auto self =
      std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.pid == ::getpid(); });
  ASSERT_NE(self, rows.end());
  EXPECT_EQ(self->parent, ::getppid());
}

TEST(ProcessTable, EngineFolderAndPathQuestions) {
  testing::TempDataRoot root;
  fs::create_directories(root / "runtimes/9.0/lib/wine");
  // Asked for after the temporary root is set up, because the fake programs must lie under the
  // folder Paths answers with from then on.
  std::string prefix = Paths::runtimesPrefix();
  FakeProcessInfo info;
  info.addProgram(20, 1, prefix + "9.0/lib/wine/wine64", "C:\\a.exe");
  info.addProgram(21, 1, "/usr/lib/wine/wine64", "C:\\b.exe");
  // The answer is the folder directly below the prefix, "9.0", not the one that holds the program.
  EXPECT_EQ(ProcessTable::engineFolder(20, info), Paths::runtime("9.0"));
  EXPECT_EQ(ProcessTable::engineFolder(21, info), std::nullopt);
  // Pid 22 was never added: an unknown process gives nullopt here and false from runs(), not an
  // error.
  EXPECT_EQ(ProcessTable::engineFolder(22, info), std::nullopt);
  EXPECT_TRUE(ProcessTable::runs(20, prefix, info));
  EXPECT_FALSE(ProcessTable::runs(21, prefix, info));
  EXPECT_FALSE(ProcessTable::runs(22, prefix, info));
  EXPECT_EQ(ProcessTable::path(21, info), "/usr/lib/wine/wine64");
  EXPECT_EQ(ProcessTable::parent(20, info), 1);
}

TEST(ProcessTable, AgeOfTheEarliestStart) {
  FakeProcessInfo info;
  Date now = Date::fromUnixSeconds(1'800'000'000.0);
  info.addProgram(1, 0, "/a", "a", {}, 1'800'000'000.0 - 1.5);
  info.addProgram(2, 0, "/b", "b", {}, 1'800'000'000.0 - 0.25);
  info.addProgram(3, 0, "/c", "c", {}, 1'800'000'010.0);
  info.addProgram(4, 0, "/d", "d");
  // The earliest start decides, whatever the order of the pids: 1.5 seconds ago beats 0.25. Pid 4
  // has no known start and is passed over.
  EXPECT_EQ(ProcessTable::age({2, 1, 4}, now, info), std::chrono::milliseconds(1500));
  // This start lies ten seconds after `now`; the age stops at zero and does not go negative.
  EXPECT_EQ(ProcessTable::age({3}, now, info), std::chrono::milliseconds(0));
  // If none of the pids has a known start, or there are no pids, the age is nullopt and not zero.
  EXPECT_EQ(ProcessTable::age({4, 99}, now, info), std::nullopt);
  EXPECT_EQ(ProcessTable::age({}, now, info), std::nullopt);
  EXPECT_EQ(ProcessTable::startTime(0, info), std::nullopt);
}

// Real children with a chosen first argument and WINEPREFIX, their program inside an
// engine folder under a temporary runtimes folder.
TEST(ProcessTable, FindsRealEngineChildren) {
  testing::TempDataRoot root;
  fs::path program = testing::installSleeper(Paths::runtime("9.0").value());
  std::string prefixValue = (root / "bottles/steam").string();
  // Read before the child starts, as `after` is read once its start time is known, so that the two
  // enclose the real moment.
  const Date before = Date::now();
  testing::EngineChild child(program, "C:\\Program Files (x86)\\Steam\\steam.exe",
                             {{"WINEPREFIX", prefixValue}, {"HOME", "/nowhere"}});
  // Has the same WINEPREFIX as the first child, but its program lies outside the runtimes folder.
  // Its absence from the rows below shows that the executable's path decides, not the environment.
  testing::EngineChild other("/bin/sleep", "C:\\not-ours.exe", {{"WINEPREFIX", prefixValue}});

  auto rows = ProcessTable::kernelRows(Paths::runtimesPrefix());
  ASSERT_TRUE(rows.has_value());
  auto found = std::find_if(rows->begin(), rows->end(),
                            [&](const Row& row) { return row.pid == child.pid(); });
  ASSERT_NE(found, rows->end());
  EXPECT_EQ(found->parent, ::getpid());
  EXPECT_EQ(found->command, "C:\\Program Files (x86)\\Steam\\steam.exe");
  // Its parent, this test, is kept with it; the child outside the engine is not.
  EXPECT_NE(std::find_if(rows->begin(), rows->end(),
                         [](const Row& row) { return row.pid == ::getpid(); }),
            rows->end());
  EXPECT_EQ(std::find_if(rows->begin(), rows->end(),
                         [&](const Row& row) { return row.pid == other.pid(); }),
            rows->end());

  EXPECT_EQ(ProcessTable::engineFolder(child.pid()), Paths::runtime("9.0"));
  EXPECT_EQ(ProcessArgs::environmentValue("WINEPREFIX", child.pid()), prefixValue);
  // PATH was not among the variables given to the child, so it must have no value there.
  EXPECT_EQ(ProcessArgs::environmentValue("PATH", child.pid()), std::nullopt);
  auto started = ProcessTable::startTime(child.pid());
  const Date after = Date::now();
  ASSERT_TRUE(started.has_value());
  // It started between the clock's readings before and after, however long that took, to
  // within a clock tick and what a correction of the wall clock since boot can add.
  EXPECT_GT(started->secondsSince(before), -2.0);
  EXPECT_LT(started->secondsSince(after), 2.0);
}

}  // namespace
}  // namespace ombrel
