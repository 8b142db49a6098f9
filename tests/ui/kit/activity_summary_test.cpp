/*
 * Checks the texts and choices behind the activity display as plain values, without building a
 * widget. ActivitySummary::of turns tasks and issues into a long, a short and a spoken text, a
 * tint, a progress line and a symbol; one table covers the combinations, and a second covers how
 * the symbol is picked for one task. In each table a single test body runs over all the cases.
 * Separate tests cover empty input, awkward titles, rounding, the help topic and the captions of
 * the action buttons.
 */
#include "model/view/activity_summary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/brand.h"
#include "core/store.h"

namespace ombrel {
namespace {

// An empty fraction means unknown progress and gives no percentage, while 0.0 would be a known 0%.
ActivityItem task(std::string id, std::string title, std::optional<double> fraction = {},
                  bool finished = false,
                  ActivityItem::Scope scope = ActivityItem::Scope::game("game-1")) {
  ActivityItem item;
  item.id = std::move(id);
  item.scope = std::move(scope);
  item.title = std::move(title);
  item.fraction = fraction;
  item.finished = finished;
  return item;
}

// The cases vary only how many issues there are, so apart from the id every issue is alike.
Issue issue(std::string id) {
  Issue made{std::move(id),
             IssueCode::downloadFailed,
             ActivityItem::Scope::store(Store::steam),
             "Steam’s installer didn’t download",
             "Check the network.",
             Recovery::of(Recovery::Kind::tryAgain),
             std::nullopt};
  return made;
}

// Ids run from issue-0 upwards and so never repeat within a list. A count of 0 gives an empty
// list, meaning no issues.
std::vector<Issue> issues(int count) {
  std::vector<Issue> made;
  for (int i = 0; i < count; ++i) made.push_back(issue("issue-" + std::to_string(i)));
  return made;
}

// Carries both the kind and the usual title. The symbol table shows that either is enough for the
// store symbol when the scope is a store.
ActivityItem storeSetup() {
  ActivityItem item = task("setup:steam", "Setting up Steam", std::nullopt, false,
                           ActivityItem::Scope::store(Store::steam));
  item.kind = ActivityItem::Kind::storeSetup;
  return item;
}

struct SummaryCase {
  const char* name;
  std::vector<ActivityItem> activities;
  int issueCount;
  // Filled by position in the table: text, short text, tint, whether a line shows, fraction,
  // spoken text, symbol. Two neighbouring strings swapped by mistake would still compile.
  ActivitySummary expected;
};

class SummaryTable : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTable, GivesTheWordsTintLineAndSpokenText) {
  const SummaryCase& c = GetParam();
  std::optional<ActivitySummary> summary = ActivitySummary::of(c.activities, issues(c.issueCount));
  // Has to be an ASSERT, because the lines below dereference the summary.
  ASSERT_TRUE(summary.has_value());
  // Fields are compared one by one so that a failure names the one that differs. The comparison of
  // whole summaries at the end also takes in what has no line of its own.
  EXPECT_EQ(summary->text, c.expected.text);
  EXPECT_EQ(summary->shortText, c.expected.shortText);
  EXPECT_EQ(summary->tint, c.expected.tint);
  EXPECT_EQ(summary->showsLine, c.expected.showsLine);
  EXPECT_EQ(summary->fraction, c.expected.fraction);
  EXPECT_EQ(summary->spoken, c.expected.spoken);
  EXPECT_EQ(summary->symbol, c.expected.symbol);
  EXPECT_EQ(*summary, c.expected);
}

// The tints rank in this order: an issue outranks running work, and running work outranks finished
// work. Two finished tasks with one issue therefore get the issue tint.
const BrandColor issueTint = Brand::garnetLitColor;
const BrandColor runningTint = Brand::creamColor;
const BrandColor doneTint = Brand::vineColor;

// A line shows only for a single running task, and so does a symbol. In
// OneRunningWithFractionAndIssues, 0.456 reads as 46% while the fraction stays 0.456, and the
// issues are added to the spoken text after a full stop. With several tasks the fraction is empty
// even if one has its own, and "done" is spoken only when all have finished: "3 tasks done"
// against "3 tasks".
INSTANTIATE_TEST_SUITE_P(
    ActivitySummary, SummaryTable,
    ::testing::Values(
        SummaryCase{"OneIssueOnly",
                    {},
                    1,
                    {"Needs attention", "1 issue", issueTint, false, std::nullopt,
                     "1 issue needs attention", std::nullopt}},
        SummaryCase{"TwoIssuesOnly",
                    {},
                    2,
                    {"Needs attention", "2 issues", issueTint, false, std::nullopt,
                     "2 issues need attention", std::nullopt}},
        SummaryCase{"OneRunningWithFraction",
                    {task("a", "Installing Hollow Deep", 0.4)},
                    0,
                    {"Installing Hollow Deep, 40%", "40%", runningTint, true, 0.4,
                     "Installing Hollow Deep, 40%", std::nullopt}},
        SummaryCase{"OneRunningWithFractionAndIssues",
                    {task("a", "Installing Hollow Deep", 0.456)},
                    2,
                    {"Installing Hollow Deep, 46%", "46%", issueTint, true, 0.456,
                     "Installing Hollow Deep, 46%. 2 issues need attention", std::nullopt}},
        SummaryCase{"OneStoreSetUpWithoutFraction",
                    {storeSetup()},
                    0,
                    {"Setting up Steam", "1 task", runningTint, true, std::nullopt,
                     "Setting up Steam", "shippingbox"}},
        SummaryCase{"OneFinishedAndOneIssue",
                    {task("a", "Installed Hollow Deep", 1.0, true)},
                    1,
                    {"Installed Hollow Deep", "Done", issueTint, false, 1.0,
                     "Installed Hollow Deep. Done. 1 issue needs attention", std::nullopt}},
        SummaryCase{"OneFinishedAlone",
                    {task("a", "Installed Hollow Deep", std::nullopt, true)},
                    0,
                    {"Installed Hollow Deep", "Done", doneTint, false, std::nullopt,
                     "Installed Hollow Deep. Done", std::nullopt}},
        SummaryCase{
            "ThreeNoneRunning",
            {task("a", "A", 1.0, true), task("b", "B", std::nullopt, true),
             task("c", "C", 1.0, true)},
            0,
            {"3 tasks", "3 tasks", doneTint, false, std::nullopt, "3 tasks done", std::nullopt}},
        SummaryCase{
            "ThreeOneRunning",
            {task("a", "A", 1.0, true), task("b", "B", 0.5), task("c", "C", 1.0, true)},
            0,
            {"3 tasks", "3 tasks", runningTint, false, std::nullopt, "3 tasks", std::nullopt}},
        SummaryCase{"TwoDoneWithAnIssue",
                    {task("a", "A", 1.0, true), task("b", "B", 1.0, true)},
                    1,
                    {"2 tasks", "2 tasks", issueTint, false, std::nullopt,
                     "2 tasks done. 1 issue needs attention", std::nullopt}},
        SummaryCase{
            "SeveralTasksDrawNoSymbol",
            {storeSetup(),
             task("engine", "Downloading the engine", 0.2, false, ActivityItem::Scope::engine())},
            0,
            {"2 tasks", "2 tasks", runningTint, false, std::nullopt, "2 tasks", std::nullopt}},
        SummaryCase{"OneEngineDownload",
                    {task("engine", "Downloading the engine", std::nullopt, false,
                          ActivityItem::Scope::engine())},
                    0,
                    {"Downloading the engine", "1 task", runningTint, true, std::nullopt,
                     "Downloading the engine", "arrow.down.circle"}},
        SummaryCase{
            "AFinishedEngineDownloadHasNoSymbol",
            {task("engine", "Engine ready", std::nullopt, true, ActivityItem::Scope::engine())},
            0,
            {"Engine ready", "Done", doneTint, false, std::nullopt, "Engine ready. Done",
             std::nullopt}}),
    [](const ::testing::TestParamInfo<SummaryCase>& param) {
      // GoogleTest builds the test's name from this, so names must be unique within the table and
      // hold only letters, digits and underscores.
      return std::string(param.param.name);
    });

TEST(ActivitySummaryTest, NothingToSummariseWithoutWorkOrIssues) {
  // No tasks and no issues give no summary at all, not one with empty texts, so callers must check
  // before reading it.
  EXPECT_EQ(ActivitySummary::of({}, {}), std::nullopt);
}

TEST(ActivitySummaryTest, ATitleThatLooksLikeAPlaceholderIsShownAsItIs) {
  std::optional<ActivitySummary> summary =
      ActivitySummary::of({task("a", "Save %@ 100%", std::nullopt, true)}, {});
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text, "Save %@ 100%");
  EXPECT_EQ(summary->spoken, "Save %@ 100%. Done");
}

