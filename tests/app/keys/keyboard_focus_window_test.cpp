// Where the player's keys go in the app's windows, on an X server of the test's own: a sheet
// chosen from the palette takes the typing, Escape leaves What's New and Help, and the window
// has the keys again once the removal question is answered. Keys are sent to the window, as
// the server sends them, and go where the window's focus is.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/live_library.h"
#include "support/test_support.h"
#include "ui/game/game_check_sheet.h"
#include "ui/kit/menu_actions.h"
#include "ui/library/command_palette.h"
#include "ui/library/whats_new_sheet.h"
#include "ui/library/window_sheets.h"
#include "ui/settings/help_window.h"

namespace ombrel {
namespace {

using Sheet = LibraryUIState::Sheet;

class KeyboardFocusWindowTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "no X server to hand the keys";
    writeGames(2);
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(serveUntil([&] { return QApplication::activeWindow() == window; }))
        << "the library window never became active";
  }

  LibraryUIState& ui() const { return libraryRoot()->ui(); }
  QWidget* sheet() const { return libraryRoot()->sheetHost()->content(); }

  // Keys as the server delivers them: to the window, which hands them to its focus.
  static void press(QWidget* to, Qt::Key key) {
    ASSERT_NE(to->windowHandle(), nullptr);
    QTest::keyClick(to->windowHandle(), key);
  }
  static void type(QWidget* to, const std::string& text) {
    ASSERT_NE(to->windowHandle(), nullptr);
    for (char letter : text) QTest::keyClick(to->windowHandle(), letter);
  }

  HelpWindow* help() const { return dynamic_cast<HelpWindow*>(scenes->window(SceneID::help)); }

  // No Steam traffic: a lookup the sheet starts finds Steam unreachable at once.
  testing::ScopedEnv offline_{"OMBREL_OFFLINE", "1"};
};

TEST_F(KeyboardFocusWindowTest, CheckAGameChosenInThePaletteTakesTheTypingAndReturnAsks) {
  ui().openPalette();
  auto* palette = dynamic_cast<CommandPalette*>(libraryRoot()->commandPalette());
  ASSERT_NE(palette, nullptr);
  ASSERT_TRUE(serveUntil([&] { return QApplication::focusWidget() == palette->field(); }))
      << "the palette's field never had the keys";
  type(window, "check a game");
  serve();
  press(window, Qt::Key_Return);
  ASSERT_TRUE(serveUntil([&] { return dynamic_cast<GameCheckSheet*>(sheet()) != nullptr; }))
      << "the palette's choice opened no game check";
  auto* check = dynamic_cast<GameCheckSheet*>(sheet());
  // The palette fades out after the sheet opened; the keys stay with the sheet.
  ASSERT_TRUE(serveUntil([&] { return !palette->isVisible(); }));
  serve();
  EXPECT_EQ(QApplication::focusWidget(), check->field());

  type(window, "zqxw vlyk");
  serve();
  EXPECT_EQ(check->field()->text().toStdString(), "zqxw vlyk");
  EXPECT_EQ(check->model().text(), "zqxw vlyk");

  ASSERT_TRUE(check->model().canLookUp()) << "a name nothing here knows can be asked about";
  QPointer<GameCheckSheet> shown = check;
  press(window, Qt::Key_Return);
  // The sheet's closing goes through the window's queue: a few rounds let it happen.
  for (int round = 0; round < 5; ++round) serve();
  ASSERT_TRUE(shown && ui().shownSheet() && ui().shownSheet()->is<Sheet::GameCheck>())
      << "Return closed the sheet instead of asking";
  EXPECT_NE(shown->model().lookup().kind, GameCheckLookup::Kind::idle) << "nothing was asked";
}

