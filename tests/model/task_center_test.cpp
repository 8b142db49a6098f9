/*
 * Tests the bookkeeping of running work: which activities may run side by side, what they leave
 * behind and which issues are shown. An activity is started under a scope, and start refuses it
 * while unfinished work with an overlapping scope is present. Finished work stays in the list
 * until prune removes it, with its finish time kept in a separate map under the same id. The tests
 * use a plain TaskCenter with times passed in as values, so no test waits for a clock.
 */
#include "model/task_center.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ombrel {
namespace {

using Scope = ActivityItem::Scope;

// Builds unfinished work with no progress, detail or action, so whatever a test finds there later
// was put there by the centre or by the test itself.
ActivityItem item(std::string id, Scope scope, std::string title = "Work",
                  ActivityItem::Kind kind = ActivityItem::Kind::other) {
  return ActivityItem{.id = std::move(id),
                      .scope = std::move(scope),
                      .title = std::move(title),
                      .detail = std::nullopt,
                      .fraction = std::nullopt,
                      .cancellable = false,
                      .startedAt = Date{0},
                      .action = std::nullopt,
                      .finished = false,
                      .kind = kind};
}

// The id is taken as given and not derived from the code and scope. Tests that depend on the form
// of an id must therefore spell it out.
Issue issue(std::string id, Scope scope, std::string title = "Problem") {
  return Issue{.id = std::move(id),
               .code = IssueCode::gameDidntStart,
               .scope = std::move(scope),
               .title = std::move(title),
               .message = "",
               .recovery = {},
               .log = std::nullopt};
}

// "steam-game" belongs to Steam; every other game id to no store.
std::optional<Store> lookup(const std::string& gameID) {
  // A game's scope holds only the game's id, so this function is what links a game to its store
  // when scopes are compared.
  if (gameID == "steam-game") return Store::steam;
  return std::nullopt;
}

struct OverlapCase {
  std::string name;
  Scope running;
  Scope next;
  bool overlaps;
};

class ScopeOverlap : public ::testing::TestWithParam<OverlapCase> {};

// Overlap must not depend on which scope asks. The two ids differ, so the second start is new work
// and not a restart, and it must be refused exactly when the scopes overlap.
TEST_P(ScopeOverlap, FollowsTheRuleBothWays) {
  const OverlapCase& c = GetParam();
  EXPECT_EQ(c.running.overlaps(c.next, lookup), c.overlaps);
  EXPECT_EQ(c.next.overlaps(c.running, lookup), c.overlaps);
  TaskCenter center;
  ASSERT_TRUE(center.start(item("a#1", c.running), lookup).isStarted());
  EXPECT_EQ(center.start(item("b#2", c.next), lookup).isStarted(), !c.overlaps);
}

// App work conflicts only with other app work. Engine work conflicts with itself, with stores and
// with games, but not with the app. A store conflicts with itself and with the games that the
// lookup assigns to it: Steam blocks steam-game but not x, which has no store. The name of each
// case becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Matrix, ScopeOverlap,
    ::testing::Values(
        OverlapCase{"AppAndApp", Scope::app(), Scope::app(), true},
        OverlapCase{"AppAndEngine", Scope::app(), Scope::engine(), false},
        OverlapCase{"AppAndStore", Scope::app(), Scope::store(Store::steam), false},
        OverlapCase{"AppAndGame", Scope::app(), Scope::game("x"), false},
        OverlapCase{"EngineAndEngine", Scope::engine(), Scope::engine(), true},
        OverlapCase{"EngineAndStore", Scope::engine(), Scope::store(Store::gog), true},
        OverlapCase{"EngineAndGame", Scope::engine(), Scope::game("x"), true},
        OverlapCase{"SameStore", Scope::store(Store::steam), Scope::store(Store::steam), true},
        OverlapCase{"OtherStore", Scope::store(Store::steam), Scope::store(Store::battlenet),
                    false},
        OverlapCase{"SameGame", Scope::game("x"), Scope::game("x"), true},
        OverlapCase{"OtherGame", Scope::game("x"), Scope::game("y"), false},
        OverlapCase{"StoreAndItsGame", Scope::store(Store::steam), Scope::game("steam-game"),
                    true},
        OverlapCase{"OtherStoreAndGame", Scope::store(Store::gog), Scope::game("steam-game"),
                    false},
        OverlapCase{"StoreAndGameOfNoStore", Scope::store(Store::steam), Scope::game("x"),
                    false}),
    [](const auto& c) { return c.param.name; });

