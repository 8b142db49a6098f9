/*
 * Tests the snapshot built from the live model and the lookups a ViewState offers on its own. The
 * BuiltViewTest cases fill the model, build once and check rows, selection, counts and aliases.
 * Others go through scheduleViewUpdate and drain the main queue to see when a new view is
 * published. The ViewStateRecord cases need no model and fill the records by hand.
 */
#include <gtest/gtest.h>

#include "view_builder_fixture.h"

namespace ombrel::testing {
namespace {

// Reduces rows to their ids, so a comparison checks order and membership at once.
std::vector<std::string> ids(const std::vector<GameItem>& rows) {
  std::vector<std::string> out;
  for (const GameItem& row : rows) out.push_back(row.id);
  return out;
}

class BuiltViewTest : public ViewBuilderTest {
 protected:
  void SetUp() override {
    // Has to come first, because it creates the model the lines below write to.
    ViewBuilderTest::SetUp();
    storeReady(Store::steam);
    // Five games that differ in what the list sorts by: one that runs, one played before, one from
    // Steam and two from the catalog that aren't installed.
    useLibrary({
        gameWith({.id = GameID{"steam:10"},
                  .title = "Alpha",
                  .store = Store::steam,
                  .origin = Origin::steam,
                  .number = 3}),
        gameWith({.id = GameID{"added"}, .title = "Beta", .lastPlayedAt = Date{50}}),
        gameWith({.id = GameID{"runs"}, .title = "Gamma"}),
        gameWith({.id = GameID{"catalog"},
                  .title = "Delta",
                  .state = InstallState::notInstalled(),
                  .origin = Origin::catalog,
                  .number = 1,
                  .inYourGames = false}),
        gameWith({.id = GameID{"crossover"},
                  .title = "Epsilon",
                  .state = InstallState::notInstalled(),
                  .origin = Origin::catalog,
                  .inYourGames = false}),
    });
    // One candidate for a game that isn't installed, one for the Steam game and one whose id is in
    // no library entry. The first and the last are counted, which gives a crossOverCount of 2.
    model->importCandidates.set({crossOverCandidate("Bottle", "crossover"),
                                 crossOverCandidate("Bottle", "steam:10"),
                                 crossOverCandidate("Bottle", "gone")});
    runs("runs");
  }
};

TEST_F(BuiltViewTest, RowsStandInListOrderWithTheSelectionAndCounts) {
  addActivity(activity("a1", ActivityItem::Scope::app()));
  addIssue("e1", ActivityItem::Scope::engine());
  model->feedActivity.set(activity("feed", ActivityItem::Scope::app(), "Checking for updates"));
  const ViewState view = build();
  // The running game leads, then the one with a play date. The two catalog games come last, the
  // one with a CrossOver candidate ahead of the other.
  EXPECT_EQ(ids(view.games),
            (std::vector<std::string>{"runs", "added", "steam:10", "crossover", "catalog"}));
  // The selection isn't simply the top row: "runs" stands first, but "added" is the one with a
  // play date.
  EXPECT_EQ(view.selectedID, "added") << "the latest played game";
  EXPECT_EQ(view.crossOverCount, 2) << "the not-installed library game and the unknown one";
  ASSERT_EQ(view.activities.size(), 2u);
  EXPECT_EQ(view.activities[0].id, "a1");
  // The feed's activity is kept apart from the task center's and is added after them.
  EXPECT_EQ(view.activities[1].id, "feed");
  ASSERT_EQ(view.issues.size(), 1u);
  // The library says notInstalled. The matching import candidate turns the row's state into
  // inCrossOver.
  EXPECT_EQ(view.game("crossover")->state, GameState::inCrossOver());
  EXPECT_EQ(view.game("runs")->primary, PrimaryAction::showGame());
  EXPECT_FALSE(view.uninstallBytes);
  EXPECT_EQ(view.stores.size(), view.proxyAutoDetect.size());
}

TEST_F(BuiltViewTest, PerformanceResultFollowsAliasesAndKeepsRemovedIDs) {
  model->performanceResult.set("gone");
  // An id that matches no game and no alias is passed through unchanged, not cleared.
  EXPECT_EQ(build().performanceResult, "gone");
  // Setting the library replaces it whole, so the current games are handed back in along with the
  // new alias.
  useLibrary(model->library->games(), {{GameID{"old"}, GameID{"added"}}});
  model->performanceResult.set("old");
  EXPECT_EQ(build().performanceResult, "added");
}

TEST_F(BuiltViewTest, UnchangedRebuildPublishesNothingAndPlayTimePublishesOnce) {
  // Lets the view settle first, so that the count below starts from a snapshot that already
  // matches the model.
  for (int round = 0; round < 2; ++round) {
    model->scheduleViewUpdate();
    main->drain();
  }
  int published = 0;
  model->view.subscribe([&](const ViewState&) { ++published; });
  // The rebuild gives an equal snapshot, and an equal snapshot isn't announced.
  model->scheduleViewUpdate();
  main->drain();
  EXPECT_EQ(published, 0);
  // The new play time makes one snapshot that differs. There are two drains after it, and the
  // count of 1 shows that a rebuild which finds nothing new adds no second notice.
  model->playtime.modify([](Playtime& p) { p.seconds["added"] = 120; });
  main->drain();
  model->scheduleViewUpdate();
  main->drain();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(model->view->game("added")->playtime, 120);
}

TEST_F(ViewBuilderTest, EmptyLibraryHasNoRowsNorSelection) {
  useLibrary({});
  const ViewState view = build();
  EXPECT_TRUE(view.games.empty());
  EXPECT_FALSE(view.selectedID);
  EXPECT_FALSE(view.stores.empty()) << "stores are listed as usual";
}

TEST_F(ViewBuilderTest, CurrentViewBuildsWithoutPublishing) {
  useLibrary({gameWith({.id = GameID{"g"}})});
  // Makes the published view stale on purpose, and does so before the subscription so that this
  // change isn't counted.
  model->view.set(ViewState{});
  int published = 0;
  model->view.subscribe([&](const ViewState&) { ++published; });
  EXPECT_EQ(ids(model->currentView()->games), std::vector<std::string>{"g"});
  // Asked twice to show that neither call publishes: the stored view remains empty after both.
  EXPECT_EQ(ids(model->currentView()->games), std::vector<std::string>{"g"});
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(model->view->games.empty());
}

TEST(ViewStateRecord, EmptySnapshot) {
  const ViewState view;
  EXPECT_EQ(view.onboarding, OnboardingState::done);
  EXPECT_EQ(view.update, UpdateBadge::none());
  EXPECT_TRUE(view.mac.macOSSupported);
  EXPECT_EQ(view.storeChoice.suggested, BattlenetRegion::global);
  EXPECT_EQ(view, ViewState{});
}

// Sets only the fields the lookups read: library membership, play time and store.
GameItem rowOf(std::string id, bool inLibrary, double playtime,
               std::optional<Store> store = std::nullopt) {
  GameItem item;
  item.id = std::move(id);
  item.inLibrary = inLibrary;
  item.playtime = playtime;
  item.store = store;
  return item;
}

TEST(ViewStateRecord, SelectionLookups) {
  ViewState view;
  view.games = {rowOf("", true, 10), rowOf("lib", true, 10), rowOf("fresh", true, 0),
                rowOf("cat", false, 99)};
  EXPECT_EQ(view.selectedGame(), nullptr) << "no selection, even with an empty id row";
  EXPECT_FALSE(view.selectedPlayedGameID());
  view.selectedID = "nothing";
  EXPECT_EQ(view.selectedGame(), nullptr);
  // A selected game counts as played only if it is in the library and has play time. "fresh" fails
  // with 0 seconds, and "cat" fails despite its 99 because it isn't in the library.
  const std::vector<std::pair<std::string, std::optional<std::string>>> played = {
      {"lib", "lib"}, {"fresh", std::nullopt}, {"cat", std::nullopt}};
  for (const auto& [selected, expected] : played) {
    view.selectedID = selected;
    // Stops here on a null pointer, so a broken lookup is told apart from a game that merely
    // wasn't played.
    ASSERT_NE(view.selectedGame(), nullptr);
    EXPECT_EQ(view.selectedPlayedGameID(), expected) << selected;
  }
}

// Engine and app issues belong to any row, a store's issue to rows of that store and a game's
// issue to its own row. The order of view.issues is kept.
TEST(ViewStateRecord, IssuesOfARow) {
  ViewState view;
  const auto issue = issueOf;
  view.issues = {issue("engine", ActivityItem::Scope::engine()),
                 issue("steam", ActivityItem::Scope::store(Store::steam)),
                 issue("own", ActivityItem::Scope::game("g")),
                 issue("other", ActivityItem::Scope::game("h")),
                 issue("app", ActivityItem::Scope::app())};
  const auto issueIDs = [&](const GameItem& row) {
    std::vector<std::string> out;
    for (const Issue& found : view.issuesFor(row)) out.push_back(found.id);
    return out;
  };
  EXPECT_EQ(issueIDs(rowOf("g", true, 0)), (std::vector<std::string>{"engine", "own", "app"}));
  // The same game with a store set also picks up the "steam" issue, in its place between the other
  // two.
  EXPECT_EQ(issueIDs(rowOf("g", true, 0, Store::steam)),
            (std::vector<std::string>{"engine", "steam", "own", "app"}));
}

TEST(ViewStateRecord, OrderOfRowsMakesADifferentSnapshot) {
  ViewState a;
  a.games = {rowOf("x", true, 0), rowOf("y", true, 0)};
  ViewState b = a;
  // Swapping through edit() changes b alone. If a shared the change, the two would still be equal
  // and the check would fail.
  std::swap(b.games.edit()[0], b.games.edit()[1]);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ombrel::testing

namespace ombrel::testing {
namespace {

TEST_F(BuiltViewTest, ABuildOnlyReadsTheModel) {
  // Clears whatever the set-up left in the queue, so the 0 below speaks for the build alone.
  main->drain();
  int notices = 0;
  model->view.subscribe([&](const ViewState&) { ++notices; });
  const ViewState view = build();
  EXPECT_EQ(main->drain(), 0u) << "a build posts no work";
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(view.games.empty());
}

}  // namespace
}  // namespace ombrel::testing
