/*
 * Plans scenes for two settings surfaces, each with inputs fixed in advance. For the game sheet, a
 * state is prepared first, the game is copied out of it, and the copy goes to the sheet while the
 * state goes to the scene, so both describe the same game. The engine window instead takes its
 * model from the DemoRoot it is placed in and gets its engine list and services from here. Widgets
 * are made later by the factories, which hold their data by value.
 */
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "demo/look_games.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/settings_window.h"

// The redesigned game settings sheet on its Graphics and General sections, the second also for
// a tuned game, and the Engine pane with two engines to choose from.
namespace ombrel {

namespace {

namespace F = GameSettingsFixtures;

// The state's current engine, the bundled engine and the first release on offer all use this
// version, so the pane sees one and the same engine.
constexpr const char* ownEngine = "ombrel-20261007.4";

// The fixtures' settings state with the game in the library, as a player who has played it
// for three hours sees it.
ViewState settingsState(const std::string& gameID) {
  ViewState state = LookGames::with(F::stateWithAddedGames(gameID), gameID);
  for (GameItem& game : state.games.edit()) {
    if (game.id != gameID) continue;
    // A game already in the library keeps its own state and playtime; the edit is for one that was
    // merely added.
    if (!game.inLibrary) {
      game.state = GameState::installed();
      game.primary = PrimaryAction::play();
      game.inLibrary = true;
      game.playtime = 10'800;
    }
    break;
  }
  return state;
}

DemoRootKind settingsRoot(std::string gameID, GameSettingsSection section,
                          std::optional<GameItem> game) {
  GameSettingsSnapshot snapshot = F::snapshot();
  // The fixture snapshot carries an id of its own, so it is set to the game the sheet is opened
  // for.
  snapshot.gameID = GameID{gameID};
  return DemoRootKind::content([gameID, snapshot, section, game](QWidget* parent) -> QWidget* {
    // Each sheet gets fresh preferences with the advanced settings switched on. The callback below
    // shares ownership, so they last as long as the sheet keeps it.
    auto preferences = std::make_shared<UIPreferences>();
    preferences->setFlag(UIPreferences::Flag::showAdvanced, true);
    GameSettingsSheet::Inputs inputs;
    inputs.gameID = gameID;
    inputs.demoGame = game;
    inputs.demoSnapshot = snapshot;
    inputs.showAdvanced = [preferences] { return preferences->showAdvanced(); };
    inputs.section = section;
    inputs.fixedContext = F::context();
    return new GameSettingsSheet(std::move(inputs), parent);
  });
}

DemoScene settingsScene(std::string id, const std::string& gameID, GameSettingsSection section,
                        bool tuned) {
  ViewState state = settingsState(gameID);
  // Tuning happens before the lookup below, so the copy given to the sheet carries it too.
  if (tuned)
    for (GameItem& game : state.games.edit())
      if (game.id == gameID) {
        game.support = Support::tuned;
        break;
      }
  std::optional<GameItem> game;
  // The lookup returns a pointer into the state, so the game is copied before the state is moved.
  // An unknown id leaves the optional empty.
  if (const GameItem* found = state.game(gameID)) game = *found;
  return DemoScenes::planned(std::move(id), {680, 600},
                             settingsRoot(gameID, section, std::move(game)), std::move(state));
}

std::vector<std::string> engineFeatures() {
  return {std::string(EngineFeature::metalFX), std::string(EngineFeature::pipelineCache),
          std::string(EngineFeature::rawClicks)};
}

// The archive name follows from the version, as in runtime-ombrel-20261007.4.tar.gz. The digit is
// repeated 64 times, the length of a SHA-256 in hexadecimal, and a different digit keeps two
// releases apart.
EngineRelease release(std::string id, std::string title, std::string version, char digit,
                      std::vector<std::string> features) {
  EngineRelease made;
  made.id = std::move(id);
  made.title = std::move(title);
  made.runtimeVersion = version;
  made.runtimeArchive = "runtime-" + version + ".tar.gz";
  made.runtimeSHA256 = std::string(64, digit);
  made.features = std::move(features);
  return made;
}

// The second engine has the features of the first plus experimental frame generation, so that
// feature is what sets them apart.
std::vector<EngineRelease> twoEngines() {
  std::vector<std::string> experimental = engineFeatures();
  experimental.emplace_back(EngineFeature::frameGenerationExperimental);
  return {release("ombrel", std::string(Brand::name) + " (" + ownEngine + ")", ownEngine, '0',
                  engineFeatures()),
          release("experimental-1", "Experimental (ombrel-20261028.104)", "ombrel-20261028.104",
                  '1', std::move(experimental))};
}

// The settings window on its Engine pane over the scene's model, with preferences of its own.
DemoRootKind engineTwoRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    // The model comes from the parent, so this root works only directly inside a DemoRoot that has
    // one; otherwise no widget is made.
    const auto* root = dynamic_cast<DemoRoot*>(parent);
    std::shared_ptr<AppModel> model = root ? root->model() : nullptr;
    if (!model) return nullptr;
    auto router = std::make_shared<LiveSettingsRouter>();
    router->setPane(SettingsPane::engine);
    SettingsWindow::Inputs inputs;
    inputs.model = model;
    inputs.preferences = std::make_shared<UIPreferences>();
    inputs.router = router;
    inputs.shaderSummary = [](Store) { return ShaderCache::Summary{}; };
    // Work runs at once on the calling thread, so its result is there when the call returns.
    inputs.background = [](std::function<void()> work) { work(); };
    // This is 18 GiB, or 19,327,352,832 bytes. The widening comes before the shift because the
    // result doesn't fit in 32 bits.
    inputs.memory = std::uint64_t(18) << 30;
    inputs.versionLine = "1.0.0 (12)";
    inputs.savesSection = [](QWidget*) -> QWidget* { return nullptr; };
    inputs.bundledEngine = ownEngine;
    inputs.engines = twoEngines();
    return new SettingsWindow(std::move(inputs), parent);
  });
}

ViewState engineState() {
  ViewState state = DemoFixtures::baseState();
  state.engine = EngineInfo{.version = ownEngine,
                            .previousVersion = "ombrel-20261007.2",
                            .usingPrevious = false,
                            .features = EngineFeatures(engineFeatures()),
                            .labelFeatures = std::nullopt};
  return state;
}

}  // namespace

std::vector<DemoScene> DemoScenes::redesignD() {
  using S = GameSettingsSection;
  return {
      settingsScene("redesign-d-gamesettings-sekiro", "sekiro", S::graphics, false),
      settingsScene("redesign-d-gamesettings-white", "guild-wars-2", S::general, false),
      settingsScene("redesign-d-gamesettings-white-tuned", "guild-wars-2", S::general, true),
      planned("redesign-d-engine-two", {620, 560}, engineTwoRoot(), engineState(),
              DemoScene::Window::settings(SettingsWindow::title(SettingsPane::engine))),
  };
}

}  // namespace ombrel
