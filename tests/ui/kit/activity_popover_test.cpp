/*
 * Checks which rows, dividers and issue cards the activity popover builds from a list of tasks and
 * issues, and what its buttons ask of the model. Shown puts a popover in a window and connects it
 * to Calls, which logs each request as text and counts the requests to close. A test applies lists
 * and reads the parts, or clicks a button and compares the log. Several tests apply twice to check
 * that a row or card whose task or issue remains is the same object afterwards. A table of single
 * tasks covers what one row is made of.
 */
#include "ui/kit/activity_popover.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/activity_task_row.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// Leaves cancellable, action and detail at their defaults; with() sets those three.
ActivityItem task(std::string id, std::string title, std::optional<double> fraction = {},
                  bool finished = false) {
  ActivityItem item;
  item.id = std::move(id);
  item.scope = ActivityItem::Scope::game("game-1");
  item.title = std::move(title);
  item.fraction = fraction;
  item.finished = finished;
  return item;
}

// Title and explanation are the same for every issue, so tests tell them apart by id. The code
// matters as well, since the help button passes its name on as the topic.
Issue issue(std::string id, IssueCode code = IssueCode::downloadFailed) {
  return Issue{std::move(id),
               code,
               ActivityItem::Scope::store(Store::steam),
               "Steam’s installer didn’t download",
               "The connection dropped before the download finished.",
               Recovery::of(Recovery::Kind::tryAgain),
               std::string("/tmp/ombrel/steam-setup.log")};
}

// What the popover's buttons asked of the model, in order.
struct Calls {
  // One entry per call, a verb and its subject. Tests compare the whole log, so an extra call or a
  // wrong order fails too.
  std::vector<std::string> log;
  // Counted apart from the log because it comes from the popover's close callback and not from one
  // of the operations.
  int dismissed = 0;

  // The lambdas hold this, so the Calls object must stay where it is and outlive whatever was
  // given the operations.
  ActivityOperations operations() {
    ActivityOperations o;
    o.cancelTask = [this](const std::string& key) { log.push_back("cancel " + key); };
    o.resolveIssue = [this](const std::string& id) { log.push_back("resolve " + id); };
    o.dismissIssue = [this](const std::string& id) { log.push_back("dismiss " + id); };
    o.showLogs = [this] { log.push_back("logs"); };
    o.showHelp = [this](std::optional<std::string> topic, std::optional<std::string> query) {
      // A missing topic or query is written as "-", so "help shaders-after-play -" means a topic
      // without a query.
      log.push_back("help " + topic.value_or("-") + " " + query.value_or("-"));
    };
    o.exportDiagnostics = [this](const Issue& i) { log.push_back("diagnostics " + i.id); };
    // Both showInstaller and showStore end up here, so the log shows "front" for either.
    o.bringStoreToFront = [this](Store s) { log.push_back("front " + store::title(s)); };
    o.openStore = [this](Store s) { log.push_back("open " + store::title(s)); };
    o.play = [this](const std::string& id) { log.push_back("play " + id); };
    return o;
  }
};

struct Shown {
  Shown() {
    testing::qtApp();
    window = std::make_unique<QWidget>();
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(20, 20, 20, 20);
    // The close callback only counts and hides nothing, so a test can go on reading the popover
    // after a click that asks to close it.
    popover = new ActivityPopover(
        nullptr, calls.operations(), [this] { ++calls.dismissed; }, window.get());
    column->addWidget(popover, 0, Qt::AlignLeading | Qt::AlignTop);
    column->addStretch(1);
    // The extra 40 is the left and right margin of 20 each, which leaves the popover its full
    // width.
    window->resize(ActivityPopover::popoverWidth + 40, 900);
    window->show();
  }
  // Each call hands over the complete lists. A task or issue missing from them is gone from the
  // popover, and leaving out the second argument means no issues.
  void apply(const std::vector<ActivityItem>& activities, const std::vector<Issue>& issues = {}) {
    popover->apply(activities, issues);
    window->layout()->activate();
  }
  // Declared before the window and so destroyed after it, which keeps the log alive as long as the
  // popover that writes to it.
  Calls calls;
  std::unique_ptr<QWidget> window;
  ActivityPopover* popover = nullptr;
};

