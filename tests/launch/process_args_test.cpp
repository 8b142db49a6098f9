/*
 * Checks how a process's first argument and its environment variables are read out of the raw
 * bytes of its argument block. Most cases build such bytes by hand with block() and feed them
 * straight to the parser, through two parameterized suites that compare the answer with an
 * expected optional. The last two tests go in by pid instead, through a fake source of process
 * information that counts environment reads, so they can also tell what was asked for and not just
 * what was answered.
 */
#include "launch/process_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_process_info.h"

namespace ombrel {
namespace {

using namespace std::string_literals;

// A block as the kernel lays it out: the count, the path, `fill` NULs, then each string
// with its NUL.
std::string block(std::int32_t count, const std::string& path, int fill,
                  const std::vector<std::string>& strings) {
  std::string bytes;
  // Made unsigned so that the shifts below work on plain bits. The low byte goes first: 2 becomes
  // 02 00 00 00, and -1 becomes ff ff ff ff.
  auto value = static_cast<std::uint32_t>(count);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  bytes += path;
  // The path's own terminator is part of `fill`: 1 means just the terminator, 3 means two NULs of
  // padding after it, and 0 leaves the path unended.
  bytes.append(static_cast<std::size_t>(fill), '\0');
  for (const std::string& item : strings) {
    // An empty item adds a lone NUL, which is how the cases below mark the end of an environment.
    bytes += item;
    bytes.push_back('\0');
  }
  return bytes;
}

const std::string kPath = "/data/runtimes/9.0/bin/wine";

// The count of 2 covers game.exe and -dx11, so the variables start at HOME. WINEPREFIX comes
// second there, which makes the search step over a variable that does not match.
TEST(ProcessArgs, ReadsTheFirstArgumentAndAVariable) {
  std::string bytes =
      block(2, kPath, 3, {"C:\\Games\\game.exe", "-dx11", "HOME=/h", "WINEPREFIX=/b/steam"});
  EXPECT_EQ(ProcessArgs::firstArgument(bytes), "C:\\Games\\game.exe");
  EXPECT_EQ(ProcessArgs::environmentValue("WINEPREFIX", bytes), "/b/steam");
  EXPECT_EQ(ProcessArgs::environmentValue("HOME", bytes), "/h");
  EXPECT_EQ(ProcessArgs::environmentValue("PATH", bytes), std::nullopt);
}

struct EnvironmentCase {
  const char* name;
  // A std::string and not a C string, because the blocks hold NULs in the middle that would cut a
  // C string short.
  std::string bytes;
  std::string variable;
  std::optional<std::string> expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }

class ProcessArgsEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ProcessArgsEnvironment, Answers) {
  EXPECT_EQ(ProcessArgs::environmentValue(GetParam().variable, GetParam().bytes),
            GetParam().expected);
}

// The answer is nullopt for an empty value as well as for a missing one, and an empty value also
// hides a later setting of the same name. In CountBeyondTheStrings the nine arguments announced
// swallow "X=1", so no variable is left to search. In EmptyEnvironment the NUL right after "a"
// stands where the first variable would, which ends the search before the kernel's string. The
// literal in InvalidUTF8Repaired is split because "c" would otherwise be read as one more hex
// digit of \xff.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessArgsEnvironment,
    ::testing::Values(
        EnvironmentCase{"FourBytes", block(1, "", 0, {}), "WINEPREFIX", std::nullopt},
        EnvironmentCase{"ShorterThanFour", "\x01\x00"s, "WINEPREFIX", std::nullopt},
        EnvironmentCase{"EmptyName", block(1, kPath, 1, {"a", "X=1"}), "", std::nullopt},
        EnvironmentCase{"NegativeCount", block(-1, kPath, 1, {"a", "X=1"}), "X", std::nullopt},
        // With no arguments the search starts right after the path's fill, and the
        // kernel-string test does not apply.
        EnvironmentCase{"CountZero", block(0, kPath, 2, {"X=1"}), "X", "1"},
        EnvironmentCase{"CountZeroKernelStringsOnly", block(0, kPath, 2, {"executable_path=/x"}),
                        "executable_path", "/x"},
        // A process started with an empty environment: NULs, then the kernel's strings.
        EnvironmentCase{"EmptyEnvironment", block(1, kPath, 1, {"a", "", "", "executable_path=/x"}),
                        "executable_path", std::nullopt},
        EnvironmentCase{"PatternIncludesTheEquals", block(1, kPath, 1, {"a", "WINEPREFIX=/x"}),
                        "WINE", std::nullopt},
        EnvironmentCase{"EmptyValueEndsTheSearch",
                        block(1, kPath, 1, {"a", "WINEPREFIX=", "WINEPREFIX=/x"}), "WINEPREFIX",
                        std::nullopt},
        EnvironmentCase{"FirstOccurrenceWins",
                        block(1, kPath, 1, {"a", "WINEPREFIX=/one", "WINEPREFIX=/two"}),
                        "WINEPREFIX", "/one"},
        EnvironmentCase{"InvalidUTF8Repaired",
                        block(1, kPath, 1,
                              {"a",
                               "X=b\xff"
                               "c"}),
                        "X",
                        "b\xEF\xBF\xBD"
                        "c"},
        EnvironmentCase{"CountBeyondTheStrings", block(9, kPath, 1, {"a", "X=1"}), "X",
                        std::nullopt},
        // Without an empty string the search runs on through the kernel's strings.
        EnvironmentCase{"UnendedEnvironment",
                        block(1, kPath, 1, {"a", "HOME=/h", "executable_path=/x"}),
                        "executable_path", "/x"},
        EnvironmentCase{"EmptyStringEndsTheSearch", block(1, kPath, 1, {"a", "HOME=/h", "", "X=1"}),
                        "X", std::nullopt},
        EnvironmentCase{"PathRunsToTheEnd", "\x01\x00\x00\x00/no/nul"s, "X", std::nullopt},
        EnvironmentCase{"CaseCounts", block(1, kPath, 1, {"a", "wineprefix=/x"}), "WINEPREFIX",
                        std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

struct FirstArgumentCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const FirstArgumentCase& c, std::ostream* out) { *out << c.name; }

class ProcessArgsFirstArgument : public ::testing::TestWithParam<FirstArgumentCase> {};

TEST_P(ProcessArgsFirstArgument, Answers) {
  EXPECT_EQ(ProcessArgs::firstArgument(GetParam().bytes), GetParam().expected);
}

// The count decides whether there is an argument at all: with 0, the "a" that follows is not taken
// for one. An argument cut off by the end of the bytes still counts, as "tail" does without its
// NUL. In Repaired, \xc3 opens a two-byte sequence that never gets its second byte, so it is
// replaced by U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessArgsFirstArgument,
    ::testing::Values(
        FirstArgumentCase{"FourBytes", block(1, "", 0, {}), std::nullopt},
        FirstArgumentCase{"CountZero", block(0, kPath, 1, {"a"}), std::nullopt},
        FirstArgumentCase{"Plain", block(1, kPath, 5, {"steam.exe"}), "steam.exe"},
        FirstArgumentCase{"RunsToTheEnd", block(1, kPath, 1, {}) + "tail", "tail"},
        FirstArgumentCase{"NothingAfterTheFill", block(1, kPath, 4, {}), std::nullopt},
        FirstArgumentCase{"Repaired", block(1, kPath, 1, {"a\xc3"}), "a\xEF\xBF\xBD"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ProcessArgs, PidsOfZeroOrBelowAskNothing) {
  testing::FakeProcessInfo info;
  // Both pids do have an entry with an argument and a variable, so the nullopt answers below can't
  // come from a process that is merely unknown.
  info.addProgram(0, 0, kPath, "zero.exe", {"X=1"});
  info.addProgram(-4, 0, kPath, "minus.exe", {"X=1"});
  for (pid_t pid : {0, -4}) {
    EXPECT_EQ(ProcessArgs::firstArgument(pid, info), std::nullopt);
    EXPECT_EQ(ProcessArgs::environmentValue("X", pid, info), std::nullopt);
    EXPECT_EQ(info.environmentReads(pid), 0);
  }
}

TEST(ProcessArgs, AFirstArgumentNeedsNoEnvironment) {
  testing::FakeProcessInfo info;
  info.addProgram(40, 1, kPath, "C:\\Games\\game.exe", {"WINEPREFIX=/b/games"});
  EXPECT_EQ(ProcessArgs::firstArgument(40, info), "C:\\Games\\game.exe");
  // The counter tells the two questions apart: still 0 after the first argument was read, and 1
  // once a variable has been asked for.
  EXPECT_EQ(info.environmentReads(40), 0);
  EXPECT_EQ(ProcessArgs::environmentValue("WINEPREFIX", 40, info), "/b/games");
  EXPECT_EQ(info.environmentReads(40), 1);
}

}  // namespace
}  // namespace ombrel
