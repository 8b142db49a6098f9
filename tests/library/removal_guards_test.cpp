/*
 * Checks which folders the removal guards let go to the trash, and when a removal is refused
 * because something is running. The fixture builds a home folder and a mounted drive inside
 * temporary directories and overrides the host facts to match, so the folder answers depend on
 * that layout and not on the real user. The narrower guards are tested on their own, and mayTrash
 * is tested with real folders, a symlink and another library entry. The Windows-folder and
 * running-program tests need no fixture, since they work on path parts and process snapshots built
 * in memory. One test moves the data root for a while and has to reset it before it ends.
 */
#include "library/removal_guards.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/paths.h"
#include "library/removal_plan.h"
#include "support/data_root.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each TEST_F, so directories, facts and override are
// set up afresh and nothing carries over between tests.
class RemovalGuardsTest : public ::testing::Test {
 protected:
  // The members below are already initialised when this body runs, so home and mount are usable
  // and the override is in place. The body fills in the facts object through the shared pointer.
  RemovalGuardsTest() {
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / "Documents/Deep/Game");
    fs::create_directories(home / "Games/Shooter");
    fs::create_directories(home / "Musik");
    // Has to exist before the owner callback runs, because fs::canonical throws for a path that is
    // missing.
    fs::create_directories(home / "Foreign");
    fs::create_directories(mount / "Games/Far");
    facts->home = home;
    // A name outside the usual English folder names, so its protection in the tests rests on this
    // entry.
    facts->userFolders = {home / "Musik"};
    facts->mountPoints = {mount};
    facts->temporaryFolders = {"/tmp"};
    facts->user = 1000;
    // Copied into a local so that the callback holds its own path instead of a reference to the
    // fixture.
    const fs::path foreign = home / "Foreign";
    // Reports owner 0 for the Foreign folder and 1000, the same as facts->user, for everything
    // else. Paths are compared as text against the canonical spelling, so Foreign reached by
    // another spelling would count as the user's own.
    facts->owner = [foreign](const fs::path& path) -> std::optional<uid_t> {
      return path == fs::canonical(foreign) ? 0 : 1000;
    };
  }

  testing::TempDataRoot root;
  testing::TempDir outside;
  // Built from outside, so it must stay declared after it; members are initialised in declaration
  // order. The same holds for mount.
  fs::path home = outside / "home/player";
  fs::path mount = outside / "mnt/usb";
  std::shared_ptr<Removal::HostFacts> facts = std::make_shared<Removal::HostFacts>();
  // Initialised from facts and therefore declared last. It is also destroyed first, while the
  // facts and the temporary directories still exist.
  Shared<const Removal::HostFacts>::Override useFacts =
      Removal::HostFacts::sharedHolder().override(facts);
};

TEST_F(RemovalGuardsTest, ProtectedHostFolders) {
  struct Case {
    fs::path path;
    bool isProtected;
  };
  // Covers fixed system paths, well-known names in the home folder, the entries set in the facts,
  // and a folder with a different owner. Upper-case spellings must be caught too: the fixture
  // never creates DOWNLOADS, yet it counts as protected. Protection does not spread to everything
  // below: Documents is refused, while Documents/Deep/Game is not.
  for (const Case& c : std::vector<Case>{
           {"/", true},
           {"/usr", true},
           {"/Volumes/Games", true},
           {"/VOLUMES/Games", true},
           {"/tmp", true},
           {home, true},
           {home / "Documents", true},
           {home / "DOWNLOADS", true},
           {home / ".ssh", true},
           {home / "Musik", true},
           {mount, true},
           {home / "Foreign", true},
           {home / "Documents/Deep/Game", false},
           {home / "Games/Shooter", false},
           {mount / "Games/Far", false},
       }) {
    EXPECT_EQ(Removal::isProtectedHostFolder(c.path), c.isProtected) << c.path;
  }
}