TEST(ActivityPopoverTest, WithNothingItSaysSoAndNothingElse) {
  Shown shown;
  shown.apply({});
  ASSERT_NE(shown.popover->emptyText(), nullptr);
  EXPECT_EQ(shown.popover->emptyText()->text(), "Nothing is running.");
  EXPECT_TRUE(shown.popover->rows().empty());
  EXPECT_EQ(shown.popover->heading(), nullptr);
  EXPECT_EQ(shown.popover->dividerCount(), 0);
  // The empty text is the column's only entry, which rules out a stray heading or divider.
  EXPECT_EQ(shown.popover->column().size(), 1u);
  EXPECT_EQ(shown.popover->width(), 320);
}

TEST(ActivityPopoverTest, OnlyIssuesShowTheHeadingAndCardsWithoutADividerAbove) {
  Shown shown;
  shown.apply({}, {issue("one"), issue("two")});
  EXPECT_EQ(shown.popover->emptyText(), nullptr);
  ASSERT_NE(shown.popover->heading(), nullptr);
  EXPECT_EQ(shown.popover->heading()->text(), "Needs attention");
  EXPECT_TRUE(shown.popover->heading()->style().heading);
  EXPECT_EQ(shown.popover->dividerCount(), 0);
  std::vector<QWidget*> column = shown.popover->column();
  ASSERT_FALSE(column.empty());
  // With no rows above, the heading opens the column, so there is nothing for a divider to
  // separate.
  EXPECT_EQ(column.front(), shown.popover->heading());
  ASSERT_EQ(shown.popover->issueCards().size(), 2u);
  for (IssueView* card : shown.popover->issueCards()) {
    // Cards in the popover use the compact form and start with their details closed.
    EXPECT_TRUE(card->inputs().compact);
    EXPECT_FALSE(card->showDetails());
  }
}

TEST(ActivityPopoverTest, EveryRowButTheFirstAndTheIssuesSitBelowADivider) {
  Shown shown;
  shown.apply({task("a", "A", 0.1), task("b", "B"), task("c", "C", 1.0, true)}, {issue("one")});
  ASSERT_EQ(shown.popover->rows().size(), 3u);
  // Three rows need two dividers between them, and the issues below add a third.
  EXPECT_EQ(shown.popover->dividerCount(), 3);
  std::vector<QWidget*> column = shown.popover->column();
  // row, divider, row, divider, row, divider, heading, cards
  ASSERT_EQ(column.size(), 8u);
  // Dividers sit at the odd places only. Index 7, the last, holds all the issue cards as one
  // entry.
  for (std::size_t i : {1u, 3u, 5u}) EXPECT_TRUE(shown.popover->isDivider(column[i])) << i;
  EXPECT_EQ(column[0], shown.popover->rows()[0]);
  EXPECT_EQ(column[6], shown.popover->heading());
  EXPECT_EQ(shown.popover->emptyText(), nullptr);
}

TEST(ActivityPopoverTest, ManyTasksAreAllListedAndThePopoverGrowsWithoutScrolling) {
  Shown shown;
  shown.apply({task("a", "A", 0.5)});
  // The height of the whole popover with one row, including whatever surrounds the row. That is
  // why twelve rows are only required to exceed eight times this value.
  const int oneRow = shown.popover->heightForWidth(ActivityPopover::popoverWidth);
  std::vector<ActivityItem> many;
  for (int i = 0; i < 12; ++i) many.push_back(task("t" + std::to_string(i), "Task", 0.5));
  shown.apply(many);
  EXPECT_EQ(shown.popover->rows().size(), 12u);
  EXPECT_EQ(shown.popover->dividerCount(), 11);
  EXPECT_GT(shown.popover->heightForWidth(ActivityPopover::popoverWidth), 8 * oneRow);
  // findChildren searches at every depth, so a scroll area nested further down would be found too.
  EXPECT_TRUE(shown.popover->findChildren<QScrollArea*>().empty());
}

TEST(ActivityPopoverTest, RowsAreKeptByTaskKeyAcrossUpdates) {
  Shown shown;
  shown.apply({task("a", "A", 0.2), task("b", "B", 0.3)});
  ActivityTaskRow* a = shown.popover->row("a");
  ActivityTaskRow* b = shown.popover->row("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Kept to check that the row updates its line in place and doesn't make a new one for the new
  // fraction.
  ProgressLine* aLine = a->progressLine();

  // Swaps the two tasks and adds a third. The rows must follow the new order, b before a, while
  // remaining the same objects.
  shown.apply({task("b", "B", 0.9), task("a", "A", 0.25), task("c", "C")});
  EXPECT_EQ(shown.popover->row("a"), a);
  EXPECT_EQ(shown.popover->row("b"), b);
  EXPECT_EQ(a->progressLine(), aLine);
  std::vector<ActivityTaskRow*> rows = shown.popover->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], b);
  EXPECT_EQ(rows[1], a);
  EXPECT_EQ(b->percentText(), "90%");
  EXPECT_EQ(shown.popover->dividerCount(), 2);

  // Drops a and b. Their row pointers are not used from here on; only the lookup by key is, and it
  // must give null.
  shown.apply({task("c", "C")});
  EXPECT_EQ(shown.popover->row("a"), nullptr);
  EXPECT_EQ(shown.popover->rows().size(), 1u);
  EXPECT_EQ(shown.popover->dividerCount(), 0);
}

