/*
 * Checks the search for Wine prefixes below a start folder, with its limits and skip rules, and
 * the helpers that name and suggest folders. PrefixWalk builds folder trees on disk and calls find
 * through walk(); a Result holds the prefixes found, each with its path and a trail of names, and
 * a partial flag that says whether a limit cut the search. The personal folders come from a shared
 * holder, which the fixture overrides so that the real home folder plays no part.
 */
#include "library/adding/wine_prefix_finder.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/user_folders.h"
#include "support/test_support.h"

namespace ombrel::WinePrefixFinder {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

class PrefixWalk : public ::testing::Test {
 protected:
  // The temporary path is made canonical because results are compared with root_ as paths. The
  // start lies one level down, which lets tests put folders outside it but still in the temporary
  // folder.
  PrefixWalk() : root_(fs::canonical(dir_.path()) / "start") { fs::create_directories(root_); }

  // A prefix at the path below the start folder; with user.reg only when asked.
  fs::path prefix(const fs::path& relative, bool userRegOnly = false) {
    const fs::path folder = root_ / relative;
    fs::create_directories(folder / "drive_c");
    writeFile(folder / (userRegOnly ? "user.reg" : "system.reg"), "WINE REGISTRY Version 2\n");
    return folder;
  }
  Result walk(const Limits& limits = Limits::standard, std::vector<fs::path> skipping = {},
              std::function<bool()> cancelled = {}) const {
    return find(root_.string(), skipping, limits, cancelled);
  }
  static std::vector<fs::path> urls(const Result& result) {
    std::vector<fs::path> out;
    for (const auto& p : result.prefixes) out.push_back(p.url);
    return out;
  }

  // How many of the first `count` entries the system lists for the folder are not "." or "..".
  static std::size_t namesAmongFirst(const fs::path& folder, int count) {
    // The order in which readdir lists a folder isn't defined, so the expected count has to be
    // read from the system the same way the walk meets it.
    DIR* listing = ::opendir(folder.c_str());
    std::size_t names = 0;
    for (int i = 0; i < count; ++i) {
      const dirent* entry = ::readdir(listing);
      if (!entry) break;
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ++names;
    }
    ::closedir(listing);
    return names;
  }