TEST_F(RemovalGuardsTest, WhatMayGoToTheTrash) {
  const auto bottles = Paths::bottles();
  const auto games = bottles / "games/drive_c";
  // These folders are created because a missing folder is refused as well. Without them, the
  // refusals of the Documents and Roaming cases would pass for the wrong reason.
  for (const auto* folder : {"Program Files/Shooter", "Games/Racer", "users/player/Documents",
                             "users/player/AppData/Roaming", "Shared/Two"}) {
    fs::create_directories(games / folder);
  }
  fs::create_directories(bottles / "steam/drive_c/Games/Store");
  fs::create_directories(home / "steamapps/common/X");
  fs::create_directories(bottles / "games/drive_c/Outside");
  // The first argument is the target. The link sits inside the bottle but leads to the home's
  // Games folder, so a check of the spelled path alone would take it for a folder in the bottle.
  fs::create_symlink(home / "Games", bottles / "games/drive_c/Linked");
  // The game that must survive a removal. Its folder, drive_c/Shared/Two, rules out three
  // requests: that folder itself, its parent Shared, and the whole games bottle.
  const LibraryEntry other{
      .id = GameID{"other"},
      .bottle = BottleID::games(),
      .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Shared/Two/b.exe")}),
      .installDir = HostPath::inBottle("drive_c/Shared/Two")};
  // The middle fields are handed to mayTrash as they are: wholeBottle says that the request is for
  // the bottle itself, and bottle is the one the removed game belongs to.
  struct Case {
    const char* name;
    fs::path folder;
    bool wholeBottle;
    BottleID bottle;
    bool allowed;
  };
  // Each refused case aims at one guard. Games/Racer shows the effect of the bottle argument: with
  // the games bottle it may go, with the steam bottle the same folder may not. Games/Store lies in
  // the bottle that is passed and is still refused, because that is a store bottle.
  for (const Case& c : std::vector<Case>{
           {"a game folder in Program Files", games / "Program Files/Shooter", false,
            BottleID::games(), true},
           {"a game folder in Games", games / "Games/Racer", false, BottleID::games(), true},
           {"drive_c itself", games, false, BottleID::games(), false},
           {"Program Files", games / "Program Files", false, BottleID::games(), false},
           {"a Windows user's Documents", games / "users/player/Documents", false,
            BottleID::games(), false},
           {"a roaming application-data folder", games / "users/player/AppData/Roaming", false,
            BottleID::games(), false},
           {"another game's folder", games / "Shared/Two", false, BottleID::games(), false},
           {"a folder holding another game", games / "Shared", false, BottleID::games(), false},
           {"a store bottle", bottles / "steam/drive_c/Games/Store", false, BottleID::steam(),
            false},
           {"another bottle than the game's", games / "Games/Racer", false, BottleID::steam(),
            false},
           {"below steamapps", home / "steamapps/common/X", false, BottleID::games(), false},
           {"a link out of the data root", games / "Linked", false, BottleID::games(), false},
           {"missing", games / "Nowhere", false, BottleID::games(), false},
           {"~/.ssh", home / ".ssh", false, BottleID::games(), false},
           {"a mount point", mount, false, BottleID::games(), false},
           {"a game on a mounted drive", mount / "Games/Far", false, BottleID::games(), true},
           {"a folder in the home's Games", home / "Games/Shooter", false, BottleID::games(), true},
           {"the data root", root.path(), false, BottleID::games(), false},
           {"a folder holding the data root", root.path().parent_path(), false, BottleID::games(),
            false},
           {"a whole bottle used by another game", bottles / "games", true, BottleID::games(),
            false},
       }) {
    EXPECT_EQ(Removal::mayTrash(c.folder, c.wholeBottle, c.bottle, {other}), c.allowed) << c.name;
  }
  // A bottle that the other entry does not use, which makes it the counterpart to the refused
  // whole games bottle above.
  const auto imported = *BottleID::import("old-app");
  fs::create_directories(bottles / imported.rawValue() / "drive_c");
  EXPECT_TRUE(Removal::mayTrash(bottles / imported.rawValue(), true, imported, {other}));
  // Asking for a whole bottle covers only the bottle's own folder. Its drive_c is refused even
  // though the flag is set and no other game lives there.
  EXPECT_FALSE(
      Removal::mayTrash(bottles / imported.rawValue() / "drive_c", true, imported, {other}));
}