TEST(ActivityPopoverTest, AnUnchangedIssueKeepsItsCardAndItsOpenDetails) {
  Shown shown;
  shown.apply({}, {issue("one"), issue("two")});
  IssueView* first = shown.popover->issueCards()[0];
  // Open details are state held by the card and absent from the Issue, so a rebuilt card would
  // come back closed.
  first->setShowDetails(true);
  // Adds a row above and removes the other issue, so the column changes around a card that has to
  // stay.
  shown.apply({task("a", "A")}, {issue("one")});
  ASSERT_EQ(shown.popover->issueCards().size(), 1u);
  EXPECT_EQ(shown.popover->issueCards()[0], first);
  EXPECT_TRUE(first->showDetails());
  EXPECT_EQ(shown.popover->dividerCount(), 1);
}

TEST(ActivityPopoverTest, ATaskThatFinishesKeepsItsRowAndItsActionOnly) {
  Shown shown;
  ActivityItem running = task("install:g", "Installing Hollow Deep", 0.4);
  running.cancellable = true;
  running.detail = "1.2 GB of 3 GB";
  running.action = ActivityAction::play("g");
  shown.apply({running});
  ActivityTaskRow* row = shown.popover->row("install:g");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->percentText(), "40%");
  EXPECT_NE(row->cancelButton(), nullptr);
  EXPECT_NE(row->detailText(), nullptr);

  // The copy keeps the detail, the action and the cancellable flag, so the parts that vanish do so
  // because the task finished, not because their data did.
  ActivityItem done = running;
  done.finished = true;
  done.fraction = 1;
  shown.apply({done});
  EXPECT_EQ(shown.popover->row("install:g"), row);
  EXPECT_NE(row->doneTag(), nullptr);
  // Empty although the fraction is 1: the Done tag stands in for "100%".
  EXPECT_TRUE(row->percentText().isEmpty());
  EXPECT_EQ(row->detailText(), nullptr);
  EXPECT_EQ(row->progressLine(), nullptr);
  EXPECT_EQ(row->cancelButton(), nullptr);
  ASSERT_NE(row->actionButton(), nullptr);
  EXPECT_EQ(row->actionButton()->text(), "Play");
}

// One task and the parts its row should have. The name becomes part of the test's name, so it must
// be unique and use only letters, digits and underscores.
struct RowCase {
  const char* name;
  ActivityItem task;
  bool done;
  QString percent;
  bool detail;
  bool line;
  // Expected when at least one of the action, Cancel or help buttons is there; a row with none of
  // them has no such line.
  bool actionLine;
  // Empty means that no action button is expected.
  QString action;
  bool cancel;
  bool help;
};

// Takes the item by value, so the caller's copy stays as it was. All three fields are overwritten:
// leaving out the detail clears one set earlier.
ActivityItem with(ActivityItem item, bool cancellable, std::optional<ActivityAction> action,
                  std::optional<std::string> detail = {}) {
  item.cancellable = cancellable;
  item.action = std::move(action);
  item.detail = std::move(detail);
  return item;
}

