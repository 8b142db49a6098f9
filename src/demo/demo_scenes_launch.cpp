/*
 * Supplies the scenes for search and for a game's overflow popover. Search scenes open a page
 * window on a route with a preset query, over the base fixtures. Overflow scenes copy one game and
 * the state into a callback, which makes an OverflowRoot when given a parent widget; that widget
 * builds the popover from the game's entries and keeps it fitted to its own size.
 * DemoScenes::search collects both kinds into one list on its first call.
 */
#include <QPainter>
#include <QResizeEvent>
#include <utility>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_launch.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "model/ports/ui_preferences.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"

namespace ombrel {

const std::set<std::string>& LaunchDemo::shortcutGameIDs() {
  static const std::set<std::string> ids{overwatchID, playingID};
  return ids;
}

DemoRootKind LaunchDemo::paletteRoot(std::string query) {
  return PageSceneWindow::root(DemoFixtures::baseState(),
                               {.route = LibraryUIState::Route::home,
                                .query = std::move(query),
                                .landing = {}});
}

DemoRootKind LaunchDemo::allGamesSearchRoot() {
  return PageSceneWindow::root(DemoFixtures::baseState(),
                               {.route = LibraryUIState::Route::allGames,
                                .query = "d",
                                .landing = {}});
}

// Holds the UI state whose address the popover's calls are given. Defining it here keeps the
// library UI types out of the class declaration.
struct LaunchDemo::OverflowRoot::Held {
  LibraryUIState ui{LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                           .preferences = std::make_shared<UIPreferencesStandIn>(),
                                           .paletteOpen = false,
                                           .allGames = nullptr,
                                           .userPreferences = nullptr,
                                           .demo = nullptr,
                                           .previewTimer = std::make_unique<QtPreviewTimer>()}};
};

LaunchDemo::OverflowRoot::OverflowRoot(const std::optional<GameItem>& game, const ViewState& state,
                                       std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), held_(std::make_unique<Held>()) {
  setObjectName("overflowRoot");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Without a game there are no entries to show, so the widget stays a plain painted background
  // and resizeEvent skips the popover.
  if (!game) return;
  const GamePageCalls calls = GamePageCalls::of(model, &held_->ui);
  popover_ = new GameOverflowPopover(
      *game,
      GameOverflowEntries::entries(*game, state, GameOverflowPopover::services(*game, calls)),
      [](std::function<void()>) {}, calls, this);
}

// Defined where Held is complete, since the unique_ptr needs the full type to delete it.
LaunchDemo::OverflowRoot::~OverflowRoot() = default;

void LaunchDemo::OverflowRoot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

void LaunchDemo::OverflowRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Qt can send a resize when no popover was made, as for an unknown game id.
  if (!popover_) return;
  // The full width, at the top, as tall as its rows.
  const int height = popover_->hasHeightForWidth() ? popover_->heightForWidth(width())
                                                   : popover_->sizeHint().height();
  // The popover is cut off at the widget's height: in a widget 330 high, one that wants 400 gets
  // 330, while one that wants 200 keeps 200. this->height() is spelled out because the local
  // height hides the method.
  popover_->setGeometry(0, 0, width(), std::min(this->height(), height));
}

DemoScene LaunchDemo::overflowScene(std::string id, std::string gameID) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = gameID;
  std::optional<GameItem> game;
  // The row is copied because the pointer leads into state, which is moved away at the end. An
  // unknown id leaves game empty.
  if (const GameItem* row = state.game(gameID)) game = *row;
  // This copy is made before state is moved, and the callback shares ownership of it, so it can
  // run long after this function returns.
  auto shown = std::make_shared<const ViewState>(state);
  return DemoScenes::planned(
      std::move(id), {270, 330}, DemoRootKind::content([game, shown](QWidget* parent) -> QWidget* {
        // A parent of another type, or none, gives a null pointer here, and the popover's calls
        // are then made from an empty model.
        const auto* demo = dynamic_cast<DemoRoot*>(parent);
        return new OverflowRoot(game, *shown, demo ? demo->model() : nullptr, parent);
      }),
      std::move(state));
}

// The command palette on a text, the all-games search, and a game's overflow popover with and
// without its shortcut. Built once.
std::vector<DemoScene> DemoScenes::search() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    std::vector<DemoScene> list;
    const std::pair<const char*, const char*> palettes[] = {
        {"palette", ""},
        {"palette-search", "co"},
        {"palette-empty", "zzz"},
        {"search-game", "over"},
        {"search-settings", "settings"},
        {"search-repair", "repair"},
        {"search-none", "halo"},
        {"search-none-long", "Halo: The Master Chief Collection, Anniversary Edition"},
    };
    for (const auto& [id, query] : palettes)
      list.push_back(planned(id, DemoScene::defaultSize, LaunchDemo::paletteRoot(query), base));
    list.push_back(planned("search-all-games", DemoScene::defaultSize,
                           LaunchDemo::allGamesSearchRoot(), base));
    list.push_back(
        LaunchDemo::overflowScene("overflow-shortcut-add", LaunchDemo::withoutShortcutID));
    // overwatchID is one of the ids in shortcutGameIDs, which is what sets this scene apart from
    // the one before.
    list.push_back(LaunchDemo::overflowScene("overflow-shortcut-remove", LaunchDemo::overwatchID));
    return list;
  }();
  return scenes;
}

}  // namespace ombrel
