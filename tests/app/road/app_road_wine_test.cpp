// The newcomer's road through the whole app on an X server, with Debian's Wine as its engine:
// the app starts on a data root holding a Steam bottle and a game the player added, the grid
// shows both, a click on the added game's play capsule starts it through the model, its
// cover says it is playing, and once the program ends the cover is back to ready. Skipped
// without Xvfb or Debian's Wine.
#include "app/road/app_road_fixture.h"

namespace ombrel {
namespace {

using road::AppRoadWineTest;
using road::addedID;
using road::steamID;
namespace fs = std::filesystem;

TEST_F(AppRoadWineTest, TheGridShowsBothGamesAndPlaysTheAddedOneUntilItEnds) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  if (IsSkipped()) return;
  QWidget* window = libraryWindow();
  QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] { return tile(addedID) && tile(steamID); }))
      << "the grid never showed both games";
  EXPECT_EQ(tile(addedID)->title.toStdString(), "Window Probe");
  EXPECT_EQ(tile(steamID)->title.toStdString(), "Garry's Mod");
  EXPECT_TRUE(tileIs(addedID, [](const GameState& s) { return s.is<GameState::Installed>(); }));
  // The picture shows the covers at rest, once the page's reveal has run.
  within(std::chrono::seconds(3), [&] {
    return !grid()->intro() && !grid()->reveal(addedID) && !grid()->reveal(steamID);
  });
  EXPECT_TRUE(testing::savePicture(*window, "app-road-grid"));

  // The pointer on the cover offers the play capsule; a click on it starts the game.
  GamesGrid* shown = grid();
  shown->scrollToGame(addedID);
  const std::optional<QRectF> cover = shown->tileRect(addedID);
  ASSERT_TRUE(cover);
  QTest::mouseMove(shown->viewport(), cover->center().toPoint());
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return shown->showsPlay(addedID); }));
  const std::optional<QRectF> play = shown->playRect(addedID);
  ASSERT_TRUE(play);
  QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, play->center().toPoint());

  ASSERT_TRUE(within(std::chrono::minutes(2),
                     [&] {
                       return tileIs(addedID,
                                     [](const GameState& s) { return s.is<GameState::Playing>(); });
                     }))
      << "the cover never showed the game playing: " << described(addedID);
  EXPECT_TRUE(app->model()->running->games.contains(addedID));
  EXPECT_TRUE(testing::savePicture(*window, "app-road-playing"));

  ASSERT_TRUE(within(std::chrono::minutes(1),
                     [&] {
                       return tileIs(addedID, [](const GameState& s) {
                         return s.is<GameState::Installed>();
                       });
                     }))
      << "the cover never came back to ready after the game ended: " << described(addedID);
  EXPECT_FALSE(app->model()->running->games.contains(addedID));
  EXPECT_GT(app->model()->playtime->seconds.at(addedID), 20);
}

}  // namespace
}  // namespace ombrel