// Even a date of 100 makes nothing due here, since with no finish times and no late starts there
// is nothing to measure from.
TEST(TaskCenter, AnEmptyCentreHasNothingToSay) {
  TaskCenter center;
  EXPECT_TRUE(center.active().empty());
  EXPECT_FALSE(center.blocker(Scope::app(), lookup));
  EXPECT_FALSE(center.blocker(Scope::engine(), lookup));
  EXPECT_FALSE(center.needsPrune(Date{100}));
  EXPECT_TRUE(center.dueLateStarts(Date{100}).empty());
}

TEST(TaskCenter, WaitingTextsNameTheBlockingWorkWithTypographicQuotes) {
  struct Case {
    ActivityItem blocking;
    std::string text;
  };
  // For a store, the word setup appears when the title begins with Setting up or when the kind is
  // storeSetup, as with the title Installing. The kind bringingOver wins over such a title, so the
  // fourth case names just the store. Games and the app quote the title of their work, and the
  // engine has one fixed text.
  const std::vector<Case> cases = {
      {item("s#1", Scope::store(Store::steam), "Setting up Steam"),
       "Waiting for Steam setup to finish."},
      {item("s#2", Scope::store(Store::steam), "Opening Steam"), "Waiting for Steam to finish."},
      {item("s#3", Scope::store(Store::epic), "Installing", ActivityItem::Kind::storeSetup),
       "Waiting for " + store::title(Store::epic) + " setup to finish."},
      {item("s#4", Scope::store(Store::steam), "Setting up Steam",
            ActivityItem::Kind::bringingOver),
       "Waiting for Steam to finish."},
      {item("g#5", Scope::game("x"), "Removing Quake"),
       "Waiting for \u201cRemoving Quake\u201d to finish."},
      {item("a#6", Scope::app(), "Collecting diagnostics"),
       "Waiting for \u201cCollecting diagnostics\u201d to finish."},
      {item("e#7", Scope::engine(), "Repairing"), "Waiting for the engine to finish."},
  };
  for (const Case& c : cases) EXPECT_EQ(TaskCenter::waitingText(c.blocking), c.text) << c.text;
}

TEST(TaskCenter, ABlockedStartChangesNothingAndCarriesTheWaitingText) {
  TaskCenter center;
  ASSERT_TRUE(center.start(item("store:steam#1", Scope::store(Store::steam), "Setting up Steam"),
                           lookup)
                  .isStarted());
  // The whole centre is copied and compared afterwards, so a refused start may not add an
  // activity, clear an issue or leave any other trace.
  const TaskCenter before = center;
  TaskCenter::Start start = center.start(item("game:steam-game#2", Scope::game("steam-game")),
                                         lookup);
  ASSERT_FALSE(start.isStarted());
  // The store's work blocks the game because the lookup assigns steam-game to Steam. The result
  // carries both the blocking work and the text to show for it.
  EXPECT_EQ(start.blockedBy->id, "store:steam#1");
  EXPECT_EQ(start.message, "Waiting for Steam setup to finish.");
  EXPECT_EQ(center, before);
}

TEST(TaskCenter, FinishedWorkNeverBlocks) {
  TaskCenter center;
  center.start(item("a#1", Scope::game("x")), lookup);
  // Finishing doesn't remove the work from the list, so the second start shows that a finished
  // entry with the same scope is passed over.
  center.finish("a#1", std::nullopt, std::nullopt, Date{10});
  EXPECT_TRUE(center.start(item("a#2", Scope::game("x")), lookup).isStarted());
}

TEST(TaskCenter, StartClearsIssuesOfExactlyItsScope) {
  TaskCenter center;
  center.post(issue("i@store:steam", Scope::store(Store::steam)));
  center.post(issue("i@game:steam-game", Scope::game("steam-game")));
  center.post(issue("i@app", Scope::app()));
  // The scope must be equal here, not merely overlapping. Steam's scope overlaps that of
  // steam-game and would block its work, yet the game's issue stays.
  center.start(item("store:steam#1", Scope::store(Store::steam)), lookup);
  ASSERT_EQ(center.issues.size(), 2u);
  EXPECT_EQ(center.issues[0].id, "i@game:steam-game");
  EXPECT_EQ(center.issues[1].id, "i@app");
}

