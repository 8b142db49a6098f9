/*
 * Checks the worker that puts a store's client in the background while a game needs the machine,
 * and brings it back afterwards. Most tests give the worker a system held in memory, change that
 * system's processes, clock or refusals, run a pass with finish() and then compare the recorded
 * calls and the logged events. The last group runs the same worker on real child processes, to
 * check nice values and start times against the real clock. The fake must be set up before a pass
 * and read after it, because the pass runs on the worker's queue.
 */
#include "launch/store_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "core/paths.h"
#include "platform/process.h"
#include "platform/running_programs.h"
#include "engine_child.h"
#include "placement_world.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel::StorePriority {
namespace {

using namespace std::chrono_literals;
using Processes::World;

const std::string kSteamBottle = "/d/bottles/steam";

// The system as the worker sees it, all in memory; the pass runs on the worker's queue
// while the test waits in finish(), so the test's own thread reads it only between passes.
struct FakeSystem {
  World world;
  // A pid missing here has no start time, as if the process could not be asked.
  std::map<pid_t, double> started;
  // The code that setBackground returns for a pid. Pids not listed succeed with 0.
  std::map<pid_t, int> refusals;
  // Holds attempts, not successes: a refused switch is recorded too.
  std::vector<std::pair<pid_t, bool>> calls;
  // Later than the start times most tests use, so those processes count as started before the
  // lowering.
  double now = 1000;
  bool readable = true;
  // Atomic because the retry test polls it from its own thread while passes are still running on
  // the queue.
  std::atomic<int> reads = 0;
  // Names the way of lowering for the log. Unset means that no way exists that could be undone.
  std::optional<std::string> how = "test-band";

  // The functions hold a pointer to this object, so it must outlive each worker that uses them.
  System system() {
    System s;
    s.rows = [this]() -> std::optional<std::vector<Processes::Row>> {
      ++reads;
      if (!readable) return std::nullopt;
      return world.rows;
    };
    s.sources = [this] { return world.sources(); };
    s.setBackground = [this](pid_t pid, bool on) {
      calls.emplace_back(pid, on);
      auto refused = refusals.find(pid);
      return refused == refusals.end() ? 0 : refused->second;
    };
    s.startTime = [this](pid_t pid) -> std::optional<Date> {
      auto found = started.find(pid);
      if (found == started.end()) return std::nullopt;
      return Date{found->second};
    };
    s.now = [this] { return Date{now}; };
    s.how = [this] { return how; };
    return s;
  }

  void steamClient(pid_t pid, const std::string& program, double start) {
    world.program(pid, 1, "C:\\Program Files (x86)\\Steam\\" + program, kSteamBottle);
    started[pid] = start;
  }
  // Empties the list as it returns it, so the next comparison sees the calls of later passes
  // alone.
  std::vector<std::pair<pid_t, bool>> takeCalls() { return std::exchange(calls, {}); }
};

// Without arguments this still makes Steam yield, just with no game known yet.
Request steamRequest(std::set<pid_t> gamePIDs = {}, std::set<std::string> gameNames = {}) {
  return Request{{Store::steam}, std::move(gamePIDs), std::move(gameNames), {}, std::nullopt};
}

using Calls = std::vector<std::pair<pid_t, bool>>;

// The live system over real processes, but noting each background switch in `calls`
// instead of making it.
System liveSystemNoting(Calls& calls) {
  // NoPriorityBand offers no way to lower, and the worker would then leave the client alone. That
  // is why `how` is replaced below along with the switch itself.
  System system = System::live(std::make_shared<NoPriorityBand>());
  system.setBackground = [&calls](pid_t pid, bool on) {
    calls.emplace_back(pid, on);
    return 0;
  };
  system.how = [] { return std::optional<std::string>("test-band"); };
  return system;
}

class StorePriorityTest : public ::testing::Test {
 protected:
  testing::TempDataRoot root;
  FakeSystem fake;
  // Declared after `fake`, so it is destroyed first and no pass can reach a fake that is gone. It
  // is optional so that a test can fill the fake before the worker exists.
  std::optional<Worker> worker;

