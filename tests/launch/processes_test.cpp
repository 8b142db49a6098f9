/*
 * Checks how running engine processes are sorted into bottles, games, store clients, leftover
 * sessions and helpers. Many cases fill a fake World with process rows, scan them and compare the
 * Snapshot, and sometimes the owned list, with what the rows should give; others build a Snapshot
 * by hand and query it. The log cases write entries to a file and look at what was appended or
 * moved aside. The live cases start real children under a temporary runtimes folder and call the
 * public functions with no injected sources. A test that asks Paths for a location makes its
 * TempDataRoot first.
 */
#include "launch/processes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "base/error.h"
#include "core/paths.h"
#include "engine_child.h"
#include "launch/process_log.h"
#include "placement_world.h"
#include "support/data_root.h"
#include "support/fake_process_info.h"
#include "support/test_support.h"

namespace ombrel::Processes {
namespace {

using BottleNames = ByBottle<std::vector<std::string>>;

// With logging off, the owned list leaves helpers out; with it on, they are listed too, with the
// kind "helper".
Scan scanOf(World& world, const GameLibrary& library = GameLibrary::empty(), bool logging = false) {
  return Processes::scan(world.rows, library, world.sources(), logging);
}

TEST(Snapshot, AProgramOfTwoGamesBelongsToBoth) {
  World world;
  world.program(20, 1, "C:\\Games\\shared.exe", "/d/bottles/games");
  world.program(21, 1, "C:\\Games\\only.exe", "/d/bottles/games");
  // "SHARED.EXE" differs from the running name in case only, so pid 20 counts for both games.
  GameLibrary library({game("one", BottleID::games(), {"shared.exe", "only.exe"}),
                       game("two", BottleID::games(), {"SHARED.EXE"})});
  Snapshot snap = scanOf(world, library).snapshot;
  EXPECT_EQ(snap.games, (std::set<std::string>{"one", "two"}));
  EXPECT_EQ(snap.gamePIDs.at("one"), (std::vector<pid_t>{20, 21}));
  EXPECT_EQ(snap.gamePIDs.at("two"), std::vector<pid_t>{20});
  // A game's own pids are those no other game claims. Game one holds 20 and 21 but shares 20,
  // which leaves 21; game two holds only 20, which leaves nothing. An id with no running game
  // gives an empty list and does not throw.
  EXPECT_EQ(snap.ownPIDs(GameID{"one"}), std::vector<pid_t>{21});
  EXPECT_EQ(snap.ownPIDs(GameID{"two"}), std::vector<pid_t>{});
  EXPECT_EQ(snap.ownPIDs(GameID{"three"}), std::vector<pid_t>{});
  EXPECT_EQ(snap.busyBottles, BottleSet{BottleID::games()});
  EXPECT_EQ(snap.bottlesInUse, BottleSet{BottleID::games()});
  EXPECT_TRUE(snap.unknownPrograms.empty());
}

TEST(Snapshot, SteamSessionProgramsWithAndWithoutTheClient) {
  World world;
  world.program(30, 1, "C:\\Program Files (x86)\\Steam\\steam.exe", "/d/bottles/steam");
  // No prefix is given here, so the service gets its bottle through its parent, pid 30.
  world.program(31, 30, "C:\\Program Files (x86)\\Steam\\bin\\steamservice.exe");
  world.program(32, 30, "C:\\Program Files (x86)\\Steam\\steamwebhelper.exe");
  Snapshot running = scanOf(world).snapshot;
  EXPECT_EQ(running.clients, std::set<Store>{Store::steam});
  // A store client makes its bottle busy without putting it in use. The service running beside the
  // client does not change that.
  EXPECT_EQ(running.busyBottles, BottleSet{BottleID::steam()});
  EXPECT_TRUE(running.bottlesInUse.empty());
  EXPECT_TRUE(running.leftoverSessions.empty());
  EXPECT_EQ(running.unknownPrograms, (BottleNames{{BottleID::steam(), {"steamservice.exe"}}}));
  // The web helper is a helper: never a program of the snapshot.
  EXPECT_EQ(running.programsNamed("steamwebhelper.exe"), std::vector<pid_t>{});
  EXPECT_EQ(running.programsNamed("STEAM.exe"), std::vector<pid_t>{30});

  // The client quits; its service was started with the prefix of its own.
  World after;
  // With parent 1 there is no client to inherit from, so the prefix is what places these two rows.
  after.program(31, 1, "C:\\Program Files (x86)\\Steam\\bin\\steamservice.exe", "/d/bottles/steam");
  after.program(33, 1, "C:\\Program Files (x86)\\Steam\\steamerrorreporter.exe",
                "/d/bottles/steam");
  Snapshot left = scanOf(after).snapshot;
  EXPECT_TRUE(left.clients.empty());
  EXPECT_TRUE(left.busyBottles.empty());
  EXPECT_TRUE(left.bottlesInUse.empty());
  // Without the client, the same kind of programs become a leftover session, which makes the
  // bottle neither busy nor in use. The names are expected in alphabetical order, not pid order:
  // pid 33's name comes before pid 31's.
  EXPECT_EQ(left.leftoverSessions,
            (BottleNames{{BottleID::steam(), {"steamerrorreporter.exe", "steamservice.exe"}}}));
  EXPECT_EQ(left.unknownPrograms,
            (BottleNames{{BottleID::steam(), {"steamerrorreporter.exe", "steamservice.exe"}}}));
}

TEST(Snapshot, UnplacedProgramsTakeEveryRunningBottle) {
  World world;
  world.live = {BottleID::games(), BottleID::steam()};
  world.program(40, 1, "C:\\mystery.exe");
  world.program(41, 1, "C:\\Games\\game.exe");
  GameLibrary library({game("known", BottleID::battlenet(), {"game.exe"})});
  Snapshot snap = scanOf(world, library).snapshot;
  // A program that cannot be placed might belong to any running bottle, so games and steam both
  // count. The battlenet bottle is not in the live set; it is added because game.exe is listed by
  // a game there.
  BottleSet all{BottleID::games(), BottleID::steam(), BottleID::battlenet()};
  EXPECT_EQ(snap.busyBottles, all);
  EXPECT_EQ(snap.bottlesInUse, all);
  // The game match adds a bottle to the sets but does not fill in the program's own bottle, so pid
  // 41 stays unplaced here.
  EXPECT_EQ(snap.programs, (std::vector<Program>{{40, "mystery.exe", std::nullopt},
                                                 {41, "game.exe", std::nullopt}}));
  EXPECT_EQ(snap.games, std::set<std::string>{"known"});

  // An unplaced client makes them busy only.
  World client;
  client.live = {BottleID::games()};
  client.program(50, 1, "C:\\Battle.net\\Battle.net.exe");
  client.program(51, 1, "C:\\Battle.net\\Battle.net.exe", "/d/bottles/battlenet-cn");
  Snapshot clientSnap = scanOf(client).snapshot;
  EXPECT_EQ(clientSnap.busyBottles, BottleSet{BottleID::games()});
  EXPECT_TRUE(clientSnap.bottlesInUse.empty());
  // Battle.net.exe without a prefix adds no store of its own. The prefix of pid 51 is what settles
  // on Store::battlenetCN.
  EXPECT_EQ(clientSnap.clients, std::set<Store>{Store::battlenetCN});
}

TEST(Snapshot, HelpersAreInNoList) {
  World world;
  for (pid_t pid : {60, 61, 62}) {
    world.program(pid, 1,
                  pid == 60   ? "C:\\windows\\explorer.exe"
                  : pid == 61 ? "C:\\windows\\system32\\winedevice.exe"
                              : "C:\\Steam\\GameOverlayUI64.exe",
                  "/d/bottles/games");
  }
  // The library lists explorer.exe as a game's program, yet the row stays a helper: being a helper
  // wins over a match in the library.
  Scan scan = scanOf(world, GameLibrary({game("g", BottleID::games(), {"explorer.exe"})}));
  EXPECT_EQ(scan.snapshot, Snapshot::empty());
  EXPECT_TRUE(scan.owned.empty());
  Scan logged = scanOf(world, GameLibrary::empty(), true);
  ASSERT_EQ(logged.owned.size(), 3u);
  EXPECT_EQ(logged.owned[0].kind, "helper");
  EXPECT_EQ(logged.owned[0].via, "prefix");
}

TEST(Snapshot, ProgramsNamedInABottle) {
  Snapshot snap;
  snap.programs = {{1, "game.exe", BottleID::games()},
                   {2, "GAME.EXE", std::nullopt},
                   {3, "game.exe", BottleID::steam()}};
  // An unplaced program matches whichever bottle is asked for, so pid 2 is returned for games
  // while pid 3, known to be in steam, is not. Code that acts on these pids must allow for that.
  EXPECT_EQ(snap.programsNamed("Game.exe", BottleID::games()), (std::vector<pid_t>{1, 2}));
  EXPECT_EQ(snap.programsNamed("game.exe"), (std::vector<pid_t>{1, 2, 3}));
  // Keys are lowercased, so the three spellings merge into one entry.
  EXPECT_EQ(snap.pidsByProgram(),
            (std::map<std::string, std::vector<pid_t>>{{"game.exe", {1, 2, 3}}}));
}

TEST(Snapshot, OwnedEntriesNameTheirParentsProgram) {
  World world;
  world.program(70, 1, "C:\\windows\\system32\\start.exe", "/d/bottles/games");
  world.program(71, 70, "C:\\Games\\Example\\game.exe");
  world.program(72, 1, "C:\\Games\\x.exe");
  GameLibrary library({game("user:example-game", BottleID::games(), {"game.exe"}),
                       game("lost", BottleID::steam(), {"x.exe"})});
  Scan scan = scanOf(world, library);
  ASSERT_EQ(scan.owned.size(), 2u);
  // The word in brackets tells how the bottle was found. Pid 71 takes it from its parent; pid 72
  // has neither a prefix nor a listed parent, so it takes the bottle of the game that lists x.exe.
  // The helper start.exe has no entry of its own here but is still named as the parent.
  EXPECT_EQ(ProcessLog::lines(scan.owned),
            (std::vector<std::string>{
                "pid 71 parent 70 bottle games (parent) game "
                "user:example-game: C:\\Games\\Example\\game.exe [from "
                "start.exe]",
                "pid 72 parent 1 bottle steam (game) game lost: C:\\Games\\x.exe"}));
}

TEST(Snapshot, SettlingWaitsOnlyForALeftoverSession) {
  FakeClock clock;
  int rescans = 0;
  Snapshot leftover;
  leftover.leftoverSessions[BottleID::steam()] = {"steamservice.exe"};
  auto rescan = [&] {
    ++rescans;
    return Snapshot::empty();
  };
  // The leftover session is in steam, so asking about games returns the given snapshot at once,
  // with no sleep and no rescan.
  EXPECT_EQ(settledSnapshot(leftover, BottleID::games(), settleDelay, rescan, {}, clock), leftover);
  EXPECT_EQ(clock.now(), Clock::Duration(0));
  EXPECT_EQ(settledSnapshot(leftover, BottleID::steam(), settleDelay, rescan, {}, clock),
            Snapshot::empty());
  // Exactly one wait has happened by now, so the fake clock shows a single settleDelay. The check
  // must stay before the next call, which waits again.
  EXPECT_EQ(clock.now(), std::chrono::seconds(3));
  // With no bottle named, a leftover session in any bottle is worth waiting for.
  EXPECT_EQ(settledSnapshot(leftover, std::nullopt, settleDelay, rescan, {}, clock),
            Snapshot::empty());
  EXPECT_EQ(settledSnapshot(Snapshot::empty(), std::nullopt, settleDelay, rescan, {}, clock),
            Snapshot::empty());
  // Of the four calls, only the second and third rescan; the first concerns another bottle and the
  // fourth has no leftovers.
  EXPECT_EQ(rescans, 2);
  std::stop_source stop;
  // The stop arrives during the sleep, so the call must look at the token after waking and throw
  // before it rescans. The count staying at 2 proves that order.
  clock.onSleep = [&](Clock::Duration) { stop.request_stop(); };
  EXPECT_THROW(
      settledSnapshot(leftover, std::nullopt, settleDelay, rescan, stop.get_token(), clock),
      CancellationError);
  EXPECT_EQ(rescans, 2);
}

TEST(Snapshot, PidsOfAProgram) {
  World world;
  world.program(80, 1, "C:\\a\\Game.exe", "/d/bottles/games");
  world.program(81, 1, "C:\\b\\game.exe", "/d/bottles/steam");
  world.program(82, 1, "C:\\c\\game.exe");
  world.program(83, 1, "C:\\d\\game.exe", "/elsewhere");
  world.program(84, 1, "C:\\e\\game.exe", "/d/bottles/games", "/usr/lib/wine/wine64");
  Sources sources = world.sources();
  // Pid 82 has no prefix and so counts for the bottle asked about. Pid 83 has a prefix elsewhere
  // and counts only when no bottle is named. Pid 84 has the right prefix but runs a wine64 outside
  // the engine folders, so it is in neither list.
  EXPECT_EQ(pids("GAME.EXE", BottleID::games(), world.rows, sources), (std::vector<pid_t>{80, 82}));
  EXPECT_EQ(pids("game.exe", std::nullopt, world.rows, sources),
            (std::vector<pid_t>{80, 81, 82, 83}));
  // A process list that could not be had gives no pids, not an error.
  EXPECT_EQ(pids("game.exe", BottleID::games(), std::nullopt, sources), std::vector<pid_t>{});
}

TEST(Snapshot, UnlistedProgramsOfARunningGame) {
  World world;
  world.program(90, 1, "C:\\Games\\G\\game.exe", "/d/bottles/games");
  world.program(91, 1, "C:\\Games\\G\\bin\\Launcher.exe", "/d/bottles/games");
  world.program(92, 1, "C:\\Games\\G\\bin\\launcher.exe", "/d/bottles/games");
  world.program(93, 1, "C:\\Games\\G\\setup.tmp", "/d/bottles/games");
  world.program(94, 1, "C:\\Games\\G\\explorer.exe", "/d/bottles/games");
  world.program(95, 1, "C:\\Games\\H\\other.exe", "/d/bottles/games");
  world.program(96, 1, "C:\\Games\\G\\elsewhere.exe", "/d/bottles/steam");
  world.program(97, 1, "C:\\Games\\G\\unplaced.exe");
  Game played = game("g", BottleID::games(), {"game.exe"});
  fs::path folder = "/d/bottles/games/drive_c/Games/G";
  // Each other row drops out for its own reason: 90 is listed by the game, 92 repeats Launcher.exe
  // in another case, 93 is no .exe, 94 is a helper, 95 lies in another folder and 96 is in another
  // bottle. The first spelling seen is kept, and the unplaced 97 still counts.
  EXPECT_EQ(unlistedPrograms(played, folder, world.rows, world.sources()),
            (std::vector<std::string>{"Launcher.exe", "unplaced.exe"}));
  // Once the folder is marked as shared, being inside it no longer ties a program to this game, so
  // nothing is reported.
  world.sharedFolders.insert(folder.string());
  EXPECT_EQ(unlistedPrograms(played, folder, world.rows, world.sources()),
            std::vector<std::string>{});
}

TEST(Snapshot, RunningEngineSkipsProgramsThatExited) {
  testing::TempDataRoot root;
  std::string prefix = Paths::runtimesPrefix();
  testing::FakeProcessInfo info;
  info.addProgram(11, 1, prefix + "9.1/lib/wine/wine64", "C:\\b.exe");
  info.addProgram(12, 1, "/usr/lib/wine/wine64", "C:\\c.exe");
  Snapshot snap;
  snap.programs = {{10, "a.exe", BottleID::games()},
                   {11, "b.exe", BottleID::steam()},
                   {12, "c.exe", BottleID::games()},
                   {13, "d.exe", BottleID::games()}};
  // Pid 10 has no process info, as after an exit, 11 is in another bottle, 12 runs outside the
  // runtimes folder and 13 is not known yet. Each is passed over, and no engine is left to name.
  EXPECT_EQ(runningEngine(BottleID::games(), snap, info), std::nullopt);
  info.addProgram(13, 1, prefix + "9.0/lib/wine/wine64", "C:\\d.exe");
  // The engine is read from the executable's path: the part right after the runtimes prefix,
  // "9.0", names the runtime.
  EXPECT_EQ(runningEngine(BottleID::games(), snap, info), Paths::runtime("9.0"));
  EXPECT_EQ(runningEngine(BottleID::steam(), snap, info), Paths::runtime("9.1"));
}

TEST(ProcessLogFile, WritesOnlyWhatChangedAndRotates) {
  testing::TempDataRoot root;
  fs::path file = root / "logs/processes.log";
  Owned entry{{812, 790, "C:\\Games\\Example\\game.exe"},
              BottleID::games(),
              "prefix",
              "game user:example-game",
              "start.exe"};
  ProcessLog::write({entry}, file);
  ProcessLog::write({entry}, file);
  std::string text = testing::readFile(file);
  // One header line and one entry line; the second, identical write adds nothing.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  // The match starts at the Z that ends the header's time, since the time itself differs from run
  // to run.
  EXPECT_NE(text.find("Z 1 Ombrel processes\n  pid 812 parent 790 bottle games (prefix) game "
                      "user:example-game: C:\\Games\\Example\\game.exe [from start.exe]\n"),
            std::string::npos);
  // An empty scan after a full one writes a header with no entries.
  ProcessLog::write({}, file);
  ProcessLog::write({}, file);
  text = testing::readFile(file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_NE(text.find("Z 0 Ombrel processes\n"), std::string::npos);

  // Ten bytes of room are too few for the next entry, so the write must move the full file to ".1"
  // and start a new one.
  testing::writeFile(file, std::string(ProcessLog::fileLimit - 10, 'x'));
  ProcessLog::write({entry}, file);
  EXPECT_EQ(fs::file_size(file.string() + ".1"),
            static_cast<std::uintmax_t>(ProcessLog::fileLimit - 10));
  EXPECT_TRUE(testing::readFile(file).ends_with("[from start.exe]\n"));
}

TEST(ProcessLogFile, HeaderTimeIsUTCWithoutFraction) {
  // The time falls 65109.75 seconds into its UTC day, which is 18:05:09.75. The fraction is cut
  // off, not rounded up to 10.
  std::string text = ProcessLog::entry({}, Date::fromUnixSeconds(1'801'418'709.75));
  EXPECT_EQ(text, "2027-01-31T18:05:09Z 0 Ombrel processes\n");
}

// Real children under a temporary runtimes folder, placed by the live scan, and the process
// log switched by the environment.
TEST(LiveSnapshot, FindsAndLogsRealChildren) {
  testing::TempDataRoot root;
  fs::path program = testing::installSleeper(Paths::runtime("9.0").value());
  fs::create_directories(Paths::bottle(BottleID::games()) / "drive_c/Games/Example");
  fs::create_directories(Paths::bottle(BottleID::games()) / "dosdevices");
  // Wine finds its drives through links in dosdevices. The target is relative to that folder, so
  // it leads to this bottle's own drive_c.
  fs::create_symlink("../drive_c", Paths::bottle(BottleID::games()) / "dosdevices/c:");
  std::map<std::string, std::string> environment = {
      {"WINEPREFIX", Paths::bottle(BottleID::games()).string()}};
  testing::EngineChild launcher(program, "C:\\windows\\system32\\start.exe", environment);
  testing::EngineChild game(program, "C:\\Games\\Example\\Game.exe", environment);
  testing::EngineChild mystery(program, "ping", environment);
  // It runs the same engine program, but its prefix lies outside the data root, so neither the
  // snapshot's programs nor the log's count of 2 includes it.
  testing::EngineChild foreign(program, "C:\\x\\other.exe", {{"WINEPREFIX", "/elsewhere"}});
  GameLibrary library({Processes::game("user:example", BottleID::games(), {"game.exe"})});

  Snapshot snap;
  {
    // The log is switched on by exactly "1". "01" would pass a numeric comparison, and the loop
    // below tries a trailing space and a word.
    testing::ScopedEnv off("OMBREL_PROCESS_LOG", "01");
    snap = snapshot(library);
  }
  EXPECT_FALSE(fs::exists(ProcessLog::url()));
  EXPECT_EQ(snap.games, std::set<std::string>{"user:example"});
  EXPECT_EQ(snap.gamePIDs.at("user:example"), std::vector<pid_t>{game.pid()});
  EXPECT_EQ(snap.programs, std::vector<Program>({{game.pid(), "Game.exe", BottleID::games()}}));
  EXPECT_EQ(snap.busyBottles, BottleSet{BottleID::games()});
  EXPECT_EQ(runningEngine(BottleID::games(), snap), Paths::runtime("9.0"));
  EXPECT_EQ(pids("game.exe", BottleID::games()), std::vector<pid_t>{game.pid()});

  for (const char* value : {"1 ", "true"}) {
    testing::ScopedEnv notOne("OMBREL_PROCESS_LOG", value);
    (void)scan(library);
    EXPECT_FALSE(fs::exists(ProcessLog::url())) << value;
  }
  testing::ScopedEnv on("OMBREL_PROCESS_LOG", "1");
  Scan first = scan(library);
  (void)scan(library);
  std::string text = testing::readFile(ProcessLog::url());
  // None of the logged commands contains a capital Z, so counting that letter counts headers. The
  // second scan found the same programs and wrote nothing.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'Z'), 1) << text;
  EXPECT_NE(text.find(" 2 Ombrel processes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bottle games (prefix) helper: C:\\windows\\system32\\start.exe"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("bottle games (prefix) game user:example: C:\\Games\\Example\\Game.exe"),
            std::string::npos)
      << text;
  // A program the engine's start command runs by name is no Windows program by its name.
  EXPECT_EQ(text.find("ping"), std::string::npos);
  // Ending the game changes the owned list, so the next scan has to write a second header.
  game.kill();
  (void)scan(library);
  text = testing::readFile(ProcessLog::url());
  EXPECT_EQ(std::count(text.begin(), text.end(), 'Z'), 2) << text;
}

// The snapshot reads parents only where placement needs them; it gives what the full scan,
// which reads every parent, gives.
TEST(LiveSnapshot, SameAsTheFullScan) {
  testing::TempDataRoot root;
  fs::path program = testing::installSleeper(Paths::runtime("9.0").value());
  fs::create_directories(Paths::bottle(BottleID::games()));
  fs::create_directories(Paths::bottle(BottleID::steam()));
  std::map<std::string, std::string> games = {
      {"WINEPREFIX", Paths::bottle(BottleID::games()).string()}};
  testing::EngineChild game(program, "C:\\Games\\Example\\Game.exe", games);
  testing::EngineChild tool(program, "C:\\Games\\Example\\tool.exe", games);
  // It has no WINEPREFIX, yet steam.exe is still expected to count as the Steam client.
  testing::EngineChild steam(program, "C:\\Program Files (x86)\\Steam\\steam.exe", {});
  testing::EngineChild service(program, "C:\\Program Files (x86)\\Steam\\bin\\steamservice.exe",
                               {{"WINEPREFIX", Paths::bottle(BottleID::steam()).string()}});
  testing::EngineChild unplaced(program, "C:\\x\\unplaced.exe", {});
  GameLibrary library({Processes::game("user:example", BottleID::games(), {"game.exe"})});
  testing::ScopedEnv off("OMBREL_PROCESS_LOG", "0");

  Snapshot fast = snapshot(library);
  // Both calls look at live processes, so the children have to keep running until the second one
  // returns; a child that ended in between would make the two differ.
  EXPECT_EQ(fast, scan(library).snapshot);
  EXPECT_EQ(fast.games, std::set<std::string>{"user:example"});
  EXPECT_EQ(fast.clients, std::set<Store>{Store::steam});
  // All five children count: the listed game, the unlisted tool, the client, its service and the
  // unplaced program.
  EXPECT_EQ(fast.programs.size(), 5u);
  EXPECT_EQ(fast.programsNamed("unplaced.exe"), std::vector<pid_t>{unplaced.pid()});
}

}  // namespace
}  // namespace ombrel::Processes
