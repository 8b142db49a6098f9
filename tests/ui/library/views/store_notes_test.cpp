/*
 * Checks the sheet that warns before a game is installed, by pressing its buttons and keys and
 * reading the calls it makes. A view state goes into a window's view store, and the sheet looks
 * there for its game and for a notice carrying the same game id. The sheet's operations and its
 * dismissal write to one shared list, so a test can compare their order too.
 */
#include "ui/library/store_notes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using testing::WindowState;

// The sheet over a view state, writing down the model operations and the dismissal in the
// order they come.
struct NoticeSheet {
  explicit NoticeSheet(ViewState view, std::string gameID = "cn-1") : window(std::move(view)) {
    // These callbacks keep a pointer to this object, so it must stay where it was built and not be
    // copied or moved.
    InstallNoticeOperations operations;
    operations.clear = [this] { calls.push_back("clear"); };
    operations.confirm = [this] { calls.push_back("confirm"); };
    // A missing topic is written as "help " with nothing after it; the second argument is not
    // recorded.
    operations.showHelp = [this](std::optional<std::string> topic, std::optional<std::string>) {
      calls.push_back("help " + topic.value_or(""));
    };
    sheet = std::make_unique<InstallNoticeSheet>(std::move(gameID), window.views.get(), operations,
                                                 [this] { calls.push_back("dismiss"); });
    sheet->resize(sheet->sizeHint());
    sheet->show();
  }

  // Members are built in the order they are declared, so this one makes sure the application
  // exists before the window and the sheet, which Qt requires of widgets.
  bool app = (testing::qtApp(), true);
  // Declared before the sheet and so destroyed after it, since the sheet is given a pointer to
  // this window's views.
  WindowState window;
  std::vector<std::string> calls;
  std::unique_ptr<InstallNoticeSheet> sheet;
};

GameItem chinaGame() {
  GameItem game =
      testing::storeGame("cn-1", "Overwatch", Store::battlenetCN, GameState::notInstalled());
  game.support = Support::preview;
  return game;
}

// The list holds cn-1 whatever id is passed; gameID decides only whom the notice is for.
ViewState withNotice(std::string gameID) {
  ViewState view;
  view.games = {chinaGame()};
  view.installNotice =
      InstallNotice{std::move(gameID), "Overwatch is a Preview here",
                    "NetEase’s anti-cheat doesn’t support this computer.", "Install Preview"};
  return view;
}

TEST(InstallNoticeSheet, ShowsTheNoticeAndEachButtonRunsItsOperationBeforeClosing) {
  NoticeSheet s(withNotice("cn-1"));
  EXPECT_EQ(s.sheet->titleText()->text(), "Overwatch is a Preview here");
  EXPECT_FALSE(s.sheet->messageText()->isHidden());
  EXPECT_NE(s.sheet->supportTag(), nullptr);
  EXPECT_EQ(s.sheet->confirmButton()->text(), "Install Preview");
  EXPECT_TRUE(s.sheet->confirmButton()->isEnabled());
  EXPECT_TRUE(testing::savePicture(*s.sheet, "install-notice"));
  s.sheet->confirmButton()->click();
  EXPECT_EQ(s.calls, (std::vector<std::string>{"confirm", "dismiss"}));

  // A new sheet for each button keeps the calls of one out of the list of the next.
  NoticeSheet cancelled(withNotice("cn-1"));
  cancelled.sheet->cancelButton()->click();
  EXPECT_EQ(cancelled.calls, (std::vector<std::string>{"clear", "dismiss"}));

  NoticeSheet help(withNotice("cn-1"));
  help.sheet->helpButton()->click();
  // Help leaves the sheet open: no dismissal follows it.
  EXPECT_EQ(help.calls, std::vector<std::string>{"help battlenet-china"});
}

TEST(InstallNoticeSheet, ReturnCancelsAndNeverInstalls) {
  NoticeSheet s(withNotice("cn-1"));
  // Return must act as Cancel although the confirm button is enabled here.
  QTest::keyClick(s.sheet.get(), Qt::Key_Return);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"clear", "dismiss"}));
}

TEST(InstallNoticeSheet, ANoticeForAnotherGameCountsAsNone) {
  NoticeSheet s(withNotice("other"));
  // The title falls back to the game's own, and confirming is blocked.
  EXPECT_EQ(s.sheet->titleText()->text(), "Overwatch");
  EXPECT_TRUE(s.sheet->messageText()->isHidden());
  EXPECT_EQ(s.sheet->confirmButton()->text(), "Install Anyway");
  EXPECT_FALSE(s.sheet->confirmButton()->isEnabled());
  s.sheet->cancelButton()->click();
  EXPECT_EQ(s.calls, (std::vector<std::string>{"clear", "dismiss"}));

  // With no game either, the title is empty and the support tag is missing, but help stays.
  NoticeSheet empty(ViewState{});
  EXPECT_EQ(empty.sheet->titleText()->text(), "");
  EXPECT_EQ(empty.sheet->supportTag(), nullptr);
  EXPECT_NE(empty.sheet->helpButton(), nullptr);
  EXPECT_FALSE(empty.sheet->confirmButton()->isEnabled());
}

TEST(InstallNoticeSheet, FollowsTheViewState) {
  NoticeSheet s(ViewState{});
  // The sheet started with nothing, so what it shows next can only come from this publish.
  s.window.publish(withNotice("cn-1"));
  EXPECT_EQ(s.sheet->titleText()->text(), "Overwatch is a Preview here");
  EXPECT_TRUE(s.sheet->confirmButton()->isEnabled());
}

}  // namespace
}  // namespace ombrel
