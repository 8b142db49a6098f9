// The popovers, panels and questions the library window floats over its content, opened in
// the window the app opens over the live model as the player opens them, then changed by
// what happens after they opened: the activity panel's issue card shows its details and sends
// diagnostics (on a desktop with no mail program), the store list's card shows its details,
// the uninstall question gets its red line. Each time, every text and button lies whole
// inside the part, and the part inside its window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/help_links.h"
#include "app/live_library.h"
#include "core/paths.h"
#include "model/diagnostics_export.h"
#include "model/ports/saves_center.h"
#include "model/task_center.h"
#include "support/qt/child_views.h"
#include "support/qt/whole_inside.h"
#include "support/test_support.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/activity_popover.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/text_block.h"
#include "ui/library/store_panel.h"
#include "ui/library/store_tags.h"
#include "ui/library/top_bar.h"
#include "ui/library/window_sheets.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/remove_game_dialog.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Sheet = LibraryUIState::Sheet;

// A saves centre that backs a game's saves up before it goes, so the uninstall question says
// so in a second paragraph.
class SavesBeforeRemoval final : public SavesCenterStandIn {
 public:
  bool backsUpBeforeRemoval() const override { return true; }
};

// PATH with only a stand-in xdg-open in front that fails as xdg-open does where the desktop
// has no program for an address (4), or lacks a tool it needs (3), for the test's life.
class NoMailProgram {
 public:
  explicit NoMailProgram(int exit = 4) {
    testing::writeFile(folder_.path() / "xdg-open",
                       "#!/bin/sh\nexit " + std::to_string(exit) + "\n");
    fs::permissions(folder_.path() / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    before_ = path ? path : "";
    ::setenv("PATH", (folder_.path().string() + ":" + before_).c_str(), 1);
  }
  ~NoMailProgram() { ::setenv("PATH", before_.c_str(), 1); }
  NoMailProgram(const NoMailProgram&) = delete;
  NoMailProgram& operator=(const NoMailProgram&) = delete;

 private:
  testing::TempDir folder_;
  std::string before_;
};

class FloatingPanelsWindowTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    writeGames(1);
    writeInstalledGame();
    start({.filePicker = false,
           .adjust = [](ModelSetup& setup) {
             setup.ports.saves = std::make_shared<SavesBeforeRemoval>();
             setup.shownStores = [] { return std::vector<Store>{Store::steam}; };
           }});
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    window->show();
    serve();
  }

  // As the app sets it in: the draft goes to xdg-open, whose answer is waited for.
  void modelMade() override { model->diagnostics.sendMail = HelpLinks::supportMailSender(); }

  // "g9", which the app installed into its games bottle: removing it uninstalls it.
  void writeInstalledGame() {
    const fs::path exe = Paths::bottles() / BottleID::games().rawValue() / "drive_c/Games/g9/g9.exe";
    testing::writeFile(exe, "MZ");
    LibraryStore::shared()->update([&](LibraryFile& file) {
      file.entries.push_back(LibraryEntry{
          .id = GameID{"g9"},
          // Long enough that the refusal naming it wraps.
          .title = "Game 9: The Long Night of the Lanterns, Complete Edition with Every Expansion",
          .bottle = BottleID::games(),
          .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/g9/g9.exe")}),
          .processNames = {"g9.exe"},
          .installDir = HostPath::inBottle("drive_c/Games/g9"),
          .addedAt = Date{500000000},
          .inYourGames = true});
    });
    LibraryStore::shared()->flush();
  }

  TopBar* topBar() const { return dynamic_cast<TopBar*>(libraryRoot()->topBar()); }

  // A card's issue about a game's start, with the log of that start, as the model posts it.
  Issue postIssue(ActivityItem::Scope scope) {
    Issue issue{.id = "issue-" + std::to_string(++posted),
                .code = IssueCode::gameDidntStart,
                .scope = std::move(scope),
                .title = "Game 0 didn’t start",
                .message = "Its program ended before a window opened. The log of its last start "
                           "says what went wrong at the end.",
                .recovery = Recovery::of(Recovery::Kind::tryAgain),
                .log = (root / "logs" / "g0-launch.log").string()};
    model->tasks.modify([&](TaskCenter& centre) { centre.post(issue); });
    EXPECT_TRUE(serveUntil([&] {
      for (const Issue& shown : views->view().issues)
        if (shown.id == issue.id) return true;
      return false;
    }));
    return issue;
  }

  // A few rounds more: a layout asked for while the change came in is done by then.
  void settle() {
    for (int round = 0; round < 4; ++round) serve();
  }

  // What of the part is cut off, and the part's panel when it is shorter than its content
  // or leaves the part.
  static std::vector<std::string> cutOff(QWidget& part, QWidget* panel = nullptr) {
    std::vector<std::string> found = testing::cutOffIn(part);
    if (panel) {
      const QRect at(panel->mapTo(&part, QPoint(0, 0)), panel->size());
      if (!part.rect().contains(at)) found.push_back("the panel leaves its window");
      if (panel->hasHeightForWidth() && panel->height() < panel->heightForWidth(panel->width()))
        found.push_back("the panel is shorter than its content");
    }
    return found;
  }

  int posted = 0;
};

