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

const std::string portal = "steam:620";
const std::string diablo = "bnet:d4";

// What the fake session stop and client quit saw, in order; they run on task workers.
struct Stops {
  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<bool> gateHeld;
  std::vector<fs::path> engines;
  std::vector<std::chrono::milliseconds> quitLimits;

  std::size_t count() {
    std::scoped_lock guard(lock);
    return gateHeld.size();
  }
};

class StoreQuitTest : public ModelTest {
 protected:
  void SetUp() override {
    setup.timer = timers.timer();
    model = makeLive();
    main->drain();
    useLibrary();
    model->storeQueueSeams.stopSession = [this](const Bottle& bottle, const fs::path& folder,
                                                const Preferences&, std::stop_token) {
      std::scoped_lock guard(stops.lock);
      stops.calls.push_back("stop");
      stops.gateHeld.push_back(gate->isHeld(bottle.id));
      stops.engines.push_back(folder);
      if (stopFails)
        throw OmbrelError("Steam didn’t close. Quit it from its window and try again.",
                          IssueCode::storeDidntClose);
    };
    model->storeQueueSeams.askClientToQuit = [this](Store, const fs::path&, const Preferences&,
                                                    std::chrono::milliseconds limit,
                                                    std::stop_token) {
      std::scoped_lock guard(stops.lock);
      stops.calls.push_back("ask");
      stops.quitLimits.push_back(limit);
      return false;
    };
  }

  void useLibrary() {
    model->library.set(GameLibrary(
        {gameWith({.id = GameID{portal}, .bottle = BottleID(Store::steam), .store = Store::steam}),
         gameWith(
             {.id = GameID{"steam:440"}, .bottle = BottleID(Store::steam), .store = Store::steam}),
         gameWith({.id = GameID{diablo},
                   .bottle = BottleID(Store::battlenet),
                   .store = Store::battlenet}),
         gameWith({.id = GameID{"added"}})}));
  }
  void runningGames(std::set<std::string> games, std::set<Store> clients = {}) {
    model->running.modify([&](Processes::Snapshot& s) {
      s.games = std::move(games);
      s.clients = std::move(clients);
    });
  }
  // A launch that runs until it is cancelled, ended as the start's own ending would end it.
  std::string launch(const std::string& gameID) {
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
    model->runner().awaitTask(*key, [this, gameID] {
      model->launches.modify([&](auto& launches) { launches.erase(gameID); });
    });
    return *key;
  }
  std::optional<ActivityItem> closing() const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.title == "Closing Steam") return item;
    return std::nullopt;
  }

  HandTimers timers;
  std::shared_ptr<BottleGate> gate = std::make_shared<BottleGate>();
  Shared<BottleGate>::Override gateOverride{BottleGate::sharedHolder().override(gate)};
  std::shared_ptr<AppModel> model;
  Stops stops;
  bool stopFails = false;
};

TEST_F(StoreQuitTest, WithoutALaunchTheStoreClosesAtOnceAndItsGamesCountAsStopped) {
  runningGames({portal, diablo, "added"}, {Store::steam});
  model->quitStore(Store::steam);
  EXPECT_EQ(model->tasks->stopping, std::set<std::string>{portal});
  EXPECT_TRUE(closing());
  EXPECT_TRUE(loggedEvents("model", "store.quit-cancels-launch").empty());
}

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
  EXPECT_TRUE(model->runner().isRunning(steamLaunch));

  ASSERT_TRUE(drainUntil([&] { return closing().has_value(); }));
  EXPECT_FALSE(model->runner().isRunning(steamLaunch));
  EXPECT_FALSE(model->launches->contains(portal));
  EXPECT_TRUE(model->runner().isRunning(otherLaunch)) << "another store's launch goes on";
  EXPECT_TRUE(model->tasks->issues.empty()) << "a cancelled launch reports nothing";
  model->runner().cancel(otherLaunch);
}

TEST_F(StoreQuitTest, TheSessionStopsUnderTheBottlesGateOnceOtherWorkLeftIt) {
  Bottle(Store::steam).markReady();
  const BottleID bottle(Store::steam);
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
                           return std::string(
                               param.param == Untouched::noEngine ? "NoEngine" : "BottleNotReady");
                         });

class StoreQuitAfterPlayTest : public StoreQuitTest {
 protected:
  void SetUp() override {
    StoreQuitTest::SetUp();
    Preferences preferences = model->settings();
    preferences.quitStoreAfterPlay = true;
    model->setSettings(preferences);
    useLibrary();  // settings changes rebuild the library from its file
    model->storesOpenedForPlay.insert(Store::steam);
    runningGames({}, {Store::steam});
  }
};