  testing::TempDir dir_;
  fs::path root_;
  // The walk's skip set is built from this home folder unless a test sets another.
  Shared<const UserFolders>::Override home_ = UserFolders::sharedHolder().override(
      std::make_shared<FixedUserFolders>(dir_ / "home", dir_ / "data", dir_ / "videos"));
};

TEST_F(PrefixWalk, TheStartItselfIsTheOnlyPrefix) {
  prefix("");
  prefix("drive_c/inner");
  const Result result = walk();
  // A start that is a prefix itself isn't entered, so drive_c/inner is missing and the trail is
  // just the start's own name.
  EXPECT_EQ(result, (Result{{{root_, {"start"}}}, false}));
}

TEST_F(PrefixWalk, AStartGivenAsALinkFindsNothing) {
  prefix("games/one");
  fs::create_symlink(root_, dir_ / "link");
  EXPECT_EQ(find((dir_ / "link").string()), Result{});
  EXPECT_EQ(find((dir_ / "missing").string()), Result{});
}

TEST_F(PrefixWalk, UserRegAloneCountsALinkedDriveCDoesNot) {
  const fs::path onlyUser = prefix("a/user-only", true);
  fs::create_directories(root_ / "b/linked");
  fs::create_directories(dir_ / "elsewhere/drive_c");
  fs::create_symlink(dir_ / "elsewhere/drive_c", root_ / "b/linked/drive_c");
  writeFile(root_ / "b/linked/system.reg", "x");
  // A system.reg that is a folder doesn't count either.
  fs::create_directories(root_ / "c/folder-reg/drive_c");
  fs::create_directories(root_ / "c/folder-reg/system.reg");
  EXPECT_TRUE(isPrefix(onlyUser));
  EXPECT_FALSE(isPrefix(root_ / "b/linked"));
  EXPECT_FALSE(isPrefix(root_ / "c/folder-reg"));
  EXPECT_EQ(urls(walk()), std::vector<fs::path>{onlyUser});
}

TEST_F(PrefixWalk, PrefixesAreNeverEnteredAndComeInTheOrderOfTheirNames) {
  prefix("b");
  prefix("A");
  prefix("c");
  prefix("A/drive_c/nested");
  const Result result = walk();
  // The folders are made as b, A, c, so the sorted result doesn't follow the order of creation.
  // The prefix inside A/drive_c doesn't appear, as the walk stops at A.
  EXPECT_EQ(urls(result), (std::vector<fs::path>{root_ / "A", root_ / "b", root_ / "c"}));
  EXPECT_EQ(result.prefixes[0].trail, (std::vector<std::string>{"start", "A"}));
}

TEST_F(PrefixWalk, AWrapperAppYieldsItsFirstPrefixPlaceAndIsNotEntered) {
  const fs::path place = prefix("Apps/Game.app/Contents/SharedSupport/prefix");
  prefix("Apps/Game.app/Contents/Resources/prefix");
  prefix("Apps/Game.app/Other/deep");
  const Result result = walk();
  ASSERT_EQ(result.prefixes.size(), 1u);
  EXPECT_EQ(result.prefixes[0].url, place);
  // The trail ends at the app's name without .app, and the Contents folders below it are left out.
  // SharedSupport wins over Resources, and Other/deep isn't listed.
  EXPECT_EQ(result.prefixes[0].trail, (std::vector<std::string>{"start", "Apps", "Game"}));
  EXPECT_FALSE(result.partial);
}

TEST_F(PrefixWalk, AWrapperAppsLinkedPrefixPlaceCountsOnlyInsideTheStart) {
  // A link to a prefix outside the start folder yields nothing.
  const fs::path outside = dir_ / "outside-prefix";
  fs::create_directories(outside / "drive_c");
  writeFile(outside / "system.reg", "x");
  fs::create_directories(root_ / "Out.app/Contents/SharedSupport");
  fs::create_symlink(outside, root_ / "Out.app/Contents/SharedSupport/prefix");
  // A relative link to a prefix beside it inside the start folder is followed.
  const fs::path shared = prefix("Shared/pfx");
  fs::create_directories(root_ / "In.app/Contents");
  // A relative link is resolved from the folder that holds it, In.app/Contents, so ../../ leads
  // back to root_ and Resources itself turns into the prefix.
  fs::create_symlink("../../Shared/pfx", root_ / "In.app/Contents/Resources");
  const Result result = walk();
  // Shared/pfx is found once by the walk itself and once through the wrapper app.
  ASSERT_EQ(result.prefixes.size(), 2u);
  EXPECT_EQ(result.prefixes[0], (Prefix{shared, {"start", "In"}}));
  EXPECT_EQ(result.prefixes[1], (Prefix{shared, {"start", "Shared", "pfx"}}));
}

TEST_F(PrefixWalk, LinkedFoldersAndHiddenFoldersAreNotWalked) {
  prefix("../real/pfx");
  fs::create_symlink(dir_ / "real", root_ / "linked");
  prefix(".hidden/pfx");
  EXPECT_TRUE(walk().prefixes.empty());
}

struct DepthCase {
  std::int64_t depth;
  int levelOfPrefix;
  bool found;
};

TEST_F(PrefixWalk, OnlyPrefixesWithinTheDepthAreFound) {
  // The level counts folders below the start, so level 3 is l1/l2/l3. A prefix at exactly the
  // depth is found, one level further isn't, and with depth 0 not even the start's own subfolders
  // are reached.
  const std::vector<DepthCase> cases = {
      {6, 6, true}, {6, 7, false}, {2, 2, true}, {2, 3, false}, {0, 1, false}};
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " / " + std::to_string(c.levelOfPrefix));
    fs::remove_all(root_);
    fs::path relative;
    for (int i = 1; i <= c.levelOfPrefix; ++i) relative /= "l" + std::to_string(i);
    prefix(relative);
    Limits limits;
    limits.depth = c.depth;
    EXPECT_EQ(walk(limits).prefixes.size(), c.found ? 1u : 0u);
  }
}