TEST_F(FloatingPanelsWindowTest, TheActivityPanelFollowsItsCardThroughDetailsAndDiagnostics) {
  const NoMailProgram noMail;
  postIssue(ActivityItem::Scope::game("g0"));
  ActivityButton* tag = topBar()->activityButton();
  ASSERT_NE(tag, nullptr);
  tag->click();
  serve();
  ActivityPopover* panel = tag->popover();
  ASSERT_NE(panel, nullptr);
  QWidget* popup = panel->window();
  ASSERT_TRUE(popup->isVisible());
  ASSERT_EQ(panel->issueCards().size(), 1u);
  IssueView* card = panel->issueCards().front();
  EXPECT_EQ(cutOff(*popup, panel), std::vector<std::string>{}) << "as it opened";

  card->detailsToggle()->click();
  settle();
  ASSERT_TRUE(card->showDetails());
  ASSERT_NE(card->sendDiagnosticsButton(), nullptr);
  EXPECT_TRUE(card->sendDiagnosticsButton()->isVisible());
  EXPECT_EQ(cutOff(*popup, panel), std::vector<std::string>{}) << "with the details open";

  const std::size_t rowsBefore = panel->rows().size();
  card->sendDiagnosticsButton()->click();
  // The collecting task's row, once it has ended.
  const auto ended = [&]() -> const ActivityItem* {
    for (const ActivityItem& activity : views->view().activities)
      if (activity.finished && activity.scope.isApp()) return &activity;
    return nullptr;
  };
  ASSERT_TRUE(serveUntil([&] { return ended() != nullptr; }));
  settle();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(panel->rows().size(), rowsBefore + 1);
  // No mail program took the draft: the row says so, and the file is shown.
  EXPECT_EQ(ended()->title, DiagnosticsServices::noMailAppTitle);
  ASSERT_EQ(files->revealed().size(), 1u);
  EXPECT_EQ(files->revealed().front().parent_path(), DiagnosticsMailer::folder());
  EXPECT_TRUE(fs::is_regular_file(files->revealed().front()));
  EXPECT_EQ(cutOff(*popup, panel), std::vector<std::string>{}) << "with the task's row";
  testing::savePicture(*popup, "activity-panel-after-diagnostics");

  // The details closed again: the panel shrinks back, with no empty room left under the card.
  card->detailsToggle()->click();
  settle();
  ASSERT_FALSE(card->showDetails());
  EXPECT_EQ(cutOff(*popup, panel), std::vector<std::string>{}) << "with the details closed";
  EXPECT_EQ(panel->height(), panel->heightForWidth(panel->width()));
}

