/*
 * Runs the search for a game's main program on real temporary folders and pins each stage of it.
 * The walk lists programs within a depth and an entry budget, each one is scored by name, place
 * and launch hints, and the scan then adds size and graphics points and sorts the list. The best
 * pick is taken from that list, and find() keeps whole lists in a cache shared by the process,
 * which is why the cache tests clear it first. Ordering and the check for another renderer are
 * tested on hand-made candidates, without touching the disk.
 */
#include "compat/exe_finder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "probe_fixtures.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using ExeFinder::Found;
using ExeFinder::Hints;
using testing::placeProbeFixture;
using testing::probeFixture;

// Each test gets its own empty folder, so entry counts and size comparisons involve only what that
// test writes.
class ExeFinderTest : public ::testing::Test {
 protected:
  // Writes filler bytes, which are no readable program: such a file can earn points for name,
  // place and size but not for graphics.
  void file(const std::string& relative, std::size_t size = 1) {
    testing::writeFile(root_ / relative, std::string(size, 'x'));
  }
  // Copies a real program image, needed wherever the imports are to be read.
  void program(const std::string& fixtureName, const std::string& relative) {
    placeProbeFixture(fixtureName, root_ / relative);
  }
  // The relative paths the walk found, in its order.
  std::vector<std::string> walked(std::int64_t maxDepth = Hints::defaultMaxDepth,
                                  std::int64_t maxFiles = Hints::defaultMaxFiles) {
    std::vector<std::string> paths;
    for (const Found& found : ExeFinder::walk(root_.path(), maxDepth, maxFiles)) {
      paths.push_back((fs::path(found.url).lexically_relative(root_.path())).string());
    }
    return paths;
  }
  // The result refers into the list, so the list must outlive it. A missing name records a failure
  // and gives the first entry so that the test can go on; this needs a list that isn't empty.
  const ExeCandidate& byName(const std::vector<ExeCandidate>& list, const std::string& relative) {
    for (const ExeCandidate& c : list) {
      if (c.url == root_ / relative) return c;
    }
    ADD_FAILURE() << relative << " was not found";
    return list.front();
  }

  testing::TempDir root_;
};

// ---- The walk -------------------------------------------------------------------------------

TEST_F(ExeFinderTest, WalkFindsProgramsBreadthFirstInNameOrder) {
  // Files of the root come before those of any subfolder, whatever order they were written in.
  // Names sort by their bytes, so capitals go first: "GAME.EXE", "Zeta.exe", "alpha.exe". The
  // extension matches in any case but must be the last one, which leaves out "notes.exe.txt".
  file("b/Deep.exe");
  file("Zeta.exe");
  file("alpha.exe");
  file("GAME.EXE");
  file("readme.txt");
  file("notes.exe.txt");
  file("a/x.Exe");
  EXPECT_EQ(walked(), (std::vector<std::string>{"GAME.EXE", "Zeta.exe", "alpha.exe", "a/x.Exe",
                                                "b/Deep.exe"}));
  std::vector<Found> found = ExeFinder::walk(root_.path(), 5, 5000);
  // The relative path is kept as separate parts, ending with the file name; the place rules work
  // on these parts.
  EXPECT_EQ(found.back().relative, (std::vector<std::string>{"b", "Deep.exe"}));
  EXPECT_EQ(found.back().size, 1);
}

TEST_F(ExeFinderTest, WalkLimits) {
  file("Game.exe");
  // A budget of zero or less gives an empty list, just as a missing or an empty folder does.
  EXPECT_TRUE(walked(5, 0).empty());
  EXPECT_TRUE(walked(5, -3).empty());
  EXPECT_TRUE(ExeFinder::walk(root_ / "missing", 5, 5000).empty());
  testing::TempDir empty;
  EXPECT_TRUE(ExeFinder::walk(empty.path(), 5, 5000).empty());

  // Files directly in the searched folder count as depth 1, so four folders put a program at depth
  // 5 and a fifth folder puts it just past the limit.
  file("1/2/3/4/depth5.exe");
  file("1/2/3/4/5/depth6.exe");
  EXPECT_EQ(walked(5), (std::vector<std::string>{"Game.exe", "1/2/3/4/depth5.exe"}));
  EXPECT_EQ(walked(1), (std::vector<std::string>{"Game.exe"}));
}

