// A game played from its page in the whole app on an X server, with Debian's Wine as its
// engine: the added game's page in the home's hero place starts it from its main button, the
// launch overlay follows the start, the playing panel stands in the action row while the
// program's window is up, Stop from that panel (confirmed) ends it, and the page comes back to
// rest saying how long the run played. A program that closes its window and goes on running a
// while shows the still-closing panel until it exits. Skipped without Xvfb or Debian's Wine.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "app/library_main_window.h"
#include "app/road/app_road_fixture.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/game_page_view.h"
#include "ui/game/game_title.h"
#include "ui/game/playing_panel.h"
#include "ui/game/run_question_copy.h"
#include "ui/kit/text_block.h"
#include "model/still_closing_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/status_tag.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_window_root.h"

namespace ombrel {
namespace {

using road::addedID;

class GamePageWineTest : public road::AppRoadWineTest {
 protected:
  HomeStage* stage() const {
    auto* window = dynamic_cast<LibraryMainWindow*>(libraryWindow());
    auto* library = window ? dynamic_cast<LibraryWindowRoot*>(window->root()) : nullptr;
    return library ? library->homeStage() : nullptr;
  }
  GamePageView* page() const {
    HomeStage* shown = stage();
    return shown && shown->isVisible() ? dynamic_cast<GamePageView*>(shown->heroContent())
                                       : nullptr;
  }
  const GameItem* game() const {
    const std::shared_ptr<const ViewState> view = app->model()->currentView();
    shown_ = view;
    return view ? view->game(addedID) : nullptr;
  }
  mutable std::shared_ptr<const ViewState> shown_;
};

// Answers the next question the app asks with the button of this text, once it is up.
void answerNextQuestion(const QString& button) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    for (QAbstractButton* choice : box->buttons()) {
      if (choice->text() != button) continue;
      poll->deleteLater();
      choice->click();
      return;
    }
  });
  poll->start(20);
}

TEST_F(GamePageWineTest, ThePagePlaysTheAddedGameShowsItPlayingAndStopEndsIt) {
  // The window stays up far longer than the test needs: only Stop ends the run.
  ASSERT_NO_FATAL_FAILURE(startApp(600));
  if (IsSkipped()) return;
  QWidget* window = libraryWindow();
  // Opened as a click on its cover or a palette row opens it, on the home.
  app->model()->select(addedID);
  QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return page() && page()->mainButton() && page()->mainButton()->isEnabled() &&
           page()->gameTitle()->accessibleName() == QStringLiteral("Window Probe");
  })) << "the home never showed the added game's page with its main button";
  EXPECT_EQ(page()->mainButton()->text(), QStringLiteral("Play"));
  EXPECT_TRUE(testing::savePicture(*window, "app-road-page-at-rest"));

  QTest::mouseClick(page()->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(within(std::chrono::minutes(2), [&] { return stage()->overlayContent() != nullptr; }))
      << "the launch overlay never showed";
  EXPECT_TRUE(testing::savePicture(*window, "app-road-page-launching"));

  ASSERT_TRUE(within(std::chrono::minutes(2), [&] {
    return page() && page()->playingPanel() && app->model()->running->games.contains(addedID);
  })) << "the page never showed the playing panel";
  EXPECT_EQ(page()->actionRow(), std::nullopt);
  // Past a minute the tag says for how long, and the run counts as a session.
  ASSERT_TRUE(within(std::chrono::minutes(3), [&] {
    PlayingPanel* panel = page() ? page()->playingPanel() : nullptr;
    return panel && panel->tag() && panel->tag()->text() != "Playing";
  })) << "the playing tag never said how long the game had played";
  EXPECT_TRUE(testing::savePicture(*window, "app-road-page-playing"));

  answerNextQuestion(QStringLiteral("Stop"));
  QTest::mouseClick(page()->playingPanel()->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(within(std::chrono::minutes(1),
                     [&] { return !app->model()->running->games.contains(addedID); }))
      << "Stop never ended the game";

  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    const GameItem* row = game();
    return page() && !page()->playingPanel() && !page()->stillClosingPanel() &&
           page()->mainButton() && page()->sessionTag() && row &&
           row->state.is<GameState::Installed>();
  })) << "the page never came back to rest with the run's play time";
  const double played = app->model()->playtime->seconds.at(addedID);
  EXPECT_GE(played, 60);
  ASSERT_TRUE(shown_->sessionEnd);
  EXPECT_EQ(page()->sessionTag()->text(), GamePageCopy::playedFor(shown_->sessionEnd->played));
  EXPECT_TRUE(testing::savePicture(*window, "app-road-page-played"));
}

