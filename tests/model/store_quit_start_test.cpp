// Pressing Play on a game of a store's own bottle calls off a countdown to quit that store.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/error.h"
#include "model/app_model.h"
#include "model/store_quit_after_play.h"
#include "play_fixture.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

class StoreQuitStartTest : public PlayTest {
 protected:
  // The countdown needs all of this: the setting on, Steam booked as opened for play and its
  // client in the snapshot. Without any one of them the model would keep the client and leave
  // nothing pending to call off.
  void SetUp() override {
    makePlayModel();
    model->engineReady.set(true);
    Preferences preferences = model->settings();
    preferences.quitStoreAfterPlay = true;
    model->setSettings(preferences);
    model->library.set(GameLibrary({direct, steam, played}));
    // Starts nothing and ends only when its stop is asked.
    const AppModel::GameStarter starter = [](const Game&, const GameLibrary&,
                                             const std::filesystem::path&, const Preferences&,
                                             Timeline*, LaunchControl*, const ProgressCallback&,
                                             std::stop_token stop) {
      std::mutex lock;
      std::condition_variable_any never;
      std::unique_lock guard(lock);
      never.wait(guard, stop, [] { return false; });
      throw CancellationError();
    };
    // Both starters are replaced, so a launch of either kind of game stays under way until its
    // task is cancelled.
    model->starters.direct = starter;
    model->starters.store = starter;
    model->storesOpenedForPlay.insert(Store::steam);
    model->running.modify([](Processes::Snapshot& s) { s.clients = {Store::steam}; });
  }
  // The launches end only when cancelled, so both are cancelled here, and the drain lets the main
  // queue hear of it before the model goes.
  void TearDown() override {
    model->cancelTask(TaskCenter::launchKey(direct.id.rawValue));
    model->cancelTask(TaskCenter::launchKey(steam.id.rawValue));
    main->drain();
  }

  Game direct = directGame("user:quake");
  Game steam = steamGame("steam:400", 400);
  Game played = steamGame("steam:620", 620);
};

TEST_F(StoreQuitStartTest, OnlyAGameOfTheStoresBottleCallsTheCountdownOff) {
  model->quitStoreAfterPlay(played.id.rawValue, false);
  ASSERT_TRUE(model->storeQuitPending.contains(Store::steam));

  // This launch is still running when the Steam game starts below, so the bottle decides and not
  // the mere fact of a launch.
  model->start(direct);
  EXPECT_TRUE(model->storeQuitPending.contains(Store::steam)) << "a game of another bottle";
  EXPECT_TRUE(loggedEvents("model", "store-quit.cancelled").empty());

  model->start(steam);
  EXPECT_FALSE(model->storeQuitPending.contains(Store::steam));
  EXPECT_FALSE(model->works.contains(StoreQuitBook::key(Store::steam)));
  const auto cancelled = loggedEvents("model", "store-quit.cancelled");
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0]["store"], "steam");
  // Calling off by a start keeps the booking, so the end of this next game can count down again.
  EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam)) << "still booked";
}

TEST(StoreOwningBottle, EachStoresOwnBottleAndNoOther) {
  // Goes through every store, so one added later is checked as well.
  for (Store store : store::allCases())
    EXPECT_EQ(StoreQuitAfterPlay::storeOwning(BottleID(store)), store) << rawValue(store);
  EXPECT_EQ(StoreQuitAfterPlay::storeOwning(BottleID::games()), std::nullopt);
}

}  // namespace
}  // namespace ombrel::testing