TEST(TaskCenter, RestartingAnIdReplacesItAndForgetsItsFinishTime) {
  TaskCenter center;
  center.start(item("a#1", Scope::game("x"), "First"), lookup);
  center.finish("a#1", std::nullopt, std::nullopt, Date{0});
  center.start(item("a#1", Scope::game("x"), "Second"), lookup);
  ASSERT_EQ(center.activities.size(), 1u);
  EXPECT_EQ(center.activities[0].title, "Second");
  EXPECT_FALSE(center.activities[0].finished);
  // A finish time left over from the first run would count against the second. At 100 the time 0
  // is far past the limit, and prune would remove work that is still running.
  EXPECT_FALSE(center.finishedAt.contains("a#1"));
  center.prune(Date{100});
  EXPECT_EQ(center.activities.size(), 1u);
}

TEST(TaskCenter, ProgressIsClampedAndKeepsTheDetailWhenNoneIsGiven) {
  struct Case {
    std::optional<double> given;
    std::optional<double> stored;
  };
  // Values are limited to the range from 0 to 1, and a value that isn't a number becomes 0. No
  // value clears the fraction and doesn't keep the earlier 0.5. The detail behaves differently:
  // when none is given, Copying stays.
  const std::vector<Case> cases = {{1.7, 1.0},
                                   {-0.2, 0.0},
                                   {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                   {0.25, 0.25},
                                   {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    TaskCenter center;
    center.start(item("a#1", Scope::app()), lookup);
    center.progress("a#1", 0.5, "Copying");
    center.progress("a#1", c.given, std::nullopt);
    EXPECT_EQ(center.activities[0].fraction, c.stored);
    EXPECT_EQ(center.activities[0].detail, "Copying");
  }
}

TEST(TaskCenter, ProgressReachesFinishedActivitiesButActionsDoNot) {
  TaskCenter center;
  center.start(item("a#1", Scope::app()), lookup);
  center.finish("a#1", "Done", ActivityAction::open(Store::steam), Date{1});
  // The late progress replaces the full fraction that finish set. The action doesn't give way in
  // the same manner: what finish stored is final, and setAction has no effect on finished work.
  center.progress("a#1", 0.5, "Again");
  EXPECT_EQ(center.activities[0].fraction, 0.5);
  center.setAction(ActivityAction::showStore(Store::steam), "a#1");
  EXPECT_EQ(center.activities[0].action, ActivityAction::open(Store::steam));
}

TEST(TaskCenter, FinishSetsTheEndStateAndOnlyForKnownIds) {
  TaskCenter center;
  ActivityItem running = item("a#1", Scope::app(), "Copying");
  running.detail = "half";
  running.cancellable = true;
  running.action = ActivityAction::showInstaller(Store::steam);
  center.start(running, lookup);
  // An unknown id must leave no finish time, since there would be no activity for it to belong to.
  center.finish("nope", "x", std::nullopt, Date{3});
  EXPECT_TRUE(center.finishedAt.empty());
  // Without a new title the old one stays, but without a new action the old one is cleared, and so
  // is the detail. A button or a progress text from the running phase therefore doesn't remain on
  // finished work.
  center.finish("a#1", std::nullopt, std::nullopt, Date{3});
  const ActivityItem& done = center.activities[0];
  EXPECT_TRUE(done.finished);
  EXPECT_EQ(done.fraction, 1.0);
  EXPECT_FALSE(done.cancellable);
  EXPECT_EQ(done.title, "Copying");
  EXPECT_FALSE(done.action);
  EXPECT_FALSE(done.detail);
  EXPECT_EQ(center.finishedAt.at("a#1"), Date{3});
}

TEST(TaskCenter, RemoveDropsAStaleFinishTimeEvenWithoutAnActivity) {
  TaskCenter center;
  // The entry is written straight into the map to create a finish time that has no activity.
  // Removal must clean up both places, whether or not the activity is found.
  center.finishedAt["gone#1"] = Date{0};
  center.remove("gone#1");
  EXPECT_TRUE(center.finishedAt.empty());
}

TEST(TaskCenter, FailRemovesTheActivityAndPostsTheIssue) {
  TaskCenter center;
  center.start(item("a#1", Scope::game("x")), lookup);
  // Failed work leaves the list at once and isn't kept for a while as finished work is. The issue
  // takes its place.
  center.fail("a#1", issue("i@game:x", Scope::game("x")));
  EXPECT_TRUE(center.activities.empty());
  ASSERT_EQ(center.issues.size(), 1u);
}

TEST(TaskCenter, PruneKeepsWorkFinishedUnderFiveSecondsAgo) {
  TaskCenter center;
  center.start(item("young#1", Scope::app()), lookup);
  // The two scopes don't overlap, so the second start isn't refused while the first is still
  // running.
  center.start(item("old#2", Scope::game("x")), lookup);
  center.finish("young#1", std::nullopt, std::nullopt, Date{100.1});
  center.finish("old#2", std::nullopt, std::nullopt, Date{100});
  const Date now{105};  // 4.9 s after the first, exactly 5 s after the second
  // The limit includes its end: at exactly five seconds the work goes. needsPrune and prune must
  // agree on this, or the centre would go on asking for a prune that removes nothing. The finish
  // time is erased along with the activity.
  EXPECT_TRUE(center.needsPrune(now));
  center.prune(now);
  ASSERT_EQ(center.activities.size(), 1u);
  EXPECT_EQ(center.activities[0].id, "young#1");
  EXPECT_EQ(center.finishedAt.count("old#2"), 0u);
  EXPECT_FALSE(center.needsPrune(now));
}

TEST(TaskCenter, AnIssuePostedTwiceIsReplacedInPlace) {
  TaskCenter center;
  center.post(issue("first", Scope::app(), "one"));
  center.post(issue("second", Scope::app()));
  // The id decides what counts as the same issue. The newer one takes over the old position, so
  // first stays ahead of second although it was posted last.
  center.post(issue("first", Scope::app(), "two"));
  ASSERT_EQ(center.issues.size(), 2u);
  EXPECT_EQ(center.issues[0].id, "first");
  EXPECT_EQ(center.issues[0].title, "two");
}

TEST(TaskCenter, ClearIssuesOfAScopeReturnsTheirIdsInOrder) {
  TaskCenter center;
  center.post(issue("b", Scope::game("x")));
  center.post(issue("keep", Scope::game("y")));
  center.post(issue("a", Scope::game("x")));
  // The ids come back in the order of posting, b before a, and are not sorted. The issue of game y
  // stays.
  EXPECT_EQ(center.clearIssues(Scope::game("x")), (std::vector<std::string>{"b", "a"}));
  ASSERT_EQ(center.issues.size(), 1u);
}

TEST(TaskCenter, ClearLateStartDropsOnlyTheIssueOfAMarkedGame) {
  TaskCenter center;
  center.post(issue("gameDidntStart@game:x", Scope::game("x")));
  // Without a mark for the game nothing is removed, even though a matching issue is there. The
  // mark is what ties such an issue to a late start.
  EXPECT_EQ(center.clearLateStart("x"), std::nullopt);
  EXPECT_EQ(center.issues.size(), 1u);
  center.noteLateStart("x", Date{5});
  // The issue is found by its id, made of the issue code, an @ and the key of the game's scope.
  // Clearing also uses up the mark, which is why dropping it afterwards reports false.
  EXPECT_EQ(center.clearLateStart("x"), "gameDidntStart@game:x");
  EXPECT_TRUE(center.issues.empty());
  EXPECT_FALSE(center.dropLateStart("x"));
}

TEST(TaskCenter, DueLateStartsAreSortedAndIncludeTheExactTime) {
  TaskCenter center;
  center.noteLateStart("zeta", Date{10});
  center.noteLateStart("alpha", Date{9});
  center.noteLateStart("later", Date{10.001});
  // A time equal to the given one counts as due, while 10.001 doesn't at 10. The result is ordered
  // although zeta was noted before alpha.
  EXPECT_EQ(center.dueLateStarts(Date{10}), (std::vector<std::string>{"alpha", "zeta"}));
  // Asking for the due starts doesn't remove them. The mark for zeta is still there, and the
  // caller has to drop it.
  EXPECT_TRUE(center.dropLateStart("zeta"));
}

TEST(TaskCenter, StoppingMarksSayWhetherTheyWereThere) {
  TaskCenter center;
  center.markStopping("x");
  // The first removal reports that the mark was present and takes it away, so the second finds
  // nothing. A caller can use the answer to act just once for each mark.
  EXPECT_TRUE(center.unmarkStopping("x"));
  EXPECT_FALSE(center.unmarkStopping("x"));
}

TEST(TaskCenter, ScopeKeys) {
  // Keys serve as parts of activity and issue ids, so changing their form would break matches
  // elsewhere. A store uses its raw name, battlenet-cn, and a game id keeps its own colon:
  // steam:10 becomes game:steam:10. A launch key has its own prefix and so differs from the key of
  // the same game's scope.
  EXPECT_EQ(Scope::store(Store::battlenetCN).key(), "store:battlenet-cn");
  EXPECT_EQ(Scope::game("steam:10").key(), "game:steam:10");
  EXPECT_EQ(Scope::engine().key(), "engine");
  EXPECT_EQ(Scope::app().key(), "app");
  EXPECT_EQ(TaskCenter::launchKey("x"), "launch:x");
}

}  // namespace
}  // namespace ombrel
