/*
 * Builds the demo scenes for one game's tuning session from made-up data. Each settings scene
 * pairs a settings snapshot with a view state, and the sheet receives its game by looking
 * "deadlock" up in that state, so the id has to match in both. The notice scenes skip the sheet:
 * they put a result into the state and hand it to the library page. Those scenes need the game to
 * exist, so the state passes through a step that adds it when the catalogue lacks it.
 */
#include <QWidget>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "ui/settings/game_settings_sheet.h"

namespace ombrel {

namespace {

using K = GameSettingKey;

// Deadlock's settings as the tuning scenes show them, the DirectX 12 hiding set by its bottle.
GameSettingsSnapshot tuningSnapshot() {
  const GameSettingChanges values{
      {K::fullscreenCanvas, GameSettingValue::boolean(false)},
      {K::hideDX12, GameSettingValue::boolean(true)},
      {K::frameRateLimit, GameSettingValue::integer(0)},
      {K::capOnBattery, GameSettingValue::boolean(false)},
      {K::lowLatency, GameSettingValue::boolean(false)},
      {K::performanceHUD, GameSettingValue::boolean(false)},
      {K::recordPerformance, GameSettingValue::boolean(false)},
  };
  GameSettingsSnapshot snapshot;
  snapshot.gameID = GameID{"deadlock"};
  snapshot.values = values;
  // Defaults equal the values, so comparing the two finds no changed setting, not even hideDX12,
  // which is true in both.
  snapshot.defaults = values;
  snapshot.scopes = {{K::hideDX12, SettingScope::bottle(BottleID::steam())}};
  snapshot.readOnly = {K::hideDX12};
  return snapshot;
}

// State and primary action change together, so a playing game offers showGame and an idle one
// offers play. If the base state has no such game, the loop edits nothing and selectedID names a
// missing entry.
ViewState tuningState(bool playing) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = "deadlock";
  for (GameItem& game : state.games.edit()) {
    if (game.id != "deadlock") continue;
    const Date& now = DemoFixtures::now();
    game.state = playing ? GameState::playing(now.adding(-240)) : GameState::installed();
    game.primary = playing ? PrimaryAction::showGame() : PrimaryAction::play();
    game.inLibrary = true;
    game.playtime = 10'800;
    game.lastPlayed = now.adding(-720);
    game.firstSession = false;
    break;
  }
  return state;
}

// The notice scenes show Deadlock's page; a catalogue without the game gets it as an installed
// Steam game of its own, as the notice would find it.
ViewState withDeadlock(ViewState state) {
  // An existing entry is kept as it is, which avoids a second game with the same id. An added one
  // is installed, not playing, whatever was passed to tuningState before.
  if (state.game("deadlock")) return state;
  GameItem game;
  game.id = "deadlock";
  game.title = "Deadlock";
  game.number = DemoFixtures::nextGameNumber();
  game.origin = Origin::steam;
  game.store = Store::steam;
  game.steamAppID = 1422450;
  game.support = DemoFixtures::compatLabel(CompatVerdict::unknown, {}, false);
  game.art = GameItem::Art::label();
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  game.playtime = 10'800;
  game.lastPlayed = DemoFixtures::now().adding(-720);
  game.firstSession = false;
  // The rows are worked out from the game itself, so this comes after its other fields are filled
  // in.
  game.labelRows = DemoFixtures::labelRows(game, false);
  state.games.push_back(std::move(game));
  return state;
}

// The game is copied out because the builder keeps its own data and may run after the caller's
// local state is gone. Without a match the optional stays empty.
DemoRootKind tuningSettingsRoot(const ViewState& state, GameSettingsSnapshot snapshot) {
  std::optional<GameItem> game;
  if (const GameItem* found = state.game("deadlock")) game = *found;
  return DemoRootKind::content([game, snapshot](QWidget* parent) -> QWidget* {
    GameSettingsSheet::Inputs inputs;
    inputs.gameID = "deadlock";
    inputs.demoGame = game;
    inputs.demoSnapshot = snapshot;
    inputs.section = GameSettingsSection::graphics;
    inputs.fixedContext = GameSettingsContext{{1512, 945}, 120, 8, Resolution{3024, 1890}};
    return new GameSettingsSheet(std::move(inputs), parent);
  });
}

}  // namespace

// The tuning session of one game: its switch in the settings sheet off, armed and recording,
// and the library's notice once the session was saved or could not be.
std::vector<DemoScene> DemoScenes::tuning() {
  const auto settings = [](std::string id, bool armed, bool recording) {
    GameSettingsSnapshot snapshot = tuningSnapshot();
    snapshot.tuning = TuningSwitch{.armed = armed, .recording = recording, .store = "Steam"};
    // Recording also drives running here and playing in the state below, so sheet and library tell
    // the same story.
    snapshot.running = recording;
    const ViewState state = tuningState(recording);
    return planned(std::move(id), {680, 600}, tuningSettingsRoot(state, snapshot), state);
  };
  ViewState saved = withDeadlock(tuningState(false));
  saved.tuningSaved = TuningSaved{
      .gameID = "deadlock",
      .folder = std::filesystem::path("/Tuning sessions/Tuning session, Deadlock, 2026-11-10 21.34.05")};
  ViewState failed = withDeadlock(tuningState(false));
  // An empty folder is what sets the failed save apart from the saved one.
  failed.tuningSaved = TuningSaved{.gameID = "deadlock", .folder = std::nullopt};
  return {
      settings("gamesettings-tuning", false, false),
      settings("gamesettings-tuning-armed", true, false),
      settings("gamesettings-tuning-recording", true, true),
      DemoPage::scene("home-tuning-saved", saved),
      DemoPage::scene("home-tuning-failed", failed),
  };
}

}  // namespace ombrel
