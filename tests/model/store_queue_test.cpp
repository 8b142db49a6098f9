/*
 * Drives the queues that hold actions back while a store's client starts, along with the choice of
 * the waiting launch and the task that closes a store. Time and timers are moved by hand: a test
 * marks a store as starting, queues an action, then changes the running clients or the clock and
 * fires the timers. A watch acts only when the main queue is drained or its timer fires, so
 * nothing changes between those steps.
 */
#include <gtest/gtest.h>

#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/store_queue_testing.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

using namespace std::chrono_literals;

class StoreQueueTest : public ModelTest {
 protected:
  void SetUp() override {
    // The hand timers have to be in the setup before makeLive, which builds the model from it.
    setup.timer = timers.timer();
    model = makeLive();
    main->drain();
    // Drops timers left from building the model, so the counts in the tests cover the store
    // watches alone.
    timers.pending.clear();
  }
  // Marks the store as starting from the present time, which is where the ninety seconds are
  // counted from.
  void starting(Store store) {
    model->storesStarting.modify([&](std::map<Store, Date>& s) { s[store] = now; });
  }
  void clientRuns(Store store) {
    model->running.modify([&](Processes::Snapshot& s) { s.clients.insert(store); });
  }
  // Lets the store watches look until none is left to look, at most a few times.
  void settle() {
    // The limit keeps a watch that rearms itself forever from hanging the test. The loop normally
    // ends when fireAll finds nothing pending.
    for (int look = 0; look < 10; ++look) {
      main->drain();
      if (!timers.fireAll()) return;
    }
  }
  // Makes an action that records its name, so the order in ran is the order in which actions were
  // carried out.
  std::function<void()> note(const std::string& name) {
    return [this, name] { ran.push_back(name); };
  }

  HandTimers timers;
  std::shared_ptr<AppModel> model;
  std::vector<std::string> ran;
};

TEST_F(StoreQueueTest, TwoPlaysQueueBehindAStartingStoreAndRunInOrderOnceItStarted) {
  starting(Store::steam);
  // True means the action was queued, false that it ran at once.
  EXPECT_TRUE(model->waitForStores({Store::steam}, note("first")));
  EXPECT_TRUE(model->waitForStores({Store::steam}, note("second")));
  EXPECT_TRUE(ran.empty());
  const auto logged = loggedEvents("model", "store.still-starting");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["store"], "steam");
  EXPECT_EQ(logged[0]["queued"], 1);
  EXPECT_EQ(logged[1]["queued"], 2);
  // The watch looks first once the main queue turns, then once a second.
  main->drain();
  EXPECT_EQ(timers.pending.size(), 1u) << "one watch per store";

  // Still starting: the waiter looks again a second later.
  ASSERT_TRUE(timers.fireAll());
  EXPECT_TRUE(ran.empty());
  ASSERT_EQ(timers.pending.size(), 1u);
  EXPECT_EQ(timers.pending[0].first, 1000ms);

  clientRuns(Store::steam);
  // One look is enough to run both actions in the order they were queued and to clear the queue,
  // the waiter and the starting mark. No timer is left behind.
  ASSERT_TRUE(timers.fireAll());
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(model->storeQueue.empty());
  EXPECT_TRUE(model->storeWaiter.empty());
  EXPECT_FALSE(model->storesStarting->contains(Store::steam));
  EXPECT_TRUE(timers.pending.empty());

  // With the store started, the next action runs at once and says it did not wait.
  EXPECT_FALSE(model->waitForStores({Store::steam}, note("third")));
  EXPECT_EQ(ran.back(), "third");
}

// The ways a wait can end. The action runs in all of them, even when the client never appeared.
enum class WaitEnd { clientShowsUp, startForgotten, ninetySecondsPassed };

class StoreQueueEndTest : public StoreQueueTest, public ::testing::WithParamInterface<WaitEnd> {};