class RowComposition : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowComposition, ShowsThePartsItsTaskCallsFor) {
  const RowCase& c = GetParam();
  Shown shown;
  shown.apply({c.task});
  ActivityTaskRow* row = shown.popover->row(c.task.id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->titleText()->text(), c.task.title);
  // Each part is checked for absence as well as presence, so a part that shows up uninvited fails
  // the case.
  EXPECT_EQ(row->doneTag() != nullptr, c.done);
  // EXPECT doesn't stop the test, so the tag is read only if it exists.
  if (row->doneTag()) {
    EXPECT_EQ(row->doneTag()->text(), "Done");
  }
  EXPECT_EQ(row->percentText(), c.percent);
  EXPECT_EQ(row->detailText() != nullptr, c.detail);
  EXPECT_EQ(row->progressLine() != nullptr, c.line);
  EXPECT_EQ(row->actionLine() != nullptr, c.actionLine);
  // A missing button reads as an empty string, which lets one comparison cover both the caption
  // and the absence.
  EXPECT_EQ(row->actionButton() ? row->actionButton()->text() : QString(), c.action);
  EXPECT_EQ(row->cancelButton() != nullptr, c.cancel);
  if (row->cancelButton()) {
    EXPECT_EQ(row->cancelButton()->text(), "Cancel");
    // The caption is the same on every row, so the accessible name adds the title, as in "Cancel
    // Installing".
    EXPECT_EQ(row->cancelButton()->accessibleName().toStdString(), "Cancel " + c.task.title);
  }
  EXPECT_EQ(row->helpButton() != nullptr, c.help);
}

// Some cases supply data that must not show. FinishedCancellableWithPlay has a fraction, a detail
// and the cancellable flag, yet expects only the Done tag and Play. A running task without a
// fraction keeps its line but has no percentage.
INSTANTIATE_TEST_SUITE_P(
    ActivityTaskRow, RowComposition,
    ::testing::Values(
        RowCase{"RunningWithEverything",
                with(task("a", "Installing", 0.4), true, ActivityAction::showInstaller(Store::gog),
                     "Downloading"),
                false, "40%", true, true, true, "Show Installer", true, false},
        RowCase{"RunningWithoutFractionShowsNoPercentage",
                with(task("a", "Setting up", std::nullopt), true, std::nullopt), false, "", false,
                true, true, "", true, false},
        RowCase{"FinishedCancellableWithPlay",
                with(task("a", "Installed", 1.0, true), true, ActivityAction::play("g"),
                     "Hidden once done"),
                true, "", false, false, true, "Play", false, false},
        RowCase{"NothingToDoHasNoActionLine", with(task("a", "Working", 0.7), false, std::nullopt),
                false, "70%", false, true, false, "", false, false},
        RowCase{"FinishedWithoutActionHasNoActionLine",
                with(task("a", "Finished", std::nullopt, true), true, std::nullopt), true, "",
                false, false, false, "", false, false},
        RowCase{
            "RunningShaderPreparationHasHelp",
            with(task("shaders-after-play:steam:1", "Preparing shaders", 0.5), false, std::nullopt),
            false, "50%", false, true, true, "", false, true},
        RowCase{"FinishedShaderPreparationHasNoHelp",
                with(task("shaders-after-play:steam:1", "Shaders ready", 1.0, true), false,
                     std::nullopt),
                true, "", false, false, false, "", false, false},
        RowCase{
            "OpenNamesTheStore",
            with(task("a", "Epic is ready", 1.0, true), false, ActivityAction::open(Store::epic)),
            true, "", false, false, true,
            QString::fromStdString("Open " + store::title(Store::epic)), false, false}),
    [](const ::testing::TestParamInfo<RowCase>& param) { return std::string(param.param.name); });

TEST(ActivityPopoverTest, TheShaderHelpMarkGoesOnceThePreparationFinishes) {
  Shown shown;
  ActivityItem shaders = task("shaders-after-play:steam:1", "Preparing shaders", 0.5);
  shown.apply({shaders});
  ActivityTaskRow* row = shown.popover->row(shaders.id);
  ASSERT_NE(row->helpButton(), nullptr);
  // Only the flag changes and the fraction stays at 0.5, so the help mark must go because the task
  // finished. The action line goes with it, as nothing else was on it.
  shaders.finished = true;
  shown.apply({shaders});
  EXPECT_EQ(shown.popover->row(shaders.id), row);
  EXPECT_EQ(row->helpButton(), nullptr);
  EXPECT_EQ(row->actionLine(), nullptr);
}

TEST(ActivityPopoverTest, CancelAsksTheModelAndLeavesThePopoverOpen) {
  Shown shown;
  shown.apply({with(task("install:g", "Installing", 0.3), true, std::nullopt)});
  shown.popover->row("install:g")->cancelButton()->click();
  // The model is given the task's key and not its title.
  EXPECT_EQ(shown.calls.log, std::vector<std::string>{"cancel install:g"});
  EXPECT_EQ(shown.calls.dismissed, 0);
}