// 1.7 is held to 100% and -0.2 to 0%. 0.125 is exact in binary, so 12.5 is a true tie: half to
// even gives 12, where rounding half up would give 13.
TEST(ActivitySummaryTest, APercentageIsClampedAndRoundedHalfToEven) {
  EXPECT_EQ(ActivitySummary::of({task("a", "T", 1.7)}, {})->shortText, "100%");
  EXPECT_EQ(ActivitySummary::of({task("a", "T", -0.2)}, {})->shortText, "0%");
  EXPECT_EQ(ActivitySummary::of({task("a", "T", 0.125)}, {})->shortText, "12%");
}

struct SymbolCase {
  const char* name;
  ActivityItem::Kind kind;
  ActivityItem::Scope scope;
  std::string title;
  // Empty means that the task draws no symbol.
  std::optional<std::string> symbol;
};

class SymbolRules : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolRules, FirstMatchWins) {
  const SymbolCase& c = GetParam();
  // Unfinished and without a fraction, so only the kind, scope and title can decide the symbol.
  ActivityItem item = task("k", c.title, std::nullopt, false, c.scope);
  item.kind = c.kind;
  EXPECT_EQ(ActivitySummary::symbolFor(item), c.symbol);
}

using Kind = ActivityItem::Kind;
using Scope = ActivityItem::Scope;