TEST_F(GamePageWineTest, AProgramThatLingersAfterItsWindowShowsStillClosingThenThePageRests) {
  // The window stays past the start's early-exit time and past a minute of play with what
  // follows, then the program runs on without it long enough to be seen closing.
  ASSERT_NO_FATAL_FAILURE(startApp(road::AddedProgram{"closing.exe", {"60", "30"}}));
  if (IsSkipped()) return;
  QWidget* window = libraryWindow();
  app->model()->select(addedID);
  QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return page() && page()->mainButton() && page()->mainButton()->isEnabled() &&
           page()->gameTitle()->accessibleName() == QStringLiteral("Window Probe");
  })) << "the home never showed the added game's page with its main button";
  QTest::mouseClick(page()->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(within(std::chrono::minutes(2), [&] {
    return page() && page()->playingPanel() && app->model()->running->games.contains(addedID);
  })) << "the page never showed the playing panel; the game's state is case "
         << (game() ? static_cast<int>(game()->state.value.index()) : -1);

  // The window goes; the program is still there.
  ASSERT_TRUE(within(std::chrono::minutes(2), [&] {
    return page() && page()->stillClosingPanel() != nullptr;
  })) << "the page never showed the game still closing";
  EXPECT_TRUE(app->model()->running->games.contains(addedID));
  EXPECT_EQ(page()->playingPanel(), nullptr);
  EXPECT_EQ(page()->stillClosingPanel()->tag()->text(), StillClosingCopy::status());
  EXPECT_TRUE(page()->stillClosingPanel()->forceStopButton()->isVisible());
  const GameItem* row = game();
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->closingSince);
  EXPECT_TRUE(testing::savePicture(*window, "app-road-page-still-closing"));

  // It exits by itself, and the page rests asking how the short run went, saying how long
  // it played.
  ASSERT_TRUE(within(std::chrono::minutes(1),
                     [&] { return !app->model()->running->games.contains(addedID); }))
      << "the program never ended";
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    const GameItem* rested = game();
    return page() && !page()->playingPanel() && !page()->stillClosingPanel() &&
           page()->mainButton() && rested && rested->state.is<GameState::Installed>() &&
           shown_->runQuestion && page()->actionRow() && page()->actionRow()->shortQuestion;
  })) << "the page never came back to rest asking about the run";
  EXPECT_TRUE(testing::savePicture(*window, "app-road-page-after-closing"));
  EXPECT_EQ(page()->mainButton()->text(), QStringLiteral("Play"));
  EXPECT_GE(app->model()->playtime->seconds.at(addedID), 60);
  const RunQuestion question = *shown_->runQuestion;
  EXPECT_EQ(question.gameID(), addedID);
  EXPECT_GE(question.played, 60);
  const std::string asked = RunQuestionCopy::titleLine("Window Probe", question.played);
  bool shownText = false;
  // By the C++ type: the kit's text blocks don't declare themselves to Qt's type system.
  for (QWidget* child : page()->findChildren<QWidget*>())
    if (auto* text = dynamic_cast<TextBlock*>(child))
      shownText = shownText || (text->isVisible() && text->text() == asked);
  EXPECT_TRUE(shownText) << "the page does not say \"" << asked << "\"";
}

}  // namespace
}  // namespace ombrel
