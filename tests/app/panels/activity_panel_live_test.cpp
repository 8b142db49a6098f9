// The activity panel on a desktop-sized screen of an X server of the tests' own: with more
// cards than the screen holds it keeps to the screen and scrolls them under the wheel; and a
// card raised while a sheet dims the window is seen above the dimming at once, as the X
// server stacks the windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <filesystem>
#include <string>
#include <vector>

#include "app/live_library.h"
#include "model/task_center.h"
#include "platform/file_manager.h"
#include "platform/process.h"
#include "support/stand_in_opener.h"
#include "support/test_support.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/activity_popover.h"
#include "ui/kit/issue_card.h"
#include "ui/library/top_bar.h"
#include "ui/library/window_sheets.h"
#include "ui/settings/game_settings_sheet.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Sheet = LibraryUIState::Sheet;

class ActivityPanelLiveTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "no X server to show the panel on";
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool to turn the wheel";
    writeGames(1);
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    window->setGeometry(QRect(120, 160, 1280, 820));
    window->show();
    ASSERT_TRUE(serveUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
  }

  ActivityButton* tag() const {
    auto* bar = dynamic_cast<TopBar*>(libraryRoot()->topBar());
    return bar ? bar->activityButton() : nullptr;
  }

  // The card of an issue in the open panel, or nullptr.
  static IssueView* cardOf(ActivityPopover& panel, const std::string& id) {
    for (IssueView* card : panel.issueCards())
      if (card->inputs().issue.id == id) return card;
    return nullptr;
  }

  // Whether the whole of `widget` is drawn where the X server shows its window: no part of it
  // is cut by its window's edges, and the window found on screen at its middle is its own.
  static bool seen(QWidget& widget) {
    QWidget* top = widget.window();
    const QRect at(widget.mapTo(top, QPoint(0, 0)), widget.size());
    // Cut by the scrolling viewport or the popup's edge?
    QRect visible = at;
    for (QWidget* up = widget.parentWidget(); up && up != top; up = up->parentWidget())
      visible &= QRect(up->mapTo(top, QPoint(0, 0)), up->size());
    visible &= top->rect();
    if (visible != at) return false;
    const QPoint middle = widget.mapToGlobal(widget.rect().center());
    QWidget* found = QApplication::widgetAt(middle);
    return found && (found == &widget || widget.isAncestorOf(found));
  }

  void settle() {
    for (int round = 0; round < 4; ++round) serve();
  }
};

TEST_F(ActivityPanelLiveTest, SixCardsKeepToTheScreenAndTheWheelBringsTheNewestsCopyPath) {
  const QRect screen = window->screen()->availableGeometry();
  ASSERT_EQ(window->screen()->geometry().size(), QSize(1920, 1080));
  std::vector<std::string> ids;
  for (int card = 0; card < 6; ++card) {
    const fs::path item = root / "Clips" / ("Game " + std::to_string(card)) /
                          ("Game " + std::to_string(card) + " 2026-01-01 12.00.0" +
                           std::to_string(card) + ".mp4");
    const Issue issue = AppModel::notShownIssue(item, AppModel::Shown::selected);
    model->tasks.modify([&](TaskCenter& centre) { centre.post(issue); });
    ids.push_back(issue.id);
  }
  ASSERT_TRUE(serveUntil([&] { return views->view().issues.size() == ids.size(); }));
  ASSERT_NE(tag(), nullptr);
  tag()->click();
  settle();
  ActivityPopover* panel = tag()->popover();
  ASSERT_NE(panel, nullptr);
  QWidget* popup = panel->window();
  ASSERT_GT(panel->heightForWidth(ActivityPopover::popoverWidth),
            screen.bottom() - popup->geometry().top())
      << "the cards are more than the room below the tag";
  EXPECT_LE(popup->frameGeometry().bottom(), screen.bottom()) << "the panel keeps to the screen";

  IssueView* newest = cardOf(*panel, ids.back());
  ASSERT_NE(newest, nullptr);
  QAbstractButton* copy = newest->recoveryButton();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("Copy Path"));
  ASSERT_FALSE(seen(*copy)) << "below the panel's edge until scrolled";

  // The wheel over the cards, a notch at a time, as the server delivers it.
  const QPoint middle = popup->mapToGlobal(popup->rect().center());
  for (int notch = 0; notch < 40 && !seen(*copy); ++notch) {
    const int before = panel->mapTo(popup, QPoint()).y();
    Process wheel = Process::start(
        {.executable = "/usr/bin/xdotool",
         .arguments = {"mousemove", std::to_string(middle.x()), std::to_string(middle.y()),
                       "click", "5"}});
    ASSERT_TRUE(wheel.wait() == ExitStatus::exited(0));
    if (!serveUntil([&] { return panel->mapTo(popup, QPoint()).y() != before; })) break;
  }
  ASSERT_TRUE(seen(*copy)) << "the wheel brought the newest card's Copy Path into the panel";
  copy->click();
  settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *newest->inputs().issue.recovery.path);
  EXPECT_LE(popup->frameGeometry().bottom(), screen.bottom());
}

TEST_F(ActivityPanelLiveTest, ACardRaisedUnderASheetIsSeenAboveItsDimming) {
  // The desktop's file manager with no session bus, and an xdg-open that fails.
  const auto desktop = FileManager::sharedHolder().override(
      std::make_shared<DesktopFileManager>([] { return std::shared_ptr<DBusConnection>(); }));
  const testing::StandInOpener opener(testing::StandInOpener::Kind::fails);
  // Without a sheet the tag shows the new count where the player sees it; the panel waits.
  model->tasks.modify([&](TaskCenter& centre) {
    centre.post(AppModel::notShownIssue(root / "Games" / "g0.exe", AppModel::Shown::selected));
  });
  ASSERT_TRUE(serveUntil([&] { return views->view().issues.size() == 1; }));
  settle();
  ASSERT_NE(tag(), nullptr);
  EXPECT_EQ(tag()->popover(), nullptr) << "nothing covers the tag";

  model->select("g0");
  publishView();
  libraryRoot()->ui().show(Sheet{Sheet::GameSettings{"g0"}});
  ASSERT_TRUE(serveUntil([&] {
    return dynamic_cast<GameSettingsSheet*>(libraryRoot()->sheetHost()->content()) != nullptr;
  }));
  settle();
  ASSERT_NE(tag(), nullptr);
  ASSERT_EQ(tag()->popover(), nullptr);
  // What the sheet's "Show C: Drive in the file manager" asks of the model.
  model->showCDrive("g0");
  const auto raised = [&]() -> const Issue* {
    for (const Issue& issue : views->view().issues)
      if (issue.title == "No file manager opened" && issue.message.starts_with("The folder is"))
        return &issue;
    return nullptr;
  };
  ASSERT_TRUE(serveUntil([&] { return raised() != nullptr; }));
  const std::string id = raised()->id;
  settle();
  EXPECT_NE(libraryRoot()->sheetHost()->content(), nullptr) << "the sheet stays";
  ActivityPopover* panel = tag()->popover();
  ASSERT_NE(panel, nullptr) << "the panel opened above the sheet";
  IssueView* card = cardOf(*panel, id);
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->recoveryButton(), nullptr);
  EXPECT_TRUE(seen(*card->recoveryButton())) << "the card's Copy Path is above the dimming";
}

}  // namespace
}  // namespace ombrel
