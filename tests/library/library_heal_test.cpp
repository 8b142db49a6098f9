/*
 * Checks how a library entry finds its game again after the folder was renamed or moved outside
 * the app. A small game is written to disk, an entry with a bookmark is made, the folder is
 * changed, and the moves worked out from the bookmark are compared with the new place. Finding the
 * moves leaves the library as it is; applying them is a second step that changes the entries.
 */
#include "library/library_heal.h"

#include <gtest/gtest.h>

#include "support/data_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The constructor writes the game before a test body runs, because the bookmark is made from the
// file on disk.
class LibraryHealTest : public ::testing::Test {
 protected:
  LibraryHealTest() {
    testing::writeFile(games / "Racer/bin/racer.exe", "MZ");
    testing::writeFile(games / "Racer/data.pak", "D");
  }
  HostPath external(const fs::path& path, bool bookmark = true) const {
    return HostPath::external(path.string(),
                              bookmark ? Bookmarks::shared()->make(path) : std::nullopt);
  }
  // Just the program's path can carry a bookmark. The working folder and the install folder are
  // plain paths, so their new places have to be worked out from where the program went.
  LibraryEntry racer(bool bookmark = true) const {
    return LibraryEntry{
        .id = GameID{"user:racer"},
        .title = "Racer",
        .bottle = BottleID::games(),
        .launch = LaunchMethod::direct(
            {.exe = external(games / "Racer/bin/racer.exe", bookmark),
             .workingDirectory = HostPath::external((games / "Racer/bin").string())}),
        .installDir = HostPath::external((games / "Racer").string())};
  }
  LibraryFile file(const LibraryEntry& entry) const {
    LibraryFile value;
    value.entries = {entry};
    return value;
  }

  testing::TempDataRoot root;
  testing::TempDir outside;
  // Built from outside, so it must stay declared after it.
  fs::path games = outside / "Games";
};

TEST_F(LibraryHealTest, FollowsAFolderRenamedOnTheSameDevice) {
  // The entry has to be made before the rename, while the program is still at the path the
  // bookmark is taken from.
  const auto library = file(racer());
  fs::rename(games / "Racer", games / "Racer (old)");
  const auto moves =
      LibraryHeal::moves(library, {GameID{"user:racer"}}, LibraryHeal::defaultResolve);
  ASSERT_EQ(moves.size(), 1u);
  const auto& move = moves[0];
  // The bookmark leads to Racer (old)/bin/racer.exe. Taking the unchanged bin/racer.exe off its
  // end gives the install folder, and the working folder keeps its place below that.
  EXPECT_EQ(move.exe.externalValue()->path, (games / "Racer (old)/bin/racer.exe").string());
  EXPECT_TRUE(move.exe.externalValue()->bookmark.has_value());
  EXPECT_EQ(move.installDir->externalValue()->path, (games / "Racer (old)").string());
  EXPECT_EQ(move.workingDirectory->externalValue()->path, (games / "Racer (old)/bin").string());

  auto healed = library;
  LibraryHeal::apply(moves, healed);
  const auto& direct = std::get<DirectLaunch>(healed.entries[0].launch.value);
  EXPECT_EQ(direct.exe, move.exe);
  EXPECT_EQ(healed.entries[0].installDir, move.installDir);
  // A second apply finds the program path changed and leaves the entry alone.
  auto again = healed;
  LibraryHeal::apply(moves, again);
  EXPECT_EQ(again, healed);
}

// An empty list of moves means the entry is left as it is. A program that got another name in its
// old folder is not followed, even with a bookmark.
TEST_F(LibraryHealTest, WhatIsNotFollowed) {
  struct Case {
    const char* name;
    LibraryEntry entry;
    std::function<void()> change;
  };
  const auto trash = outside / ".local/share/Trash/files";
  for (const Case& c : std::vector<Case>{
           {"still in place", racer(), [] {}},
           {"no bookmark", racer(false), [&] { fs::rename(games / "Racer", games / "Moved"); }},
           {"moved into the Trash", racer(),
            [&] {
              fs::create_directories(trash);
              fs::rename(games / "Racer", trash / "Racer");
            }},
           {"renamed program", racer(),
            [&] { fs::rename(games / "Racer/bin/racer.exe", games / "Racer/bin/other.exe"); }},
       }) {
    testing::writeFile(games / "Racer/bin/racer.exe", "MZ");
    const auto library = file(c.entry);
    c.change();
    EXPECT_TRUE(
        LibraryHeal::moves(library, {GameID{"user:racer"}}, LibraryHeal::defaultResolve).empty())
        << c.name;
    // The next row writes the game anew, so no renamed or trashed copy may be left for it to find.
    fs::remove_all(games);
    fs::remove_all(outside / ".local");
  }
}

// The home folder's Trash, the trash folders of a drive with a user number in or below their name,
// and .Trashes all count. A game folder that is merely called Trash does not.
TEST(LibraryHealTrash, TrashNames) {
  struct Case {
    const char* path;
    bool inTrash;
  };
  for (const Case& c : std::vector<Case>{{"/home/p/.local/share/Trash/files/Game/a.exe", true},
                                         {"/media/usb/.Trash-1000/files/a.exe", true},
                                         {"/media/usb/.Trash/1000/files/a.exe", true},
                                         {"/Volumes/X/.Trashes/501/a.exe", true},
                                         {"/home/p/Games/Trash/a.exe", false},
                                         {"/home/p/Games/a.exe", false}}) {
    EXPECT_EQ(LibraryHeal::isInTrash(c.path), c.inTrash) << c.path;
  }
}

// The first path is where the program is now, the second its old path relative to the install
// folder. If the new path still ends in bin/x64/game.exe, the folder above that is the answer. If
// the program no longer lies below bin, the folder holding it is taken.
TEST(LibraryHealFolder, MovedInstallFolderKeepsTheLayout) {
  testing::TempDir dir;
  EXPECT_EQ(LibraryHeal::movedInstallFolder(dir / "New/bin/x64/game.exe", "bin/x64/game.exe"),
            dir / "New");
  EXPECT_EQ(LibraryHeal::movedInstallFolder(dir / "New/game.exe", "bin/game.exe"), dir / "New");
  // The walk never reaches a folder directly in the root.
  EXPECT_EQ(LibraryHeal::movedInstallFolder("/top/game.exe", "a/b/game.exe"), fs::path("/top"));
}

}  // namespace
}  // namespace ombrel
