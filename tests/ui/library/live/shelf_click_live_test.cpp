// The home's shelf on an X server, clicked with the mouse as a player does: the clicked cover
// takes the selection and the focus, and the arrow keys pressed afterwards still walk the
// shelf's order instead of being swallowed by the cover.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/qt/qt_testing.h"
#include "ui/library/views/wired_window.h"

namespace ombrel {
namespace {

using testing::fixtureGame;

// Eight games, the later ones played more recently: the shelf shows g7 first.
ViewState playedLibrary() {
  ViewState state;
  for (int index = 0; index < 8; ++index) {
    GameItem game = fixtureGame("g" + std::to_string(index), "Game " + std::to_string(index),
                                index + 1);
    game.lastPlayed = Date{1000.0 + index};
    state.games.edit().push_back(std::move(game));
  }
  return state;
}

class ShelfClickLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "no X server (Xvfb) to show the window on";
  }
};

TEST_F(ShelfClickLiveTest, AfterAMouseClickOnACoverRightMovesTheSelection) {
  testing::WiredWindow w(playedLibrary());
  w.root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.root.get()));
  w.root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.root.get()));
  const std::vector<std::string> ids = w.shelfIDs();
  ASSERT_EQ(ids, (std::vector<std::string>{"g7", "g6", "g5", "g4", "g3", "g2", "g1", "g0"}));

  struct Step {
    const char* name;
    std::string clicked;
    Qt::Key key;
    std::string after;
  };
  const Step steps[] = {
      {"right after a click", "g5", Qt::Key_Right, "g4"},
      {"left after a click", "g2", Qt::Key_Left, "g3"},
      {"right after a click on the first", "g7", Qt::Key_Right, "g6"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ShelfCover* cover = w.shelf()->cover(step.clicked);
    ASSERT_NE(cover, nullptr);
    const QPoint middle = cover->artRect().center().toPoint();
    QTest::mouseClick(cover, Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.shelf()->selectedID() == std::optional<std::string>(step.clicked); }))
        << "the click selects its cover";
    // The key goes wherever the focus went with the click, as a player's press does.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, step.key);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.shelf()->selectedID() == std::optional<std::string>(step.after); }))
        << "selected: " << w.shelf()->selectedID().value_or("none");
    EXPECT_EQ(w.calls.back(), "select " + step.after);
  }
  EXPECT_TRUE(testing::savePicture(*w.root, "live-shelf-after-click"));
}

}  // namespace
}  // namespace ombrel
