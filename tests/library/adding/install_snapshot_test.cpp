/*
 * Lays out files under a temporary drive_c, takes a Snapshot of it and checks which programs and
 * shortcuts were recorded. Programs are searched for across the drive, while shortcuts come only
 * from start menus and desktops. Both are kept as paths relative to the drive, with their letter
 * case, so lookups must match exactly. The tests also fix the depth and entry limits and the
 * treatment of links.
 */
#include "library/adding/install_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using AddGame::Snapshot;
using testing::writeFile;

class InstallSnapshotTest : public ::testing::Test {
 protected:
  fs::path drive() const { return temp_ / "drive_c"; }
  // Creates the parent folders first, so a test can name a path at any depth; drive_c itself first
  // appears this way.
  void file(const std::string& relative) {
    fs::create_directories((drive() / relative).parent_path());
    writeFile(drive() / relative, "x");
  }
  bool hasExe(const Snapshot& snapshot, const std::string& key) const {
    return snapshot.exes.contains(key);
  }

  testing::TempDir temp_;
};

TEST_F(InstallSnapshotTest, ProgramsKeepTheirCaseAndSkipWindowsAndUserTemp) {
  // Only the windows folder at the top of the drive is skipped, so Games/windows stays. Temp must
  // match as a whole name, so Temp2 stays too. With the readme left out, three of the seven files
  // remain.
  file("Program Files/Foo/Foo.EXE");
  file("windows/system32/notepad.exe");
  file("Games/windows/tool.exe");
  file("users/steamuser/Temp/setup.exe");
  file("users/steamuser/AppData/Local/Temp/a.exe");
  file("users/steamuser/Temp2/b.exe");
  file("Games/readme.txt");
  const Snapshot snapshot = Snapshot::take(drive());
  EXPECT_EQ(snapshot.exes.size(), 3u);
  EXPECT_TRUE(hasExe(snapshot, "Program Files/Foo/Foo.EXE"));
  EXPECT_TRUE(hasExe(snapshot, "Games/windows/tool.exe"));
  EXPECT_TRUE(hasExe(snapshot, "users/steamuser/Temp2/b.exe"));
}

TEST_F(InstallSnapshotTest, LinksAreNeverRecordedOrEntered) {
  file("Real/game.exe");
  fs::create_symlink(drive() / "Real" / "game.exe", drive() / "link.exe");
  fs::create_directory_symlink(drive() / "Real", drive() / "Linked");
  const Snapshot snapshot = Snapshot::take(drive());
  EXPECT_EQ(snapshot.exes.size(), 1u);
  EXPECT_TRUE(hasExe(snapshot, "Real/game.exe"));
}

TEST_F(InstallSnapshotTest, ProgramsAreFoundSixteenPartsDeepButNotSeventeen) {
  std::string deep;
  // Fifteen folders, d0 to d14, plus the file name make 16 parts. Adding d15 below makes 17, one
  // too many.
  for (int i = 0; i < 15; ++i) deep += "d" + std::to_string(i) + "/";
  file(deep + "ok.exe");
  file(deep + "d15/too-deep.exe");
  const Snapshot snapshot = Snapshot::take(drive());
  EXPECT_TRUE(hasExe(snapshot, deep + "ok.exe"));
  EXPECT_FALSE(hasExe(snapshot, deep + "d15/too-deep.exe"));
}

TEST_F(InstallSnapshotTest, TheEntryLimitKeepsWhatWasFoundInLevelAndNameOrder) {
  file("a.exe");
  file("b.exe");
  file("c/d.exe");
  Snapshot::Limits limits;
  // At the top level a.exe, b.exe and the folder c are already three entries, so c/d.exe would be
  // the fourth. What was found before the limit is kept.
  limits.programs.entries = 3;
  const Snapshot snapshot = Snapshot::take(drive(), limits);
  EXPECT_EQ(snapshot.exes.size(), 2u);
  EXPECT_TRUE(hasExe(snapshot, "a.exe"));
  EXPECT_TRUE(hasExe(snapshot, "b.exe"));
}

TEST_F(InstallSnapshotTest, ShortcutsOfTheStartMenusAndDesktopsWithinTheirDepth) {
  file("ProgramData/Microsoft/Windows/Start Menu/Programs/Game/Game.url");
  // Four parts below Desktop are still read: Games, Sub, Deep and the file. The next shortcut has
  // five and is left out.
  file("users/steamuser/Desktop/Games/Sub/Deep/Play.lnk");
  file("users/steamuser/Desktop/Games/Sub/Deep/Deeper/No.lnk");
  file("users/steamuser/AppData/Roaming/Microsoft/Windows/Start Menu/G.LNK");
  file("users/.hidden/Desktop/No.lnk");
  file("Loose.lnk");
  const Snapshot snapshot = Snapshot::take(drive());
  EXPECT_EQ(snapshot.shortcuts,
            (std::set<std::string>{
                "ProgramData/Microsoft/Windows/Start Menu/Programs/Game/Game.url",
                "users/steamuser/Desktop/Games/Sub/Deep/Play.lnk",
                "users/steamuser/AppData/Roaming/Microsoft/Windows/Start Menu/G.LNK"}));
}

TEST_F(InstallSnapshotTest, ADesktopThatIsALinkIsReadThroughIt) {
  fs::create_directories(temp_ / "home-desktop");
  writeFile(temp_ / "home-desktop" / "Game.lnk", "x");
  fs::create_directories(drive() / "users" / "me");
  // Unlike links met during the program search, a linked Desktop is followed, and its shortcut is
  // recorded under the path inside the drive, not under the target.
  fs::create_directory_symlink(temp_ / "home-desktop", drive() / "users" / "me" / "Desktop");
  EXPECT_EQ(Snapshot::take(drive()).shortcuts,
            (std::set<std::string>{"users/me/Desktop/Game.lnk"}));
}

TEST_F(InstallSnapshotTest, ABottleWithoutUsersStillHasItsSharedStartMenu) {
  file("ProgramData/Microsoft/Windows/Start Menu/A.lnk");
  // The missing users folder adds no roots and does not stop the shared start menu from being
  // found.
  EXPECT_EQ(AddGame::shortcutRoots(drive()).size(), 1u);
  EXPECT_EQ(Snapshot::take(drive()).shortcuts.size(), 1u);
}

}  // namespace
}  // namespace ombrel