TEST_F(ExeFinderTest, WalkBudgetCountsFilesAndFolders) {
  // "1" (a folder) and "Game.exe" are the first two entries looked at.
  file("1/Inner.exe");
  file("Game.exe");
  file("Other.exe");
  // Entries are charged as they are looked at, in name order. A budget of 3 is spent on "1",
  // "Game.exe" and "Other.exe", so the walk knows the folder but can't look inside; the fourth
  // entry is "Inner.exe".
  EXPECT_EQ(walked(5, 2), (std::vector<std::string>{"Game.exe"}));
  EXPECT_EQ(walked(5, 3), (std::vector<std::string>{"Game.exe", "Other.exe"}));
  EXPECT_EQ(walked(5, 4), (std::vector<std::string>{"Game.exe", "Other.exe", "1/Inner.exe"}));
}

TEST_F(ExeFinderTest, WalkWithAFullRootListsNoSubfolder) {
  file("0/Game.exe");
  // With the folder "0" this makes 5000 entries, which uses up the default budget in the root. The
  // program one level down is then not reached, although its folder sorts first.
  for (int i = 0; i < 4999; ++i) file("f" + std::to_string(i));
  EXPECT_TRUE(walked().empty());
}

TEST_F(ExeFinderTest, WalkVisitsExcludedFoldersLast) {
  file("Redist/vc_redist.exe");
  file("Redist/sub/any.exe");
  file("a/b/c/d/Game.exe");
  file("Engine/Binaries/ThirdParty/tool.exe");
  file("Engine/Binaries/Win64/Editor.exe");
  file("_CommonRedist/dx.exe");
  // Depth 6 leaves room for every file here, so what differs is order alone. Going to excluded
  // folders last also means they can't spend the budget before the ordinary ones are done.
  std::vector<Found> found = ExeFinder::walk(root_.path(), 6, 5000);
  std::vector<std::string> order;
  for (const Found& f : found) {
    order.push_back(fs::path(f.url).lexically_relative(root_.path()).string() +
                    (f.inExcludedFolder ? " (excluded)" : ""));
  }
  // Deferred folders keep the order they were met in; what lies beneath them comes after.
  EXPECT_EQ(order, (std::vector<std::string>{"Engine/Binaries/Win64/Editor.exe", "a/b/c/d/Game.exe",
                                             "Redist/vc_redist.exe (excluded)",
                                             "_CommonRedist/dx.exe (excluded)",
                                             "Engine/Binaries/ThirdParty/tool.exe (excluded)",
                                             "Redist/sub/any.exe (excluded)"}));
}

TEST_F(ExeFinderTest, WalkMarksUnityPrograms) {
  file("Game.exe");
  file("UnityPlayer.dll");
  // The data folder is matched to the program's name without regard to case: "game_Data" belongs
  // to "Game.exe".
  file("game_Data/level0");
  file("Other.exe");
  std::vector<Found> found = ExeFinder::walk(root_.path(), 5, 5000);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].unity);   // Game.exe
  EXPECT_FALSE(found[1].unity);  // Other.exe has no Other_Data
  // The player library stays in place, which shows that it doesn't mark a program without the
  // matching data folder.
  fs::remove_all(root_ / "game_Data");
  EXPECT_FALSE(ExeFinder::walk(root_.path(), 5, 5000)[0].unity);
}

