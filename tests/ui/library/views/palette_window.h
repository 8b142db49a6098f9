// A library window's state with a command palette over it, and a recording stand-in for what
// chosen rows reach, for the palette's widget tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/library_collections.h"
#include "model/palette_run.h"
#include "model/ports/demo_run.h"
#include "model/ports/settings_router.h"
#include "model/view/view_state.h"
#include "support/palette_calls.h"
#include "ui/kit/environment.h"
#include "ui/library/command_palette.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/view_store.h"

namespace ombrel::testing {

// Writes down every call as a short line; the palette's closing goes on to the real window
// state so the widget can be seen to close.
class RecordingTargets final : public PaletteCallRecorder {
 public:
  explicit RecordingTargets(LibraryUIState* ui = nullptr) : ui_(ui) {}

  void closePalette() override {
    PaletteCallRecorder::closePalette();
    if (ui_) ui_->closePaletteClearingSearch();
  }
  void showAllGames() override {
    PaletteCallRecorder::showAllGames();
    if (ui_) ui_->showAllGames();
  }
  SettingsRouter& settingsRouter() override { return router_; }

 private:
  LibraryUIState* ui_;
  LiveSettingsRouter router_;
};

inline GameItem libraryGame(std::string id, std::string title, bool inLibrary = true) {
  GameItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.origin = inLibrary ? Origin::added : Origin::catalog;
  game.inLibrary = inLibrary;
  game.state = inLibrary ? GameState::installed() : GameState::notInstalled();
  game.primary = inLibrary ? PrimaryAction::play() : PrimaryAction::install();
  return game;
}

inline ViewState paletteState() {
  ViewState state;
  GameItem lantern = libraryGame("g1", "Lantern Lane");
  lantern.playtime = 120;
  GameItem cafe = libraryGame("g2", "Café Racer");
  cafe.playtime = 30;
  state.games = {lantern, cafe, libraryGame("g3", "Open Road"),
                 libraryGame("g4", "Lantern Keeper", false)};
  return state;
}

// One window over memory-only collections and preferences, outside any demo scene, with the
// palette laid over a 1280 by 820 window and the recording targets in place. The palette comes
// and goes at rest at once, as in a picture, unless its motion is what a test looks at.
struct PaletteWindow {
  enum class Motion { atRest, moving };

  explicit PaletteWindow(ViewState state = paletteState(),
                         LibraryUIState::Route route = LibraryUIState::Route::home,
                         Motion motion = Motion::atRest) {
    LibraryUIState::Inputs inputs;
    inputs.route = route;
    inputs.allGames = std::make_shared<AllGamesState>(AllGamesState::Choices{}, collections);
    inputs.userPreferences = std::make_shared<UIPreferencesStandIn>();
    inputs.demo = std::make_shared<FixedDemoRun>();
    inputs.previewTimer = std::make_unique<FakePreviewTimer>(waits);
    ui = std::make_unique<LibraryUIState>(std::move(inputs));
    views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(std::move(state)));
    context = LibraryContext{views.get(), nullptr, ui.get()};
    palette = std::make_unique<CommandPalette>(context);
    if (motion == Motion::atRest) {
      Environment still;
      still.demoReduceMotion = false;
      Environment::provide(palette.get(), still);
    }
    palette->resize(1280, 820);
    palette->apply(views->view());
    targets = std::make_shared<RecordingTargets>(ui.get());
    palette->setTargets(targets);
    palette->setRandom([](std::size_t) { return std::size_t{0}; });
  }

  const std::string& query() const { return ui->allGames().query(); }

  std::shared_ptr<FakeWaits> waits = std::make_shared<FakeWaits>();
  std::shared_ptr<LibraryCollections> collections =
      std::make_shared<LibraryCollections>(std::nullopt);
  std::unique_ptr<LibraryUIState> ui;
  std::unique_ptr<ViewStore> views;
  LibraryContext context;
  std::unique_ptr<CommandPalette> palette;
  std::shared_ptr<RecordingTargets> targets;
};

}  // namespace ombrel::testing
