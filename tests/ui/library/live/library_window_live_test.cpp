// The library window as the app wires it, shown on an X server and driven by keys and clicks
// the way a player's arrive: Ctrl+K opens the palette, typing narrows the shelf, a
// typed fragment finds a game and Ctrl+Return starts it through the model's closure, and a
// store tag opens its panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "model/library_command.h"
#include "support/qt/qt_testing.h"
#include "ui/library/store_panel.h"
#include "ui/library/store_tags.h"
#include "ui/library/views/wired_window.h"

namespace ombrel {
namespace {

using Calls = std::vector<std::string>;

// The wired window shown and active, with an app-wide Ctrl+K that sends the focused window the
// search command, as the app's "Search Games and Actions…" does.
struct LiveWindow {
  LiveWindow() {
    auto* palette = new QAction(window.root.get());
    palette->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    palette->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(palette, &QAction::triggered, palette, [this] {
      handleLibraryCommand(window.ui(), LibraryCommand::of(LibraryCommand::Kind::search));
    });
    window.root->addAction(palette);
    window.root->show();
    shown = QTest::qWaitForWindowExposed(window.root.get());
    window.root->activateWindow();
    shown = shown && QTest::qWaitForWindowActive(window.root.get());
  }

  testing::WiredWindow window;
  bool shown = false;
};

class LibraryWindowLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "no X server (Xvfb) to show the window on";
  }
};

TEST_F(LibraryWindowLiveTest, CtrlKFindsAGameByAFragmentAndStartsItThroughTheModel) {
  LiveWindow live;
  ASSERT_TRUE(live.shown);
  testing::WiredWindow& w = live.window;
  ASSERT_EQ(w.shelfIDs().size(), 5u);

  QTest::keyClick(w.root.get(), Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(w.ui().paletteOpen());
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.palette()->field(); }));
  // The field the player types into lies over the top bar's search capsule.
  EXPECT_EQ(w.palette()->queryField()->geometry().topLeft(), w.capsule().topLeft());

  QTest::keyClicks(QApplication::focusWidget(), "lantern");
  EXPECT_EQ(w.ui().allGames().query(), "lantern");
  std::vector<std::string> narrowed = w.shelfIDs();
  std::sort(narrowed.begin(), narrowed.end());
  EXPECT_EQ(narrowed, (std::vector<std::string>{"g1", "g4"}));
  QTest::keyClicks(QApplication::focusWidget(), " lane");
  EXPECT_EQ(w.shelfIDs(), std::vector<std::string>{"g1"});
  ASSERT_NE(w.palette()->current(), nullptr);
  EXPECT_EQ(w.palette()->current()->title, "Lantern Lane");
  EXPECT_TRUE(testing::savePicture(*w.root, "live-window-palette"));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(w.calls, (Calls{"select g1", "play g1"}));
  EXPECT_FALSE(w.palette()->isVisible());
  EXPECT_EQ(w.shelfIDs().size(), 5u) << "choosing clears the search";
  // The keys are the window's again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.root->keyCatcher(); }));
}

TEST_F(LibraryWindowLiveTest, EscapeOnTheHomeClosesThePaletteAndClearsTheSearch) {
  LiveWindow live;
  ASSERT_TRUE(live.shown);
  testing::WiredWindow& w = live.window;
  QTest::mouseClick(w.bar()->searchField(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.palette()->field(); }));
  QTest::keyClicks(QApplication::focusWidget(), "road");
  EXPECT_EQ(w.shelfIDs(), std::vector<std::string>{"g3"});
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(w.ui().paletteOpen());
  EXPECT_EQ(w.ui().allGames().query(), "");
  EXPECT_EQ(w.shelfIDs().size(), 5u);
  EXPECT_TRUE(w.calls.empty());
}

TEST_F(LibraryWindowLiveTest, AStoreTagOpensItsPanelUnderTheTag) {
  LiveWindow live;
  ASSERT_TRUE(live.shown);
  testing::WiredWindow& w = live.window;
  StoreMenuAllButton* tag = w.bar()->storeMenu()->tag();
  QTest::mouseClick(tag, Qt::LeftButton);
  ASSERT_TRUE(tag->showing());
  const std::vector<StoreMenuPanel*> panels = tag->panels();
  ASSERT_EQ(panels.size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panels[0]->isVisible(); }));
  const QPoint tagBottom = tag->mapToGlobal(QPoint(0, tag->height()));
  EXPECT_GE(panels[0]->mapToGlobal(QPoint()).y(), tagBottom.y());
  EXPECT_TRUE(testing::savePicture(*w.root, "live-window-store-panel"));
  const auto texts = panels[0]->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Open Steam"), texts.end());
  tag->setShowing(false);
  EXPECT_FALSE(tag->showing());
}

}  // namespace
}  // namespace ombrel
