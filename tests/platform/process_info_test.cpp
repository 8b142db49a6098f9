#include "platform/process_info.h"

#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/process_end.h"

namespace ombrel {
namespace {

using namespace std::string_literals;

struct StatCase {
  const char* name;
  std::string text;
  std::optional<ProcProcessInfo::StatFields> expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const StatCase& c, std::ostream* out) { *out << c.name; }

std::string statLine(const std::string& command, char state, int parent, int start) {
  std::string text = "812 (" + command + ") " + state + " " + std::to_string(parent);
  for (int field = 5; field <= 21; ++field) text += " " + std::to_string(field * 10);
  return text + " " + std::to_string(start) + " 4096 77 0\n";
}

class ProcStat : public ::testing::TestWithParam<StatCase> {};

TEST_P(ProcStat, Parses) {
  auto fields = ProcProcessInfo::parseStat(GetParam().text);
  ASSERT_EQ(fields.has_value(), GetParam().expected.has_value());
  if (!fields) return;
  EXPECT_EQ(fields->state, GetParam().expected->state);
  EXPECT_EQ(fields->parent, GetParam().expected->parent);
  EXPECT_EQ(fields->startTicks, GetParam().expected->startTicks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcStat,
    ::testing::Values(
        StatCase{"Plain", statLine("sleep", 'S', 790, 123456), {{'S', 790, 123456}}},
        // Wine's command names hold spaces and parentheses; the last ")" ends them.
        StatCase{"ParenthesesAndSpaces", statLine("battle.net (x) .exe", 'R', 1, 5), {{'R', 1, 5}}},
        StatCase{"Zombie", statLine("z", 'Z', 4, 9), {{'Z', 4, 9}}},
        StatCase{"NoParentheses", "812 sleep S 790", std::nullopt},
        StatCase{"Truncated", "812 (sleep) S 790 1 2 3", std::nullopt},
        StatCase{"BadParent", statLine("sleep", 'S', 0, 1).replace(14, 1, "x"), std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ProcProcessInfo, BlockLayout) {
  std::string block = ProcProcessInfo::makeBlock("C:\\a.exe\0\0-x\0"s, "/r/wine", "A=1\0\0B=2\0"s);
  // Three arguments (Wine pads its command line with empty ones), little-endian.
  EXPECT_EQ(block.substr(0, 4), "\x03\x00\x00\x00"s);
  // The path, its NUL and fill to a word boundary.
  EXPECT_EQ(block.substr(4, 12), "/r/wine\0\0\0\0\0"s);
  EXPECT_EQ(block.substr(16), "C:\\a.exe\0\0-x\0A=1\0B=2\0\0executable_path=/r/wine\0"s);
  // Without the environment the block ends after the arguments; an argument without its
  // NUL gets one.
  EXPECT_EQ(ProcProcessInfo::makeBlock("a\0b"s, "/p", std::nullopt),
            "\x02\x00\x00\x00/p\0\0a\0b\0"s);
}

TEST(ProcProcessInfo, ReadsThisProcess) {
  ProcProcessInfo info;
  pid_t self = ::getpid();
  auto pids = info.allPIDs();
  ASSERT_TRUE(pids.has_value());
  EXPECT_NE(std::find(pids->begin(), pids->end(), self), pids->end());
  EXPECT_EQ(info.executablePath(self), std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(info.parent(self), ::getppid());
  auto start = info.startTime(self);
  ASSERT_TRUE(start.has_value());
  double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(*start, now + 1.5);
  EXPECT_GT(*start, now - 3600);
  auto block = info.argumentBlock(self, ProcessInfo::BlockParts::argumentsAndEnvironment);
  ASSERT_TRUE(block.has_value());
  EXPECT_NE(block->find("executable_path=/proc/" + std::to_string(self) + "/exe"),
            std::string::npos);
  EXPECT_TRUE(info.isAlive(self));
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The start is dated to the tick it falls in, never before a moment taken ahead of the start
// and at most a tick after the start returned; a boot time in whole seconds reads it early.
TEST(ProcProcessInfo, AChildNeverReadsAsStartedBeforeAMomentTakenFirst) {
  ProcProcessInfo info;
  const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (int round = 0; round < 20; ++round) {
    const double before = wallSeconds();
    Process sleeper = Process::start(
        {.executable = "/bin/sleep", .arguments = {"60"}, .lifetime = ChildLifetime::endsWithApp});
    const double after = wallSeconds();
    auto start = info.startTime(sleeper.pid());
    sleeper.kill();
    ASSERT_TRUE(testing::endsWithin(sleeper, std::chrono::seconds(60)))
        << "round " << round << ": the sleep ran on after SIGKILL";
    ASSERT_TRUE(start.has_value());
    EXPECT_GE(*start, before) << "round " << round;
    EXPECT_LE(*start, after + tick + 0.002) << "round " << round;
  }
}

// A reading that lost the processor between its clocks (as on a busy machine) would date the
// boot early by half the pause, and every process start with it: the tightest reading counts.
TEST(ProcProcessInfo, TheBootMomentComesFromTheTightestClockReading) {
  using Reading = ProcProcessInfo::ClockReading;
  // Boot at 1000 s; each reading is {since boot, wall, since boot}.
  struct Case {
    const char* what;
    std::vector<std::optional<Reading>> readings;
    std::optional<double> boot;
  };
  const Case cases[] = {
      {"paused between the wall clock and the second look",
       {Reading{5.0, 1005.0, 5.2}, Reading{5.3, 1005.3, 5.3}},
       1000.0},
      {"paused between the first look and the wall clock",
       {Reading{5.0, 1005.2, 5.2}, Reading{5.3, 1005.3, 5.3}},
       1000.0},
      {"the tight reading first", {Reading{5.0, 1005.0, 5.0}, Reading{5.1, 1005.1, 5.4}}, 1000.0},
      {"a reading that failed", {std::nullopt, Reading{6.0, 1006.0, 6.0}}, 1000.0},
      {"no reading", {std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    const std::optional<double> boot = ProcProcessInfo::bootMoment(
        [&] { return c.readings.at(next++); }, static_cast<int>(c.readings.size()));
    EXPECT_EQ(next, c.readings.size()) << c.what;
    ASSERT_EQ(boot.has_value(), c.boot.has_value()) << c.what;
    if (boot) {
      EXPECT_NEAR(*boot, *c.boot, 1e-9) << c.what;
    }
  }
}

TEST(ProcProcessInfo, GoneAndZombieProcessesAreNotAlive) {
  ProcProcessInfo info;
  Process ended = Process::start({.executable = "/bin/true"});
  const pid_t child = ended.pid();
  // Not collected yet, so it stays a zombie.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (info.isAlive(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(info.isAlive(child));
  EXPECT_EQ(info.parent(child), ::getpid());
  ASSERT_EQ(testing::endsWithin(ended, std::chrono::seconds(60)), ExitStatus::exited(0));
  EXPECT_FALSE(info.isAlive(child));
  EXPECT_EQ(info.parent(child), std::nullopt);
  EXPECT_EQ(info.argumentBlock(child, ProcessInfo::BlockParts::arguments), std::nullopt);
  EXPECT_FALSE(info.isAlive(0));
  EXPECT_FALSE(info.isAlive(-1));
}

}  // namespace
}  // namespace ombrel