// The parts are the path components below drive_c, so an empty list means drive_c itself.
TEST(RemovalWindowsFolders, SharedShapesAreSystemFoldersWhateverTheirCase) {
  struct Case {
    std::vector<std::string> parts;
    bool isSystem;
  };
  // Whole components are compared, ignoring case, and their position counts. Program Files/Steam
  // is shared but Program Files/Steamworks Racer is not, and windows is a system folder at the top
  // but not as Games/Windows. Some entries cover only themselves, others all that lies below:
  // ProgramData/Microsoft/Racer is free, while anything under Common Files or Temp stays refused.
  for (const Case& c : std::vector<Case>{
           {{}, true},
           {{"Program Files"}, true},
           {{"PROGRAM FILES (X86)"}, true},
           {{"ProgramData"}, true},
           {{"users"}, true},
           {{"Games"}, true},
           {{"GOG Games"}, true},
           {{"Program Files", "Common Files"}, true},
           {{"program files (x86)", "COMMON FILES"}, true},
           {{"Program Files (Arm)", "Common Files"}, true},
           {{"ProgramData", "Microsoft"}, true},
           {{"PROGRAMDATA", "microsoft"}, true},
           {{"users", "player"}, true},
           {{"Users", "Public", "Documents"}, true},
           {{"users", "player", "Saved Games"}, true},
           {{"users", "player", "AppData", "LocalLow"}, true},
           {{"users", "player", "Documents", "My Games"}, true},
           {{"USERS", "Public", "DOCUMENTS", "my games"}, true},
           {{"users", "player", "AppData", "Roaming", "Microsoft"}, true},
           {{"users", "player", "appdata", "LOCAL", "MICROSOFT"}, true},
           {{"users", "player", "Application Data", "Microsoft"}, true},
           {{"USERS", "player", "APPLICATION DATA", "microsoft"}, true},
           {{"windows"}, true},
           {{"windows", "system32"}, true},
           {{"WINDOWS", "SysWOW64"}, true},
           {{"Windows", "System32", "drivers", "etc"}, true},
           {{"windows", "Microsoft.NET", "Framework64"}, true},
           // One level further down is a single game's or maker's own folder.
           {{"Program Files", "Racer"}, false},
           // Shared folders guard everything in them: a program in one is never the game's own.
           {{"Program Files", "Common Files", "Racer"}, true},
           {{"Program Files (x86)", "Common Files", "Racer", "bin"}, true},
           {{"Program Files", "Internet Explorer"}, true},
           {{"program files (x86)", "Internet Explorer", "iexplore.exe"}, true},
           {{"Program Files", "Windows Media Player"}, true},
           {{"Program Files (x86)", "Windows NT", "Accessories"}, true},
           // Redistributables every program shares, in either Program Files.
           {{"Program Files", "Microsoft.NET"}, true},
           {{"Program Files", "dotnet", "shared", "Microsoft.NETCore.App"}, true},
           {{"Program Files (x86)", "Steam"}, true},
           {{"program files (x86)", "STEAM", "bin"}, true},
           {{"Program Files (x86)", "Microsoft", "EdgeWebView"}, true},
           {{"Program Files (x86)", "Windows Kits", "10"}, true},
           {{"Program Files (x86)", "Microsoft Games", "Racer"}, false},
           {{"Program Files", "Steamworks Racer"}, false},
           {{"ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Racer"}, true},
           {{"ProgramData", "Package Cache"}, true},
           {{"ProgramData", "Package Cache", "{1234}"}, true},
           {{"users", "player", "AppData", "Local", "Temp"}, true},
           {{"users", "player", "AppData", "Local", "Temp", "Racer"}, true},
           {{"users", "player", "Local Settings", "Temp", "Racer"}, true},
           {{"users", "player", "Temp", "Racer"}, true},
           {{"users", "player", "AppData", "Local", "Programs"}, true},
           {{"users", "player", "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
             "Programs", "Racer"},
            true},
           {{"users", "player", "Start Menu", "Programs", "Racer"}, true},
           {{"users", "player", "AppData", "Local", "Programs", "Racer"}, false},
           {{"Common Files"}, false},
           {{"ProgramData", "Racer"}, false},
           {{"ProgramData", "Microsoft", "Racer"}, false},
           {{"Games", "Racer"}, false},
           {{"users", "player", "Documents", "My Games", "Racer"}, false},
           {{"users", "player", "Documents", "Racer"}, false},
           {{"users", "player", "AppData", "Roaming", "Maker"}, false},
           {{"users", "player", "AppData", "Roaming", "Maker", "Microsoft"}, false},
           {{"users", "player", "AppData", "Roaming", "Microsoft", "Racer"}, false},
           {{"Racer", "Microsoft"}, false},
           {{"Games", "Windows"}, false},
           {{"users", "player", "Application Data", "Maker"}, false},
       }) {
    // Joins the parts for the failure message, for example drive_c/users/player; the empty list
    // shows as plain drive_c.
    std::string name;
    for (const auto& part : c.parts) name += "/" + part;
    EXPECT_EQ(Removal::isWindowsSystemFolder(c.parts), c.isSystem) << "drive_c" << name;
  }
}

