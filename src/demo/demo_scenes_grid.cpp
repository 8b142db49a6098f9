/*
 * Builds the scenes of the all-games grid, each a fixture state paired with a preset query, tab
 * and filter. catalogState supplies the catalogue rows, and grid() uses it whole for one scene and
 * cut down for another. A row's state goes both to the window root and to the planned scene, so
 * the two describe the same library. The list is made on the first call, and callers get a copy of
 * it.
 */
#include "demo/demo_scenes_grid.h"

#include <algorithm>

#include "core/catalog.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/grid_scene_window.h"

namespace ombrel {

ViewState DemoScenes::catalogState() { return catalogState(*Catalog::profiles()); }

ViewState DemoScenes::catalogState(const std::vector<TuningProfile>& catalogue) {
  ViewState state = DemoFixtures::baseState(catalogue);
  // The id is looked up first so that a catalogue which already holds "witcher3" does not end up
  // with two rows of that id.
  const bool listed = std::any_of(state.games.begin(), state.games.end(),
                                  [](const GameItem& game) { return game.id == "witcher3"; });
  if (listed) return state;
  GameItem witcher;
  witcher.id = "witcher3";
  witcher.title = "The Witcher 3";
  witcher.number = 6;
  witcher.origin = Origin::catalog;
  witcher.store = Store::steam;
  witcher.playtime = 0;
  witcher.support = DemoFixtures::compatLabel(CompatVerdict::notYet, {GraphicsAPI::d3d12}, true);
  witcher.art = GameItem::Art::steam(292030);
  witcher.state = GameState::notInstalled();
  witcher.primary = PrimaryAction::none();
  witcher.inLibrary = false;
  witcher.firstSession = false;
  state.games.push_back(std::move(witcher));
  return state;
}

// The all-games grid with its search, tabs and filters fixed in advance, under a slim bar.
std::vector<DemoScene> DemoScenes::grid() {
  static const std::vector<DemoScene> scenes = [] {
    using Tab = AllGamesState::Tab;
    using Filter = AllGamesState::Filter;
    ViewState crowded = DemoFixtures::baseState();
    for (GameItem& game : DemoFixtures::manyGames()) crowded.games.push_back(std::move(game));
    ViewState notYet = catalogState();
    // At most these two ids are left. The "witcher3" row is sure to be among them, since
    // catalogState adds it when the catalogue lacks it.
    std::erase_if(notYet.games.edit(), [](const GameItem& game) {
      return game.id != "overwatch-2" && game.id != "witcher3";
    });

    struct Row {
      const char* id;
      const char* query;
      Tab tab;
      Filter filter;
      ViewState state;
    };
    const std::vector<Row> rows{
        {"grid-your-games", "", Tab::yourGames, Filter::all, DemoFixtures::baseState()},
        {"grid-100", "", Tab::yourGames, Filter::all, crowded},
        {"grid-filter-steam", "", Tab::yourGames, Filter::steam, DemoFixtures::baseState()},
        {"grid-search", "d", Tab::yourGames, Filter::all, DemoFixtures::baseState()},
        {"grid-search-empty", "halo", Tab::yourGames, Filter::all, DemoFixtures::baseState()},
        {"catalog", "", Tab::catalog, Filter::all, catalogState()},
        {"catalog-not-yet", "", Tab::catalog, Filter::all, notYet},
    };
    std::vector<DemoScene> list;
    for (const Row& row : rows)
      list.push_back(planned(row.id, DemoScene::defaultSize,
                             GridSceneWindow::root(row.query, row.tab, row.filter, row.state),
                             row.state));
    return list;
  }();
  return scenes;
}

}  // namespace ombrel
