/*
 * Checks the library grid's demo scenes first as plain data and then as real windows. The data
 * tests compare the states from DemoScenes::grid() and catalogState() with the base fixtures,
 * while the tests on GridSceneViews build a ShownScene and read the tiles, the search field and
 * the compact flag from its GridSceneWindow. Tests that depend on which games are present take
 * them from fixtureLibrary, so a change to the app's own catalogue doesn't move their results. A
 * scene's state goes both into its window and into the scene itself, and the tests rely on the two
 * being equal.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "core/catalog.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_grid.h"
#include "demo/grid_scene_window.h"
#include "engine/engine_features.h"
#include "scene_pictures.h"
#include "ui/kit/environment.h"
#include "ui/library/all_games_page.h"
#include "ui/library/games_grid.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/search_field.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using testing::sceneNamed;
using testing::ShownScene;
using Lines = std::vector<std::string>;
using Tab = AllGamesState::Tab;
using Filter = AllGamesState::Filter;

Lines gameIDs(const std::vector<GameItem>& games) {
  Lines ids;
  for (const GameItem& game : games) ids.push_back(game.id);
  return ids;
}

// Reads the tiles the grid laid out rather than the view state's games, so the search, tab and
// filter have already had their effect.
Lines tileIDs(const GridSceneWindow& window) {
  Lines ids;
  for (const GamesGrid::Tile& tile : window.page()->grid()->tiles()) ids.push_back(tile.game.id);
  return ids;
}

TEST(GridScenes, ListTheSevenScenesInOrderAtTheLibraryWindowsSize) {
  Lines ids;
  for (const DemoScene& scene : DemoScenes::grid()) {
    ids.push_back(scene.id);
    EXPECT_EQ(scene.size, DemoScene::defaultSize) << scene.id;
    EXPECT_TRUE(scene.root.is<DemoRootKind::Content>()) << scene.id;
    EXPECT_EQ(scene.window, DemoScene::Window::library()) << scene.id;
    EXPECT_FALSE(scene.live || scene.reduceMotion || scene.highContrast) << scene.id;
  }
  // The order matters beyond this test: the crowded scene is taken elsewhere with at(1) and the
  // not-yet scene with back().
  EXPECT_EQ(ids, (Lines{"grid-your-games", "grid-100", "grid-filter-steam", "grid-search",
                        "grid-search-empty", "catalog", "catalog-not-yet"}));
}

TEST(GridScenes, TheCrowdedGridAppendsAHundredGeneratedGamesAfterTheCatalogue) {
  const std::vector<DemoScene> scenes = DemoScenes::grid();
  // A reference into the local vector, which therefore has to outlive every use of it below.
  const ViewState& crowded = scenes.at(1).state;
  const Lines base = gameIDs(DemoFixtures::baseState().games);
  const Lines ids = gameIDs(crowded.games);
  // Stops the test on a wrong count, because the iterator range below would run past the end of a
  // shorter list. With 6 base games there must be 106 ids: 0 to 5 are the base, at(6) is demo-001
  // and at(105) is demo-100.
  ASSERT_EQ(ids.size(), base.size() + 100);
  EXPECT_EQ(Lines(ids.begin(), ids.begin() + static_cast<long>(base.size())), base);
  EXPECT_EQ(ids.at(base.size()), "demo-001");
  EXPECT_EQ(ids.back(), "demo-100");
}

TEST(GridScenes, TheCatalogueStateAddsTheWitcherOnlyWhenTheCatalogueLacksIt) {
  const ViewState state = DemoScenes::catalogState();
  const auto witchers = std::count_if(state.games.begin(), state.games.end(),
                                      [](const GameItem& game) { return game.id == "witcher3"; });
  EXPECT_EQ(witchers, 1);
  const GameItem& added = state.games.back();
  // The details are checked only when the app's own catalogue lacks the game. In that case it was
  // appended, so back() is the added entry; otherwise back() may be any game.
  if (!Catalog::profile("witcher3")) {
    EXPECT_EQ(added.id, "witcher3");
    EXPECT_EQ(added.title, "The Witcher 3");
    EXPECT_EQ(added.store, std::optional<Store>(Store::steam));
    EXPECT_EQ(added.art, GameItem::Art::steam(292030));
    EXPECT_TRUE(added.state.is<GameState::NotInstalled>());
    EXPECT_FALSE(added.inLibrary);
    EXPECT_EQ(added.support,
              DemoFixtures::compatLabel(CompatVerdict::notYet, {GraphicsAPI::d3d12}, true));
  }

  // A catalogue that lists the game keeps its own entry and gets no second one.
  std::vector<TuningProfile> catalogue = *Catalog::profiles();
  ASSERT_FALSE(catalogue.empty());
  // Starts from a real profile so that the fields not set here hold usable values. Clearing
  // variantOf keeps the copy from carrying over a link that belonged to the first profile.
  TuningProfile listed = catalogue.front();
  listed.id = "witcher3";
  listed.title = "The Witcher 3: Wild Hunt";
  listed.variantOf.reset();
  catalogue.push_back(listed);
  const ViewState own = DemoScenes::catalogState(catalogue);
  // Comparing whole states shows that nothing at all was added or changed. The count after it is
  // still needed, since two equal states could both hold the game twice.
  EXPECT_EQ(own, DemoFixtures::baseState(catalogue));
  EXPECT_EQ(std::count_if(own.games.begin(), own.games.end(),
                          [](const GameItem& game) { return game.id == "witcher3"; }),
            1);
}

TEST(GridScenes, TheNotYetCatalogueKeepsOnlyOverwatchAndTheWitcher) {
  // Copies the state out, because the list returned by grid() is gone at the end of this
  // statement.
  const ViewState state = DemoScenes::grid().back().state;
  const ViewState catalogue = DemoScenes::catalogState();
  // Built from the catalogue state, so the scene has to keep that state's order too. A catalogue
  // without overwatch-2 leaves just witcher3 here and the test still holds.
  Lines expected;
  for (const GameItem& game : catalogue.games)
    if (game.id == "overwatch-2" || game.id == "witcher3") expected.push_back(game.id);
  EXPECT_EQ(gameIDs(state.games), expected);
  EXPECT_EQ(expected.back(), "witcher3");
}

class GridSceneViews : public ::testing::Test {
 protected:
  // GoogleTest constructs the fixture anew for each test, before its body, so this runs ahead of
  // the widgets the body makes. Qt needs its application object before the first widget.
  GridSceneViews() { testing::qtApp(); }
};

struct ChoiceCase {
  const char* id;
  const char* query;
  Tab tab;
  Filter filter;
};

// Adds only WithParamInterface, because GridSceneViews already derives from Test; TestWithParam
// would bring in a second Test base.
class GridSceneChoices : public GridSceneViews, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(GridSceneChoices, StartWithTheirSearchTabAndFilter) {
  const ChoiceCase& c = GetParam();
  ShownScene shown(sceneNamed(c.id));
  auto* window = shown.content<GridSceneWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(1280, 820));
  EXPECT_EQ(window->grid().query(), c.query);
  EXPECT_EQ(window->grid().tab(), c.tab);
  EXPECT_EQ(window->grid().filter(), c.filter);
  EXPECT_EQ(window->grid().sort(), AllGamesState::Sort::recent);
  EXPECT_FALSE(window->grid().collection().has_value());
  // The query was checked on the grid's state above; this checks that the widget shows the same
  // text.
  EXPECT_EQ(window->searchField()->query().toStdString(), c.query);
  EXPECT_FALSE(window->compact());
  // The window's store must still hold the state the scene was given, so opening the window may
  // not alter it.
  EXPECT_EQ(window->views()->view(), shown.scene().state);
  shown.picture();
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, GridSceneChoices,
    ::testing::Values(ChoiceCase{"grid-your-games", "", Tab::yourGames, Filter::all},
                      ChoiceCase{"grid-100", "", Tab::yourGames, Filter::all},
                      ChoiceCase{"grid-filter-steam", "", Tab::yourGames, Filter::steam},
                      ChoiceCase{"grid-search", "d", Tab::yourGames, Filter::all},
                      ChoiceCase{"grid-search-empty", "halo", Tab::yourGames, Filter::all},
                      ChoiceCase{"catalog", "", Tab::catalog, Filter::all},
                      ChoiceCase{"catalog-not-yet", "", Tab::catalog, Filter::all}),
    [](const auto& param) {
      // GoogleTest refuses hyphens in a parameter name, so grid-filter-steam becomes
      // grid_filter_steam.
      std::string name = param.param.id;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Sets just the four fields the fixtures vary; the rest keep the defaults of TuningProfile.
TuningProfile profile(std::string id, std::string title, std::int64_t number, Store home) {
  TuningProfile made;
  made.id = std::move(id);
  made.title = std::move(title);
  made.number = number;
  made.home = home;
  return made;
}

// A library with games of both stores in it, whatever the app's own catalogue holds.
ViewState fixtureLibrary(bool crowded = false) {
  // One Battle.net profile stands among five Steam ones, so a Steam filter has something to leave
  // out and something to keep.
  const std::vector<TuningProfile> catalogue{
      profile("overwatch-2", "Overwatch", 4, Store::battlenet),
      profile("cyberpunk-2077", "Counter-Strike 2", 7, Store::steam),
      profile("elden-ring", "Skyrim Special Edition", 12, Store::steam),
      profile("hades", "Fallout 4", 13, Store::steam),
      profile("lanternfall", "Dark Souls III", 20, Store::steam),
      profile("diablo-iv", "Sekiro", 21, Store::steam)};
  ViewState state = DemoFixtures::baseState(catalogue);
  if (crowded)
    for (GameItem& game : DemoFixtures::manyGames(catalogue, EngineFeatures::none()))
      state.games.push_back(std::move(game));
  return state;
}

// The state is copied into both places instead of moved. Arguments are evaluated in no fixed
// order, so moving it into one could leave the other with an emptied state.
DemoScene fixtureScene(std::string query, Filter filter, ViewState state) {
  return DemoScenes::planned("grid-fixture", DemoScene::defaultSize,
                             GridSceneWindow::root(std::move(query), Tab::yourGames, filter, state),
                             state);
}

TEST_F(GridSceneViews, TheSearchNarrowsTheGridAndAMissShowsTheEmptyState) {
  ShownScene all(fixtureScene("", Filter::all, fixtureLibrary()));
  ShownScene search(fixtureScene("d", Filter::all, fixtureLibrary()));
  ShownScene miss(fixtureScene("halo", Filter::all, fixtureLibrary()));
  const Lines everything = tileIDs(*all.content<GridSceneWindow>());
  const Lines found = tileIDs(*search.content<GridSceneWindow>());
  // A search result that is smaller yet not empty is possible only with at least two tiles to
  // start from.
  ASSERT_GT(everything.size(), 1u);
  EXPECT_FALSE(found.empty());
  EXPECT_LT(found.size(), everything.size());
  EXPECT_TRUE(miss.content<GridSceneWindow>()->page()->showsEmptyState());

  // Typing in the search changes the grid as in the library window.
  GridSceneWindow& window = *miss.content<GridSceneWindow>();
  // The text is set on the state, not typed into the field, so the last check below shows that the
  // field follows the state. No events are processed in between.
  window.grid().setQuery("");
  EXPECT_FALSE(window.page()->showsEmptyState());
  EXPECT_EQ(tileIDs(window), everything);
  EXPECT_TRUE(window.searchField()->query().isEmpty());
}

TEST_F(GridSceneViews, TheSteamFilterShowsOnlySteamGames) {
  ShownScene shown(fixtureScene("", Filter::steam, fixtureLibrary()));
  auto* window = shown.content<GridSceneWindow>();
  // Without this the loop would pass on an empty grid, having checked nothing.
  ASSERT_FALSE(window->page()->grid()->tiles().empty());
  for (const GamesGrid::Tile& tile : window->page()->grid()->tiles())
    EXPECT_EQ(tile.game.store, std::optional<Store>(Store::steam)) << tile.game.id;
}

TEST_F(GridSceneViews, ACrowdedGridLaysOutMoreGamesThanFitTheWindow) {
  ShownScene shown(fixtureScene("", Filter::all, fixtureLibrary(true)));
  GamesGrid* grid = shown.content<GridSceneWindow>()->page()->grid();
  EXPECT_GT(grid->tiles().size(), 50u);
  // The number of tiles alone wouldn't prove an overflow; the laid-out height has to exceed the
  // grid's visible height.
  EXPECT_GT(grid->contentHeight(), grid->height());
  shown.picture();
}

struct CompactCase {
  // A scene id, optionally followed by @ and a width and height that replace the scene's own size.
  const char* request;
  bool compact;
};

class GridSceneCompact : public GridSceneViews,
                         public ::testing::WithParamInterface<CompactCase> {};

TEST_P(GridSceneCompact, FollowsTheWindowsSizeAsTheHarnessSetsIt) {
  ShownScene shown(sceneNamed(GetParam().request));
  auto* window = shown.content<GridSceneWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->compact(), GetParam().compact);
  // The flag is read from the page's environment as well, since the page has to learn of the
  // change and not just the window.
  EXPECT_EQ(Environment::of(window->page()).compact, GetParam().compact);
  // Sized again after it is shown, as the harness does.
  shown.window().resize(1280, 820);
  // Lets pending resize and layout events run before the flag is read again. The three compact
  // cases must switch back here, so the flag can't be fixed when the window is built.
  QApplication::processEvents();
  EXPECT_FALSE(window->compact());
  EXPECT_FALSE(Environment::of(window->page()).compact);
}

// The cases sit on both limits: 1179 wide or 759 high is compact on its own, while exactly
// 1180x760 is not.
INSTANTIATE_TEST_SUITE_P(Sizes, GridSceneCompact,
                         ::testing::Values(CompactCase{"grid-your-games", false},
                                           CompactCase{"grid-your-games@1100x700", true},
                                           CompactCase{"grid-your-games@1179x820", true},
                                           CompactCase{"grid-your-games@1280x759", true},
                                           CompactCase{"grid-your-games@1180x760", false}));

// Takes a point in the widget's own coordinates and sends a press and a release straight to it.
void click(QWidget* widget, QPointF at) {
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // Qt's buttons value is the state after the event, so the left button is held during the press
    // and no longer at the release, though it caused both.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers before it returns and doesn't take ownership, so an event on the stack
    // will do.
    QApplication::sendEvent(widget, &event);
  }
}

TEST_F(GridSceneViews, OpeningOrPlayingAGameAndTheSearchReachNothingOutsideTheWindow) {
  ShownScene shown(fixtureScene("", Filter::all, fixtureLibrary()));
  auto* window = shown.content<GridSceneWindow>();
  GamesGrid* grid = window->page()->grid();
  ASSERT_FALSE(grid->tiles().empty());
  const ViewState before = window->views()->view();
  // Taken before the clicks, so that a window opened by one of them shows up as a larger count.
  const QWidgetList windows = QApplication::topLevelWidgets();
  QApplication::setActiveWindow(&shown.window());

  window->searchField()->click();
  // Copied, because a click may make the grid lay out its tiles again and leave a reference
  // dangling.
  const std::string first = grid->tiles().front().game.id;
  click(grid->viewport(), grid->tileRect(first)->center());
  // A tile may have no play button; the click is then left out.
  if (const auto play = grid->playRect(first)) click(grid->viewport(), play->center());
  QApplication::processEvents();

  EXPECT_EQ(window->views()->view(), before);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows.size());
  EXPECT_EQ(window->ui().route(), LibraryUIState::Route::allGames);
}

}  // namespace
}  // namespace ombrel