// A desktop with neither a mail program nor a file manager: no row says "Done"; a card that
// stays until dismissed names the file and its folder, and copies its path.
TEST_F(FloatingPanelsWindowTest, SendDiagnosticsWithNothingToOpenItSaysWhereTheFileIs) {
  const NoMailProgram nothingOpens(3);
  // The desktop's file manager as the app has it, with no session bus: xdg-open decides.
  const auto desktop = FileManager::sharedHolder().override(
      std::make_shared<DesktopFileManager>([] { return std::shared_ptr<DBusConnection>(); }));
  const Issue asked = postIssue(ActivityItem::Scope::game("g0"));
  ActivityButton* tag = topBar()->activityButton();
  ASSERT_NE(tag, nullptr);
  tag->click();
  serve();
  ActivityPopover* panel = tag->popover();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->issueCards().size(), 1u);
  IssueView* card = panel->issueCards().front();
  card->detailsToggle()->click();
  settle();
  ASSERT_NE(card->sendDiagnosticsButton(), nullptr);
  card->sendDiagnosticsButton()->click();

  const auto told = [&]() -> const Issue* {
    for (const Issue& shown : views->view().issues)
      if (shown.id != asked.id) return &shown;
    return nullptr;
  };
  ASSERT_TRUE(serveUntil([&] { return told() != nullptr; }));
  settle();
  for (const ActivityItem& activity : views->view().activities)
    EXPECT_FALSE(activity.finished && activity.scope.isApp()) << activity.title;
  const Issue notShown = *told();
  EXPECT_EQ(notShown.title, "No mail app or file manager opened");
  ASSERT_TRUE(notShown.recovery.path.has_value());
  const fs::path zip = *notShown.recovery.path;
  EXPECT_EQ(zip.parent_path(), DiagnosticsMailer::folder().lexically_normal());
  EXPECT_TRUE(fs::is_regular_file(zip));
  EXPECT_NE(notShown.message.find("“" + zip.filename().string() + "”"), std::string::npos)
      << notShown.message;
  EXPECT_NE(notShown.message.find("“" + zip.parent_path().string() + "”"), std::string::npos)
      << notShown.message;

  IssueView* toldCard = nullptr;
  for (IssueView* shown : panel->issueCards())
    if (shown->inputs().issue.id == notShown.id) toldCard = shown;
  ASSERT_NE(toldCard, nullptr);
  ASSERT_NE(toldCard->recoveryButton(), nullptr);
  EXPECT_EQ(toldCard->recoveryButton()->text(), QStringLiteral("Copy Path"));
  toldCard->recoveryButton()->click();
  settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), zip.string());
  // Copying leaves the card where it is; only Dismiss takes it away.
  EXPECT_TRUE(told() != nullptr);
  EXPECT_EQ(cutOff(*panel->window(), panel), std::vector<std::string>{});
  model->dismissIssue(notShown.id);
  ASSERT_TRUE(serveUntil([&] { return told() == nullptr; }));
}

TEST_F(FloatingPanelsWindowTest, TheStoreListFollowsItsCardsDetails) {
  postIssue(ActivityItem::Scope::store(Store::steam));
  ASSERT_FALSE(views->view().stores.empty());
  StoreMenuAllButton* tag = topBar()->storeMenu()->tag();
  ASSERT_NE(tag, nullptr);
  tag->setShowing(true);
  serve();
  StorePopover* popover = tag->popover();
  ASSERT_NE(popover, nullptr);
  ASSERT_TRUE(popover->isVisible());
  std::vector<IssueView*> cards = testing::childViews<IssueView>(*popover);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cutOff(*popover, popover->content()), std::vector<std::string>{}) << "as it opened";

  cards.front()->detailsToggle()->click();
  settle();
  ASSERT_TRUE(cards.front()->showDetails());
  EXPECT_EQ(cutOff(*popover, popover->content()), std::vector<std::string>{})
      << "with the details open";
}

TEST_F(FloatingPanelsWindowTest, TheUninstallQuestionKeepsBothParagraphsWhenItsRedLineArrives) {
  libraryRoot()->ui().show(Sheet{Sheet::GameSettings{"g9"}});
  ASSERT_TRUE(serveUntil([&] {
    return dynamic_cast<GameSettingsSheet*>(libraryRoot()->sheetHost()->content()) != nullptr;
  }));
  auto* sheet = dynamic_cast<GameSettingsSheet*>(libraryRoot()->sheetHost()->content());
  auto* remove = sheet->findChild<QAbstractButton*>(QStringLiteral("removeGame"));
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->text(), QStringLiteral("Uninstall…"));
  remove->click();
  serve();
  auto* question = dynamic_cast<RemoveGameDialog*>(sheet->presented());
  ASSERT_NE(question, nullptr);
  const auto whole = [&] {
    std::vector<std::string> found = testing::cutOffIn(*question);
    const QRect at(question->mapTo(sheet, QPoint(0, 0)), question->size());
    if (!sheet->rect().contains(at)) found.push_back("the question leaves the sheet");
    return found;
  };
  EXPECT_EQ(whole(), std::vector<std::string>{}) << "as it opened";

  // The game started meanwhile: the removal is refused, in red under the paragraphs.
  Processes::Snapshot playing;
  playing.games = {"g9"};
  model->running.set(playing);
  question->confirm();
  settle();
  ASSERT_TRUE(question->problem());
  EXPECT_NE(question->problem()->find("Quit"), std::string::npos) << *question->problem();
  bool redLineShown = false;
  for (TextBlock* text : testing::childViews<TextBlock>(*question))
    redLineShown = redLineShown || (text->isVisible() && text->text() == *question->problem());
  EXPECT_TRUE(redLineShown);
  EXPECT_EQ(whole(), std::vector<std::string>{}) << "with the red line";
  testing::savePicture(*sheet, "uninstall-question-refused");
}

}  // namespace
}  // namespace ombrel