TEST_F(KeyboardFocusWindowTest, EscapeClosesWhatsNewFromAnyOfItsParts) {
  // Its own keys, and a button of it given the keys by a click or by Tab.
  const std::vector<std::pair<const char*, std::function<QWidget*(QWidget*)>>> starts = {
      {"the sheet as it opens", [](QWidget*) -> QWidget* { return nullptr; }},
      {"its Continue button",
       [](QWidget* shown) -> QWidget* { return shown->findChild<QWidget*>("whatsNewContinue"); }},
  };
  for (const auto& [name, focus] : starts) {
    SCOPED_TRACE(name);
    ui().show(Sheet{Sheet::WhatsNew{}});
    ASSERT_TRUE(serveUntil([&] { return dynamic_cast<WhatsNewSheet*>(sheet()) != nullptr; }));
    if (QWidget* part = focus(sheet())) {
      part->setFocus(Qt::TabFocusReason);
      serve();
      ASSERT_EQ(QApplication::focusWidget(), part);
    }
    press(window, Qt::Key_Escape);
    EXPECT_TRUE(serveUntil([&] { return !ui().shownSheet().has_value(); }))
        << "Escape left What's New up";
    ui().show(std::nullopt);
    serve();
  }
}

TEST_F(KeyboardFocusWindowTest, EscapeClosesHelpAndClearsASearchFirst) {
  struct Case {
    const char* name;
    // Where the keys are before Escape.
    std::function<void(HelpWindow&)> focus;
    // Escapes before the window closes: a search field holding a text is cleared first.
    int escapes;
  };
  const std::vector<Case> cases = {
      {"the empty search field", [](HelpWindow& shown) { shown.searchField()->setFocus(); }, 1},
      {"a topic's row",
       [](HelpWindow& shown) {
         ASSERT_FALSE(shown.rows().empty());
         shown.rows().front()->setFocus(Qt::TabFocusReason);
       },
       1},
      {"the search field holding a search",
       [](HelpWindow& shown) {
         shown.searchField()->setFocus();
         shown.searchField()->setText(QStringLiteral("controller"));
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenes->showHelp(std::nullopt, std::nullopt);
    serve();
    HelpWindow* shown = help();
    ASSERT_NE(shown, nullptr);
    shown->activateWindow();
    ASSERT_TRUE(serveUntil([&] { return QApplication::activeWindow() == shown; }));
    c.focus(*shown);
    ASSERT_TRUE(serveUntil([&] { return QApplication::focusWidget() != nullptr; }));
    for (int escape = 1; escape < c.escapes; ++escape) {
      press(shown, Qt::Key_Escape);
      serve();
      EXPECT_TRUE(shown->isVisible()) << "Escape closed the window over a typed search";
      EXPECT_TRUE(shown->searchField()->text().isEmpty());
    }
    press(shown, Qt::Key_Escape);
    EXPECT_TRUE(serveUntil([&] { return !shown->isVisible(); })) << "Escape left Help open";
    shown->hide();
    serve();
  }
}

// Answers the next question the app asks with its Cancel button or with Escape.
void answerNextQuestion(bool byEscape, QString* asked) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, byEscape, asked] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->buttons().isEmpty() || QApplication::activeWindow() != box) return;
    poll->deleteLater();
    *asked = box->text();
    if (byEscape) return QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    for (QAbstractButton* choice : box->buttons())
      if (box->buttonRole(choice) == QMessageBox::RejectRole) return choice->click();
  });
  poll->start(10);
}

TEST_F(KeyboardFocusWindowTest, AfterTheRemovalQuestionTheWindowHasTheKeysWhereTheyWere) {
  std::shared_ptr<MenuActions> actions = MenuActions::shared(model);
  ASSERT_NE(actions, nullptr);
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "answered with Escape" : "answered with Cancel");
    QWidget* before = libraryRoot()->keyCatcher();
    before->setFocus(Qt::OtherFocusReason);
    serve();
    ASSERT_EQ(QApplication::focusWidget(), before);
    QString asked;
    answerNextQuestion(byEscape, &asked);
    actions->remove("g0", "Game 0");
    EXPECT_TRUE(asked.contains(QStringLiteral("Game 0"))) << asked.toStdString();
    EXPECT_NE(model->library->game(GameID{"g0"}), nullptr) << "a cancelled removal removed";
    EXPECT_TRUE(serveUntil([&] {
      return QApplication::activeWindow() == window && QApplication::focusWidget() == before;
    })) << "the window never had the keys again";
    // A key reaches the window's shortcuts again: Ctrl+K opens the palette.
    QTest::keyClick(window->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(serveUntil([&] { return ui().paletteOpen(); })) << "the key went nowhere";
    ui().closePalette();
    ASSERT_TRUE(serveUntil([&] { return !libraryRoot()->commandPalette()->isVisible(); }));
  }
}

}  // namespace
}  // namespace ombrel
