/*
 * Checks the collections and week-of-play scenes, both as plain states and as views on screen. A
 * global environment first installs a small fixed catalogue, because the scenes' base states are
 * made from it. State tests look for games in the text dump of a scene, while view tests build a
 * Shown, which puts the scene in a DemoRoot over in-memory shared collections, and then find the
 * view by its type. The last test follows the shared collections as the home scene replaces them
 * and gives them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "demo/demo_collections.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/view_state_dump.h"
#include "library/library_collections.h"
#include "support/data_root.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"
#include "ui/library/all_games_page.h"
#include "ui/library/collections_row.h"
#include "ui/library/collections_sheet.h"
#include "ui/library/library_window_root.h"
#include "ui/library/week_of_play.h"

namespace ombrel {
namespace {

// Fills in just the fields given here and leaves the rest at their defaults. The title is made
// from the id, so "hades" becomes "Title of hades".
TuningProfile profile(std::string id, std::int64_t number, Store home) {
  TuningProfile made;
  made.id = id;
  made.title = "Title of " + id;
  made.number = number;
  made.home = home;
  return made;
}

// The catalogue the scenes' base states are made from, the same whether or not the app's own
// catalogue file is found. The topic's list is built once per program, by whichever test asks
// first, so the catalogue is in place before any test runs.
class SceneCatalogue : public ::testing::Environment {
 public:
  void SetUp() override {
    auto profiles = std::make_shared<const std::vector<TuningProfile>>(std::vector<TuningProfile>{
        profile("overwatch-2", 4, Store::battlenet), profile("hades", 13, Store::steam),
        profile("diablo-iv", 21, Store::steam),
        // The Steam games the home scenes select while downloading, in CrossOver and with
        // their screenshots.
        profile("cyberpunk-2077", 2, Store::steam), profile("elden-ring", 3, Store::steam)});
    // The lambda holds its own shared_ptr, so the list lives as long as the provider does and each
    // call hands out the same one.
    Catalog::setProvider([profiles] { return profiles; });
  }
  void TearDown() override { Catalog::setProvider(nullptr); }
};
// Registered while globals are initialised, which is before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here. The pointer exists only to make the
// call happen.
[[maybe_unused]] ::testing::Environment* const sceneCatalogue =
    ::testing::AddGlobalTestEnvironment(new SceneCatalogue);

class CollectionsScenes : public ::testing::Test {};

// Returns a copy, so the caller owns its scene. An unknown id records a failure and gives a
// default scene, and the test goes on.
DemoScene sceneNamed(const std::string& id) {
  for (const DemoScene& scene : DemoScenes::collections())
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return {};
}

// The dump's lines of one game, by id.
std::optional<std::string> dumpLine(const DemoScene& scene, const std::string& id) {
  for (const std::string& line : ViewStateDump::lines(scene.state, "demo scene")) {
    // The space before the id and the opening quote after it make the match exact: looking for
    // "hades" finds " hades “" but not a longer id that merely starts or ends with it.
    if (line.find(" " + id + " \u201C") != std::string::npos) return line;
  }
  return std::nullopt;
}

// The scene's content in a demo root of its size, without a model.
struct Shown {
  explicit Shown(const std::string& id) : scene(sceneNamed(id)) {
    testing::qtApp();
    root = std::make_unique<DemoRoot>(scene, nullptr);
    root->resize(static_cast<int>(scene.size.width), static_cast<int>(scene.size.height));
    root->show();
  }
  // The view may be the root's content itself or sit somewhere inside it, so the content is tried
  // first and its children after that. Callers check the result for null before using it.
  template <class View>
  View* view() const {
    QWidget* content = root->content();
    if (auto* own = dynamic_cast<View*>(content)) return own;
    return testing::childView<View>(*content);
  }
  // The shared collections stay in memory for the test.
  std::shared_ptr<LibraryCollections> shared = std::make_shared<LibraryCollections>(std::nullopt);
  // The order of these members matters. The override and the temporary data folder are in place
  // before the scene is made and its root shown, and since members are destroyed in reverse, the
  // root goes away while both still stand.
  Shared<LibraryCollections>::Override sharedScope{LibraryCollections::sharedHolder(), shared};
  testing::TempDataRoot dataRoot;
  DemoScene scene;
  std::unique_ptr<DemoRoot> root;
};

TEST_F(CollectionsScenes, ListTheTopicInOrderWithTheirSizes) {
  std::vector<std::string> ids;
  for (const DemoScene& scene : DemoScenes::collections()) {
    ids.push_back(scene.id);
    // One expectation for three flags: it fails if any of them is set, and the id tells which
    // scene it was.
    EXPECT_FALSE(scene.live || scene.highContrast || scene.reduceMotion) << scene.id;
    EXPECT_TRUE(scene.root.is<DemoRootKind::Content>()) << scene.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"collections-home", "collections-grid",
                                           "collections-grid-no-favorites", "collections-sheet",
                                           "collections-sheet-first", "collections-manage",
                                           "collections-rename", "play-week", "play-week-empty"}));
  EXPECT_EQ(sceneNamed("collections-sheet-first").size, (DemoScene::Size{480, 340}));
  EXPECT_EQ(sceneNamed("play-week").size, (DemoScene::Size{340, 430}));
}

TEST_F(CollectionsScenes, TheStatesHoldTheMembersTheirPicturesNeed) {
  const DemoScene home = sceneNamed("collections-home");
  EXPECT_EQ(home.state.selectedID, "overwatch-2");
  for (const char* id : {"hades", "diablo-iv", "overwatch-2"})
    EXPECT_TRUE(dumpLine(home, id).has_value()) << id;
  // These ids must be missing from the home state. Two of them, demo-002 and demo-015, do appear
  // in the grid scene's collection further down.
  for (const char* id : {"demo-002", "demo-003", "demo-015"})
    EXPECT_FALSE(dumpLine(home, id).has_value()) << id;

  const DemoScene grid = sceneNamed("collections-grid");
  const CollectionsFile fixture = DemoScenes::collectionsFixture();
  // A collection stores only ids, so a game missing from the scene's state would leave a gap in
  // the picture. Each member must be in the dump, and its line must mention the library.
  for (const std::string& id : fixture.collections.front().games) {
    const std::optional<std::string> line = dumpLine(grid, id);
    ASSERT_TRUE(line.has_value()) << id;
    EXPECT_NE(line->find("library"), std::string::npos) << *line;
  }
  EXPECT_EQ(sceneNamed("collections-sheet-first").state.selectedID, "diablo-iv");
}

TEST_F(CollectionsScenes, TheGridsChooseTheirCollectionOverTheirOwnModels) {
  Shown couch("collections-grid");
  auto* window = couch.view<CollectionsGridWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->grid().collection(),
            CollectionChoice{CollectionChoice::Collection{"demo-couch"}});
  EXPECT_EQ(window->grid().sort(), AllGamesState::Sort::mostPlayed);
  EXPECT_EQ(window->grid().collections()->collections().size(), 3u);
  ASSERT_NE(window->row()->chip("demo-couch"), nullptr);
  EXPECT_TRUE(window->row()->chip("demo-couch")->chip().selected);
  // The chip's count has to agree with the page: six here, and six ids in the list below.
  EXPECT_EQ(window->row()->chip("demo-couch")->chip().count, 6u);
  std::vector<std::string> shown;
  for (const GridSection& section : window->page()->sections())
    for (const GameItem& game : section.games) shown.push_back(game.id);
  // The page orders games by play and splits them into sections. Sorting the ids leaves membership
  // as the only thing compared, and a game shown twice would still fail.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"demo-002", "demo-006", "demo-011", "demo-015",
                                             "diablo-iv", "hades"}));
  testing::savePicture(*couch.root, "scene_collections_grid");

  Shown none("collections-grid-no-favorites");
  auto* empty = none.view<CollectionsGridWindow>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->grid().collection(), CollectionChoice{CollectionChoice::Favorites{}});
  EXPECT_EQ(empty->grid().sort(), AllGamesState::Sort::recent);
  EXPECT_TRUE(empty->grid().collections()->favorites().empty());
  // The three collections are still there, so it is the lack of favorites that this scene shows
  // and not a library without collections.
  EXPECT_EQ(empty->grid().collections()->collections().size(), 3u);
  testing::savePicture(*none.root, "scene_collections_grid_no_favorites");
}

TEST_F(CollectionsScenes, TheSheetsOpenInTheirStates) {
  Shown sheet("collections-sheet");
  auto* overwatch = sheet.view<CollectionsSheet>();
  ASSERT_NE(overwatch, nullptr);
  EXPECT_EQ(overwatch->state().game()->id, "overwatch-2");
  EXPECT_TRUE(overwatch->favoritesCheck()->isChecked());
  EXPECT_TRUE(overwatch->check("demo-weekend")->isChecked());
  // Agrees with the grid test, where overwatch-2 is not among the games of demo-couch.
  EXPECT_FALSE(overwatch->check("demo-couch")->isChecked());
  testing::savePicture(*sheet.root, "scene_collections_sheet");

  Shown first("collections-sheet-first");
  auto* sekiro = first.view<CollectionsSheet>();
  ASSERT_NE(sekiro, nullptr);
  EXPECT_EQ(sekiro->state().game()->id, "diablo-iv");
  EXPECT_TRUE(sekiro->state().collections().collections().empty());
  EXPECT_TRUE(sekiro->state().collections().favorites().empty());
  testing::savePicture(*first.root, "scene_collections_sheet_first");

  Shown manage("collections-manage");
  auto* managing = manage.view<CollectionsSheet>();
  ASSERT_NE(managing, nullptr);
  // The same sheet type serves choosing collections for a game and managing them; pickMode() tells
  // the two apart.
  EXPECT_FALSE(managing->state().pickMode());
  EXPECT_EQ(managing->state().form("demo-backlog"), CollectionsSheetState::RowForm::removing);
  // Looked up by object name inside the one row, so text blocks of other rows or other texts in
  // this row can't be mistaken for the question.
  auto* question = testing::childView<TextBlock>(*managing->row("demo-backlog"), "removeQuestion");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text(), "Remove “Backlog”? Its games stay in your library.");
  testing::savePicture(*manage.root, "scene_collections_manage");

  Shown rename("collections-rename");
  auto* renaming = rename.view<CollectionsSheet>();
  ASSERT_NE(renaming, nullptr);
  EXPECT_EQ(renaming->state().draft(), "Couch games");
  ASSERT_NE(renaming->renameField(), nullptr);
  // The draft in the state and the text in the field are separate values, so both are checked: a
  // field that was never filled from the draft would fail only here.
  EXPECT_EQ(renaming->renameField()->edit()->text(), "Couch games");
  testing::savePicture(*rename.root, "scene_collections_rename");
}

TEST_F(CollectionsScenes, TheWeekOfPlayCountsEachOfTheSevenDays) {
  Shown week("play-week");
  auto* panel = week.view<PlayStatsPopover>();
  ASSERT_NE(panel, nullptr);
  std::vector<double> seconds;
  for (const PlayWeek::Day& day : panel->week().days) seconds.push_back(day.seconds);
  // From first to last: 1 h, 45 min, 50 min, 1 h 30, 3 h, 2 h 20 and 1 h 35, which is 39,600
  // seconds or 11 hours in all. Whole seconds are exact in a double, so plain equality works.
  EXPECT_EQ(seconds, (std::vector<double>{3'600, 2'700, 3'000, 5'400, 10'800, 8'400, 5'700}));
  testing::savePicture(*week.root, "scene_play_week");

  Shown empty("play-week-empty");
  auto* quiet = empty.view<PlayStatsPopover>();
  ASSERT_NE(quiet, nullptr);
  EXPECT_DOUBLE_EQ(quiet->week().total, 0);
  // The all-time figure is checked as well as the week's, so this is a library never played and
  // not just a quiet week.
  EXPECT_DOUBLE_EQ(quiet->week().allTime, 0);
  testing::savePicture(*empty.root, "scene_play_week_empty");
}

TEST_F(CollectionsScenes, TheHomeSeedsTheSharedCollectionsAndShowingItAgainChangesNothing) {
  Shown home("collections-home");
  auto* setup = home.view<CollectionsDemoSetup>();
  ASSERT_NE(setup, nullptr);
  // shared() is asked again at each step instead of being kept, because the object behind it
  // changes while the scene is up.
  EXPECT_EQ(LibraryCollections::shared()->file(), DemoScenes::collectionsFixture());
  ASSERT_NE(setup->root(), nullptr);
  EXPECT_EQ(setup->root()->ui().route(), LibraryUIState::Route::home);
  testing::savePicture(*home.root, "scene_collections_home");
  home.root->hide();
  home.root->show();
  // Hiding and showing makes the view go through its show handling a second time. The file must
  // still equal the fixture, with nothing added twice.
  EXPECT_EQ(LibraryCollections::shared()->file(), DemoScenes::collectionsFixture());
  // The scene's collections stand in for the shared ones only while it shows.
  home.root.reset();
  // With the root gone, shared() is again the object that Shown put in place. That object is still
  // empty, so the fixture went into the scene's own collections and never into this one.
  EXPECT_EQ(LibraryCollections::shared(), home.shared);
  EXPECT_EQ(home.shared->file(), CollectionsFile{});
}

}  // namespace
}  // namespace ombrel