TEST_P(StoreQueueEndTest, TheWaiterLetsGoOnce) {
  starting(Store::battlenet);
  ASSERT_TRUE(model->waitForStores({Store::battlenet}, note("play")));
  main->drain();
  switch (GetParam()) {
    case WaitEnd::clientShowsUp:
      clientRuns(Store::battlenet);
      break;
    case WaitEnd::startForgotten:
      model->storesStarting.modify([](std::map<Store, Date>& s) { s.erase(Store::battlenet); });
      break;
    case WaitEnd::ninetySecondsPassed:
      // The start was recorded at the old time, so the next look sees exactly ninety seconds gone
      // by.
      now = now.adding(90);
      break;
  }
  ASSERT_TRUE(timers.fireAll());
  EXPECT_EQ(ran, std::vector<std::string>{"play"});
  // Nothing was armed again, so the action can't run a second time.
  EXPECT_FALSE(timers.fireAll());
  EXPECT_EQ(ran.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ends, StoreQueueEndTest,
                         ::testing::Values(WaitEnd::clientShowsUp, WaitEnd::startForgotten,
                                           WaitEnd::ninetySecondsPassed),
                         [](const auto& param) {
                           switch (param.param) {
                             case WaitEnd::clientShowsUp:
                               return std::string("ClientShowsUp");
                             case WaitEnd::startForgotten:
                               return std::string("StartForgotten");
                             case WaitEnd::ninetySecondsPassed:
                               // Leaves the switch for the return below it, so the function
                               // returns a name on every path.
                               break;
                           }
                           return std::string("NinetySecondsPassed");
                         });

TEST_F(StoreQueueTest, RunsAtOnceWhenNothingStartsAndInADemo) {
  EXPECT_FALSE(model->waitForStores({Store::steam, Store::battlenet}, note("idle")));
  EXPECT_EQ(ran, std::vector<std::string>{"idle"});

  // A starting store would normally hold the action back, but the demo flag wins: it runs at once,
  // with no log entry and no timer.
  starting(Store::steam);
  model->isDemo = true;
  EXPECT_FALSE(model->waitForStores({Store::steam}, note("demo")));
  EXPECT_EQ(ran.back(), "demo");
  EXPECT_TRUE(loggedEvents("model", "store.still-starting").empty());
  EXPECT_TRUE(timers.pending.empty());
}

TEST_F(StoreQueueTest, AnActionForTwoStoresWaitsForEachThatStarts) {
  starting(Store::steam);
  starting(Store::battlenet);
  ASSERT_TRUE(model->waitForStores({Store::steam, Store::battlenet}, note("both")));
  // Both clients are up before the first look, so the action has to get past both stores and still
  // run just once.
  clientRuns(Store::steam);
  clientRuns(Store::battlenet);
  settle();
  EXPECT_EQ(ran, std::vector<std::string>{"both"});

  starting(Store::steam);
  starting(Store::battlenet);
  // The clients from the first round must go, or the new starts would count as finished at once.
  model->running.modify([](Processes::Snapshot& s) { s.clients.clear(); });
  ASSERT_TRUE(model->waitForStores({Store::steam, Store::battlenet}, note("later")));
  clientRuns(Store::steam);
  // Steam's first look finds its client, but the action is not run yet. It now waits in
  // Battle.net's queue until that client shows up too.
  main->drain();
  EXPECT_EQ(ran.size(), 1u) << "Battle.net still starts";
  EXPECT_TRUE(model->storeQueue.contains(Store::battlenet));
  clientRuns(Store::battlenet);
  settle();
  EXPECT_EQ(ran.back(), "later");
}

TEST_F(StoreQueueTest, QueuedActionsAreDroppedWithTheModel) {
  starting(Store::steam);
  ASSERT_TRUE(model->waitForStores({Store::steam}, note("never")));
  main->drain();
  // The client is up, so with a living model the next look would run the action.
  clientRuns(Store::steam);
  model.reset();
  // The timer was still pending and does fire, but it must neither keep the model alive nor touch
  // it after it is gone.
  EXPECT_TRUE(timers.fireAll());
  main->drain();
  EXPECT_TRUE(ran.empty());
}

TEST_F(StoreQueueTest, TheWaitingLaunchIsTheStoresEarliest) {
  model->library.set(
      GameLibrary({gameWith({.id = GameID{"steam:10"}, .store = Store::steam}),
                   gameWith({.id = GameID{"steam:20"}, .store = Store::steam}),
                   gameWith({.id = GameID{"bnet:wow"}, .store = Store::battlenet})}));
  EXPECT_EQ(model->launchWaitingGame(Store::steam), std::nullopt);
  EXPECT_FALSE(model->launchWaiting(Store::steam));
  // For Steam, "steam:20" started 5 seconds ago and "steam:10" 1 second ago, so "steam:20" wins
  // although it comes second in the map. "bnet:wow" at 9 seconds and "gone:1" at 99 are older, but
  // one belongs to another store and the other is not in the library, so neither counts for Steam.
  model->launches.modify([&](std::map<std::string, LaunchProgress>& launches) {
    launches["steam:20"].startedAt = now.adding(-5);
    launches["steam:10"].startedAt = now.adding(-1);
    launches["bnet:wow"].startedAt = now.adding(-9);
    launches["gone:1"].startedAt = now.adding(-99);
  });
  EXPECT_EQ(model->launchWaitingGame(Store::steam), "steam:20");
  EXPECT_TRUE(model->launchWaiting(Store::steam));
  EXPECT_EQ(model->launchWaitingGame(Store::battlenet), "bnet:wow");
  EXPECT_EQ(model->launchWaitingGame(Store::epic), std::nullopt);
  EXPECT_FALSE(model->isLaunchOfStore("gone:1", Store::steam)) << "unknown to the library";
}

TEST_F(StoreQueueTest, ClosingAStoreIsATaskOfItsScopeThatCantBeCancelled) {
  const auto key = model->closeStore(Store::steam, true, false);
  ASSERT_TRUE(key);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // rest of the key is left open.
  EXPECT_EQ(key->rfind("store:steam#", 0), 0u) << *key;
  const auto active = model->tasks->active();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].title, "Closing Steam");
  EXPECT_EQ(active[0].scope, ActivityItem::Scope::store(Store::steam));
  EXPECT_FALSE(active[0].cancellable);
  // A second close of the same store collides with the first.
  EXPECT_FALSE(model->closeStore(Store::steam, true, false));
  // Pumps the main queue until the task has ended; only then does an empty issue list say that
  // closing went well.
  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(*key); }));
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(StoreQueueTest, TheClosingTitleIsLookedUp) {
  // Looked-up texts come back in brackets here, so a title built without the lookup would show up
  // bare.
  const auto texts = bracketed();
  const auto key = model->closeStore(Store::steam, true, false);
  ASSERT_TRUE(key);
  const auto active = model->tasks->active();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].title, "[Closing Steam]");
  // Lets the close finish before the fixture is torn down.
  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(*key); }));
}

}  // namespace
}  // namespace ombrel::testing
