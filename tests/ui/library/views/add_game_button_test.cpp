/*
 * Presses a round button in three settings and checks where the request to add a game ends up.
 * With an opener callback, the press goes to that callback and the button presents nothing itself.
 * The window's opener turns the same request into the window state's shown sheet. With no opener,
 * the button keeps the request in presented() and lays a sheet of its own over its host until it
 * is dismissed or Escape is pressed.
 */
#include "ui/library/add_game_button.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using Sheet = LibraryUIState::Sheet;

class AddGameButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

TEST_F(AddGameButtonTest, SaysAddAGame) {
  AddGameButton button;
  EXPECT_EQ(button.accessibleName().toStdString(), "Add a Game");
  EXPECT_EQ(button.toolTip().toStdString(), "Add a Game");
  EXPECT_EQ(button.sizeHint(), QSize(28, 28));
  EXPECT_EQ(button.style().rest, Brand::stoneColor);
}

TEST_F(AddGameButtonTest, WithAnOpenerAPressAsksItOnceForTheChooser) {
  std::vector<AddGameStart> asked;
  testing::CanvasHost host;
  host.resize(200, 120);
  // The host is the parent and owns the button, so the test never deletes it.
  auto* button =
      new AddGameButton([&](const AddGameStart& start) { asked.push_back(start); }, &host);
  button->move(86, 46);
  host.show();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(asked, (std::vector<AddGameStart>{AddGameStart::chooser()}));
  EXPECT_FALSE(button->presented());
  EXPECT_EQ(button->ownSheet(), nullptr);
  testing::savePicture(host, "add_game_button");
}

TEST_F(AddGameButtonTest, InTheWindowThePressQueuesTheAddGameSheet) {
  testing::WindowState window;
  AddGameButton button(AddGameButton::openerOf(window.ui.get()));
  button.click();
  // Stops the test here on an empty optional, since the next line dereferences it.
  ASSERT_TRUE(window.ui->shownSheet());
  EXPECT_EQ(*window.ui->shownSheet(), Sheet{Sheet::AddGame{AddGameStart::chooser()}});
  EXPECT_FALSE(button.presented());
}

TEST_F(AddGameButtonTest, WithoutAnOpenerItShowsItsOwnSheetEachTime) {
  testing::CanvasHost host;
  host.resize(900, 600);
  auto* button = new AddGameButton({}, &host);
  button->move(860, 12);
  host.show();
  // The second press shows that dismissing leaves the button ready to build a new sheet.
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    button->click();
    ASSERT_TRUE(button->presented());
    EXPECT_EQ(*button->presented(), AddGameStart::chooser());
    ASSERT_NE(button->ownSheet(), nullptr);
    EXPECT_TRUE(button->ownSheet()->isVisible());
    // The sheet covers the whole host, although the button that opened it sits in a corner.
    EXPECT_EQ(button->ownSheet()->geometry(), host.rect());
    if (press == 0) testing::savePicture(host, "add_game_button_own_sheet");
    button->dismissSheet();
    EXPECT_FALSE(button->presented());
    EXPECT_EQ(button->ownSheet(), nullptr);
  }
}

TEST_F(AddGameButtonTest, EscapeClosesItsOwnSheet) {
  testing::CanvasHost host;
  host.resize(900, 600);
  auto* button = new AddGameButton({}, &host);
  host.show();
  button->click();
  ASSERT_NE(button->ownSheet(), nullptr);
  QTest::keyClick(button->ownSheet(), Qt::Key_Escape);
  EXPECT_FALSE(button->presented());
}

}  // namespace
}  // namespace ombrel