  // The default retry is far longer than a pass, so retries do not disturb the tests that are not
  // about them. Calling it again ends the previous worker first.
  void makeWorker(std::chrono::milliseconds retry = 2s) { worker.emplace(fake.system(), retry); }
};

TEST_F(StorePriorityTest, TheFirstSweepResetsClientsQuietly) {
  fake.steamClient(30, "steam.exe", 10);
  makeWorker();
  worker->finish(Request::empty());
  // This worker has lowered nothing yet, but its first pass switches the client back all the same.
  // It logs nothing, as there is no lowering to report the end of.
  EXPECT_EQ(fake.takeCalls(), (Calls{{30, false}}));
  EXPECT_TRUE(testing::loggedEvents("games-first", "store.restored").empty());
  // Later passes restore only what was lowered.
  worker->finish(Request::empty());
  EXPECT_TRUE(fake.takeCalls().empty());
}

TEST_F(StorePriorityTest, LowersASteamsClientsOnceInOrder) {
  // Added in reverse so that the order in the calls and in the log must come from sorting by pid.
  fake.steamClient(31, "steamwebhelper.exe", 10);
  fake.steamClient(30, "steam.exe", 10);
  makeWorker();
  worker->finish(steamRequest());
  // The first pass makes no restore call here, because the clients it would reset are lowered in
  // the same pass.
  EXPECT_EQ(fake.takeCalls(), (Calls{{30, true}, {31, true}}));
  auto lowered = testing::loggedEvents("games-first", "store.lowered");
  ASSERT_EQ(lowered.size(), 1u);
  EXPECT_EQ(lowered[0]["store"], "steam");
  EXPECT_EQ(lowered[0]["pids"], "30,31");
  EXPECT_EQ(lowered[0]["failed"], "");
  EXPECT_EQ(lowered[0]["how"], "test-band");
  EXPECT_EQ(worker->loweredPIDs(), (std::map<Store, std::vector<pid_t>>{{Store::steam, {30, 31}}}));
  // The same request again: nothing new, nothing logged.
  worker->finish(steamRequest());
  EXPECT_TRUE(fake.takeCalls().empty());
  EXPECT_EQ(testing::loggedEvents("games-first", "store.lowered").size(), 1u);
}

// A game the client started shares its group: it is moved apart before the client is
// lowered, and only while a store yields.
TEST_F(StorePriorityTest, GamesAreKeptApartBeforeTheirStoresClientIsLowered) {
  fake.steamClient(30, "steam.exe", 10);
  // Both programs are children of the client, pid 30.
  fake.world.program(70, 30, "C:\\Games\\Portal 2\\portal2.exe", kSteamBottle);
  fake.world.program(71, 30, "C:\\Games\\Portal 2\\helper.exe", kSteamBottle);
  std::vector<std::string> sequence;
  System system = fake.system();
  system.setBackground = [&](pid_t pid, bool on) {
    sequence.push_back((on ? "lower " : "restore ") + std::to_string(pid));
    return 0;
  };
  system.keepApart = [&](pid_t pid) {
    sequence.push_back("apart " + std::to_string(pid));
    return 0;
  };
  worker.emplace(std::move(system), 2s);
  // Uses up the reset of the first pass, so that its "restore 30" does not end up in the sequence
  // checked below.
  worker->finish(Request::empty());
  sequence.clear();
  // The game by its pid and a helper of it by its program's name.
  worker->finish(steamRequest({70}, {"helper.exe"}));
  // Moving the games comes first. Pid 71 is not among the request's pids and is found by its
  // program name.
  EXPECT_EQ(sequence, (std::vector<std::string>{"apart 70", "apart 71", "lower 30"}));
  sequence.clear();
  worker->finish(Request::empty());
  EXPECT_EQ(sequence, (std::vector<std::string>{"restore 30"})) << "nothing moves while none yields";
}

TEST_F(StorePriorityTest, LeavesWhatIsNotTheStoresOwnClient) {
  fake.steamClient(30, "steam.exe", 10);
  // Each of these misses one condition: 40 runs from another executable, 41 lives in another
  // bottle, 42 is named as a game by the request, and 43 is not one of the client's programs.
  fake.world.program(40, 1, "C:\\Steam\\steam.exe", kSteamBottle, "/usr/lib/wine/wine64");
  fake.world.program(41, 1, "C:\\Steam\\steam.exe", "/d/bottles/games");
  fake.world.program(42, 1, "C:\\Steam\\steamwebhelper.exe", kSteamBottle);
  fake.world.program(43, 1, "C:\\Steam\\steamservice.exe", kSteamBottle);
  makeWorker();
  worker->finish(Request::empty());
  fake.takeCalls();
  // The real client, 30, is itself listed as a game's pid here, and that keeps it from being
  // lowered.
  worker->finish(steamRequest({30}, {"steamwebhelper.exe"}));
  EXPECT_TRUE(fake.takeCalls().empty());
}

TEST_F(StorePriorityTest, ARestartedClientIsLoweredAnew) {
  fake.steamClient(30, "steam.exe", 10);
  makeWorker();
  worker->finish(steamRequest());
  fake.takeCalls();
  // The old client is gone with its start time, so the worker has to drop 30 and treat 50 and 51
  // as new.
  fake.world = World();
  fake.started.clear();
  fake.steamClient(50, "steam.exe", 20);
  fake.steamClient(51, "steamwebhelper.exe", 20);
  worker->finish(steamRequest());
  EXPECT_EQ(fake.takeCalls(), (Calls{{50, true}, {51, true}}));
  EXPECT_EQ(testing::loggedEvents("games-first", "store.lowered").back()["pids"], "50,51");
  EXPECT_EQ(worker->loweredPIDs().at(Store::steam), (std::vector<pid_t>{50, 51}));
  // A reused pid with another start time is no longer the lowered process.
  fake.started[50] = 25;
  worker->finish(steamRequest());
  // Only 50 is lowered again, since its start time went from 20 to 25. Pid 51 still has the start
  // time noted at its lowering.
  EXPECT_EQ(fake.takeCalls(), (Calls{{50, true}}));
}

TEST_F(StorePriorityTest, AClientBroughtToTheFrontIsRestored) {
  fake.steamClient(30, "steam.exe", 10);
  makeWorker();
  worker->finish(steamRequest());
  fake.takeCalls();
  Request front = steamRequest();
  // The store still yields by this request, but being in front outweighs that.
  front.frontPID = 30;
  fake.now = 1100;
  worker->finish(front);
  EXPECT_EQ(fake.takeCalls(), (Calls{{30, false}}));
  auto restored = testing::loggedEvents("games-first", "store.restored");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0]["pids"], "30");
  EXPECT_TRUE(worker->loweredPIDs().empty());
  // A pid that belongs to no client, so nothing of the store's is in front and it is lowered
  // again.
  front.frontPID = 999;
  fake.now = 1200;
  worker->finish(front);
  EXPECT_EQ(fake.takeCalls(), (Calls{{30, true}}));
  // A fresh lowering: a game that started between the two is lifted only once it started
  // after this one.
  fake.world.program(60, 30, "C:\\Games\\g.exe", kSteamBottle);
  // 1150 lies after the first lowering at 1000 but before the second at 1200. The later one
  // counts, so the game is not lifted.
  fake.started[60] = 1150;
  worker->finish(steamRequest({60}));
  EXPECT_TRUE(fake.takeCalls().empty());
}