TEST_F(StoreQuitAfterPlayTest, TheClientIsAskedToQuitOnceTheCountdownRanOut) {
  Bottle(Store::steam).markReady();
  model->quitStoreAfterPlay(portal, false);
  const auto counting = loggedEvents("model", "store-quit.counting");
  ASSERT_EQ(counting.size(), 1u);
  EXPECT_EQ(counting[0]["seconds"], 30);
  EXPECT_FALSE(closing());
  // A second end during the countdown starts no second one.
  model->quitStoreAfterPlay(Store::steam, false);
  ASSERT_EQ(timers.pending.size(), 1u);
  EXPECT_EQ(timers.pending[0].first, std::chrono::seconds(30));

  ASSERT_TRUE(timers.fireAll());
  ASSERT_TRUE(closing());
  EXPECT_EQ(loggedEvents("model", "store-quit.quit").size(), 1u);
  EXPECT_FALSE(model->storesOpenedForPlay.contains(Store::steam));
  ASSERT_TRUE(drainUntil([&] { return closing()->finished; }));
  EXPECT_EQ(stops.calls, (std::vector<std::string>{"ask", "stop"}));
  EXPECT_EQ(stops.quitLimits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(30)});
  EXPECT_EQ(loggedEvents("model", "store-quit.exit-slow").size(), 1u);
}

TEST_F(StoreQuitAfterPlayTest, ThePlayerActingOnTheStoreCallsTheCountdownOff) {
  model->quitStoreAfterPlay(Store::steam, false);
  model->keepStoreOpen(Store::steam);
  EXPECT_EQ(loggedEvents("model", "store-quit.cancelled").size(), 1u);
  ASSERT_TRUE(timers.fireAll());
  EXPECT_FALSE(closing());
  EXPECT_FALSE(model->works.contains("store-quit:steam"));
}

TEST_F(StoreQuitAfterPlayTest, CancellingOrStoppingAllWorkCallsTheCountdownOff) {
  struct Case {
    const char* name;
    std::function<void(std::optional<bool>&)> stop;
  };
  for (const Case& c : std::vector<Case>{
           {"cancel", [&](std::optional<bool>&) { model->cancelWork("store-quit:steam"); }},
           {"stop all",
            [&](std::optional<bool>& answer) {
              model->stopAllWork(std::chrono::seconds(15), [&](bool all) { answer = all; });
            }},
       }) {
    SCOPED_TRACE(c.name);
    model->quitStoreAfterPlay(Store::steam, false);
    ASSERT_TRUE(model->works.contains("store-quit:steam"));
    std::optional<bool> answer;
    c.stop(answer);
    EXPECT_FALSE(model->works.contains("store-quit:steam"));
    ASSERT_TRUE(timers.fireAll());
    main->drain();
    EXPECT_FALSE(closing());
    EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam));
    if (std::string(c.name) == "stop all") {
      EXPECT_EQ(answer, true);
    }
  }
}

TEST_F(StoreQuitAfterPlayTest, AGameStartedDuringTheCountdownKeepsTheClient) {
  model->quitStoreAfterPlay(Store::steam, false);
  runningGames({"steam:440"}, {Store::steam});
  ASSERT_TRUE(timers.fireAll());
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["why"], "otherGame");
  EXPECT_EQ(kept[0]["at"], "end");
  EXPECT_FALSE(closing());
  EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam));
}

TEST_F(StoreQuitAfterPlayTest, WithTheSettingOffNothingIsSaid) {
  Preferences preferences = model->settings();
  preferences.quitStoreAfterPlay = std::nullopt;
  model->setSettings(preferences);
  model->quitStoreAfterPlay(Store::steam, false);
  for (const auto& entry : loggedEvents("model"))
    EXPECT_NE(entry.value("event", "").rfind("store-quit.", 0), 0u) << entry.dump();
  EXPECT_TRUE(timers.pending.empty());
}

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
  model->quitStoreAfterPlay(store, GetParam() == KeptBecause::closedAtStart);
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["store"], std::string(rawValue(store)));
  EXPECT_EQ(kept[0]["why"], why);
  EXPECT_TRUE(timers.pending.empty());
  EXPECT_FALSE(closing());
}

INSTANTIATE_TEST_SUITE_P(Reasons, StoreKeptAfterPlayTest,
                         ::testing::Values(KeptBecause::openedByPlayer,
                                           KeptBecause::cantTellDownloads, KeptBecause::notRunning,
                                           KeptBecause::closedAtStart, KeptBecause::otherGame,
                                           KeptBecause::launching, KeptBecause::busy,
                                           KeptBecause::downloading, KeptBecause::otherProgram));

}  // namespace
}  // namespace ombrel::testing