TEST_F(ExeFinderTest, WalkHandlesLinksAndHiddenEntries) {
  testing::TempDir elsewhere;
  testing::writeFile(elsewhere / "real.exe", "12345");
  testing::writeFile(elsewhere / "inside" / "Far.exe", "x");
  // A link to a regular file is followed and reports the size of its target, 5 bytes here. Links
  // to nothing, to a folder or to a pipe are left out, as are the pipe itself and names starting
  // with a dot.
  fs::create_symlink(elsewhere / "real.exe", root_ / "Linked.exe");
  fs::create_symlink(elsewhere / "gone.exe", root_ / "Dangling.exe");
  fs::create_directory_symlink(elsewhere / "inside", root_ / "LinkedFolder");
  // Opening a pipe to read waits until someone writes to it, so a search that opened one of these
  // would hang.
  ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
  fs::create_symlink(elsewhere / "pipe", root_ / "Pipe.exe");
  ASSERT_EQ(::mkfifo((root_ / "Fifo.exe").c_str(), 0600), 0);
  file(".Hidden.exe");
  file(".git/Tool.exe");
  std::vector<Found> found = ExeFinder::walk(root_.path(), 5, 5000);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].url, root_ / "Linked.exe");
  EXPECT_EQ(found[0].size, 5);
  // Scoring a FIFO-free folder never opens the pipe either.
  EXPECT_EQ(ExeFinder::scan(root_.path()).size(), 1u);
}

// ---- Words ----------------------------------------------------------------------------------