TEST_F(StorePriorityTest, GameProcessesStartedAfterTheLoweringAreLiftedOnce) {
  fake.now = 100;
  fake.steamClient(30, "steam.exe", 10);
  fake.world.program(60, 30, "C:\\Games\\early.exe", kSteamBottle);
  // Started at 50, before the lowering at 100, so this game is left alone even though the request
  // lists it.
  fake.started[60] = 50;
  makeWorker();
  worker->finish(steamRequest());
  fake.takeCalls();
  fake.world.program(61, 30, "C:\\Games\\Game.exe", kSteamBottle);
  fake.started[61] = 150;
  fake.world.program(62, 30, "C:\\Games\\helper.exe", kSteamBottle);
  fake.started[62] = 160;
  worker->finish(steamRequest({60, 62}, {"game.exe"}));
  // 61 is matched by name, with "Game.exe" on disk and "game.exe" in the request, and 62 by pid.
  // Both started after 100.
  EXPECT_EQ(fake.takeCalls(), (Calls{{61, false}, {62, false}}));
  auto lifted = testing::loggedEvents("games-first", "game.lifted");
  ASSERT_EQ(lifted.size(), 2u);
  EXPECT_EQ(lifted[0]["pid"], 61);
  worker->finish(steamRequest({60, 62}, {"game.exe"}));
  // The worker remembers what it lifted, so repeating the request does nothing.
  EXPECT_TRUE(fake.takeCalls().empty());
  // A lift that fails is tried again at the next pass.
  fake.world.program(63, 30, "C:\\Games\\x.exe", kSteamBottle);
  fake.started[63] = 170;
  // A refused lift must not be remembered as done, or the game would stay in the background.
  fake.refusals[63] = 1;
  worker->finish(steamRequest({63}));
  worker->finish(steamRequest({63}));
  EXPECT_EQ(fake.takeCalls(), (Calls{{63, false}, {63, false}}));
}

