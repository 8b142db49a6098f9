/*
 * Puts together the scenes for game collections and for play time. Small helpers prepare a view
 * state, a grid builder or a sheet builder, and the scene list combines them with a size. Builders
 * run later than the list is made, so they own copies of what they show, and those that need the
 * model look it up from their parent. Collections data comes from the fixtures, apart from one
 * nearly empty file made here for the first-use sheet.
 */
#include <memory>
#include <optional>
#include <string>

#include "demo/demo_collections.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"

namespace ombrel {

namespace {

// The model of the window the scene shows in; none outside a demo root.
std::shared_ptr<AppModel> modelOf(QWidget* parent) {
  const auto* root = dynamic_cast<DemoRoot*>(parent);
  return root ? root->model() : nullptr;
}

// The id is stored as given, without a check, so it should name a game in the state.
ViewState baseWith(std::string selected) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = std::move(selected);
  return state;
}

ViewState baseWithManyGames() {
  ViewState state = baseWith("overwatch-2");
  // Adds to the base rows without replacing them, so the selected "overwatch-2" stays in the list.
  for (GameItem& game : DemoFixtures::manyGames()) state.games.push_back(std::move(game));
  return state;
}

// `favorites` decides whether the fixture's favourites are kept, apart from `choice`, which picks
// the collection to show. Choosing Favorites with false gives the empty case.
DemoRootKind gridRoot(ViewState state, AllGamesState::Sort sort, CollectionChoice choice,
                      bool favorites) {
  return DemoRootKind::content(
      [state = std::move(state), sort, choice, favorites](QWidget* parent) -> QWidget* {
        // A local copy made on each build, so clearing the favourites below leaves the other
        // scenes' data alone.
        CollectionsFile file = DemoScenes::collectionsFixture();
        if (!favorites) file.favorites.clear();
        return new CollectionsGridWindow(
            state, DemoScenes::gridState(sort, choice, DemoScenes::collectionsModel(file)),
            modelOf(parent), parent);
      });
}

// Passes its four optionals on unchanged. They are captured by value, because the arguments are
// gone when the builder runs.
DemoRootKind sheetRoot(std::optional<std::string> gameID, std::optional<CollectionsFile> file,
                       std::optional<std::string> removing, std::optional<std::string> renaming) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    return DemoScenes::collectionsSheet(gameID, file, removing, renaming, parent);
  });
}

}  // namespace

// Collections on the home screen and in the grid, the collections sheet and the week of play.
std::vector<DemoScene> DemoScenes::collections() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = baseWith("overwatch-2");
    // The grid scenes give this to the window and to the scene alike, so both hold the same games.
    const ViewState many = baseWithManyGames();
    // The same id, "demo-couch", is the one being renamed in the rename scene.
    const CollectionChoice couch{CollectionChoice::Collection{"demo-couch"}};
    const CollectionChoice favorites{CollectionChoice::Favorites{}};
    // Only the schema is set and the rest keeps its defaults, for the sheet as seen before any
    // collection has been made.
    CollectionsFile first;
    first.schema = 1;
    return std::vector<DemoScene>{
        planned("collections-home", DemoScene::defaultSize,
                DemoRootKind::content([base](QWidget* parent) -> QWidget* {
                  return new CollectionsDemoSetup(base, modelOf(parent), parent);
                }),
                base),
        planned("collections-grid", DemoScene::defaultSize,
                gridRoot(many, AllGamesState::Sort::mostPlayed, couch, true), many),
        planned("collections-grid-no-favorites", DemoScene::defaultSize,
                gridRoot(many, AllGamesState::Sort::recent, favorites, false), many),
        planned("collections-sheet", {480, 470},
                sheetRoot("overwatch-2", std::nullopt, std::nullopt, std::nullopt), base),
        planned("collections-sheet-first", {480, 340},
                sheetRoot("diablo-iv", first, std::nullopt, std::nullopt), baseWith("diablo-iv")),
        planned("collections-manage", {480, 420},
                sheetRoot(std::nullopt, std::nullopt, "demo-backlog", std::nullopt), base),
        planned("collections-rename", {480, 470},
                sheetRoot("overwatch-2", std::nullopt, std::nullopt, "demo-couch"), base),
        planned("play-week", {340, 430}, DemoRootKind::content([](QWidget* parent) -> QWidget* {
                  return DemoScenes::playStats(DemoScenes::playtimeFixture(), parent);
                }),
                base),
        planned("play-week-empty", {340, 200},
                DemoRootKind::content(
                    [](QWidget* parent) -> QWidget* { return DemoScenes::playStats({}, parent); }),
                base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