TEST_F(RemovalGuardsTest, AFolderHoldingADataRootOutsideTheTemporaryFolder) {
  // The usual test data root lies directly in /tmp, whose refusal would hide this guard.
  const fs::path holder = home / "Game Data";
  const fs::path dataRoot = holder / "Ombrel";
  fs::create_directories(dataRoot);
  // Sits beside the data root in the same holder. Its acceptance shows that the holder is refused
  // for what it contains and not for where it lies.
  fs::create_directories(holder / "Racer");
  // Both flags start as the opposite of what is expected, so a result that was never assigned
  // makes the test fail.
  bool holderAllowed = true;
  bool siblingAllowed = false;
  {
    testing::ScopedEnv useRoot("OMBREL_DATA_ROOT", dataRoot.string());
    // The variable must be set before this reset, so that the next lookup of the data root picks
    // it up. The check below confirms that the new root is in force before the guards are asked.
    Paths::resetDataRootForTesting();
    EXPECT_EQ(Paths::dataRoot(), dataRoot);
    // The empty entry list rules out another game as the cause of a refusal.
    holderAllowed = Removal::mayTrash(holder, false, BottleID::games(), {});
    siblingAllowed = Removal::mayTrash(holder / "Racer", false, BottleID::games(), {});
  }
  // Runs after the block has ended the environment override. Resetting inside the block could
  // bring the temporary root back and leave it to later tests.
  Paths::resetDataRootForTesting();
  EXPECT_FALSE(holderAllowed);
  EXPECT_TRUE(siblingAllowed) << "the folder beside the data root is refused for another reason";
}

// Only a direct child of the games folder counts: the folder itself, a path two levels down and a
// step up through .. are all turned down. The test creates none of these folders.
TEST_F(RemovalGuardsTest, PerGameFolders) {
  EXPECT_TRUE(Removal::isPerGameFolder(Paths::games() / "steam-620"));
  EXPECT_FALSE(Removal::isPerGameFolder(Paths::games()));
  EXPECT_FALSE(Removal::isPerGameFolder(Paths::games() / "a/b"));
  EXPECT_FALSE(Removal::isPerGameFolder(Paths::games() / ".."));
}

TEST(RemovalRefusal, RunningGamesAndBottles) {
  RemovalPlan plan{.game = GameID{"g"}, .title = "Game", .processNames = {"Game.exe"}};
  plan.bottle = BottleID::games();
  // Builds one running program; the pid is a filler, since the cases differ only in exe name and
  // bottle.
  const auto program = [](std::string exe, std::optional<BottleID> bottle) {
    return Processes::Program{.pid = 1, .exe = std::move(exe), .bottle = std::move(bottle)};
  };
  struct Case {
    const char* name;
    Processes::Snapshot running;
    bool idle;
    // Empty when the removal may go ahead.
    std::optional<std::string> message;
  };
  Processes::Snapshot byID;
  byID.games = {"g"};
  Processes::Snapshot sameBottle;
  sameBottle.programs = {program("game.EXE", BottleID::games())};
  Processes::Snapshot otherBottle;
  otherBottle.programs = {program("game.exe", BottleID::steam())};
  // A program whose bottle is unknown counts as the game when its name matches, so doubt leads to
  // a refusal. The same name in a known but different bottle does not.
  Processes::Snapshot noBottle;
  noBottle.programs = {program("GAME.exe", std::nullopt)};
  // Notepad is not among the plan's process names, so it blocks the removal only when the plan
  // asks for an idle bottle. The last two cases use this one snapshot with and without that
  // request.
  Processes::Snapshot busy;
  busy.programs = {program("notepad.exe", BottleID::games())};
  const std::string quit = "Quit Game first. It can’t be removed while it’s running.";
  const std::vector<Case> cases{{"by id", byID, false, quit},
                                {"same bottle", sameBottle, false, quit},
                                {"another bottle", otherBottle, false, std::nullopt},
                                {"no bottle", noBottle, false, quit},
                                {"something else in the idle bottle", busy, true,
                                 "Quit everything running in Game’s environment first."},
                                {"something else, bottle stays", busy, false, std::nullopt}};
  // The refusals are looked up in the string table, the title put in after the lookup.
  const auto check = [&](const std::function<std::string(const std::string&)>& shown) {
    for (const Case& c : cases) {
      RemovalPlan p = plan;
      // Set on a copy of the plan, so the request does not leak into the next case.
      if (c.idle) p.idleBottle = BottleID::games();
      const auto refusal = Removal::runningRefusal(p, c.running);
      // Both sides are optionals, so this compares whether there is a refusal as well as its exact
      // wording.
      EXPECT_EQ(refusal ? std::optional<std::string>(refusal->what()) : std::nullopt,
                c.message ? std::optional<std::string>(shown(*c.message)) : std::nullopt)
          << c.name;
    }
  };
  check([](const std::string& english) { return english; });
  // Must come after the plain English pass and stay in scope during the second one. The expected
  // text is then the whole sentence in brackets with the title Game already inside, which a lookup
  // made after inserting the title would risk missing.
  const auto texts = testing::bracketed();
  check([](const std::string& english) { return "[" + english + "]"; });
}

}  // namespace
}  // namespace ombrel
