// The live frame sessions of the games being played, and the copy of the feed scheduler's
// activity.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

// Fixture with a live model whose library holds three games, entered in the order b, a, closing so
// that a sorted result can't come from the library order alone.
class LiveFramesTest : public testing::ModelTest {
 protected:
  LiveFramesTest() {
    model = makeLive();
    model->library.set(GameLibrary(
        {testing::gameWith(
             {.id = GameID{"b"}, .mainExe = "B.exe", .processNames = {"b-helper.exe"}}),
         testing::gameWith({.id = GameID{"a"}, .mainExe = "a.exe", .processNames = {"a.exe"}}),
         testing::gameWith({.id = GameID{"closing"}})}));
  }
  std::shared_ptr<AppModel> model;
};

TEST_F(LiveFramesTest, PlayingGamesComeSortedWithTheirProgramsLeavingOutClosingAndUnknownOnes) {
  // The id "gone" has no game in the library, and "closing" has one but is also put in the closing
  // map, so each is dropped for a different reason.
  model->playingSince.set(
      {{"b", Date{20}}, {"gone", Date{5}}, {"closing", Date{7}}, {"a", Date{30}}});
  model->closing.set({{"closing", Date{40}}});
  // Sorted by id and not by start, since a began at 30 and b at 20. The program a.exe is both main
  // program and process name of its game, yet is listed once.
  const std::vector<LiveFrames::Session> expected = {
      {.gameID = "a", .exes = {"a.exe"}, .since = Date{30}},
      {.gameID = "b", .exes = {"b-helper.exe", "B.exe"}, .since = Date{20}}};
  EXPECT_EQ(model->liveFrameSessions(), expected);
  // Demo mode alone empties the list; the playing games are still set.
  model->isDemo = true;
  EXPECT_TRUE(model->liveFrameSessions().empty());
}

TEST_F(LiveFramesTest, TheFeedActivityIsMirroredAndAViewUpdateAskedFor) {
  int notices = 0;
  model->onChange([&] { ++notices; });
  const ActivityItem item{.id = "feed:engine",
                          .scope = ActivityItem::Scope::engine(),
                          .title = "Downloading the engine",
                          .detail = std::nullopt,
                          .fraction = 0.5,
                          .cancellable = false,
                          .startedAt = Date{10},
                          .action = std::nullopt,
                          .finished = false,
                          .kind = ActivityItem::Kind::other};
  model->mirrorFeedActivity(item);
  EXPECT_EQ(model->feedActivity.get(), item);
  // Read before the main queue is drained, so a build run by the drain shows as a higher count.
  const long long builds = model->viewBuilds;
  model->mirrorFeedActivity(std::nullopt);
  EXPECT_FALSE(model->feedActivity.get());
  main->drain();
  EXPECT_GT(model->viewBuilds, builds);
  EXPECT_GT(notices, 0);
}

}  // namespace
}  // namespace ombrel