TEST_F(StorePriorityTest, TheGameEndsAndTheStoreComesBackWithWhatItStarted) {
  fake.now = 100;
  fake.steamClient(30, "steam.exe", 10);
  fake.world.program(70, 30, "C:\\old.exe", kSteamBottle);
  // Started at 90, before the lowering at 100, so it was not started by a lowered client and is
  // left out of the restore.
  fake.started[70] = 90;
  makeWorker();
  worker->finish(steamRequest());
  fake.takeCalls();
  fake.world.program(71, 30, "C:\\Games\\game.exe", kSteamBottle);
  // Started at the very moment of the lowering, which counts as after it.
  fake.started[71] = 100;
  // A child of the game and not of the client, so the restore has to follow the whole tree below
  // the client.
  fake.world.program(72, 71, "C:\\Games\\crash.exe", kSteamBottle);
  fake.started[72] = 130;
  fake.refusals[72] = 3;
  worker->finish(Request::empty());
  EXPECT_EQ(fake.takeCalls(), (Calls{{30, false}, {71, false}, {72, false}}));
  auto restored = testing::loggedEvents("games-first", "store.restored");
  ASSERT_EQ(restored.size(), 1u);
  // The log lists just the switches that worked. A failure appears separately as pid and code,
  // here "72:3".
  EXPECT_EQ(restored[0]["pids"], "30,71");
  EXPECT_EQ(restored[0]["failed"], "72:3");
  // The store no longer counts as lowered, even though one of its processes refused.
  EXPECT_TRUE(worker->loweredPIDs().empty());
}

TEST_F(StorePriorityTest, ARefusedClientIsTriedAgain) {
  fake.steamClient(30, "steam.exe", 10);
  fake.steamClient(31, "steamwebhelper.exe", 10);
  fake.refusals[31] = 13;
  makeWorker();
  worker->finish(steamRequest());
  EXPECT_EQ(testing::loggedEvents("games-first", "store.lowered")[0]["failed"], "31:13");
  // The refused helper is not noted as lowered, and that is what makes the next pass try it again
  // without touching 30.
  EXPECT_EQ(worker->loweredPIDs().at(Store::steam), std::vector<pid_t>{30});
  fake.takeCalls();
  fake.refusals.clear();
  worker->finish(steamRequest());
  EXPECT_EQ(fake.takeCalls(), (Calls{{31, true}}));
}