TEST(ExeFinderWords, SplitsLikeTheNamesOfGames) {
  struct Case {
    std::string text;
    std::set<std::string> words;
  };
  // A new word starts at a capital that follows a small letter, and between letters and digits.
  // "ABCWorld" therefore stays whole, while "Game2049Remix" gives "2049" and "remix". Common words
  // such as "the", "game" and "edition" are dropped, and so is the lone "2". Lower-casing reaches
  // beyond ASCII, as "É" shows.
  const std::vector<Case> cases = {
      {"HelloWorld", {"hello", "world"}},
      {"ABCWorld", {"abcworld"}},
      {"Half-Life 2", {"half", "life"}},
      {"Win64", {}},
      {"HollowKnight", {"hollow", "knight"}},
      {"hollowknight", {"hollowknight"}},
      {"skyreach-win64-shipping", {"skyreach"}},
      {"The Game Edition", {}},
      {"Game2049Remix", {"2049", "remix"}},
      {"ÉlanVital", {"élan", "vital"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExeFinder::words(c.text), c.words) << c.text;
}

// ---- The graphics hint ----------------------------------------------------------------------

TEST(ExeFinderGraphicsHint, FirstLibraryInPrecedence) {
  struct Case {
    const char* file;
    std::optional<std::string> reason;
    bool older;
  };
  // One reason is given even if several libraries match: a program with both Direct3D 11 and 12 is
  // reported by d3d11. The last column is true only for the d3d11 rows; d3d9 leaves it false.
  const std::vector<Case> cases = {
      {"d3d11.exe", "imports d3d11", true},
      {"d3d11-d3d12.exe", "imports d3d11", true},
      {"d3d12.exe", "imports dxgi", false},
      {"dxgi.exe", "imports dxgi", false},
      {"d3d9-32.exe", "imports d3d9", false},
      {"d3d11-32.exe", "imports d3d11", true},
      {"vulkan.exe", "imports vulkan-1", false},
      {"opengl.exe", "imports opengl32", false},
      {"sdk.exe", "exports D3D12SDKVersion", false},
      {"sdk.dll", std::nullopt, false},
      {"plain.exe", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExeFinder::graphicsHint(probeFixture(c.file)),
              (ExeFinder::GraphicsHint{c.reason, c.older}))
        << c.file;
  }
  // A file that can't be read gives the same empty hint as a program without graphics imports.
  EXPECT_EQ(ExeFinder::graphicsHint(probeFixture("missing.exe")), ExeFinder::GraphicsHint{});
}

// ---- Order ----------------------------------------------------------------------------------

TEST(ExeFinderOrder, RulesInTurn) {
  // Leaves the reasons empty, since the order depends only on the fields set here and on the
  // depths.
  auto make = [](std::string url, std::int64_t score, std::int64_t size, bool hidden = false,
                 bool secondary = false) {
    ExeCandidate c;
    c.url = url;
    c.score = score;
    c.sizeBytes = size;
    c.hidden = hidden;
    c.secondary = secondary;
    return c;
  };
  // Paths absent from this map count as depth 0, which the cases with z, y, c and d use.
  ExeFinder::Depths depths = {{"/g/a.exe", 1}, {"/g/x/b.exe", 2}};
  struct Case {
    const char* what;
    ExeCandidate a;
    ExeCandidate b;
  };
  // Every row reaches the rule it names because the earlier ones tie. In the first three the loser
  // has the larger size, so applying size too early would turn them round: a hidden program with
  // score 500 still comes after a visible one with -50.
  const std::vector<Case> cases = {
      {"visible before hidden", make("/g/z.exe", -50, 1), make("/g/a.exe", 500, 9, true)},
      {"higher score", make("/g/z.exe", 10, 1), make("/g/a.exe", 5, 9)},
      {"not secondary", make("/g/z.exe", 10, 1), make("/g/a.exe", 10, 9, false, true)},
      {"larger", make("/g/z.exe", 10, 9), make("/g/a.exe", 10, 1)},
      {"shallower", make("/g/a.exe", 10, 9), make("/g/x/b.exe", 10, 9)},
      {"missing counts as depth 0", make("/g/y.exe", 10, 9), make("/g/a.exe", 10, 9)},
      {"path text", make("/g/c.exe", 10, 9), make("/g/d.exe", 10, 9)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ExeFinder::isOrderedBefore(c.a, c.b, depths)) << c.what;
    // The reverse must be false as well, otherwise the order would contradict itself when sorting.
    EXPECT_FALSE(ExeFinder::isOrderedBefore(c.b, c.a, depths)) << c.what;
  }
  // Without depths the path decides.
  EXPECT_TRUE(ExeFinder::isOrderedBefore(make("/g/x/b.exe", 1, 1), make("/g/y.exe", 1, 1), {}));
  // Equal candidates don't come before each other; std::sort requires this of its comparison.
  EXPECT_FALSE(ExeFinder::isOrderedBefore(make("/g/a.exe", 1, 1), make("/g/a.exe", 1, 1), {}));
}

// ---- Scoring --------------------------------------------------------------------------------

TEST_F(ExeFinderTest, TheWorkedExample) {
  testing::TempDir games;
  // The folder's name matters: the scan below gets no hints, so it takes the words of the title
  // from "Skyreach".
  const fs::path folder = games / "Skyreach";
  testing::writeFile(folder / "Skyreach/Binaries/Win64/Skyreach-Win64-Shipping.exe", "x");
  std::vector<Found> found = ExeFinder::walk(folder, 5, 5000);
  ASSERT_EQ(found.size(), 1u);
  // Scored alone, without launch hints. The three reasons add up to 110; size points need the
  // whole list, so they come only with the scan, and 110 + 20 gives 130.
  ExeCandidate c = ExeFinder::candidate(found[0], {}, {}, ExeFinder::words("Skyreach"));
  EXPECT_EQ(c.score, 110);
  EXPECT_EQ(c.reasons, (std::vector<std::string>{"Unreal shipping exe", "in binaries/win64",
                                                 "named like the game"}));
  // The whole search adds the size bonus of the only size.
  std::vector<ExeCandidate> list = ExeFinder::scan(folder);
  EXPECT_EQ(list.at(0).score, 130);
}

TEST_F(ExeFinderTest, HiddenProgramsAreNeverPicked) {
  // Large sizes on purpose: a hidden program keeps score 0 and gains nothing from being the
  // biggest.
  file("setup.exe", 900);
  file("unins000.exe", 800);
  std::vector<ExeCandidate> list = ExeFinder::scan(root_.path());
  ASSERT_EQ(list.size(), 2u);
  for (const ExeCandidate& c : list) {
    EXPECT_TRUE(c.hidden);
    EXPECT_EQ(c.score, 0);
    EXPECT_EQ(c.reasons,
              std::vector<std::string>{"looks like an installer, uninstaller or helper"});
  }
  // With only hidden programs there is no pick at all, rather than the least bad one.
  EXPECT_EQ(ExeFinder::best(list), std::nullopt);
  file("Tiny.exe", 1);
  list = ExeFinder::scan(root_.path());
  // A single byte is enough: being visible outranks the size of both installers.
  EXPECT_EQ(ExeFinder::best(list)->url, root_ / "Tiny.exe");
  EXPECT_EQ(list.front().url, root_ / "Tiny.exe");
}

TEST_F(ExeFinderTest, HiddenNames) {
  for (const char* name :
       {"UnityCrashHandler64.exe", "CrashReportClient.exe", "BEService_x64.exe",
        "vc_redist.x64.exe", "UE4PrereqSetup_x64.exe", "steamhelper.exe", "DXSETUP.exe",
        "QtWebEngineProcess.exe", "start_protected_game.exe", "Setup_Game.exe"}) {
    // A fresh folder for each name keeps the list at one entry, so the result can only come from
    // that name.
    testing::TempDir folder;
    testing::writeFile(folder / name, "x");
    std::vector<ExeCandidate> list = ExeFinder::scan(folder.path());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].hidden) << name;
  }
  // The name is harmless here, so the folder is the only ground for hiding it. The list holds this
  // one program because the names above were written to other folders.
  file("Redist/Game.exe");
  std::vector<ExeCandidate> list = ExeFinder::scan(root_.path());
  EXPECT_EQ(list.at(0).reasons,
            std::vector<std::string>{"in a redistributable or anti-cheat folder"});
  EXPECT_TRUE(list.at(0).hidden);
}

