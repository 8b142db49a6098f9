/*
 * Drives the quitting of a store's client through AppModel, both asked for directly and after a
 * game's end, with the session stop, the exit request and the clocks replaced. The seams set in
 * StoreQuitTest note their calls in Stops from task workers, while the tests turn the main queue
 * with drain or drainUntil until the results have landed. StoreQuitAfterPlayTest adds what a
 * countdown needs and moves its time on by hand. StoreExitWaitTest calls awaitStoreExit directly
 * on made-up inputs. Many outcomes are read from the event log, so event names and their order are
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/store_queue_testing.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Scope = ActivityItem::Scope;

// One game in Steam's bottle and one in Battle.net's, so a test can show that work on one store
// leaves the other alone.
const std::string portal = "steam:620";
const std::string diablo = "bnet:d4";

// What the fake session stop and client quit saw, in order; they run on task workers.
struct Stops {
  // Guards the fields below while a task may still run. Tests read them without it only after the
  // runner has reported the task's end.
  std::mutex lock;
  std::vector<std::string> calls;
  // Gets one entry for each session stop, at the same index as engines. An exit request adds to
  // calls alone, so count() tells the number of stops and not of all calls.
  std::vector<bool> gateHeld;
  std::vector<fs::path> engines;
  std::vector<std::chrono::milliseconds> pauses;
  ContinuousClock::time_point exitNow{std::chrono::hours(2)};

  std::size_t count() {
    std::scoped_lock guard(lock);
    return gateHeld.size();
  }
};

class StoreQuitTest : public ModelTest {
 protected:
  void SetUp() override {
    // The hand-driven timers have to be in the setup before the model is made from it.
    setup.timer = timers.timer();
    model = makeLive();
    // Lets what makeLive queued run first, so that it doesn't come after the library put in below.
    main->drain();
    useLibrary();
    model->storeQueueSeams.stopSession = [this](const Bottle& bottle, const fs::path& folder,
                                                const Preferences&, std::stop_token) {
      std::scoped_lock guard(stops.lock);
      stops.calls.push_back("stop");
      // Whether the gate is held can only be seen from inside the stop, as the task has left it
      // again by the time a test looks.
      stops.gateHeld.push_back(gate->isHeld(bottle.id));
      stops.engines.push_back(folder);
      if (stopFails)
        throw OmbrelError("Steam didn’t close. Quit it from its window and try again.",
                          IssueCode::storeDidntClose);
    };
    // Answers that the client was asked, which sends the close on into the exit wait. The client
    // stays in the snapshot unless a test takes it out.
    model->storeQueueSeams.requestClientExit = [this](const Bottle&, const fs::path&,
                                                      const Preferences&, std::stop_token) {
      std::scoped_lock guard(stops.lock);
      stops.calls.push_back("ask");
      return true;
    };
    // The exit wait's clock moves only by its own pauses.
    model->storeQueueSeams.exitClock = [this] {
      std::scoped_lock guard(stops.lock);
      return stops.exitNow;
    };
    // Moves the clock on instead of sleeping, so a wait of 30 seconds passes at once and still
    // reaches its limit.
    model->storeQueueSeams.exitPause = [this](std::chrono::milliseconds delay, std::stop_token) {
      std::scoped_lock guard(stops.lock);
      stops.exitNow += delay;
      stops.pauses.push_back(delay);
    };
  }

  // Steam has two games, so one can end while the other runs, launches or downloads. "added"
  // belongs to no store and must be left alone by every quit.
  void useLibrary() {
    model->library.set(GameLibrary(
        {gameWith({.id = GameID{portal},
                   .title = "Portal 2",
                   .bottle = BottleID(Store::steam),
                   .store = Store::steam}),
         gameWith(
             {.id = GameID{"steam:440"}, .bottle = BottleID(Store::steam), .store = Store::steam}),
         gameWith({.id = GameID{diablo},
                   .bottle = BottleID(Store::battlenet),
                   .store = Store::battlenet}),
         gameWith({.id = GameID{"added"}})}));
  }
  void runningGames(std::set<std::string> games, std::set<Store> clients = {}) {
    // The poll's latest snapshot and what a fresh look sees.
    snapshot.games = games;
    // Both copies are made before the lambda below moves the sets away; the other way round the
    // fresh look would see empty ones.
    snapshot.clients = clients;
    model->running.modify([&](Processes::Snapshot& s) {
      s.games = std::move(games);
      s.clients = std::move(clients);
    });
  }
  // A launch that runs until it is cancelled, ended as the start's own ending would end it.
  std::string launch(const std::string& gameID) {
    // Naming the game in the options marks the task as its launch. The work waits on the task's
    // stop token and throws CancellationError once that is asked, as a real start does when it is
    // called off.
    TaskRunner::Options options;
    options.launch = gameID;
    const auto key = model->runner().runTask(
        "Starting " + gameID, Scope::game(gameID),
        [](TaskRunner::Context& context) -> std::optional<TaskRunner::End> {
          std::mutex lock;
          std::condition_variable_any never;
          std::unique_lock guard(lock);
          never.wait(guard, context.stop, [] { return false; });
          throw CancellationError();
        },
        options);
    EXPECT_TRUE(key);
    model->launches.modify([&](auto& launches) { launches[gameID].startedAt = now; });
    // Takes the entry out again when the task has ended, so the model lists the launch for as long
    // as its task runs and a quit can wait for both.
    model->runner().awaitTask(*key, [this, gameID] {
      model->launches.modify([&](auto& launches) { launches.erase(gameID); });
    });
    return *key;
  }
  // Finds the closing task by its title, whether it runs or has finished. A new title has to be
  // changed here too, or the checks that nothing closes would hold without testing anything.
  std::optional<ActivityItem> closing() const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.title == "Closing Steam") return item;
    return std::nullopt;
  }

  HandTimers timers;
  std::shared_ptr<BottleGate> gate = std::make_shared<BottleGate>();
  // Puts the test's gate in the place of the shared one for as long as this member lives, so the
  // tests hold and ask the same gate as the closing task. It is built from gate and so must be
  // declared after it.
  Shared<BottleGate>::Override gateOverride{BottleGate::sharedHolder().override(gate)};
  std::shared_ptr<AppModel> model;
  Stops stops;
  bool stopFails = false;
};

// Three games run, but only portal is in Steam's bottle, so it alone is marked as stopping. With
// no launch to wait for, the closing task is there without a single drain.
TEST_F(StoreQuitTest, WithoutALaunchTheStoreClosesAtOnceAndItsGamesCountAsStopped) {
  runningGames({portal, diablo, "added"}, {Store::steam});
  model->quitStore(Store::steam);
  EXPECT_EQ(model->tasks->stopping, std::set<std::string>{portal});
  EXPECT_TRUE(closing());
  EXPECT_TRUE(loggedEvents("model", "store.quit-cancels-launch").empty());
}

// Closing while a launch still works in the bottle would pull the session from under it, so the
// quit first cancels the launch and goes on from its end.
TEST_F(StoreQuitTest, QuittingCancelsTheLaunchAndClosesOnlyAfterItEnded) {
  const std::string steamLaunch = launch(portal);
  const std::string otherLaunch = launch(diablo);
  model->quitStore(Store::steam);

  const auto logged = loggedEvents("model", "store.quit-cancels-launch");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["store"], "steam");
  EXPECT_EQ(logged[0]["launches"], 1);
  // The main queue has not yet heard of the launch's end.
  EXPECT_FALSE(closing());
  // The stop has been asked, yet the runner counts the task as running until the main queue has
  // handled its end. The closing may not start before that.
  EXPECT_TRUE(model->runner().isRunning(steamLaunch));

  ASSERT_TRUE(drainUntil([&] { return closing().has_value(); }));
  EXPECT_FALSE(model->runner().isRunning(steamLaunch));
  EXPECT_FALSE(model->launches->contains(portal));
  EXPECT_TRUE(model->runner().isRunning(otherLaunch)) << "another store's launch goes on";
  EXPECT_TRUE(model->tasks->issues.empty()) << "a cancelled launch reports nothing";
  // This launch waits until it is stopped, so it has to be cancelled for its worker to end.
  model->runner().cancel(otherLaunch);
}

TEST_F(StoreQuitTest, TheSessionStopsUnderTheBottlesGateOnceOtherWorkLeftIt) {
  // Only a bottle marked ready has its session stopped; without this the task would end well and
  // note no stop.
  Bottle(Store::steam).markReady();
  const BottleID bottle(Store::steam);
  // The test holds the gate itself, which leaves the closing task as its one waiter. No stop may
  // be noted until leave passes the gate on.
  gate->enter(bottle);  // an install in the same bottle
  const auto key = model->closeStore(Store::steam, true, false);
  ASSERT_TRUE(key);
  ASSERT_TRUE(drainUntil([&] { return gate->waiterCount(bottle.rawValue()) == 1; }));
  EXPECT_EQ(stops.count(), 0u);
  gate->leave(bottle);

  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(*key); }));
  ASSERT_EQ(stops.count(), 1u);
  EXPECT_TRUE(stops.gateHeld[0]);
  EXPECT_EQ(stops.engines[0], root / "runtimes/ombrel-9.0") << "the engine in use";
  EXPECT_FALSE(gate->isHeld(bottle));
  EXPECT_EQ(stops.calls, std::vector<std::string>{"stop"}) << "no polite quit was asked";
  ASSERT_TRUE(closing());
  EXPECT_TRUE(closing()->finished);
}

// The gate has to be left on the way out of an exception as well, or later work in this bottle
// would wait without end.
TEST_F(StoreQuitTest, AStopThatFailsBecomesTheClosingTasksIssueAndFreesTheGate) {
  Bottle(Store::steam).markReady();
  stopFails = true;
  const auto key = model->closeStore(Store::steam, true, false);
  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(*key); }));
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::storeDidntClose);
  EXPECT_FALSE(closing()) << "a failed task leaves no activity";
  EXPECT_FALSE(gate->isHeld(BottleID(Store::steam)));
}

// A game and its client are shown as running, so it is the demo alone that keeps the quit from
// marking games or starting a task.
TEST_F(StoreQuitTest, ADemoQuitsNothing) {
  model->isDemo = true;
  runningGames({portal}, {Store::steam});
  model->quitStore(Store::steam);
  EXPECT_TRUE(model->tasks->stopping.empty());
  EXPECT_TRUE(model->tasks->activities.empty());
}

enum class Untouched { bottleNotReady, noEngine };

class StoreCloseUntouchedTest : public StoreQuitTest,
                                public ::testing::WithParamInterface<Untouched> {};

// Having nothing to stop is no failure: both cases finish the closing task without an issue.
// BottleNotReady differs from NoEngine by leaving out markReady and keeping the fixture's engine.
TEST_P(StoreCloseUntouchedTest, EndsWellWithoutStopping) {
  if (GetParam() == Untouched::noEngine) {
    Bottle(Store::steam).markReady();
    engine.reset();
  }
  const auto key = model->closeStore(Store::steam, false, true);
  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(*key); }));
  // Without any engine even the polite quit is skipped; a bottle not ready is not stopped.
  EXPECT_EQ(stops.calls, GetParam() == Untouched::noEngine ? std::vector<std::string>{}
                                                           : std::vector<std::string>{"ask"});
  EXPECT_TRUE(model->tasks->issues.empty());
  ASSERT_TRUE(closing());
  EXPECT_TRUE(closing()->finished);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreCloseUntouchedTest,
                         ::testing::Values(Untouched::bottleNotReady, Untouched::noEngine),
                         [](const auto& param) {
                           // GoogleTest takes only letters, digits and underscores in these names.
                           return std::string(
                               param.param == Untouched::noEngine ? "NoEngine" : "BottleNotReady");
                         });

class StoreQuitAfterPlayTest : public StoreQuitTest {
 protected:
  // Leaves the model in the one state from which a game's end starts a countdown. Tests that
  // expect the client to be kept break a single condition of it.
  void SetUp() override {
    StoreQuitTest::SetUp();
    Preferences preferences = model->settings();
    preferences.quitStoreAfterPlay = true;
    model->setSettings(preferences);
    useLibrary();  // settings changes rebuild the library from its file
    // Without the booking the client would be kept as "openedByPlayer", and without the client in
    // the snapshot as "notRunning".
    model->storesOpenedForPlay.insert(Store::steam);
    runningGames({}, {Store::steam});
  }

  // Moves the countdown on by whole seconds.
  void tick(int seconds = 1) {
    // Time goes on one second at a time with a drain between, so whatever a second's timer does is
    // done before the next second begins.
    for (int i = 0; i < seconds; ++i) {
      main->advance(std::chrono::seconds(1));
      main->drain();
    }
  }
  // Runs the countdown out and waits for the fresh look to be judged.
  void runOut() {
    // The last tick only starts the fresh look at the processes. Its verdict comes back through
    // the main queue, and the pending entry goes when it has been judged.
    tick(30);
    ASSERT_TRUE(drainUntil([&] { return !model->storeQuitPending.contains(Store::steam); }));
  }
  // Reads the published view and not model->tasks, so the checks cover the rows and the order a
  // player sees. The drain lets pending changes reach it first.
  std::vector<ActivityItem> rows() {
    main->drain();
    return model->currentView()->activities;
  }
  std::optional<ActivityItem> quitRow() {
    for (const ActivityItem& item : rows())
      if (item.id == "store-quit:steam") return item;
    return std::nullopt;
  }
  // Keeps the order of the log. The prefix ends in a dot, so "store.quit-cancels-launch", which
  // belongs to a direct quit, isn't taken in.
  std::vector<std::string> quitEvents() {
    std::vector<std::string> names;
    for (const auto& entry : loggedEvents("model")) {
      const std::string event = entry.value("event", "");
      if (event.starts_with("store-quit.")) names.push_back(event);
    }
    return names;
  }
};

TEST_F(StoreQuitAfterPlayTest, TheClientIsAskedToQuitOnceTheCountdownRanOut) {
  // The bottle has to be ready for the "stop" expected at the end; the polite request alone would
  // not need it.
  Bottle(Store::steam).markReady();
  model->quitStoreAfterPlay(portal, false);
  const auto counting = loggedEvents("model", "store-quit.counting");
  ASSERT_EQ(counting.size(), 1u);
  EXPECT_EQ(counting[0]["seconds"], 30);
  EXPECT_FALSE(closing());
  // A second end during the countdown starts no second one.
  model->quitStoreAfterPlay("steam:440", false);
  EXPECT_EQ(loggedEvents("model", "store-quit.counting").size(), 1u);
  EXPECT_EQ(main->timedPending(), 1u);
  tick(29);
  EXPECT_FALSE(closing());

  // Ticks 30 seconds more after the 29 above. The first of them completes the countdown, and the
  // others find it over.
  runOut();
  ASSERT_TRUE(closing());
  EXPECT_EQ(loggedEvents("model", "store-quit.quit").size(), 1u);
  // The booking goes with the quit, so a client opened later counts as the player's until a launch
  // books it again.
  EXPECT_FALSE(model->storesOpenedForPlay.contains(Store::steam));
  ASSERT_TRUE(drainUntil([&] { return closing()->finished; }));
  // The client that never goes is given 30 one-second checks, then the session ends.
  EXPECT_EQ(stops.calls, (std::vector<std::string>{"ask", "stop"}));
  EXPECT_EQ(stops.pauses.size(), 30u);
  EXPECT_EQ(loggedEvents("model", "store-quit.exit-slow").size(), 1u);
  EXPECT_FALSE(quitRow());
}

// The countdown ends by itself: until it ran out or was called off, a window-less app runs on
// for it, and its end is a change of the model.
TEST_F(StoreQuitAfterPlayTest, TheCountdownRunsAsAfterPlayWorkUntilItEnds) {
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "called off" : "run out");
    // Booked anew in each round, because calling the countdown off takes the booking away.
    model->storesOpenedForPlay.insert(Store::steam);
    EXPECT_FALSE(model->afterPlayWorkRuns());
    model->quitStoreAfterPlay(portal, false);
    EXPECT_TRUE(model->afterPlayWorkRuns());
    tick(10);
    EXPECT_TRUE(model->afterPlayWorkRuns());
    const std::uint64_t notices = model->noticeCount();
    if (cancelled) {
      model->cancelTask("store-quit:steam");
      ASSERT_TRUE(drainUntil([&] { return !model->afterPlayWorkRuns(); }));
    } else {
      runOut();
      // A failed ASSERT in runOut leaves only runOut, so the test has to look for the failure
      // itself before it goes on.
      if (HasFatalFailure()) return;
      EXPECT_FALSE(model->afterPlayWorkRuns());
    }
    main->drain();
    EXPECT_GT(model->noticeCount(), notices);
  }
}

TEST_F(StoreQuitAfterPlayTest, TheRowCountsDownSecondBySecond) {
  model->quitStoreAfterPlay(portal, false);
  std::optional<ActivityItem> row = quitRow();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title, "Quitting Steam");
  EXPECT_EQ(row->detail, "Portal 2 closed. Steam quits in 30 seconds.");
  EXPECT_EQ(row->scope, Scope::app());
  EXPECT_TRUE(row->cancellable);
  EXPECT_FALSE(row->finished);
  EXPECT_EQ(row->startedAt, now);
  for (int elapsed = 0; elapsed < 30; ++elapsed) {
    SCOPED_TRACE(elapsed);
    row = quitRow();
    ASSERT_TRUE(row);
    // The fraction is the time gone by: 0 at the start, 0.5 after 15 seconds and 29/30 in the last
    // one. A missing fraction becomes -1, which matches no second.
    EXPECT_DOUBLE_EQ(row->fraction.value_or(-1), elapsed / 30.0);
    if (elapsed == 29) {
      EXPECT_EQ(row->detail, "Portal 2 closed. Steam quits in 1 second.");
    }
    tick();
  }
  // The store-quit rows come after every other activity.
  model->tasks.modify([&](TaskCenter& center) {
    // This activity arrives when the countdown's row is already there, so order of arrival would
    // put it last. The row has to stay behind it all the same.
    ActivityItem other;
    other.id = "game:steam:440#1";
    other.scope = Scope::game("steam:440");
    other.title = "Installing";
    other.startedAt = now;
    center.activities.push_back(other);
  });
  ASSERT_FALSE(rows().empty());
  EXPECT_EQ(rows().back().id, "store-quit:steam");
}

TEST_F(StoreQuitAfterPlayTest, ADownloadAtTheEndLeavesANoteForFiveSeconds) {
  // Nothing downloads yet, so the countdown may start; the manifest written next can only be
  // noticed by the second look at its end.
  model->quitStoreAfterPlay(portal, false);
  // Steam's files show an app downloading by the time the countdown ends.
  writeFile(Bottle(Store::steam).prefix() /
                "drive_c/Program Files (x86)/Steam/steamapps/appmanifest_730.acf",
            "\"AppState\"\n{\n\"appid\" \"730\"\n\"StateFlags\" \"1028\"\n}\n");
  runOut();
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["why"], "downloading");
  EXPECT_EQ(kept[0]["at"], "end");
  EXPECT_FALSE(closing());
  // The booking outlives the note, so the end of the next game can try again.
  EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam));
  std::optional<ActivityItem> note = quitRow();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "Steam stays open while it downloads.");
  EXPECT_EQ(note->detail, std::nullopt);
  EXPECT_EQ(note->fraction, 1.0);
  EXPECT_TRUE(note->finished);
  EXPECT_FALSE(note->cancellable);

  // 4900 ms and then 100 ms more make exactly the five seconds: the note is still there just
  // before and gone at the limit.
  main->advance(std::chrono::milliseconds(4900));
  main->drain();
  EXPECT_TRUE(quitRow());
  main->advance(std::chrono::milliseconds(100));
  main->drain();
  EXPECT_FALSE(quitRow());
}

TEST_F(StoreQuitAfterPlayTest, ANewCountdownTakesAnOldNotesPlaceAtOnce) {
  model->quitStoreAfterPlay(portal, false);
  runningGames({"steam:440"}, {Store::steam});
  runOut();
  ASSERT_TRUE(quitRow());
  EXPECT_EQ(quitRow()->title, "Steam stays open while another game runs.");
  // The other game has to be gone first, or this second end would be kept for "otherGame" and
  // start no countdown.
  runningGames({}, {Store::steam});
  model->quitStoreAfterPlay("steam:440", false);
  ASSERT_TRUE(quitRow());
  EXPECT_EQ(quitRow()->title, "Quitting Steam");
  // useLibrary gives this game no title, so the row calls it by its ID.
  EXPECT_EQ(quitRow()->detail, "steam:440 closed. Steam quits in 30 seconds.");
  // The old note's timer finds its token gone and leaves the countdown alone.
  main->advance(std::chrono::seconds(5));
  main->drain();
  ASSERT_TRUE(quitRow());
  EXPECT_EQ(quitRow()->title, "Quitting Steam");
}

// There is no client left that could stay open, so the log gets its reason but the player sees no
// note.
TEST_F(StoreQuitAfterPlayTest, AClientThatLeftDuringTheCountdownIsKeptWithoutANote) {
  model->quitStoreAfterPlay(portal, false);
  runningGames({}, {});
  runOut();
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["why"], "notRunning");
  EXPECT_FALSE(quitRow());
  // The next poll lets the store go.
  model->forgetClosedStores(now);
  // The countdown is over and the client is gone, and with both the booking is dropped.
  EXPECT_FALSE(model->storesOpenedForPlay.contains(Store::steam));
}

// The client is gone here just as in the test above, but the pending countdown protects the
// booking until its end has been judged.
TEST_F(StoreQuitAfterPlayTest, ABookedStoreStaysBookedWhileItCountsDown) {
  model->quitStoreAfterPlay(portal, false);
  runningGames({}, {});
  model->forgetClosedStores(now);
  EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam));
}

// Unlike a new start or the setting, the player's own act also takes the booking away, which the
// second half shows.
TEST_F(StoreQuitAfterPlayTest, ThePlayerActingOnTheStoreCallsTheCountdownOff) {
  model->quitStoreAfterPlay(portal, false);
  model->keepStoreOpen(Store::steam);
  EXPECT_EQ(loggedEvents("model", "store-quit.cancelled").size(), 1u);
  EXPECT_FALSE(quitRow());
  // The full time passes to show that no timer left behind still quits the client.
  tick(30);
  main->drain();
  EXPECT_FALSE(closing());
  EXPECT_FALSE(model->works.contains("store-quit:steam"));
  // Unbooked: the next game's end keeps the client as the player's.
  model->quitStoreAfterPlay(portal, false);
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["why"], "openedByPlayer");
  EXPECT_EQ(kept[0]["game"], portal);
}

// Both ways of cancelling must end alike: the countdown is gone, the client counts as the player's
// from then on, and the log says so.
TEST_F(StoreQuitAfterPlayTest, CancellingTheRowKeepsTheClientForThePlayer) {
  struct Case {
    const char* name;
    std::function<void(std::optional<bool>&)> stop;
  };
  for (const Case& c : std::vector<Case>{
           {"cancel", [&](std::optional<bool>&) { model->cancelTask("store-quit:steam"); }},
           {"stop all",
            [&](std::optional<bool>& answer) {
              model->stopAllWork(std::chrono::seconds(15), [&](bool all) { answer = all; });
            }},
       }) {
    SCOPED_TRACE(c.name);
    // The log grows over both cases, so only the entries from this index on belong to the current
    // one.
    const std::size_t before = quitEvents().size();
    // The case before this one took the booking away.
    model->storesOpenedForPlay.insert(Store::steam);
    model->quitStoreAfterPlay(portal, false);
    ASSERT_TRUE(model->works.contains("store-quit:steam"));
    // Empty until the callback comes, so an answer that never arrives is told apart from a false
    // one.
    std::optional<bool> answer;
    c.stop(answer);
    EXPECT_FALSE(model->works.contains("store-quit:steam"));
    tick(30);
    main->drain();
    EXPECT_FALSE(closing());
    EXPECT_FALSE(quitRow());
    const std::vector<std::string> seen = quitEvents();
    EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<std::ptrdiff_t>(before),
                                       seen.end()),
              (std::vector<std::string>{"store-quit.counting", "store-quit.kept-by-player"}));
    EXPECT_FALSE(model->storesOpenedForPlay.contains(Store::steam));
    if (std::string(c.name) == "stop all") {
      EXPECT_EQ(answer, true);
    }
  }
}

TEST_F(StoreQuitAfterPlayTest, TurningTheSettingOffCallsEveryCountdownOff) {
  model->quitStoreAfterPlay(portal, false);
  model->setQuitStoreAfterPlay(false);
  // The countdown is called off before the change is logged, and the list is compared in that
  // order.
  EXPECT_EQ(quitEvents(), (std::vector<std::string>{"store-quit.counting", "store-quit.cancelled",
                                                    "store-quit.setting"}));
  EXPECT_EQ(loggedEvents("model", "store-quit.setting")[0]["on"], false);
  // Off is stored as no value and not as false, while on is stored as true.
  EXPECT_EQ(model->settings().quitStoreAfterPlay, std::nullopt);
  EXPECT_FALSE(quitRow());
  tick(30);
  main->drain();
  EXPECT_FALSE(closing());
  // Booked still: turned on again, the next end counts down.
  model->setQuitStoreAfterPlay(true);
  EXPECT_EQ(model->settings().quitStoreAfterPlay, true);
  useLibrary();
  model->quitStoreAfterPlay(portal, false);
  EXPECT_TRUE(quitRow());
}

// The end was fit for a countdown when portal closed, so only the look at its close can find the
// other game. The "at" entry tells that moment apart from a refusal at the start.
TEST_F(StoreQuitAfterPlayTest, AGameStartedDuringTheCountdownKeepsTheClient) {
  model->quitStoreAfterPlay(portal, false);
  runningGames({"steam:440"}, {Store::steam});
  runOut();
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["why"], "otherGame");
  EXPECT_EQ(kept[0]["at"], "end");
  EXPECT_FALSE(closing());
  EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam));
}

// A store kept open is normally logged with its reason. With the setting off not even that is
// written, and no timer is set.
TEST_F(StoreQuitAfterPlayTest, WithTheSettingOffNothingIsSaid) {
  Preferences preferences = model->settings();
  preferences.quitStoreAfterPlay = std::nullopt;
  model->setSettings(preferences);
  useLibrary();
  model->quitStoreAfterPlay(portal, false);
  EXPECT_TRUE(quitEvents().empty());
  EXPECT_EQ(main->timedPending(), 0u);
}

// The names match the "why" texts of the log, and each stands for one condition that keeps the
// client.
enum class KeptBecause {
  openedByPlayer,
  cantTellDownloads,
  notRunning,
  closedAtStart,
  otherGame,
  launching,
  busy,
  downloading,
  otherProgram
};

class StoreKeptAfterPlayTest : public StoreQuitAfterPlayTest,
                               public ::testing::WithParamInterface<KeptBecause> {};

// Each case starts from a state that would count down and changes one thing, so the logged reason
// can only come from that change. Here the refusal falls at the game's end, before any countdown.
TEST_P(StoreKeptAfterPlayTest, KeepsTheClientAndSaysWhy) {
  Store store = Store::steam;
  std::string why;
  switch (GetParam()) {
    case KeptBecause::openedByPlayer:
      why = "openedByPlayer";
      model->storesOpenedForPlay.clear();
      break;
    case KeptBecause::cantTellDownloads:
      why = "cantTellDownloads";
      store = Store::battlenet;
      // Battle.net is booked and shown as running, as Steam is in SetUp. Otherwise
      // "openedByPlayer" or "notRunning" could be the reason instead.
      model->storesOpenedForPlay.insert(store);
      runningGames({}, {store});
      break;
    case KeptBecause::notRunning:
      why = "notRunning";
      runningGames({}, {});
      break;
    case KeptBecause::closedAtStart:
      why = "closedAtStart";
      break;
    case KeptBecause::otherGame:
      why = "otherGame";
      runningGames({"steam:440"}, {Store::steam});
      break;
    case KeptBecause::launching:
      why = "launching";
      // The launch is of the other Steam game, not of the one that ended.
      model->launches.modify([&](auto& launches) { launches["steam:440"].startedAt = now; });
      break;
    case KeptBecause::busy:
      why = "busy";
      model->tasks.modify([&](TaskCenter& center) {
        ActivityItem item;
        item.id = "game:steam:440#9";
        item.scope = Scope::game("steam:440");
        item.title = "Installing";
        item.startedAt = now;
        center.activities.push_back(item);
      });
      break;
    case KeptBecause::downloading: {
      why = "downloading";
      // The games are copied out, one is marked as updating and a new library is set. The download
      // shows in the library's own state here, not in Steam's files.
      std::vector<Game> games = model->library->games();
      games[1].state = InstallState::updating();
      model->library.set(GameLibrary(games));
      break;
    }
    case KeptBecause::otherProgram:
      why = "otherProgram";
      model->running.modify([](Processes::Snapshot& s) {
        s.unknownPrograms[BottleID(Store::steam)] = {"notepad.exe"};
      });
      break;
  }
  const std::string ended = store == Store::steam ? portal : diablo;
  // closedAtStart is the one reason that comes with the call and not from the model's state,
  // through the second argument.
  model->quitStoreAfterPlay(ended, GetParam() == KeptBecause::closedAtStart);
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["store"], std::string(rawValue(store)));
  EXPECT_EQ(kept[0]["game"], ended);
  EXPECT_EQ(kept[0]["why"], why);
  // The decision is made within the call: nothing counts down, nothing is pending and no closing
  // task was started.
  EXPECT_EQ(main->timedPending(), 0u);
  EXPECT_FALSE(model->storeQuitPending.contains(store));
  EXPECT_FALSE(closing());
}

INSTANTIATE_TEST_SUITE_P(Reasons, StoreKeptAfterPlayTest,
                         ::testing::Values(KeptBecause::openedByPlayer,
                                           KeptBecause::cantTellDownloads, KeptBecause::notRunning,
                                           KeptBecause::closedAtStart, KeptBecause::otherGame,
                                           KeptBecause::launching, KeptBecause::busy,
                                           KeptBecause::downloading, KeptBecause::otherProgram));

// The exit wait after a polite close, on a clock that moves only by the wait's pauses.
class StoreExitWaitTest : public ::testing::Test {
 protected:
  struct Outcome {
    std::vector<std::string> events;
    std::size_t pauses = 0;
    std::size_t checks = 0;
  };
  // `goneAfter`: seconds until the client leaves the snapshot; none: it never does.
  Outcome wait(std::optional<int> goneAfter, bool asked = true, bool fails = false,
               bool cancelled = false) {
    using namespace std::chrono;
    ContinuousClock::time_point clock{hours(3)};
    const ContinuousClock::time_point start = clock;
    Outcome outcome;
    // awaitStoreExit gets the bottle and the engine's folder as arguments of their own, so the
    // engine fields and the model can stay empty. What steers the wait are the seams and the
    // snapshot.
    AppModel::StoreCloseInputs inputs{.store = Store::steam,
                                      .politely = true,
                                      .engine = std::nullopt,
                                      .engineInUse = std::nullopt,
                                      .settings = Preferences{},
                                      .seams = {},
                                      .model = {},
                                      .library = GameLibrary{},
                                      .snapshot = {}};
    // Stands for three outcomes: the request throws, there was nothing to ask (false), or the
    // client was asked (true) and the wait begins.
    inputs.seams.requestClientExit = [&](const Bottle&, const fs::path&, const Preferences&,
                                         std::stop_token) {
      if (fails) throw OmbrelError("wine didn’t start");
      return asked;
    };
    inputs.seams.exitClock = [&] { return clock; };
    inputs.seams.exitPause = [&](milliseconds delay, std::stop_token) {
      ++outcome.pauses;
      clock += delay;
    };
    inputs.snapshot = [&](const GameLibrary&) {
      ++outcome.checks;
      Processes::Snapshot snapshot;
      // The client is there while less than goneAfter has passed. With 12 it is seen at seconds 0
      // to 11 and missing at 12.
      if (!goneAfter || clock - start < seconds(*goneAfter)) snapshot.clients.insert(Store::steam);
      return snapshot;
    };
    std::stop_source stop;
    // The stop is asked before the wait begins, so the cancelled case doesn't depend on timing.
    if (cancelled) stop.request_stop();
    // Runs on this thread and returns when the wait is over, so the seams may hold this function's
    // locals by reference.
    AppModel::awaitStoreExit(inputs, Bottle(Store::steam), root / "runtimes/e", stop.get_token());
    for (const auto& entry : loggedEvents("model")) {
      const std::string event = entry.value("event", "");
      if (event.starts_with("store-quit.")) outcome.events.push_back(event);
      if (event == "store-quit.exit-request-failed") {
        EXPECT_EQ(entry["error"], "wine didn’t start");
      }
    }
    return outcome;
  }

  // Gives each test a data root of its own, but calls of wait within one test share it and its
  // log.
  TempDataRoot root;
};

// The first check comes before the first pause, so a client already gone costs no waiting.
TEST_F(StoreExitWaitTest, AClientThatIsGoneAtOnceExitedWithoutAPause) {
  const Outcome outcome = wait(0);
  EXPECT_EQ(outcome.events, std::vector<std::string>{"store-quit.exited"});
  EXPECT_EQ(outcome.pauses, 0u);
}

// Checks and pauses take turns, one second each: 12 checks find the client, each followed by a
// pause, and the 13th finds it gone.
TEST_F(StoreExitWaitTest, AnExitAfterTwelveSecondsIsSeenAtTheNextCheck) {
  const Outcome outcome = wait(12);
  EXPECT_EQ(outcome.events, std::vector<std::string>{"store-quit.exited"});
  EXPECT_EQ(outcome.pauses, 12u);
  EXPECT_EQ(outcome.checks, 13u);
}

TEST_F(StoreExitWaitTest, AClientThatStaysIsSlowAfterThirtySeconds) {
  const Outcome outcome = wait(std::nullopt);
  EXPECT_EQ(outcome.events, std::vector<std::string>{"store-quit.exit-slow"});
  EXPECT_EQ(outcome.pauses, 30u);
}

// The silent case has to come first. wait reads the whole log of the test, so events of an earlier
// call would show up in a later outcome. A request that fails ends the matter without looking for
// the client even once.
TEST_F(StoreExitWaitTest, NothingToAskSaysNothingAndAFailedRequestSaysWhy) {
  EXPECT_TRUE(wait(std::nullopt, false).events.empty());
  const Outcome failed = wait(std::nullopt, true, true);
  EXPECT_EQ(failed.events, std::vector<std::string>{"store-quit.exit-request-failed"});
  EXPECT_EQ(failed.checks, 0u);
}

// A cancelled wait can't claim that the client went, so it ends as slow, and it does so without
// taking a snapshot.
TEST_F(StoreExitWaitTest, ACancelledCloseEndsTheWaitAsSlow) {
  const Outcome outcome = wait(std::nullopt, true, false, true);
  EXPECT_EQ(outcome.events, std::vector<std::string>{"store-quit.exit-slow"});
  EXPECT_EQ(outcome.checks, 0u);
}

}  // namespace
}  // namespace ombrel::testing