TEST_F(StorePriorityTest, AnUnreadableTableIsRetriedFiveTimes) {
  fake.readable = false;
  makeWorker(5ms);
  // submit does not wait for the pass, so the test has to watch the read count instead.
  worker->submit(steamRequest());
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (fake.reads < 6 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  // Time for twenty more retries at 5 ms each, so a seventh read would show.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fake.reads, 6);
  // A new request starts the count again; a retry of an older request does nothing.
  worker->submit(steamRequest({1}));
  worker->submit(steamRequest({2}));
  deadline = std::chrono::steady_clock::now() + 5s;
  while (fake.reads < 13 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fake.reads, 13);
  // A retry still pending when the worker goes never runs.
  makeWorker(300ms);
  worker->submit(steamRequest());
  while (fake.reads < 14 && std::chrono::steady_clock::now() < deadline + 5s) {
    std::this_thread::sleep_for(1ms);
  }
  worker.reset();
  // Longer than the 300 ms retry, so a retry that outlived the worker would have raised the count
  // by now.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(fake.reads, 14);
}

TEST_F(StorePriorityTest, NothingIsLoweredWhereItCanNotBeUndone) {
  fake.how = std::nullopt;
  fake.steamClient(30, "steam.exe", 10);
  makeWorker();
  worker->finish(steamRequest());
  // A second pass with the same result, to show that the event is logged once and not at each
  // pass.
  worker->finish(steamRequest());
  EXPECT_TRUE(fake.takeCalls().empty());
  EXPECT_TRUE(worker->loweredPIDs().empty());
  EXPECT_EQ(testing::loggedEvents("games-first", "store.not-lowered").size(), 1u);
  EXPECT_TRUE(testing::loggedEvents("games-first", "store.lowered").empty());
}

TEST_F(StorePriorityTest, FinishingFromTheQueueItselfIsRefused) {
  makeWorker();
  bool refused = false;
  fake.steamClient(30, "steam.exe", 10);
  System system = fake.system();
  // Runs on the queue during a pass. Waiting there for another pass could never end, since the
  // queue is held by the one that waits, so finish throws instead.
  system.setBackground = [&](pid_t, bool) {
    try {
      worker->finish(Request::empty());
    } catch (const std::logic_error&) {
      refused = true;
    }
    return 0;
  };
  // Replaces the worker made above. The function refers to the variable, so it calls finish on the
  // worker whose queue it runs on.
  worker.emplace(system, 2s);
  worker->finish(Request::empty());
  EXPECT_TRUE(refused);
}

TEST(StorePriority, DescendantsAndNames) {
  // Each row is a pid, its parent and a command. The chain runs 2, 3, 4, 6, 7, with 5 beside it.
  std::vector<Processes::Row> rows = {{2, 1, "a"}, {3, 2, "b"}, {4, 3, "c"},
                                      {5, 1, "d"}, {6, 4, "e"}, {7, 6, "f"}};
  EXPECT_EQ(descendants({2}, rows), (std::set<pid_t>{3, 4, 6, 7}));
  // A root is left out of the result even when it descends from another root, but what lies below
  // it stays in.
  EXPECT_EQ(descendants({2, 4}, rows), (std::set<pid_t>{3, 6, 7}));
  EXPECT_EQ(descendants({9}, rows), std::set<pid_t>{});
  // The names are in lower case, so a program's name has to be folded before it is compared.
  EXPECT_EQ(clientProgramNames(Store::battlenetCN),
            (std::vector<std::string>{"battle.net.exe", "battle.net helper.exe"}));
  EXPECT_EQ(clientProgramNames(Store::epic),
            (std::vector<std::string>{"epicgameslauncher.exe", "epicwebhelper.exe",
                                      "unrealcefsubprocess.exe"}));
}

// The live system on a real child running as Steam's client in its bottle.
TEST(StorePriorityLive, LowersAndRestoresARealClientWherePermitted) {
  testing::TempDataRoot root;
  // The sleeper is installed in an engine folder under the temporary data root, so the child runs
  // from an engine's own executable.
  std::filesystem::path program = testing::installSleeper(Paths::runtime("9.0").value());
  testing::EngineChild client(program, "C:\\Program Files (x86)\\Steam\\steam.exe",
                              {{"WINEPREFIX", Paths::bottle(BottleID::steam()).string()}});
  auto nice = [&] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(client.pid())); };
  // The client starts at this process's nice value, which is not 0 when the suite runs under
  // nice.
  const int started = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(nice(), started);
  {
    // With a band that can not lower, the real client must keep its nice value and the worker must
    // say so once.
    Worker worker(System::live(std::make_shared<NoPriorityBand>()), 2s);
    worker.finish(steamRequest());
    EXPECT_EQ(nice(), started);
    EXPECT_TRUE(worker.loweredPIDs().empty());
    EXPECT_EQ(testing::loggedEvents("games-first", "store.not-lowered").size(), 1u);
  }
  // Raising a nice value is open to any process, but bringing it down again needs permission.
  // Without that the client could not be restored, so the rest is skipped.
  if (!NicePriorityBand::mayRestore(started))
    GTEST_SKIP() << "this process may not restore nice values";
  Worker worker(System::live(std::make_shared<NicePriorityBand>()), 2s);
  worker.finish(steamRequest());
  EXPECT_EQ(nice(), NicePriorityBand::backgroundNice);
  EXPECT_EQ(worker.loweredPIDs().at(Store::steam), std::vector<pid_t>{client.pid()});
  EXPECT_EQ(testing::loggedEvents("games-first", "store.lowered").back()["how"], "nice");
  worker.finish(Request::empty());
  // Back to the value the client started with, which need not be 0.
  EXPECT_EQ(nice(), started);
}

