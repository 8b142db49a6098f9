/*
 * Opens a store while two launches are waiting on it and checks that the opening is handed to the
 * launch that started first, which also becomes the selected game.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "play_fixture.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

class StoreOpenTest : public ModelTest {
 protected:
  void SetUp() override {
    model = makeLive();
    main->drain();
  }
  std::shared_ptr<AppModel> model;
};

TEST_F(StoreOpenTest, OpeningAStoreWhileLaunchesWaitOnItHandsItToTheOneThatStartedFirst) {
  // The map lists "steam:100" first; "steam:200" was pressed earlier.
  const Game later = steamGame("steam:100", 100);
  const Game earlier = steamGame("steam:200", 200);
  model->library.set(GameLibrary({later, earlier}));
  LaunchProgress pressedLater;
  // Thirty seconds after the other press, so start time and map order disagree and picking the
  // first map entry would fail.
  pressedLater.startedAt = now.adding(30);
  LaunchProgress pressedEarlier;
  pressedEarlier.startedAt = now;
  model->launches.set({{"steam:100", pressedLater}, {"steam:200", pressedEarlier}});

  EXPECT_TRUE(model->openStore(Store::steam));
  EXPECT_EQ(model->selectedID.get(), GameID{"steam:200"});
  const auto handed = loggedEvents("model", "store.opens-with-launch");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0]["game"], "steam:200");
  // The waiting launch takes over the opening, so no separate activity appears.
  EXPECT_TRUE(model->tasks->activities.empty());
}

}  // namespace
}  // namespace ombrel::testing