// Kind is looked at before scope: bringing over and store set-up keep their own symbols even in
// the engine's scope. A store row of kind other gets the set-up symbol only if its title is that
// store's set-up title, so "Setting up Steam" matches and "Quitting Steam" doesn't.
INSTANTIATE_TEST_SUITE_P(
    ActivitySummary, SymbolRules,
    ::testing::Values(
        SymbolCase{"StoreSetUpKind", Kind::storeSetup, Scope::store(Store::gog), "Anything",
                   "shippingbox"},
        SymbolCase{"UntypedRowWithItsStoresSetUpTitle", Kind::other, Scope::store(Store::steam),
                   "Setting up Steam", "shippingbox"},
        SymbolCase{"UntypedStoreRowOfOtherWork", Kind::other, Scope::store(Store::steam),
                   "Quitting Steam", std::nullopt},
        SymbolCase{"BringingOver", Kind::bringingOver, Scope::game("g"), "Copying", "doc.on.doc"},
        SymbolCase{"BringingOverBeatsEngine", Kind::bringingOver, Scope::engine(), "Copying",
                   "doc.on.doc"},
        SymbolCase{"StoreSetUpBeatsEngine", Kind::storeSetup, Scope::engine(), "Setting up",
                   "shippingbox"},
        SymbolCase{"EngineWork", Kind::other, Scope::engine(), "Downloading", "arrow.down.circle"},
        SymbolCase{"GameWork", Kind::other, Scope::game("g"), "Installing", std::nullopt},
        SymbolCase{"AppWork", Kind::other, Scope::app(), "Exporting", std::nullopt}),
    [](const ::testing::TestParamInfo<SymbolCase>& param) {
      return std::string(param.param.name);
    });

TEST(ActivityHelpTopicTest, OnlyARunningPostPlayShaderPreparationLinksToHelp) {
  struct Case {
    std::string id;
    bool finished;
    std::optional<std::string> topic;
  };
  // The key must begin with "shaders-after-play:", colon included. Nothing needs to follow the
  // colon, but the bare word without it and the same text after "warm:" both fail. A finished task
  // gets no topic even when its key matches.
  const std::vector<Case> cases{
      {"shaders-after-play:steam:1091500", false, "shaders-after-play"},
      {"shaders-after-play:", false, "shaders-after-play"},
      {"shaders-after-play:steam:1091500", true, std::nullopt},
      {"shaders-after-play", false, std::nullopt},
      {"warm:shaders-after-play:1", false, std::nullopt},
      {"install:game-1", false, std::nullopt},
  };
  for (const Case& c : cases) {
    ActivityItem item = task(c.id, "Preparing shaders", std::nullopt, c.finished);
    // The message gives the key and the flag, because two cases share a key and differ only in
    // whether the task has finished.
    EXPECT_EQ(activityHelpTopic(item), c.topic) << c.id << " finished " << c.finished;
  }
}

TEST(ActivityActionTitleTest, NamesTheStoreWhereTheActionHasOne) {
  // The installer caption leaves the store out although the action carries one.
  EXPECT_EQ(activityActionTitle(ActivityAction::showInstaller(Store::steam)), "Show Installer");
  // The expected text is built from store::title, so the test follows the store's name if that
  // changes.
  EXPECT_EQ(activityActionTitle(ActivityAction::showStore(Store::epic)),
            "Show " + store::title(Store::epic));
  EXPECT_EQ(activityActionTitle(ActivityAction::open(Store::gog)),
            "Open " + store::title(Store::gog));
  // The action carries a game id, but the caption doesn't show it.
  EXPECT_EQ(activityActionTitle(ActivityAction::play("game-1")), "Play");
}

}  // namespace
}  // namespace ombrel