// Live start times against the live clock: a game started a tenth of a second after the
// lowering reads as started after it.
TEST(StorePriorityLive, AGameStartedJustAfterTheLoweringIsLifted) {
  testing::TempDataRoot root;
  std::filesystem::path program = testing::installSleeper(Paths::runtime("9.0").value());
  const std::map<std::string, std::string> environment{
      {"WINEPREFIX", Paths::bottle(BottleID::steam()).string()}};
  testing::EngineChild client(program, "C:\\Program Files (x86)\\Steam\\steam.exe",
                              environment);
  Calls calls;
  System system = liveSystemNoting(calls);
  Worker worker(system, 2s);
  worker.finish(steamRequest());
  ASSERT_EQ(worker.loweredPIDs().at(Store::steam), std::vector<pid_t>{client.pid()});
  std::this_thread::sleep_for(100ms);
  // Started by the test and not by the client, so the worker knows it as a game by its pid alone.
  testing::EngineChild game(program, "C:\\Games\\game.exe", environment);
  calls.clear();
  worker.finish(steamRequest({game.pid()}));
  EXPECT_EQ(calls, (Calls{{game.pid(), false}}));
  calls.clear();
  worker.finish(Request::empty());
  // The game is not below the client in the process tree, so the last pass restores the client
  // alone.
  EXPECT_EQ(calls, (Calls{{client.pid(), false}}));
}