TEST_F(ExeFinderTest, ALauncherAloneIsPickedAsSecondary) {
  file("GameLauncher.exe");
  std::vector<ExeCandidate> list = ExeFinder::scan(root_.path());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].secondary);
  // The launcher penalty of 40 plus the 20 points of the only visible size. A negative score
  // doesn't exclude a program; only being hidden does.
  EXPECT_EQ(list[0].score, -40 + 20);
  EXPECT_EQ(list[0].reasons, std::vector<std::string>{"a launcher or settings tool"});
  EXPECT_EQ(ExeFinder::best(list)->url, root_ / "GameLauncher.exe");
}

TEST_F(ExeFinderTest, AStopWordIsNoSharedName) {
  // "The Game" leaves no words after the common ones are dropped, so "MyGame" has nothing to share
  // with it.
  ExeCandidate c =
      ExeFinder::candidate(Found{root_ / "MyGame.exe", {"MyGame.exe"}, 1, false, false}, {}, {},
                           ExeFinder::words("The Game"));
  EXPECT_EQ(c.reasons, std::vector<std::string>{});
  // One shared word is enough: "hollow" out of "hollow" and "knight".
  c = ExeFinder::candidate(Found{root_ / "Hollow.exe", {"Hollow.exe"}, 1, false, false}, {}, {},
                           ExeFinder::words("HollowKnight"));
  EXPECT_EQ(c.reasons, std::vector<std::string>{"named like the game"});
}

TEST_F(ExeFinderTest, LaunchPathsAndNames) {
  file("Bin/Game.exe");
  file("Other/Game.exe");
  file("Tool.exe");
  Hints hints;
  // A path with folders matches only the program at that place, with a leading "./" ignored, so
  // Bin/Game.exe gets 100 and its namesake in Other doesn't. The empty text, the bare backslashes
  // and the path with ".." match nothing here.
  hints.launchPaths = {"./Bin/Game.exe", "", "\\\\", "x\\..\\Nope.exe"};
  std::vector<ExeCandidate> list = ExeFinder::scan(root_.path(), hints);
  EXPECT_EQ(byName(list, "Bin/Game.exe").score, 100 + 20);
  EXPECT_EQ(byName(list, "Other/Game.exe").score, 20);

  // Without a folder the entry is compared by file name in any case, so both copies count as
  // listed.
  hints.launchPaths = {"GAME.exe"};
  list = ExeFinder::scan(root_.path(), hints);
  EXPECT_EQ(byName(list, "Bin/Game.exe").reasons.front(), ExeFinder::launchListReason);
  EXPECT_EQ(byName(list, "Other/Game.exe").reasons.front(), ExeFinder::launchListReason);

  hints.launchPaths = {};
  // Only the part after the last backslash is compared, again in any case; an empty name matches
  // nothing.
  hints.exeNames = {"C:\\Games\\tool.exe", ""};
  list = ExeFinder::scan(root_.path(), hints);
  EXPECT_EQ(byName(list, "Tool.exe").reasons.front(), ExeFinder::launchListReason);
}

