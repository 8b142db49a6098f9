/*
 * Checks how a running Windows program is placed in a bottle and then sorted as a store's client,
 * a helper, a game or something unknown. A World holds made-up process rows and hands out Sources
 * that answer from them, so no real process is looked at. A Placer takes both and answers for one
 * pid at a time, from the program's own prefix, from a store client's path or by walking up its
 * parents; a Classifier puts the game library on top of that. The rest covers the name and path
 * rules and which folders may count as a single game's.
 */
#include "launch/placement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "base/path_text.h"
#include "core/paths.h"
#include "placement_world.h"
#include "platform/removable_drives.h"
#include "platform/user_folders.h"
#include "support/data_root.h"

namespace ombrel::Processes {
namespace {

namespace fs = std::filesystem;

TEST(Placement, ByPrefixInsideOrOutsideTheBottles) {
  World world;
  // The trailing slash here and the ".." of pid 12 must not matter. The bottles folder itself, pid
  // 13, and a name that is no bottle's, pid 14, are foreign.
  world.program(10, 1, "C:\\a.exe", "/d/bottles/steam/");
  // Its parent is in the Steam bottle, but a prefix of its own outside the bottles decides first,
  // so it is foreign and inherits nothing.
  world.program(11, 10, "C:\\b.exe", "/elsewhere/prefix");
  world.program(12, 1, "C:\\c.exe", "/d/bottles/../bottles/games");
  world.program(13, 1, "C:\\d.exe", "/d/bottles/");
  world.program(14, 1, "C:\\e.exe", "/d/bottles/Not A Bottle");
  Placer placer(world.rows, world.sources());
  EXPECT_EQ(placer.placement(10), Placement::inBottle(BottleID::steam(), "prefix"));
  EXPECT_EQ(placer.placement(11), Placement::foreign());
  EXPECT_EQ(placer.placement(12), Placement::inBottle(BottleID::games(), "prefix"));
  EXPECT_EQ(placer.placement(13), Placement::foreign());
  EXPECT_EQ(placer.placement(14), Placement::foreign());
}

// The live sources know the bottles folder by its path and by its real one: a prefix named
// through a linked bottles folder's target is still in its bottle.
TEST(Placement, ThroughTheBottlesFoldersRealPath) {
  testing::TempDataRoot root;
  fs::create_directories(root / "elsewhere/bottles/games");
  // Paths::bottles() becomes the link itself, so the same folder now has two paths: this one and
  // the real one under elsewhere.
  fs::create_directory_symlink(root / "elsewhere/bottles", Paths::bottles());
  World world;
  const std::string real = (root / "elsewhere/bottles/games").string();
  world.program(10, 1, "C:\\a.exe", real);
  // No steam folder was made in the link's target, so the path alone has to be enough to name the
  // bottle.
  world.program(11, 1, "C:\\b.exe", (Paths::bottles() / "steam").string());
  world.program(12, 1, "C:\\c.exe", (root / "elsewhere/other").string());
  const Sources fake = world.sources();
  // What stays live is the knowledge of the bottles folder, which is under test. The fields about
  // processes, runtimes and live bottles come from the world, or the made-up pids would be looked
  // up on the real machine.
  Sources live = Sources::live();
  live.runtimes = fake.runtimes;
  live.executable = fake.executable;
  live.prefix = fake.prefix;
  live.liveBottles = fake.liveBottles;
  Placer placer(world.rows, live);
  EXPECT_EQ(placer.placement(10), Placement::inBottle(BottleID::games(), "prefix"));
  EXPECT_EQ(placer.placement(11), Placement::inBottle(BottleID::steam(), "prefix"));
  EXPECT_EQ(placer.placement(12), Placement::foreign());
}

TEST(Placement, AChildTakesItsParentsBottle) {
  World world;
  world.program(10, 1, "C:\\launcher.exe", "/d/bottles/games");
  world.program(11, 10, "C:\\game.exe");
  world.program(12, 11, "C:\\helper.exe");
  Placer placer(world.rows, world.sources());
  // Two steps up, from 12 over 11 to 10, and the reason is still "parent". The deepest is asked
  // first, so the later answers show that this walk did not change how 11 and 10 themselves are
  // placed: 10 keeps "prefix".
  EXPECT_EQ(placer.placement(12), Placement::inBottle(BottleID::games(), "parent"));
  EXPECT_EQ(placer.placement(11), Placement::inBottle(BottleID::games(), "parent"));
  EXPECT_EQ(placer.placement(10), Placement::inBottle(BottleID::games(), "prefix"));
}

TEST(Placement, ChainsEndAtThirtyTwoProcesses) {
  // Pid 101 is the child of 102, that of 103 and so on, and only the last has a prefix. With 32
  // the walk meets it at 132, the 32nd process counting 101 itself. With 33 it sits at 133, one
  // past the bound, and the answer is unknown.
  for (int length : {32, 33}) {
    World world;
    for (int i = 1; i <= length; ++i) {
      std::optional<std::string> prefix;
      if (i == length) prefix = "/d/bottles/games";
      world.program(100 + i, i == length ? 1 : 100 + i + 1, "C:\\p.exe", prefix);
    }
    Placer placer(world.rows, world.sources());
    EXPECT_EQ(placer.placement(101), length == 32 ? Placement::inBottle(BottleID::games(), "parent")
                                                  : Placement::unknown())
        << length;
  }
}

TEST(Placement, WhatEndsAWalkUnplaced) {
  World world;
  // Added by hand because it is no Windows program. A walk that reaches it from pid 11 stops
  // there.
  world.rows.push_back({10, 1, "/usr/bin/bash"});
  world.executables[10] = "/usr/bin/bash";
  world.program(11, 10, "C:\\game.exe");
  // 20 and 21 are each other's parent, and a walk between them must still come to an end.
  world.program(20, 21, "C:\\a.exe");
  world.program(21, 20, "C:\\b.exe");
  // The prefix names a bottle, but this executable, given in place of the default one, keeps it
  // from counting.
  world.program(30, 1, "C:\\x.exe", "/d/bottles/games", "/usr/lib/wine/wine64");
  // Parent 99 has no row, so the walk has nowhere to go on.
  world.program(31, 99, "C:\\orphan.exe");
  Placer placer(world.rows, world.sources());
  EXPECT_EQ(placer.placement(11), Placement::unknown());
  EXPECT_EQ(placer.placement(20), Placement::unknown());
  EXPECT_EQ(placer.placement(30), Placement::unknown());
  EXPECT_EQ(placer.placement(31), Placement::unknown());
  // A pid that was not listed is answered as unknown too, without failing.
  EXPECT_EQ(placer.placement(77), Placement::unknown());
}

// Rows listed without their parents: the placer asks for a parent only when the walk must
// go on past a process, and a parent that can't be read ends the walk unplaced.
TEST(Placement, ParentsAskedOnlyWhereTheWalkNeedsThem) {
  World world;
  // The parent is given as 0 in all these rows, so the real ones can come only from the function
  // handed to the placer.
  world.program(10, 0, "C:\\launcher.exe", "/d/bottles/games");
  world.program(11, 0, "C:\\game.exe");
  world.program(12, 0, "C:\\helper.exe");
  world.program(20, 0, "C:\\gone.exe");
  world.program(30, 0, "C:\\orphan.exe");
  world.program(40, 0, "C:\\Program Files (x86)\\Steam\\steam.exe");
  // 20 is left out, which makes its parent unreadable. 30 has a parent that can be read but is not
  // among the rows.
  std::map<pid_t, pid_t> parents = {{10, 1}, {11, 10}, {12, 11}, {30, 99}, {40, 1}};
  std::vector<pid_t> asked;
  Placer placer(world.rows, world.sources(), [&](pid_t pid) -> std::optional<pid_t> {
    // Noted before the lookup, so a question that gets no answer is recorded as well.
    asked.push_back(pid);
    auto found = parents.find(pid);
    return found == parents.end() ? std::nullopt : std::optional(found->second);
  });
  EXPECT_EQ(placer.placement(10), Placement::inBottle(BottleID::games(), "prefix"));
  EXPECT_EQ(placer.placement(40), Placement::inBottle(BottleID::steam(), "store"));
  // A prefix or a store client's path settles these two on their own, so no parent was needed.
  EXPECT_EQ(asked, std::vector<pid_t>{});
  EXPECT_EQ(placer.placement(12), Placement::inBottle(BottleID::games(), "parent"));
  EXPECT_EQ(placer.placement(11), Placement::inBottle(BottleID::games(), "parent"));
  // The walk from 12 asked about 12 and 11 and stopped at 10, whose prefix decides. Placing 11
  // afterwards added no question, so what the first walk learned was kept.
  EXPECT_EQ(asked, (std::vector<pid_t>{12, 11}));
  EXPECT_EQ(placer.placement(20), Placement::unknown());
  EXPECT_EQ(placer.placement(30), Placement::unknown());
  // 99 is not asked about: it has no row, so the walk from 30 ends on reaching it.
  EXPECT_EQ(asked, (std::vector<pid_t>{12, 11, 20, 30}));
}

TEST(Placement, BattlenetClientOfTwoStores) {
  struct Case {
    std::vector<BottleID> live;
    Placement expected;
  };
  // Both Battle.net stores install their client at the same path, so the path can't tell them
  // apart. It decides only when exactly one of the two has a live bottle; with both, with none or
  // with just another store's, the program falls back on its parent's bottle.
  const std::vector<Case> cases = {
      {{BottleID::battlenetCN()}, Placement::inBottle(BottleID::battlenetCN(), "store")},
      {{BottleID::battlenet(), BottleID::battlenetCN()},
       Placement::inBottle(BottleID::games(), "parent")},
      {{}, Placement::inBottle(BottleID::games(), "parent")},
      {{BottleID::steam()}, Placement::inBottle(BottleID::games(), "parent")}};
  for (const Case& c : cases) {
    World world;
    world.live = c.live;
    world.program(10, 1, "C:\\start.exe", "/d/bottles/games");
    world.program(11, 10, "C:\\Program Files (x86)\\Battle.net\\Battle.net.exe");
    Placer placer(world.rows, world.sources());
    EXPECT_EQ(placer.placement(11), c.expected);
    // The live bottles are asked for once in each case, whatever the answer.
    EXPECT_EQ(world.liveCalls, 1);
  }
  World steam;
  steam.program(10, 1, "C:\\Program Files (x86)\\Steam\\steam.exe");
  Placer placer(steam.rows, steam.sources());
  EXPECT_EQ(placer.placement(10), Placement::inBottle(BottleID::steam(), "store"));
  // Steam's path belongs to one store, so there is nothing to tell apart and the live bottles are
  // not asked for.
  EXPECT_EQ(steam.liveCalls, 0);
}

TEST(Placement, ClientsHelpersAndSessionPrograms) {
  // Epic's launcher counts as a client only inside Epic's own bottle. Steam's counts in another
  // bottle too, whatever the letter case, and Battle.net.exe means the Chinese store only in that
  // store's bottle.
  EXPECT_EQ(clientStore("EpicGamesLauncher.exe", BottleID(Store::epic)), Store::epic);
  EXPECT_EQ(clientStore("EpicGamesLauncher.exe", BottleID::games()), std::nullopt);
  EXPECT_EQ(clientStore("EpicGamesLauncher.exe", std::nullopt), std::nullopt);
  EXPECT_EQ(clientStore("STEAM.EXE", BottleID::games()), Store::steam);
  EXPECT_EQ(clientStore("Battle.net.exe", BottleID::battlenetCN()), Store::battlenetCN);
  EXPECT_EQ(clientStore("Battle.net.exe", BottleID::games()), Store::battlenet);

  for (const char* helper : {"gameoverlayui64.exe", "NEACClient.exe", "owneacclient.exe",
                             "explorer.exe", "EpicWebHelper.exe", "GalaxyClientService.exe"}) {
    EXPECT_TRUE(isHelperProgram(helper)) << helper;
  }
  // Three of these look like a helper's name but do not end in .exe, which is enough to rule them
  // out.
  for (const char* other : {"gameoverlayui.dll", "game.exe", "neac.dll", "neacsafe.tmp"}) {
    EXPECT_FALSE(isHelperProgram(other)) << other;
  }
  // Programs ending in .tmp count as Windows programs too, in either letter case; a bare name
  // without an ending does not.
  EXPECT_TRUE(isWindowsProgram("SETUP.TMP"));
  EXPECT_FALSE(isWindowsProgram("ping"));

  // Lower case and with a closing backslash, so comparing by beginning ignores the letter case and
  // can't take a neighbour such as "c:\program files (x86)\steamer\" for Steam's folder.
  EXPECT_EQ(clientFolders(Store::steam),
            (std::vector<std::string>{"c:\\program files (x86)\\steam\\",
                                      "c:\\program files (x86)\\common files\\steam\\"}));
  EXPECT_EQ(steamappsFolders(Store::steam),
            std::vector<std::string>{"c:\\program files (x86)\\steam\\steamapps\\"});
  EXPECT_EQ(clientNames(Store::epic), std::vector<std::string>{});
  EXPECT_EQ(
      sessionStore("C:\\Program Files (x86)\\Steam\\bin\\steamservice.exe", BottleID::steam()),
      Store::steam);
  // Forward slashes and lower case name the same file, so the answer must not change.
  EXPECT_EQ(sessionStore("c:/program files (x86)/steam/steamservice.exe", BottleID::steam()),
            Store::steam);
  // Inside Steam's folder, but under steamapps, where games are installed: a game's program of the
  // same name is not the store's own.
  EXPECT_EQ(sessionStore("C:\\Program Files (x86)\\Steam\\steamapps\\common\\steamservice.exe",
                         BottleID::steam()),
            std::nullopt);
  // The path is right but the bottle is not Steam's, so the store is not named.
  EXPECT_EQ(sessionStore("C:\\Program Files (x86)\\Steam\\steamservice.exe", BottleID::games()),
            std::nullopt);
}

TEST(Placement, NarrowingByFolder) {
  World world;
  // Sub lies inside A, and twin has the very same folder as sub. That gives one nested pair and
  // one tie; the last game has no folder.
  GameLibrary library(
      {game("a", BottleID::games(), {"game.exe"}, "/d/bottles/games/drive_c/Games/A"),
       game("sub", BottleID::games(), {"game.exe"}, "/d/bottles/games/drive_c/Games/A/Sub"),
       game("twin", BottleID::games(), {"game.exe"}, "/d/bottles/games/drive_c/Games/A/Sub"),
       game("none", BottleID::games(), {"game.exe"})});
  Sources sources = world.sources();
  FolderCache cache;
  // C: stands for the bottle's drive_c, so this program lies under both A and A/Sub. The deeper
  // folder wins; when two games share it, both stay, because the folder can't choose between them.
  std::string command = "C:\\Games\\A\\Sub\\Bin\\game.exe";
  EXPECT_EQ(narrowByFolder({GameID{"a"}, GameID{"sub"}}, command, library, sources, cache),
            std::vector<GameID>{GameID{"sub"}});
  EXPECT_EQ(narrowByFolder({GameID{"a"}, GameID{"sub"}, GameID{"twin"}}, command, library, sources,
                           cache),
            (std::vector<GameID>{GameID{"sub"}, GameID{"twin"}}));
  // Outside every folder: the candidates without a folder remain.
  EXPECT_EQ(narrowByFolder({GameID{"a"}, GameID{"none"}, GameID{"gone"}}, "C:\\Other\\game.exe",
                           library, sources, cache),
            (std::vector<GameID>{GameID{"none"}, GameID{"gone"}}));
  // No host path for the program: nothing can be decided.
  EXPECT_EQ(narrowByFolder({GameID{"a"}, GameID{"sub"}}, "D:\\game.exe", library, sources, cache),
            (std::vector<GameID>{GameID{"a"}, GameID{"sub"}}));
}

TEST(Placement, ClassifiesRowsInOrder) {
  World world;
  world.program(10, 1, "C:\\Program Files (x86)\\Steam\\steam.exe", "/d/bottles/games");
  world.program(11, 1, "C:\\Epic\\EpicGamesLauncher.exe", "/d/bottles/games");
  world.program(12, 1, "C:\\Epic\\EpicGamesLauncher.exe", "/d/bottles/epic");
  world.program(13, 1, "C:\\windows\\explorer.exe", "/d/bottles/games");
  // Its name is not the one listed for the game, x.exe, so what finds the game is the folder it
  // lies in. The same goes for tool.exe, pid 18, which has no prefix either.
  world.program(14, 1, "C:\\Games\\Added\\bin\\added.exe", "/d/bottles/games");
  // No prefix and no folder to go by: it is found by its name, listed below in capitals.
  world.program(15, 1, "C:\\Games\\Listed\\listed.exe");
  world.program(16, 1, "C:\\other.exe", "/elsewhere");
  world.program(17, 1, "C:\\Program Files (x86)\\Steam\\steamservice.exe", "/d/bottles/steam");
  world.program(18, 1, "C:\\Games\\Added\\tool.exe");
  // On the same Wine as the others, but a .dll is no Windows program by its name, so the row is
  // ignored.
  world.rows.push_back({19, 1, "C:\\overlay.dll"});
  world.executables[19] = kWine;
  GameLibrary library(
      {game("added", BottleID::games(), {"x.exe"}, "/d/bottles/games/drive_c/Games/Added", true),
       game("listed", BottleID::steam(), {"LISTED.EXE"})});
  Placer placer(world.rows, world.sources());
  Classifier classifier(library, placer, false);
  using Kind = Outcome::Kind;
  struct Expected {
    Kind kind;
    std::string text;
    std::optional<BottleID> bottle;
  };
  // The launcher of pids 11 and 12 is the same file: unknown in the games bottle, a client in
  // Epic's own. Pid 13 has a prefix but no bottle here, because a helper is not placed while the
  // process log is off. Pid 15 is recognised as a game, yet the library's bottle for it is not
  // taken over as the running program's.
  const std::map<pid_t, Expected> expected = {
      {10, {Kind::client, "store", BottleID::games()}},
      {11, {Kind::unknownProgram, "unknown", BottleID::games()}},
      {12, {Kind::client, "store", BottleID(Store::epic)}},
      {13, {Kind::helper, "helper", std::nullopt}},
      {14, {Kind::game, "game added", BottleID::games()}},
      {15, {Kind::game, "game listed", std::nullopt}},
      {16, {Kind::ignored, "", std::nullopt}},
      {17, {Kind::unknownProgram, "unknown", BottleID::steam()}},
      {18, {Kind::game, "game added", BottleID::games()}},
      {19, {Kind::ignored, "", std::nullopt}}};
  for (const Row& row : world.rows) {
    Outcome outcome = classifier.classify(row);
    const Expected& want = expected.at(row.pid);
    EXPECT_EQ(outcome.kind, want.kind) << row.pid;
    EXPECT_EQ(outcome.kindText, want.text) << row.pid;
    EXPECT_EQ(outcome.placement.optionalBottle(), want.bottle) << row.pid;
  }
  // A folder match places a program without a bottle.
  EXPECT_EQ(classifier.classify(world.rows[8]).placement,
            Placement::inBottle(BottleID::games(), "folder"));
  // Rows are in the order they were added, pid 10 first, so index 7 is pid 17. It counts as an
  // unknown program and still carries the store whose session it belongs to.
  EXPECT_EQ(classifier.classify(world.rows[7]).sessionStore, Store::steam);
  // With the process log on, helpers are placed too.
  Classifier logging(library, placer, true);
  EXPECT_EQ(logging.classify(world.rows[3]).placement,
            Placement::inBottle(BottleID::games(), "prefix"));
}

class GameFolder : public ::testing::Test {
 protected:
  // The home folder and, below, the places where drives are mounted are fixed, so the answers
  // don't depend on the machine running the test.
  Shared<const UserFolders>::Override folders = UserFolders::sharedHolder().override(
      std::make_shared<FixedUserFolders>("/home/player", "/x", "/y"));
  testing::TempDataRoot root;
  Shared<const RemovableDrives>::Override drives = RemovableDrives::sharedHolder().override(
      std::make_shared<FixedRemovableDrives>(std::vector<fs::path>{
          "/Volumes", "/run/media/player", "/media/player", "/media", "/mnt"}));
};

TEST_F(GameFolder, Answers) {
  fs::path driveC = Paths::bottle(BottleID::games()) / "drive_c";
  // The general places are refused and a folder further inside them is accepted: Program Files is
  // not a game's folder, one within it is, in either letter case. Under the data root outside the
  // bottle nothing here counts. /media and /media/player are both drive places: going by /media,
  // Disk would be a folder on a drive called "player" and pass, so the longer one has to decide.
  const std::vector<std::pair<fs::path, bool>> cases = {
      {driveC, false},
      {driveC / "Program Files", false},
      {driveC / "PROGRAM FILES/Studio Game", true},
      {driveC / "users/player/Documents/My Games", false},
      {driveC / "Games/Foo", true},
      {root.path(), false},
      {root / "games/foo", false},
      {"/", false},
      {"/opt", false},
      {"/opt/games/foo", true},
      {"/Volumes/X", false},
      {"/Volumes/X/Games/Y", true},
      {"/Users/x", false},
      {"/private/x", false},
      {"/home/someone", false},
      {"/media/player/Disk", false},
      {"/media/player/Disk/Games", true},
      {"/run/media/player/USB", false},
      {"/mnt/data", false},
      {"/mnt/data/Game", true},
      {"/home/player", false},
      {"/home/player/Games", false},
      {"/home/player/Games/Foo", true}};
  for (const auto& [folder, expected] : cases) {
    // The bottle is handed over too, since drive_c paths are judged by that bottle's own layout.
    EXPECT_EQ(isGameFolder(folder, BottleID::games()), expected) << folder;
  }
}

}  // namespace
}  // namespace ombrel::Processes