TEST_F(PrefixWalk, ThePrefixLimitCutsTheWalkShortAndSaysSo) {
  for (const char* name : {"p1", "p2", "p3"}) prefix(name);
  Limits limits;
  limits.prefixes = 3;
  // Exactly as many prefixes as allowed and nothing left to look at: complete.
  EXPECT_EQ(walk(limits), (Result{{{root_ / "p1", {"start", "p1"}},
                                   {root_ / "p2", {"start", "p2"}},
                                   {root_ / "p3", {"start", "p3"}}},
                                  false}));
  prefix("p4");
  const Result cut = walk(limits);
  EXPECT_EQ(cut.prefixes.size(), 3u);
  // The fourth prefix isn't returned, but its presence turns partial on: the flag means something
  // was left unexamined, not that the limit was reached.
  EXPECT_TRUE(cut.partial);
}

TEST_F(PrefixWalk, TheFolderLimitCountsEveryFolderExamined) {
  prefix("a/p");
  prefix("b/p");
  Limits limits;
  // The start, a, b, then a/p: b/p is one too many.
  limits.folders = 4;
  const Result result = walk(limits);
  EXPECT_EQ(urls(result), std::vector<fs::path>{root_ / "a/p"});
  EXPECT_TRUE(result.partial);
  // One more folder is exactly enough for b/p. The count also shows that the walk goes level by
  // level: a and b come before a/p.
  limits.folders = 5;
  EXPECT_FALSE(walk(limits).partial);
}

TEST_F(PrefixWalk, AFolderWithMoreEntriesThanAllowedIsStillWalkedInPart) {
  for (int i = 0; i < 10; ++i) prefix("many/p" + std::to_string(i));
  Limits limits;
  // Of the first five entries read, "." and ".." count but are no folders to walk.
  limits.names = 5;
  const Result result = walk(limits);
  EXPECT_TRUE(result.partial);
  EXPECT_EQ(result.prefixes.size(), namesAmongFirst(root_ / "many", 5));
  // Files count against the limit as well.
  fs::remove_all(root_);
  prefix("few/p");
  for (int i = 0; i < 3; ++i) writeFile(root_ / "few" / ("file" + std::to_string(i)), "x");
  // The folder few holds the two dot entries, p and three files, six in all, so it just fits;
  // file3 makes seven.
  limits.names = 6;
  EXPECT_EQ(walk(limits).prefixes.size(), 1u);
  EXPECT_FALSE(walk(limits).partial);
  writeFile(root_ / "few/file3", "x");
  EXPECT_TRUE(walk(limits).partial);
}

TEST_F(PrefixWalk, TheHomeFoldersPersonalFoldersAreSkipped) {
  const fs::path home = root_;
  // Here the start folder doubles as the home folder, so the personal folders lie inside the walk
  // and their prefixes would be found if they weren't skipped.
  auto scope = UserFolders::sharedHolder().override(
      std::make_shared<FixedUserFolders>(home, dir_ / "data", dir_ / "videos"));
  for (const char* name : {"Library", "Desktop", "Documents", "Downloads", "Pictures", "Music",
                           "Movies", "Library/Containers/x"}) {
    prefix(fs::path(name) / "pfx");
  }
  const fs::path games = prefix("Games/pfx");
  EXPECT_EQ(urls(walk()), std::vector<fs::path>{games});
}

TEST_F(PrefixWalk, FoldersGivenToSkipAreSkipped) {
  prefix("data/bottles/steam");
  const fs::path kept = prefix("other/pfx");
  // The dot and the trailing slash must not matter: the path still has to match data/bottles as
  // the walk meets it.
  EXPECT_EQ(urls(walk(Limits::standard, {root_ / "data/./bottles/"})), std::vector<fs::path>{kept});
}

TEST_F(PrefixWalk, ACancelStopsWithWhatWasFound) {
  prefix("a");
  prefix("b");
  prefix("c");
  int asked = 0;
  // The start, a, b, then the cancel.
  const Result result = walk(Limits::standard, {}, [&] { return ++asked > 3; });
  EXPECT_EQ(urls(result), (std::vector<fs::path>{root_ / "a", root_ / "b"}));
  // partial stays false although c was not examined: a cancel isn't a limit, and the caller has to
  // keep track of it itself.
  EXPECT_FALSE(result.partial);
}