TEST(ActivityPopoverTest, PlayHandsTheGameToTheModelAndClosesThePopover) {
  Shown shown;
  shown.apply({with(task("install:g", "Installed", 1.0, true), true, ActivityAction::play("g"))});
  shown.popover->row("install:g")->actionButton()->click();
  EXPECT_EQ(shown.calls.log, std::vector<std::string>{"play g"});
  // Exactly one request to close; a second would mean that the row and the popover both sent one.
  EXPECT_EQ(shown.calls.dismissed, 1);
}

TEST(ActivityPopoverTest, EachStoreActionCallsItsOperation) {
  struct Case {
    ActivityAction action;
    std::string call;
  };
  // The first two actions share bringStoreToFront, and only open goes through openStore.
  const std::vector<Case> cases{
      {ActivityAction::showInstaller(Store::gog), "front " + store::title(Store::gog)},
      {ActivityAction::showStore(Store::steam), "front " + store::title(Store::steam)},
      {ActivityAction::open(Store::epic), "open " + store::title(Store::epic)},
  };
  for (const Case& c : cases) {
    // A new popover for each action, so the log and the close count start from nothing.
    Shown shown;
    shown.apply({with(task("k", "Store work", 1.0, true), false, c.action)});
    shown.popover->row("k")->actionButton()->click();
    EXPECT_EQ(shown.calls.log, std::vector<std::string>{c.call});
    EXPECT_EQ(shown.calls.dismissed, 1);
  }
}

TEST(ActivityPopoverTest, TheShaderHelpMarkOpensItsTopicAndClosesThePopover) {
  Shown shown;
  shown.apply({task("shaders-after-play:steam:1", "Preparing shaders", 0.5)});
  shown.popover->row("shaders-after-play:steam:1")->helpButton()->click();
  // The topic is the part of the key before the first colon; the store and number after it are not
  // passed on.
  EXPECT_EQ(shown.calls.log, std::vector<std::string>{"help shaders-after-play -"});
  EXPECT_EQ(shown.calls.dismissed, 1);
}

TEST(ActivityPopoverTest, IssueCardsCallTheModelWithTheirIssueAndStayOpen) {
  Shown shown;
  shown.apply({}, {issue("steam-failed", IssueCode::downloadFailed)});
  IssueView* card = shown.popover->issueCards().at(0);
  // Opened before the log and diagnostics buttons are looked up below.
  card->setShowDetails(true);
  ASSERT_NE(card->recoveryButton(), nullptr);
  card->recoveryButton()->click();
  ASSERT_NE(card->helpButton(), nullptr);
  card->helpButton()->click();
  ASSERT_NE(card->showLogButton(), nullptr);
  card->showLogButton()->click();
  ASSERT_NE(card->sendDiagnosticsButton(), nullptr);
  card->sendDiagnosticsButton()->click();
  // The entries follow the order of the clicks. Recovery and diagnostics carry the issue's id,
  // help carries the name of its code, and showing the logs carries nothing.
  EXPECT_EQ(shown.calls.log,
            (std::vector<std::string>{"resolve steam-failed", "help downloadFailed -", "logs",
                                      "diagnostics steam-failed"}));
  // In contrast to a row's action or help button, no button on a card asks the popover to close.
  EXPECT_EQ(shown.calls.dismissed, 0);
}

TEST(ActivityPopoverTest, PictureOfTasksAndIssues) {
  Shown shown;
  ActivityItem install = with(task("install:g", "Installing Hollow Deep", 0.42), true, std::nullopt,
                              "1.3 GB of 3.1 GB");
  ActivityItem setup =
      with(task("setup:steam", "Setting up Steam"), true,
           ActivityAction::showInstaller(Store::steam), "Waiting for the installer");
  ActivityItem shaders = task("shaders-after-play:steam:1", "Preparing shaders for Lantern Vale");
  ActivityItem done = with(task("bring:g2", "Brought over Copperline", 1.0, true), true,
                           ActivityAction::play("g2"));
  shown.apply({install, setup, shaders, done}, {issue("steam-failed")});
  // The height depends on the rows and cards, so it is asked for after apply. The extra 40 in each
  // direction is the layout's margins.
  shown.window->resize(ActivityPopover::popoverWidth + 40,
                       shown.popover->heightForWidth(ActivityPopover::popoverWidth) + 40);
  EXPECT_TRUE(testing::savePicture(*shown.window, "activity_popover"));

  // Reuses the same popover, so the empty picture also covers going from a full column to the
  // empty text.
  shown.apply({});
  shown.window->resize(ActivityPopover::popoverWidth + 40, 120);
  EXPECT_TRUE(testing::savePicture(*shown.window, "activity_popover_empty"));
}

}  // namespace
}  // namespace ombrel