// A game started right after the moment of the lowering is lifted, however little time lies
// between them: its live start time never reads as before that moment. A start time dated
// from a boot moment without its fraction, or rounded down to its clock tick, reads early by
// up to a second or a tick, more than the fork takes, so some round catches it whatever the
// machine's boot moment.
TEST(StorePriorityLive, AGameStartedRightAtTheLoweringIsLiftedEveryTime) {
  testing::TempDataRoot root;
  std::filesystem::path program = testing::installSleeper(Paths::runtime("9.0").value());
  const std::map<std::string, std::string> environment{
      {"WINEPREFIX", Paths::bottle(BottleID::steam()).string()}};
  testing::EngineChild client(program, "C:\\Program Files (x86)\\Steam\\steam.exe",
                              environment);
  for (int round = 0; round < 20; ++round) {
    Calls calls;
    System system = liveSystemNoting(calls);
    // Fixes the moment the worker takes as now. It is read just before the game starts, so the
    // lowering is dated before the game although the pass itself runs after it.
    std::optional<Date> loweredAt;
    system.now = [&] { return loweredAt.value(); };
    loweredAt = Date::now();
    testing::EngineChild game(program, "C:\\Games\\game.exe", environment);
    // A new worker each round, so no lowering or lift is remembered from the round before.
    Worker worker(system, 2s);
    worker.finish(steamRequest());
    ASSERT_EQ(worker.loweredPIDs().at(Store::steam), std::vector<pid_t>{client.pid()});
    calls.clear();
    worker.finish(steamRequest({game.pid()}));
    EXPECT_EQ(calls, (Calls{{game.pid(), false}})) << "round " << round;
    worker.finish(Request::empty());
  }
}

// A process the client starts after the lowering comes back with the client when the game
// ends: its live start time reads as after the lowering.
TEST(StorePriorityLive, AStoreChildStartedAfterTheLoweringIsRestoredWithItsClient) {
  testing::TempDataRoot root;
  const std::filesystem::path engine = Paths::runtime("9.0").value();
  const std::filesystem::path sleeper = testing::installSleeper(engine);
  const std::filesystem::path shell = engine / "lib/wine/wine64-shell";
  // The client has to run a script and also count as the engine's program, so a copy of the shell
  // is placed in the engine's folder.
  std::filesystem::copy_file("/bin/bash", shell);
  const std::filesystem::path go = root / "go";
  // The client starts its child once told to, and keeps running.
  const std::string script = "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done; (exec -a 'C:\\Games\\game.exe' '" +
                             sleeper.string() + "' 60) & wait";
  // The outer shell replaces itself by exec, so the pid stays the same while the name and the
  // executable change to the client's.
  Process client = Process::start(
      {.executable = "/bin/bash",
       .arguments = {"-c", "exec -a \"$1\" \"$2\" -c \"$3\"", "bash",
                     "C:\\Program Files (x86)\\Steam\\steam.exe", shell.string(), script},
       .environment = std::map<std::string, std::string>{
           {"WINEPREFIX", Paths::bottle(BottleID::steam()).string()}, {"PATH", "/usr/bin:/bin"}},
       .lifetime = ChildLifetime::endsWithApp});
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Until the exec has happened the pid still shows the outer shell, and a pass would not see a
  // client. Both sides are compared with links resolved.
  while (RunningPrograms::executable(client.pid()) != std::filesystem::canonical(shell)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the client did not start";
    std::this_thread::sleep_for(2ms);
  }

  Calls calls;
  System system = liveSystemNoting(calls);
  Worker worker(system, 2s);
  worker.finish(steamRequest());
  ASSERT_EQ(worker.loweredPIDs().at(Store::steam), std::vector<pid_t>{client.pid()});

  // Creating the file lets the script go on, so the child is certain to start after the lowering.
  testing::writeFile(go, "");
  std::optional<pid_t> child;
  while (!child) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline + 10s) << "the child did not start";
    for (pid_t pid : RunningPrograms::processIDs().value_or(std::vector<pid_t>{})) {
      // The child's pid is not known to the test, so it is found by the sleeper's executable,
      // which nothing else here runs.
      if (RunningPrograms::executable(pid) == std::filesystem::canonical(sleeper)) child = pid;
    }
    std::this_thread::sleep_for(2ms);
  }
  calls.clear();
  worker.finish(Request::empty());
  EXPECT_EQ(calls, (Calls{{client.pid(), false}, {*child, false}}));
  ::kill(*child, SIGKILL);
  // Ending the client does not end the sleeper it started, so each is killed by itself. The wait
  // then collects the client.
  client.kill();
  client.wait();
}

}  // namespace
}  // namespace ombrel::StorePriority
