// The home's shelf in the library window as the app assembles it, with no order handed in:
// the window walks the shelf's own order, marks the home's game with the ring, lays the home
// out around the shelf's height, and opens the game context menu on a cover.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "support/qt/qt_testing.h"
#include "ui/library/cover_tile.h"
#include "ui/library/game_context_menu.h"
#include "ui/library/home_stage.h"
#include "ui/library/views/wired_window.h"

namespace ombrel {
namespace {

using testing::fixtureGame;
using testing::WiredWindow;

// 25 library games, the later ones played more recently, so the order is not the rows'.
ViewState bigLibrary() {
  ViewState state;
  for (int index = 0; index < 25; ++index) {
    GameItem game = fixtureGame("g" + std::to_string(index), "Game " + std::to_string(index),
                                index + 1);
    game.lastPlayed = Date{1000.0 + index};
    state.games.edit().push_back(std::move(game));
  }
  return state;
}

bool pressOn(QWidget* target, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  event.ignore();
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

class WiredShelf : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

TEST_F(WiredShelf, ShowsTheShelfOrderWithFavouritesFirstAndAtMostTwenty) {
  WiredWindow w(bigLibrary());
  LibraryCollections::shared()->setFavorite("g2", true);
  LibraryCollections::shared()->setFavorite("g5", true);
  const std::vector<std::string> ids = w.shelfIDs();
  ASSERT_EQ(ids.size(), ShelfOrder::maxShown);
  // Favourites first, each part by last play, latest first.
  EXPECT_EQ(ids[0], "g5");
  EXPECT_EQ(ids[1], "g2");
  EXPECT_EQ(ids[2], "g24");
  EXPECT_EQ(ids[3], "g23");
  EXPECT_EQ(w.shelf()->order().more, 5u);
  // With nothing selected the home shows the first game of that order, and the ring marks it.
  ASSERT_NE(w.root->homeGame(), nullptr);
  EXPECT_EQ(w.root->homeGame()->id, "g5");
  EXPECT_EQ(w.shelf()->selectedID(), std::optional<std::string>("g5"));
  EXPECT_TRUE(w.shelf()->ringRect().has_value());
  EXPECT_TRUE(w.shelf()->allGamesTile()->isVisibleTo(w.shelf()));
}

TEST_F(WiredShelf, ArrowKeysMoveTheRingAlongTheShelfOrder) {
  WiredWindow w(bigLibrary());
  LibraryCollections::shared()->setFavorite("g2", true);
  ASSERT_EQ(w.shelfIDs()[0], "g2");
  EXPECT_TRUE(pressOn(w.root->keyCatcher(), Qt::Key_Right));
  EXPECT_EQ(w.calls, std::vector<std::string>{"select g24"});
  EXPECT_EQ(w.shelf()->selectedID(), std::optional<std::string>("g24"));
  const QRectF art =
      w.shelf()->cover("g24")->artRect().translated(w.shelf()->cover("g24")->mapTo(w.shelf(), QPoint()));
  // Reduce Motion: the ring stands on the art itself.
  EXPECT_EQ(w.shelf()->ringRect(), std::optional<QRectF>(art));
  EXPECT_TRUE(pressOn(w.root->keyCatcher(), Qt::Key_Left));
  EXPECT_EQ(w.shelf()->selectedID(), std::optional<std::string>("g2"));
  // Left on the first is handled and keeps it.
  EXPECT_TRUE(pressOn(w.root->keyCatcher(), Qt::Key_Left));
  EXPECT_EQ(w.calls, (std::vector<std::string>{"select g24", "select g2"}));
}

TEST_F(WiredShelf, AfterAClickOnACoverTheArrowKeysStillMoveTheSelection) {
  WiredWindow w(bigLibrary());
  w.root->show();
  QApplication::setActiveWindow(w.root.get());
  ShelfCover* clicked = w.shelf()->cover("g20");
  ASSERT_NE(clicked, nullptr);
  clicked->setFocus(Qt::MouseFocusReason);
  clicked->click();
  EXPECT_EQ(w.shelf()->selectedID(), std::optional<std::string>("g20"));
  ASSERT_EQ(QApplication::focusWidget(), clicked);
  // The focused cover hands the arrows to the window, which walks the order.
  EXPECT_TRUE(pressOn(clicked, Qt::Key_Right));
  EXPECT_EQ(w.shelf()->selectedID(), std::optional<std::string>("g19"));
  EXPECT_TRUE(pressOn(QApplication::focusWidget(), Qt::Key_Left));
  EXPECT_TRUE(pressOn(QApplication::focusWidget(), Qt::Key_Left));
  EXPECT_EQ(w.shelf()->selectedID(), std::optional<std::string>("g21"));
  EXPECT_EQ(w.calls, (std::vector<std::string>{"select g20", "select g19", "select g20",
                                               "select g21"}));
}

TEST_F(WiredShelf, ACoversMenuIsTheGameContextMenu) {
  WiredWindow w;
  w.root->show();
  ShelfCover* cover = w.shelf()->cover("g3");
  ASSERT_NE(cover, nullptr);
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(30, 60),
                          cover->mapToGlobal(QPoint(30, 60)));
  QApplication::sendEvent(cover, &click);
  QMenu* menu = w.shelf()->contextMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> shown;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) shown.push_back(action->text().toStdString());
  std::vector<std::string> expected;
  for (const auto& entry : GameContextMenu::entries(*w.store.view().game("g3"), w.store.view(),
                                                    false))
    expected.push_back(GameContextMenu::menuText(entry.title).toStdString());
  EXPECT_EQ(shown, expected);
  // Favorite files the game with the window's collections, and the shelf puts it first.
  for (QAction* action : menu->actions())
    if (action->text() == "Favorite") action->trigger();
  menu->close();
  EXPECT_TRUE(LibraryCollections::shared()->isFavorite("g3"));
  EXPECT_EQ(w.shelfIDs().front(), "g3");
}

TEST_F(WiredShelf, ACompactWindowHasTheCompactShelfAndTheHomeFollowsItsHeight) {
  WiredWindow w;
  // Shown, so that sizes reach the window.
  w.root->show();
  w.root->resize(1280, 820);
  Shelf* shelf = w.shelf();
  const auto homeBottomGap = [&] {
    return shelf->geometry().top() - w.root->homeStage()->geometry().bottom() - 1;
  };
  EXPECT_FALSE(shelf->compact());
  EXPECT_EQ(shelf->covers().front()->artRect().width(), Cover::standardWidth);
  EXPECT_EQ(homeBottomGap(), 40);
  EXPECT_EQ(shelf->geometry().bottom(), w.root->height() - 1);

  w.root->resize(1100, 740);
  EXPECT_TRUE(w.root->compact());
  EXPECT_TRUE(shelf->compact());
  EXPECT_EQ(shelf->covers().front()->artRect().width(), Cover::compactWidth);
  EXPECT_EQ(shelf->geometry().height(), shelf->sizeHint().height());
  EXPECT_EQ(homeBottomGap(), 16);

  // A favourite labels the row: the shelf grows and the home stage gives way at once.
  const int before = shelf->geometry().height();
  LibraryCollections::shared()->setFavorite("g4", true);
  EXPECT_EQ(shelf->geometry().height(), before + static_cast<int>(Shelf::labelHeight));
  EXPECT_EQ(shelf->geometry().bottom(), w.root->height() - 1);
  EXPECT_EQ(homeBottomGap(), 16);
  EXPECT_TRUE(testing::savePicture(*w.root, "wired-shelf-compact-favourite"));
}

TEST_F(WiredShelf, TheShelfStepsBackWhileTheHomesGameLaunchesUnlessHighContrast) {
  for (const bool contrast : {false, true}) {
    SCOPED_TRACE(contrast ? "high contrast" : "standard");
    WiredWindow w;
    Environment::Layer layer;
    layer.demoHighContrast = contrast;
    Environment::adjust(w.root.get(), layer);
    w.publish([](ViewState& state) { state.selectedID = "g2"; });
    EXPECT_FALSE(w.shelf()->stepBack());
    LaunchProgress launch;
    launch.steps = {LaunchProgress::Step::startingGame()};
    launch.current = LaunchProgress::Step::startingGame();
    w.publish([&](ViewState& state) {
      state.games.edit()[1].state = GameState::starting(launch);
    });
    EXPECT_EQ(w.shelf()->stepBack(), !contrast);
    EXPECT_EQ(w.shelf()->ringOpacity(), contrast ? 1 : LaunchStepBack::dim);
    EXPECT_EQ(w.shelf()->cover("g2")->tile()->options().stepBack, !contrast);
    // All Games never steps back.
    w.ui().showAllGames();
    EXPECT_FALSE(w.shelf()->stepBack());
  }
}

TEST_F(WiredShelf, Pictures) {
  WiredWindow w(bigLibrary());
  LibraryCollections::shared()->setFavorite("g2", true);
  w.root->resize(1280, 820);
  w.root->show();
  QApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(*w.root, "wired-shelf-favourites-first"));
}

}  // namespace
}  // namespace ombrel
