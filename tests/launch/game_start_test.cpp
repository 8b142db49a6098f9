// The start command's Windows paths and arguments, and the splitting of a player's text.
#include "launch/game_start.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The bottle isn't part of a case: each path is read against the one prefix the test passes,
// /d/bottles/games.
struct PathCase {
  const char* name;
  const char* path;
  const char* expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

// The cases name folders the test never creates, so the expected forms have to come from the
// path's text alone.
class WindowsPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPaths, GivesTheFormTheEngineSees) {
  EXPECT_EQ(GameStart::windowsPath(GetParam().path, "/d/bottles/games"), GetParam().expected);
}

// Only what lies in the prefix's drive_c gets C:, and everything else is reached from the root as
// Z:. Dots are resolved before the comparison: /d/bottles/games/./drive_c/a/../b becomes
// drive_c/b, hence C:\b. The neighbour drive_cx begins with the same characters as drive_c, so a
// match on raw text instead of whole folder names would wrongly put it on C:.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsPaths,
    ::testing::Values(PathCase{"InsideDriveC", "/d/bottles/games/drive_c/Games/Foo",
                               "C:\\Games\\Foo"},
                      PathCase{"DriveCItself", "/d/bottles/games/drive_c", "C:\\"},
                      PathCase{"DriveCWithSlash", "/d/bottles/games/drive_c/", "C:\\"},
                      PathCase{"DotParts", "/d/bottles/games/./drive_c/a/../b", "C:\\b"},
                      PathCase{"OutsideTheBottle", "/home/player/Games", "Z:\\home\\player\\Games"},
                      PathCase{"ANeighbourNamedAlike", "/d/bottles/games/drive_cx/a",
                               "Z:\\d\\bottles\\games\\drive_cx\\a"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The folders and the link are real here because the two spellings share no text below the
// temporary folder: real/drive_c and link/drive_c match only once the link is resolved. Both
// directions are checked, the link in the prefix and the link in the path; without resolving,
// either would come out on Z:.
TEST(WindowsPathsThroughLinks, APrefixReachedThroughALinkStaysOnDriveC) {
  testing::TempDir dir;
  fs::create_directories(dir / "real/drive_c/Games/Foo");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(GameStart::windowsPath(dir / "real/drive_c/Games/Foo", dir / "link"), "C:\\Games\\Foo");
  EXPECT_EQ(GameStart::windowsPath(dir / "link/drive_c", dir / "real"), "C:\\");
}

// The folder after /d is in Windows form, while the program after /unix stays a host path with its
// "./" removed. The player's arguments come last, each as its own element, so "two words" needs no
// quotes.
TEST(StartArguments, CarryTheWorkingFolderInWindowsFormAndTheProgramAsAHostPath) {
  auto arguments = GameStart::startArguments("/d/bottles/games/drive_c/Games/Foo/./foo.exe",
                                             "/d/bottles/games/drive_c/Games/Foo",
                                             {"-windowed", "two words"}, "/d/bottles/games");
  EXPECT_EQ(arguments, (std::vector<std::string>{"start.exe", "/d", "C:\\Games\\Foo", "/unix",
                                                 "/d/bottles/games/drive_c/Games/Foo/foo.exe",
                                                 "-windowed", "two words"}));
}

// An empty string in expected is an argument of its own, different from no argument at all.
struct SplitCase {
  const char* name;
  const char* text;
  std::vector<std::string> expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitArguments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArguments, SplitsAsThePlayerMeant) {
  EXPECT_EQ(GameStart::splitArguments(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitArguments,
    ::testing::Values(
        SplitCase{"SwitchAndQuotedName", "-name \"Two Words\"", {"-name", "Two Words"}},
        SplitCase{"RunsOfSpaces", "a  b\t\nc", {"a", "b", "c"}},
        SplitCase{"EmptyQuotes", "a \"\" b", {"a", "", "b"}},
        SplitCase{"LoneQuoteAtTheEnd", "a \"", {"a", ""}},
        SplitCase{"QuotesGlue", "ab\"c d\"e", {"abc de"}},
        SplitCase{"OtherQuoteInside", "'say \"hi\"' x", {"say \"hi\"", "x"}},
        SplitCase{"NoEscapes", "C:\\Games\\a\\ b", {"C:\\Games\\a\\", "b"}},
        SplitCase{"UnclosedRunsToTheEnd", "a 'b c", {"a", "b c"}}, SplitCase{"Empty", "", {}},
        SplitCase{"OnlyWhitespace", " \t ", {}},
        SplitCase{"UnicodeSpaceSeparates", "a\u2003b", {"a", "b"}},
        SplitCase{"NonAsciiKept", "-name=Jörg", {"-name=Jörg"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace ombrel