TEST_F(ExeFinderTest, FolderPlaces) {
  struct Case {
    const char* path;
    std::optional<std::string> reason;
  };
  // Only the folders directly above the program count, in any case. "game/bin/x64" matches by its
  // last two, "build/x64" falls back to the shorter "x64", and "x64/Binaries" gets nothing because
  // x64 isn't the last folder.
  const std::vector<Case> cases = {
      {"Binaries/Win64/a.exe", "in binaries/win64"}, {"game/bin/x64/a.exe", "in bin/x64"},
      {"BIN/Win64/a.exe", "in bin/win64"},           {"build/x64/a.exe", "in x64"},
      {"x64/Binaries/a.exe", std::nullopt},          {"a.exe", std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::string> relative;
    for (const auto& part : fs::path(c.path)) relative.push_back(part.string());
    // No hints and no title words are passed, so a folder reason, if there is one, comes first in
    // the list.
    ExeCandidate candidate =
        ExeFinder::candidate(Found{root_ / c.path, relative, 1, false, false}, {}, {}, {});
    EXPECT_EQ(candidate.reasons.empty() ? std::nullopt : std::optional(candidate.reasons.front()),
              c.reason)
        << c.path;
  }
}

TEST_F(ExeFinderTest, SizeBonus) {
  file("a.exe", 10);
  file("b.exe", 10);
  // Equal sizes share the full bonus; there is no smaller one to set them apart from.
  std::vector<ExeCandidate> list = ExeFinder::scan(root_.path());
  EXPECT_EQ(byName(list, "a.exe").score, 20);
  EXPECT_EQ(byName(list, "b.exe").score, 20);

  file("c.exe", 30);
  file("d.exe", 20);
  file("setup.exe", 100);  // hidden sizes don't count
  // Visible sizes now run from 10 to 30: the largest gets 20 points, the smallest 0 and the middle
  // one 10. If the 100 bytes of setup.exe counted, c.exe would lose its full bonus.
  list = ExeFinder::scan(root_.path());
  EXPECT_EQ(byName(list, "c.exe").score, 20);
  EXPECT_EQ(byName(list, "d.exe").score, 10);
  EXPECT_EQ(byName(list, "a.exe").score, 0);
  EXPECT_EQ(byName(list, "setup.exe").score, 0);
  // Best first: c, d, then a and b by path; the hidden one last.
  std::vector<fs::path> order;
  for (const ExeCandidate& c : list) order.push_back(c.url);
  EXPECT_EQ(order, (std::vector<fs::path>{root_ / "c.exe", root_ / "d.exe", root_ / "a.exe",
                                          root_ / "b.exe", root_ / "setup.exe"}));
}

TEST_F(ExeFinderTest, GraphicsPassOpensOnlyVisiblePrograms) {
  program("d3d11.exe", "Game.exe");
  // The same program in an excluded folder. Since it is hidden its imports are not read, and the
  // flag stays false below.
  program("d3d11.exe", "Redist/dx.exe");
  std::vector<ExeCandidate> list = ExeFinder::scan(root_.path());
  const ExeCandidate& game = byName(list, "Game.exe");
  EXPECT_EQ(game.reasons.back(), "imports d3d11");
  EXPECT_TRUE(game.importsOlderDirectX);
  EXPECT_EQ(game.score, 50 + 20);  // graphics and the only visible size; "game" is a stop word
  EXPECT_FALSE(byName(list, "Redist/dx.exe").importsOlderDirectX);
}

// ---- Cache ----------------------------------------------------------------------------------

TEST_F(ExeFinderTest, CacheHitsAnUnchangedFolderAndMissesATouchedOne) {
  // The cache outlives a test, and the counts below hold only if it starts empty.
  ExeFinder::clearCache();
  file("sub/Game.exe");
  ASSERT_EQ(ExeFinder::find(root_.path()).size(), 1u);
  // A file added below does not change the folder's own time, so the cached list stays.
  file("sub/Second.exe");
  // The list is now behind the disk, with one program of two. This is the price of checking only
  // the searched folder's own time.
  EXPECT_EQ(ExeFinder::find(root_.path()).size(), 1u);
  EXPECT_EQ(ExeFinder::cachedResults(), 1u);
  // Another version text or other hints make another key.
  EXPECT_EQ(ExeFinder::find(root_.path(), {}, "build 2").size(), 2u);
  // Touching the folder makes a new search.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
  // Sets only the modification time, to a fixed moment in the past, and leaves the access time
  // alone. The change is certain without waiting for the clock to move on.
  ASSERT_EQ(::utimensat(AT_FDCWD, root_.path().c_str(), times, 0), 0);
  EXPECT_EQ(ExeFinder::find(root_.path()).size(), 2u);
  // The first list, the one for "build 2" and the one after the touch. The outdated list is not
  // removed; its key just no longer matches.
  EXPECT_EQ(ExeFinder::cachedResults(), 3u);
}

TEST_F(ExeFinderTest, CacheIsEmptiedAboveItsLimit) {
  ExeFinder::clearCache();
  // Each version text makes its own key, so an empty folder is enough to fill the cache to 512
  // lists.
  for (int i = 0; i < 512; ++i) ExeFinder::find(root_.path(), {}, std::to_string(i));
  EXPECT_EQ(ExeFinder::cachedResults(), 512u);
  ExeFinder::find(root_.path(), {}, "one more");
  // The 513th list doesn't push out a single old one: the cache is emptied, then the new list is
  // stored alone.
  EXPECT_EQ(ExeFinder::cachedResults(), 1u);
  // An unreadable folder's empty result is cached like any other.
  ExeFinder::find(root_ / "missing");
  EXPECT_EQ(ExeFinder::cachedResults(), 2u);
}

// ---- Another renderer -----------------------------------------------------------------------

TEST(ExeFinderAnotherRenderer, Rules) {
  auto make = [](std::string url, std::vector<std::string> reasons, bool older = false,
                 bool hidden = false) {
    ExeCandidate c;
    c.url = url;
    c.reasons = std::move(reasons);
    c.importsOlderDirectX = older;
    c.hidden = hidden;
    return c;
  };
  const fs::path picked = "/g/Game.exe";
  const std::string listed(ExeFinder::launchListReason);
  struct Case {
    const char* what;
    ExeCandidate other;
    bool expected;
  };
  // A visible program other than the picked one counts if it shares the picked file name in any
  // case, imports older DirectX, or is both listed for launch and has a graphics reason. Neither
  // half of the last rule is enough by itself. Paths are compared after tidying, so
  // "/g/./Game.exe" is the picked program itself.
  const std::vector<Case> cases = {
      {"the same program", make("/g/./Game.exe", {}, true), false},
      {"another copy of its name", make("/g/x64/GAME.EXE", {}), true},
      {"imports DirectX 11", make("/g/Other.exe", {"imports d3d11"}, true), true},
      {"hidden", make("/g/Redist/Game.exe", {}, true, true), false},
      {"listed and drawing", make("/g/Other.exe", {listed, "imports vulkan-1"}), true},
      {"listed with the SDK export", make("/g/Other.exe", {listed, "exports D3D12SDKVersion"}),
       true},
      {"listed but drawing nothing", make("/g/Other.exe", {listed}), false},
      {"drawing but not listed", make("/g/Other.exe", {"imports vulkan-1"}), false},
  };
  for (const Case& c : cases) {
    // The picked program is in the list and imports older DirectX, so a rule that forgot to skip
    // it would answer true in every row.
    EXPECT_EQ(ExeFinder::hasAnotherRenderer(picked, {make(picked, {}, true), c.other}), c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace ombrel
