/*
 * Pairs view states with factories that build a widget once a parent is given, and returns them as
 * planned demo scenes. Library scenes reuse the factory from PageSceneWindow and adjust the window
 * it makes: the shared collections are swapped before the window is built, while surfaces, route
 * and hover are set on its root afterwards. Gallery scenes hand a shared copy of the state to a
 * function that makes the widget. The state goes both to the factory and to the scene, so it must
 * be read or copied before it is moved.
 */
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/look_galleries.h"
#include "demo/look_games.h"
#include "demo/page_scene_window.h"
#include "demo/scene_shared.h"
#include "library/library_collections.h"
#include "ui/kit/environment.h"
#include "ui/library/all_games_page.h"
#include "ui/library/games_grid.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"

// The library's covers and chrome after the redesign: every label-cover tint, the states a
// cover shows, the home and the grid with label covers, a hovered cover, solid surfaces, a
// bright home, every store's menu open and the top bar with its badges.
namespace ombrel {

namespace {

// The same id adds the game, edits it, selects it and marks it as a favourite in the bright home
// scene, so those four stay in step.
constexpr const char* brightGame = "guild-wars-2";
constexpr const char* hoveredGame = "elden-ring";

// What a scene forces on the library window; the defaults force nothing. Callers use designated
// initialisers, which must follow the declaration order, so reordering the fields breaks them.
struct LibraryLook {
  LibraryUIState::Route route = LibraryUIState::Route::home;
  bool solid = false;
  std::optional<std::string> hover{};
  // Empty keeps the shared collections; a value replaces them, even one that lists no favourites.
  std::optional<CollectionsFile> favourites{};
};

// The library window over the state on the route, with the look the scene forces.
DemoRootKind libraryRoot(const ViewState& state, LibraryLook look) {
  const DemoRootKind page = PageSceneWindow::root(state);
  // The factory is copied out because page ends with this function, while the lambda below runs
  // later. std::get throws if the root holds another kind of content.
  const auto make = std::get<DemoRootKind::Content>(page.value).make;
  return DemoRootKind::content([make, look](QWidget* parent) -> QWidget* {
    // The favourites live in collections without a file, in place of the shared ones while
    // the window lives.
    QObject* held = nullptr;
    // The swap comes before make, so a window that reads the collections while it is built already
    // finds these.
    if (look.favourites) {
      auto memory = std::make_shared<LibraryCollections>(std::nullopt);
      memory->commit(*look.favourites);
      held = DemoScenes::holdShared(LibraryCollections::sharedHolder(), std::move(memory));
    }
    auto* window = dynamic_cast<PageSceneWindow*>(make(parent));
    // A null or a different widget ends the attempt. The holder has no parent at this point, so
    // nothing else would delete it.
    if (!window) {
      delete held;
      return nullptr;
    }
    // Qt deletes children with their parent, so this line is what ties the end of the swap to the
    // window.
    if (held) held->setParent(window);
    LibraryWindowRoot* root = window->library();
    if (look.solid) {
      // The root's current environment is copied and provided again with one flag changed, which
      // keeps its other values.
      Environment environment = Environment::of(root);
      environment.demoReduceTransparency = true;
      Environment::provide(root, environment);
    }
    // Home needs no call. The route is set before the hover, and the hover is dropped without an
    // error when the all-games page is not an AllGamesPage.
    if (look.route != LibraryUIState::Route::home) root->ui().setRoute(look.route);
    if (look.hover)
      if (auto* grid = dynamic_cast<AllGamesPage*>(root->allGames()))
        grid->grid()->setForceHover(look.hover);
    return window;
  });
}

DemoScene libraryScene(std::string id, ViewState state, LibraryLook look = {}) {
  // The root is built from the state first, because the return below moves the state away.
  DemoRootKind root = libraryRoot(state, std::move(look));
  return DemoScenes::planned(std::move(id), DemoScene::defaultSize, std::move(root),
                             std::move(state));
}

// An installed, playable game without cover art. The index sets the id and the times: index 0 has
// 3,600 seconds of play and was last played 1,800 seconds before the demo clock, index 3 has
// 14,400 and 7,200, so a higher index means an older game.
GameItem labelGame(int index, std::string title) {
  GameItem game;
  game.id = "redesign-added-" + std::to_string(index);
  game.title = std::move(title);
  game.number = DemoFixtures::nextGameNumber() + index;
  game.origin = Origin::added;
  game.support = DemoFixtures::compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false,
                                           EngineFeatures::none());
  game.art = GameItem::Art::label();
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  game.playtime = (index + 1) * 3'600.0;
  game.lastPlayed = DemoFixtures::now().adding(-(index + 1) * 1'800.0);
  game.firstSession = false;
  // The rows are worked out from the game itself, so this follows the fields set above.
  game.labelRows = DemoFixtures::labelRows(game, false);
  return game;
}

std::vector<GameItem> labelGames() {
  return {labelGame(0, "Copper Harbor"), labelGame(1, "Lantern Keep"), labelGame(2, "Saltmarsh"),
          labelGame(3, "Night Ferry: The Crossing")};
}

// Works on its own copy of the state and appends after the existing rows, whose order stays. Ids
// are not compared, so the caller must pass games the state doesn't hold yet.
ViewState withGames(ViewState state, const std::vector<GameItem>& more) {
  std::vector<GameItem> games = state.games.rows();
  games.insert(games.end(), more.begin(), more.end());
  state.games = std::move(games);
  return state;
}

ViewState topBarBadgesState() {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = "overwatch-2";
  // Games that are waiting, starting or playing go back to installed, with the action changed
  // along with the state so the two agree. Games in other states keep theirs.
  for (GameItem& game : state.games.edit()) {
    if (game.state.is<GameState::WaitingForStore>() || game.state.is<GameState::Starting>() ||
        game.state.is<GameState::Playing>()) {
      game.state = GameState::installed();
      game.primary = PrimaryAction::play();
    }
  }
  state.debugLogging = DebugLoggingPlan{
      .preset = DebugPreset::graphics, .sessionsLeft = 3, .startedAt = DemoFixtures::now()};
  state.update = UpdateBadge::ready(UpdateOffer{.version = "1.1",
                                                .notes = ReleaseNotes{},
                                                .date = std::nullopt,
                                                .downloaded = false,
                                                .critical = false});
  // The whole store list is replaced. The id inside settingUp must equal the id of the activity
  // below, since it is what links the store to its progress.
  state.stores = {StoreItem{.store = Store::steam,
                            .state = StoreItem::State::settingUp("setup-steam"),
                            .signInNote = std::nullopt,
                            .signInBlocked = false,
                            .setUpBlockedBy = std::nullopt},
                  StoreItem{.store = Store::battlenet,
                            .state = StoreItem::State::ready(),
                            .signInNote = std::nullopt,
                            .signInBlocked = false,
                            .setUpBlockedBy = std::nullopt}};
  state.activities = {ActivityItem{
      .id = "setup-steam",
      .scope = ActivityItem::Scope::store(Store::steam),
      .title = localized("Setting up %@", "A store set-up task", {store::title(Store::steam)}),
      .detail = std::nullopt,
      .fraction = 0.4,
      .cancellable = false,
      .startedAt = DemoFixtures::now().adding(-50),
      .action = std::nullopt,
      .finished = false,
      .kind = ActivityItem::Kind::storeSetup}};
  return state;
}

// The game has to be added before the edit can find it. It ends up with 43,200 seconds of play,
// which is twelve hours, and was last played ten minutes before the demo clock.
ViewState brightHomeState() {
  ViewState state = LookGames::with(DemoFixtures::baseState(), brightGame);
  DemoPage::edit(state, brightGame, [](GameItem& game) {
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
    game.inLibrary = true;
    game.playtime = 43'200;
    game.lastPlayed = DemoFixtures::now().adding(-600);
  });
  state.selectedID = brightGame;
  return state;
}

// The state is copied into shared storage before the original is moved into the scene. The factory
// owns a share of that copy, so the reference passed to make is valid whenever the factory runs.
DemoScene galleryScene(std::string id, DemoScene::Size size, ViewState state,
                       std::function<QWidget*(QWidget*, const ViewState&)> make) {
  auto shown = std::make_shared<const ViewState>(state);
  return DemoScenes::planned(std::move(id), size,
                             DemoRootKind::content([shown, make](QWidget* parent) {
                               return make(parent, *shown);
                             }),
                             std::move(state));
}

}  // namespace

std::vector<DemoScene> DemoScenes::redesignB() {
  using Route = LibraryUIState::Route;
  std::vector<DemoScene> scenes;
  // This gallery takes nothing but a parent, so an empty state is enough.
  scenes.push_back(galleryScene("redesign-label-covers", {1180, 460}, ViewState{},
                                [](QWidget* parent, const ViewState&) -> QWidget* {
                                  return new LabelTintGallery(parent);
                                }));
  scenes.push_back(galleryScene("redesign-cover-states", {1180, 520},
                                LookGames::with(DemoFixtures::baseState(), "deadlock"),
                                [](QWidget* parent, const ViewState& state) -> QWidget* {
                                  return new CoverStateGallery(state, parent);
                                }));
  const std::vector<GameItem> labels = labelGames();
  ViewState homeLabels = withGames(DemoFixtures::baseState(), labels);
  // The second added game is selected, by the id labelGame gave it. The labels are still intact
  // here because withGames copied them.
  homeLabels.selectedID = labels[1].id;
  scenes.push_back(libraryScene("redesign-home-labels", std::move(homeLabels)));
  std::vector<GameItem> many = DemoFixtures::manyGames();
  // The cap counts the added games alone: the grid shows the base games plus at most sixteen, and
  // a shorter list stays as it is.
  if (many.size() > 16) many.resize(16);
  scenes.push_back(libraryScene("redesign-grid-labels", withGames(DemoFixtures::baseState(), many),
                                {.route = Route::allGames}));
  scenes.push_back(libraryScene("redesign-grid-hover", DemoFixtures::baseState(),
                                {.route = Route::allGames, .hover = hoveredGame}));
  scenes.push_back(libraryScene("redesign-home-solid", DemoFixtures::baseState(), {.solid = true}));
  scenes.push_back(libraryScene("redesign-grid-solid", DemoFixtures::baseState(),
                                {.route = Route::allGames, .solid = true}));
  CollectionsFile favourites;
  favourites.schema = 1;
  favourites.favorites = {brightGame, "overwatch-2"};
  scenes.push_back(
      libraryScene("redesign-home-bright", brightHomeState(), {.favourites = favourites}));
  scenes.push_back(galleryScene("redesign-store-menu", DemoScene::defaultSize,
                                DemoFixtures::baseState(),
                                [](QWidget* parent, const ViewState& state) -> QWidget* {
                                  // The library comes straight from the PageSceneWindow factory,
                                  // without the adjustments of libraryRoot, and is then handed to
                                  // the widget that shows the menus over it.
                                  const DemoRootKind page = PageSceneWindow::root(state);
                                  QWidget* library =
                                      std::get<DemoRootKind::Content>(page.value).make(parent);
                                  return new StoreMenuOpen(state, library, parent);
                                }));
  scenes.push_back(libraryScene("redesign-topbar-badges", topBarBadgesState()));
  return scenes;
}

}  // namespace ombrel
