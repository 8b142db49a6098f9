/*
 * Checks when the model's poll loop runs a cycle, what ends its waits, and what each process
 * snapshot changes in the model. Some tests start the loop and pump the main queue with drainUntil
 * until the cycle count moves; others leave it off and hand applySnapshot a snapshot and a cycle
 * number themselves. Time is set by hand, through now for the model's dates and through the main
 * queue's clock for the waits. Tests that start the loop stop it at their end, because its hooks
 * refer to their local variables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "model_fixture.h"
#include "platform/process.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

using testing::ModelTest;
using Kind = AppModel::ActionKind;

TEST_F(ModelTest, AGameThatExitsEndsTheCyclesWaitEarly) {
  // The child is a real process because the wait has to notice a real exit; a made-up process id
  // would have nothing to end.
  Process child = Process::start(
      {.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
  {
    snapshot = testing::running("quake", {child.pid()});
  }
  // Atomic because the snapshot hook is called on a worker thread while the test reads the count
  // on its own.
  std::atomic<int> snapshots{0};
  // The hook goes on reporting the game as running even after the child is gone, so a second call
  // can come only from the wait ending and not from changed data.
  setup.snapshot = [&, base = snapshot](const GameLibrary&) {
    ++snapshots;
    return base;
  };
  setup.startPolling = true;
  // Only the exit can end this wait: the test queue's clock stands still.
  setup.busyWait = std::chrono::hours(1);
  auto model = makeLive();
  ASSERT_TRUE(drainUntil([&] { return model->pollCycles() >= 1; }));
  // The game has to be known as running before the kill. Otherwise the loop might not yet be in
  // the busy wait that this test is about.
  ASSERT_EQ(model->running->games, std::set<std::string>{"quake"});
  child.kill();
  // The ten seconds are real time, since the exit is a real event that the queue's halted clock
  // doesn't govern.
  ASSERT_TRUE(drainUntil([&] { return snapshots >= 2; }, std::chrono::seconds(10)))
      << "the wait ran on past the game's exit";
  model->stopPolling();
}

// At rest a cycle starts no thread: the process table is read by the same worker every
// time, the wait between cycles is timed on the main queue's clock, and nothing of the
// model is busy while it rests.
TEST_F(ModelTest, ARestingPollStartsNoThreadACycleAndWaitsOnTheMainQueuesClock) {
  setup.startPolling = true;
  setup.restWait = std::chrono::seconds(10);
  // Guards the set of thread ids, which the hook fills on the polling worker and the test reads at
  // the end.
  std::mutex lock;
  std::set<pid_t> readers;
  setup.snapshot = [&](const GameLibrary&) {
    std::scoped_lock guard(lock);
    readers.insert(::gettid());
    return Processes::Snapshot{};
  };
  auto model = makeLive();
  // At rest means three things at once: no scan going on, no worker busy and nothing left on the
  // main queue. Leaving one out could let work from the last cycle run into the next check.
  const auto rests = [&] {
    return !model->scanning && model->busyWorkers() == 0 && main->pending() == 0;
  };
  ASSERT_TRUE(drainUntil([&] { return model->pollCycles() >= 1; }));
  ASSERT_TRUE(model->atRest());
  EXPECT_TRUE(drainUntil(rests)) << model->busyWorkers() << " workers busy at rest";
  for (long long cycle = 2; cycle <= 4; ++cycle) {
    SCOPED_TRACE(cycle);
    // Runs what is already due without moving the clock. A cycle that appeared now would have been
    // timed by something other than this queue.
    main->drain();
    EXPECT_EQ(model->pollCycles(), cycle - 1) << "the cycle came before its time";
    // Advances by exactly restWait, so the cycle has to come at the set time and not some time
    // after it.
    main->advance(std::chrono::seconds(10));
    ASSERT_TRUE(drainUntil([&] { return model->pollCycles() >= cycle; }))
        << "the rest's time passed and no cycle came";
    EXPECT_TRUE(drainUntil(rests)) << model->busyWorkers() << " workers busy at rest";
  }
  std::scoped_lock guard(lock);
  // Four cycles have run, the first and the three of the loop, and one thread id has to account
  // for all of them.
  EXPECT_EQ(readers.size(), 1u) << "the cycles read the process table on new threads";
  model->stopPolling();
}

// The threads of the test process as /proc lists them.
std::set<pid_t> threadsNow() {
  std::set<pid_t> threads;
  // Each entry's name is the number of one thread, so the names alone give the set.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  return threads;
}

// Every other resting cycle checks the files, the library scan among them; it runs on a
// thread that was there before the cycles, and leaves no thread behind.
TEST_F(ModelTest, TheFilesCheckOfARestingCycleStartsNoThread) {
  setup.startPolling = true;
  setup.restWait = std::chrono::seconds(10);
  setup.snapshot = [](const GameLibrary&) { return Processes::Snapshot{}; };
  std::mutex lock;
  std::vector<pid_t> scanners;
  // The store scan finds nothing. The import scan notes the thread it runs on, which is how the
  // test sees where a files check does its work.
  setup.scans = ModelDiscovery::Scans{
      .stores = [](const std::filesystem::path&,
                   std::vector<SteamDiscovery::Library>&) { return std::vector<DiscoveredGame>{}; },
      .imports =
          [&](const std::filesystem::path&, bool) {
            std::scoped_lock guard(lock);
            scanners.push_back(::gettid());
            return std::vector<ImportCandidate>{};
          },
  };
  auto model = makeLive();
  const auto rests = [&] {
    return !model->scanning && model->busyWorkers() == 0 && main->pending() == 0;
  };
  ASSERT_TRUE(drainUntil([&] { return model->pollCycles() >= 1; }));
  ASSERT_TRUE(drainUntil(rests)) << model->busyWorkers() << " workers busy at rest";
  // Taken only once the model is at rest, so that the workers made at start-up belong to the
  // baseline.
  const std::set<pid_t> before = threadsNow();
  {
    std::scoped_lock guard(lock);
    // Drops what the start-up scan recorded. The count at the end then covers cycles 2 to 5 alone.
    scanners.clear();
  }
  const std::filesystem::path prefixes = root / "elsewhere/crossover";
  for (long long cycle = 2; cycle <= 5; ++cycle) {
    SCOPED_TRACE(cycle);
    // A prefix more each time, so every files check finds something to read.
    std::filesystem::create_directories(prefixes / ("prefix-" + std::to_string(cycle)));
    main->advance(std::chrono::seconds(10));
    ASSERT_TRUE(drainUntil([&] { return model->pollCycles() >= cycle; }));
    // Waits for the scan as well as the cycle, so each files check is over before the clock moves
    // again and its thread id has been recorded.
    ASSERT_TRUE(drainUntil(rests)) << model->busyWorkers() << " workers busy at rest";
  }
  // A start-up worker that had done its work may still have been ending when they were listed.
  for (pid_t thread : threadsNow())
    EXPECT_TRUE(before.contains(thread)) << "the cycles left a thread of their own " << thread;
  std::scoped_lock guard(lock);
  // Only the even cycles check, so the four cycles of the loop give two scans.
  EXPECT_EQ(scanners.size(), 2u) << "cycles 2 and 4 check the files";
  for (pid_t scanner : scanners)
    EXPECT_TRUE(before.contains(scanner)) << "the files check ran on a new thread " << scanner;
  model->stopPolling();
}

// Sets up one kind of activity at a time and expects each to be enough by itself to keep the loop
// off its long rest. No polling runs, so the process id 4242 never has to exist.
TEST_F(ModelTest, WhatKeepsThePollLoopFromRest) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  struct Case {
    std::string name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"a game runs", [&] { model->running.set(testing::running("quake", {4242})); }},
      {"a store client runs",
       [&] {
         Processes::Snapshot withSteam;
         withSteam.clients.insert(Store::steam);
         model->running.set(withSteam);
       }},
      {"an engine program runs",
       [&] {
         Processes::Snapshot withProgram;
         withProgram.programs.push_back({.pid = 4242, .exe = "setup.exe", .bottle = {}});
         model->running.set(withProgram);
       }},
      {"a game is starting", [&] { model->launches.set({{"quake", LaunchProgress{}}}); }},
      {"a store is starting", [&] { model->storesStarting.set({{Store::steam, now}}); }},
      {"a shader run is on", [&] { model->shaderPrep.set(ShaderPrepRun{}); }},
  };
  EXPECT_TRUE(model->atRest());
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    each.arrange();
    EXPECT_FALSE(model->atRest());
    // All four values are cleared whichever one the case set. That the model is at rest again
    // afterwards shows the case's own change was the only reason it wasn't.
    model->running.set(Processes::Snapshot{});
    model->launches.set({});
    model->storesStarting.set({});
    model->shaderPrep.set(std::nullopt);
    EXPECT_TRUE(model->atRest());
  }
  drainUntil([&] { return !model->scanning; });
}

TEST_F(ModelTest, AGameStartingEndsThePollsRestAtOnce) {
  setup.startPolling = true;
  // Both waits are an hour long on a clock nobody advances, so a second cycle can come only from
  // the launch.
  setup.idleWait = std::chrono::hours(1);
  setup.restWait = std::chrono::hours(1);
  std::atomic<int> snapshots{0};
  setup.snapshot = [&](const GameLibrary&) {
    ++snapshots;
    return Processes::Snapshot{};
  };
  auto model = makeLive();
  ASSERT_TRUE(drainUntil([&] { return model->pollCycles() >= 1; }));
  ASSERT_TRUE(model->atRest());
  // Progress that changes nothing at rest leaves the wait alone; a start ends it.
  model->storesStarting.set({});
  // Setting an empty list over an empty list is no change, so it must not wake the loop.
  EXPECT_EQ(snapshots.load(), 1);
  model->launches.set({{"quake", LaunchProgress{}}});
  EXPECT_TRUE(drainUntil([&] { return model->pollCycles() >= 2; }))
      << "the poll slept through the start";
  model->stopPolling();
}

TEST_F(ModelTest, EqualSnapshotsPublishNothingAndIdleCyclesCheckFilesEveryOtherTime) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  int notices = 0;
  // The count stays at 0 after an equal snapshot, which also shows that subscribing doesn't itself
  // call the handler.
  model->running.subscribe([&](const auto&) { ++notices; });
  const Date start = model->filesCheckedAt;
  // Moves the date on so that a files check would be visible as a new filesCheckedAt.
  now = now.adding(10);
  // Cycle 1 is odd and leaves the files alone; cycle 2 below, with the same snapshot and the same
  // date, checks them.
  model->applySnapshot(Processes::Snapshot{}, 1);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(model->filesCheckedAt, start);
  model->applySnapshot(Processes::Snapshot{}, 2);
  EXPECT_EQ(model->filesCheckedAt, now);
  // The check may have begun a scan, so the test lets it end before the model goes away.
  drainUntil([&] { return !model->scanning; });
}

TEST_F(ModelTest, AStoreClientSeenRunningLeavesTheStartingList) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  // Two stores are starting but only one is in the snapshot, so clearing the whole list would be
  // caught.
  model->storesStarting.set({{Store::steam, now}, {Store::battlenet, now}});
  Processes::Snapshot withSteam;
  withSteam.clients.insert(Store::steam);
  model->applySnapshot(withSteam, 1);
  EXPECT_EQ(model->storesStarting->size(), 1u);
  EXPECT_TRUE(model->storesStarting->contains(Store::battlenet));
  drainUntil([&] { return !model->scanning; });
}

TEST_F(ModelTest, AFinishedActivityLeavesWithTheFirstCycleFiveSecondsOn) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  // The activity finishes at the same moment it starts, so the five seconds count from now as it
  // stands here.
  model->tasks.modify([&](TaskCenter& center) {
    center.start(ActivityItem{.id = "app#1", .scope = ActivityItem::Scope::app(), .title = "x",
                              .detail = {}, .fraction = {}, .cancellable = false,
                              .startedAt = now, .action = {}, .finished = false,
                              .kind = ActivityItem::Kind::other},
                 {});
    center.finish("app#1", std::nullopt, std::nullopt, now);
  });
  int notices = 0;
  // Subscribed after the activity was added and finished, so the one notice expected later is for
  // its removal.
  model->tasks.subscribe([&](const TaskCenter&) { ++notices; });
  now = now.adding(4.9);
  model->applySnapshot(Processes::Snapshot{}, 1);
  EXPECT_EQ(notices, 0);
  // 4.9 and 0.1 make five seconds: the limit itself already counts as passed.
  now = now.adding(0.1);
  model->applySnapshot(Processes::Snapshot{}, 3);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(model->tasks->activities.empty());
  drainUntil([&] { return !model->scanning; });
}

// Checks which action wins when several conditions hold, by laying one state on top of another.
TEST_F(ModelTest, TheMainActionOfAGame) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  const Game steamGame = testing::gameWith(
      {.id = GameID{"steam-game"}, .bottle = BottleID::steam(), .store = Store::steam});
  // Its store isn't set up either, yet the expected action is unavailable, not setUp: missing
  // files come before the state of the store.
  const Game missing = testing::gameWith({.id = GameID{"gone"},
                                          .bottle = BottleID::steam(),
                                          .store = Store::steam,
                                          .state = InstallState::missing(HostPath::inBottle("drive_c/Games/gone"))});
  const Game added = testing::gameWith({.id = GameID{"added"},
                                        .state = InstallState::notInstalled()});
  const Game addedInstalled = testing::gameWith({.id = GameID{"mine"}});
  model->library.set(GameLibrary({steamGame, missing, added, addedInstalled}));

  struct Case {
    std::string name;
    std::function<void()> arrange;
    Game game;
    AppModel::Action action;
  };
  // The rows build on each other and nothing is reset between them, so their order matters. Play
  // needs the client as well as the bottle. By the last row a launch and the store's set-up are
  // still going on, and the running game still gives playing instead of busy.
  const std::vector<Case> cases = {
      {"store not set up", [] {}, steamGame, {Kind::setUp, Store::steam}},
      {"files missing even unset", [] {}, missing, {Kind::unavailable, std::nullopt}},
      {"added, not installed", [] {}, added, {Kind::install, std::nullopt}},
      {"added, installed", [] {}, addedInstalled, {Kind::play, std::nullopt}},
      {"bottle ready, client missing",
       [&] { model->bottleReady.set({Store::steam}); },
       steamGame,
       {Kind::setUp, Store::steam}},
      {"bottle and client ready",
       [&] { model->clientReady.set({Store::steam}); },
       steamGame,
       {Kind::play, std::nullopt}},
      {"store set-up running",
       [&] {
         model->tasks.modify([&](TaskCenter& center) {
           center.start(ActivityItem{.id = "store:steam#1",
                                     .scope = ActivityItem::Scope::store(Store::steam),
                                     .title = "Setting up Steam", .detail = {}, .fraction = {},
                                     .cancellable = false, .startedAt = now, .action = {},
                                     .finished = false, .kind = ActivityItem::Kind::other},
                        {});
         });
       },
       steamGame,
       {Kind::busy, std::nullopt}},
      {"launching", [&] { model->launches.set({{"mine", LaunchProgress{}}}); }, addedInstalled,
       {Kind::busy, std::nullopt}},
      {"running with a launch and a blocked store",
       [&] { model->running.set(testing::running("steam-game", {999})); },
       steamGame,
       {Kind::playing, std::nullopt}},
  };
  for (const Case& c : cases) {
    c.arrange();
    EXPECT_EQ(model->action(c.game), c.action) << c.name;
  }
}

TEST_F(ModelTest, AStoreLookupKeepsTheLibraryOfItsMoment) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  model->library.set(GameLibrary({testing::gameWith(
      {.id = GameID{"steam-game"}, .bottle = BottleID::steam(), .store = Store::steam})}));
  // The lookup is made while the library holds the game and has to keep that content after the
  // library is replaced. Only a lookup made later sees the empty one.
  auto lookup = model->storeLookup();
  model->library.set(GameLibrary{});
  EXPECT_EQ(lookup("steam-game"), Store::steam);
  EXPECT_EQ(model->storeLookup()("steam-game"), std::nullopt);
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

using testing::ModelTest;

// A running game changes the rule: an even cycle number alone no longer brings a files check.
TEST_F(ModelTest, WhileAGamePlaysFilesAreCheckedEveryThirtySecondsOrEachCycleInFront) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  const Processes::Snapshot playing = testing::running("quake", {4242});
  model->applySnapshot(playing, 1);  // changed: checked
  EXPECT_EQ(model->filesCheckedAt, now);
  // The cases count their seconds from this first check and not from the latest one.
  const Date checked = now;
  struct Case {
    double after;
    bool active;
    bool checks;
  };
  // 29.9 seconds is too soon and 30 is enough. The last case comes only one second after the check
  // at 30, so being in front is the only reason for it to check.
  for (const Case& c : std::vector<Case>{{10, false, false}, {29.9, false, false},
                                         {30, false, true}, {31, true, true}}) {
    // A check may have started a scan in the round before; it has to be over before the next
    // snapshot is applied.
    drainUntil([&] { return !model->scanning; });
    now = checked.adding(c.after);
    events->appActive = c.active;
    const Date before = model->filesCheckedAt;
    model->applySnapshot(playing, 2);
    // A check stamps the current date, and each case has a different one, so a changed stamp means
    // that the files were checked.
    EXPECT_EQ(model->filesCheckedAt != before, c.checks) << c.after;
  }
  drainUntil([&] { return !model->scanning; });
}

}  // namespace
}  // namespace ombrel