TEST(PrefixTrail, CutAtAWrapperAppAndShortenedBeyondThreeNames) {
  // Four names are one too many, so the middle ones give way to a single ellipsis and the first
  // and last stay; three names are kept whole.
  EXPECT_EQ(trail("/x/Heroic", {"Prefixes", "default", "Game"}),
            (std::vector<std::string>{"Heroic", "\u2026", "Game"}));
  EXPECT_EQ(trail("/x/Heroic", {"Prefixes", "Game"}),
            (std::vector<std::string>{"Heroic", "Prefixes", "Game"}));
  // The cut comes at the .APP folder, matched in any letter case; Contents below it goes, and so
  // does the ending.
  EXPECT_EQ(trail("/Applications", {"Port", "My Game.APP", "Contents"}),
            (std::vector<std::string>{"Applications", "Port", "My Game"}));
  EXPECT_EQ(trail("/", {"a"}), (std::vector<std::string>{"a"}));
  EXPECT_EQ(trail("", {}), (std::vector<std::string>{}));
  EXPECT_TRUE(isAppBundle("/a/B.App"));
  EXPECT_FALSE(isAppBundle("/a/app"));
}

TEST(PrefixSkipSet, HomeFoldersAndSystemFolders) {
  const auto skip = skipSet("/home/u/");
  EXPECT_TRUE(skip.contains("/home/u/Library"));
  EXPECT_TRUE(skip.contains("/home/u/Library/Mobile Documents"));
  EXPECT_TRUE(skip.contains("/Volumes"));
  EXPECT_TRUE(skip.contains("/cores"));
  EXPECT_FALSE(skip.contains("/home/u/Games"));
  // The sum is 24, so a folder added to or dropped from the set shows up here even when no line
  // above checks it by name.
  EXPECT_EQ(skip.size(), 7u + 11u + 6u);
}

TEST(ImportFolderHints, StartFoldersAndHeroic) {
  testing::TempDir dir;
  auto scope = UserFolders::sharedHolder().override(
      std::make_shared<FixedUserFolders>(dir / "home", dir / "data", dir / "videos"));
  const auto& hints = ImportFolderHint::all();
  std::vector<std::string> apps;
  for (const ImportFolderHint& hint : hints) apps.push_back(hint.app);
  EXPECT_EQ(apps, (std::vector<std::string>{"Lutris", "Heroic", "Bottles", "PlayOnLinux"}));
  // The index relies on the order checked just above; a new entry put in front would shift Bottles
  // away from 2 and Heroic from 1.
  const ImportFolderHint& bottles = hints[2];
  // Nothing there yet: the home folder.
  EXPECT_EQ(ImportFolderHint::startFolder(bottles), dir / "home");
  // Only the Flatpak copy: its folder.
  const fs::path flatpak = dir / "home/.var/app/com.usebottles.bottles/data/bottles/bottles";
  fs::create_directories(flatpak);
  EXPECT_EQ(ImportFolderHint::startFolder(bottles), flatpak);
  // Both: the usual place first.
  fs::create_directories(dir / "home/.local/share/bottles/bottles");
  EXPECT_EQ(ImportFolderHint::startFolder(bottles), dir / "home/.local/share/bottles/bottles");
  // Heroic's prefixes folder, else its games folder.
  fs::create_directories(dir / "home/Games/Heroic");
  EXPECT_EQ(ImportFolderHint::startFolder(hints[1]), dir / "home/Games/Heroic");
  fs::create_directories(dir / "home/Games/Heroic/Prefixes");
  EXPECT_EQ(ImportFolderHint::startFolder(hints[1]), dir / "home/Games/Heroic/Prefixes");
  EXPECT_TRUE(ImportFolderHint::isHeroic("Heroic", "/x"));
  EXPECT_FALSE(ImportFolderHint::isHeroic("heroic", "/x"));
  // The app name is compared with its exact spelling, the path by whole folder names in any letter
  // case: heroic in the path counts even for Lutris, but Heroic Games is another name.
  EXPECT_TRUE(ImportFolderHint::isHeroic("Lutris", "/home/u/Games/heroic/Prefixes"));
  EXPECT_TRUE(ImportFolderHint::isHeroic(std::nullopt, "/HEROIC"));
  EXPECT_FALSE(ImportFolderHint::isHeroic(std::nullopt, "/home/u/Heroic Games"));
}

}  // namespace
}  // namespace ombrel::WinePrefixFinder
