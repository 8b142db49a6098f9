/*
 * Builds the scenes of the game settings sheet, its dialogs and the performance result. For the
 * sheet, a SheetRow describes a scene, and sheetScene makes the state and the snapshot agree with
 * it before sheetRoot captures them. The dialogs and the result have a root function each, with
 * callbacks that do nothing or report success at once. build() puts them all in one list, whose
 * order is that of the scenes.
 */
#include <optional>
#include <string>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "ui/game/performance_result_sheet.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/metalfx_upscaling_dialog.h"
#include "ui/settings/remove_game_dialog.h"

// The game settings sheet section by section over the fixtures' snapshots, its MetalFX and
// remove dialogs and the performance result, each built directly at its own size; nothing a
// scene offers acts.
namespace ombrel {
namespace {

namespace F = GameSettingsFixtures;
using Section = GameSettingsSection;
using K = GameSettingKey;

// Filled in by position in most scenes, so the order of the fields matters. Rows that skip a field
// name theirs instead. The ID is only pointed at and not copied; the rows pass string literals.
struct SheetRow {
  const char* id;
  std::string gameID;
  GameSettingsSnapshot snapshot;
  Section section;
  // The setting the sheet points out, as when it is opened to fix that one.
  std::optional<GameSettingKey> marked = std::nullopt;
  std::optional<PlayerSettingsOffer> offer = std::nullopt;
  // Decides for the game and the snapshot alike; see sheetScene.
  bool running = false;
};

// The lambda copies all it needs, because the sheet is built after this function has returned. The
// game is optional, and an unknown one is passed on as empty.
DemoRootKind sheetRoot(std::string gameID, GameSettingsSnapshot snapshot, Section section,
                       std::optional<GameSettingKey> marked, std::optional<GameItem> game,
                       std::optional<PlayerSettingsOffer> offer = std::nullopt) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    GameSettingsSheet::Inputs inputs;
    inputs.gameID = gameID;
    inputs.demoGame = game;
    inputs.demoSnapshot = snapshot;
    inputs.demoPlayerSettingsOffer = offer;
    // Advanced settings show whatever the player's own preferences hold.
    inputs.showAdvanced = [] { return true; };
    inputs.section = section;
    inputs.marked = marked;
    inputs.fixedContext = F::context();
    return new GameSettingsSheet(std::move(inputs), parent);
  });
}

// Brings the state in line with the row, step by step: the offer, the list of games, then whether
// the game runs. The game is looked up last, so the sheet gets it with all of these changes.
DemoScene sheetScene(SheetRow row) {
  ViewState state = F::stateWithAddedGames(row.gameID);
  // Without an offer in the row, one that the fixtures hold for this game is removed, so the sheet
  // and the state never disagree about it.
  if (row.offer)
    state.playerSettings[row.gameID] = *row.offer;
  else
    state.playerSettings.erase(row.gameID);
  // This game is appended here for its own scene; the lookup below finds only games in the list.
  if (row.gameID == F::monsterHunterRise().id) {
    std::vector<GameItem> games = state.games.rows();
    games.push_back(F::monsterHunterRise());
    state.games = std::move(games);
  }
  if (row.running) {
    for (GameItem& game : state.games.edit()) {
      // The ID belongs to one row, so the loop ends after the first match.
      if (game.id != row.gameID) continue;
      game.state = GameState::playing(DemoFixtures::now().adding(-2'400));
      game.primary = PrimaryAction::showGame();
      break;
    }
  }
  // Overrides what the fixture says, so the snapshot runs exactly when the row does. The caps
  // scene sets the flag; the other sheets show a game that is not running.
  row.snapshot.running = row.running;
  std::optional<GameItem> game;
  // Copied, because the pointer leads into the state, which is moved into the scene below.
  if (const GameItem* found = state.game(row.gameID)) game = *found;
  return DemoScenes::planned(row.id, {680, 600},
                             sheetRoot(row.gameID, std::move(row.snapshot), row.section,
                                       row.marked, std::move(game), row.offer),
                             std::move(state));
}

// Keeps a copy of the title alone, since the game may be a temporary of the caller that is gone
// when the dialog is built.
DemoRootKind removeRoot(const GameItem& game, RemoveGame::Kind kind) {
  const std::string title = game.title;
  return DemoRootKind::content([title, kind](QWidget* parent) -> QWidget* {
    RemoveGameDialog::Calls calls;
    calls.demo = true;
    // Removes nothing and reports success at once, as a null exception pointer means no error. An
    // empty callback has to be skipped, because calling one would throw.
    calls.remove = [](bool, bool, std::function<void(std::exception_ptr)> done) {
      if (done) done(nullptr);
    };
    calls.uninstallInStore = [] {};
    calls.dismiss = [] {};
    calls.finished = [] {};
    return new RemoveGameDialog(title, kind, std::move(calls), parent);
  });
}

// Both scenes get the latest and the previous capture; the flag alone decides whether the sheet
// opens on the comparison.
DemoRootKind performanceRoot(bool comparing) {
  return DemoRootKind::content([comparing](QWidget* parent) -> QWidget* {
    PerformanceResultSheet::Inputs inputs;
    inputs.gameID = F::overwatchID;
    inputs.title = "Overwatch";
    inputs.demo = true;
    inputs.dismiss = [] {};
    inputs.showFolder = [](const std::filesystem::path&) {};
    PerformanceResultSheet::Fixed fixed;
    fixed.current = F::latestCapture();
    fixed.previous = F::previousCapture();
    fixed.mac = "ThinkPad X1 Carbon, AMD Ryzen 7 7840U";
    fixed.comparing = comparing;
    return new PerformanceResultSheet(std::move(inputs), fixed, parent);
  });
}

// The question before MetalFX upscaling, by itself: its confirmation reads the scene's and
// ignores writes, and neither button does anything.
DemoRootKind metalFXRoot(std::string game, MetalFXUpscaling::Offer offer,
                         MetalFXUpscaling::Confirmation confirmation) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    MetalFXUpscalingDialog::Binding binding;
    // Returns the captured confirmation at every read, and the setter drops what it is given.
    // Ticking the box therefore has no lasting effect, and the ticked look needs a scene of its
    // own.
    binding.get = [confirmation] { return confirmation; };
    binding.set = [](const MetalFXUpscaling::Confirmation&) {};
    MetalFXUpscalingDialog::Actions actions;
    actions.onTurnOn = [] {};
    actions.onCancel = [] {};
    actions.dismiss = [] {};
    return new MetalFXUpscalingDialog(game, offer, std::move(binding), std::move(actions), parent);
  });
}

// The offer is used twice, for the request and for the dialog, so the question and the
// confirmation are about the same one.
DemoScene confirmationScene(const char* id, DemoScene::Size size, const std::string& selected,
                            const std::string& game, MetalFXUpscaling::Offer offer,
                            bool acknowledged) {
  MetalFXUpscaling::Confirmation confirmation;
  confirmation.request(true, offer);
  // Set after the request, so the scene's own value is the one that stays.
  confirmation.acknowledged = acknowledged;
  return DemoScenes::planned(id, size, metalFXRoot(game, offer, confirmation),
                             F::stateWithAddedGames(selected));
}

// Makes each scene from a new state, so the order of the calls matters only for the order of the
// list.
std::vector<DemoScene> build() {
  const std::string hollow = F::hollowGarden().id;
  const std::string wilds = F::monsterHunterWilds().id;
  const std::string rise = F::monsterHunterRise().id;
  // An offer already taken up: it carries the game and the applied mark but lists no settings.
  PlayerSettingsOffer applied;
  applied.gameID = hollow;
  applied.applied = true;
  std::vector<DemoScene> scenes;
  const auto sheet = [&](SheetRow row) { scenes.push_back(sheetScene(std::move(row))); };
  sheet({"gamesettings-general", F::overwatchID, F::snapshot(), Section::general});
  sheet({"gamesettings-general-added", hollow, F::hollowGardenSnapshot(), Section::general});
  sheet({"gamesettings-graphics", F::overwatchID, F::snapshot(), Section::graphics});
  sheet({.id = "gamesettings-graphics-caps",
         .gameID = F::cappedGameID,
         .snapshot = F::fallout4Snapshot(),
         .section = Section::graphics,
         .running = true});
  sheet({"gamesettings-input", F::overwatchID, F::snapshot(), Section::input});
  sheet({"gamesettings-input-clicks", F::overwatchID, F::rawClicksSnapshot(), Section::input});
  sheet({"gamesettings-voice", F::overwatchID, F::voiceSnapshot(true), Section::input});
  sheet({"gamesettings-voice-off", F::overwatchID, F::voiceSnapshot(false), Section::input});
  // The same snapshot as the scene before, this time with the voice setting marked.
  sheet({"gamesettings-fixit-voice", F::overwatchID, F::voiceSnapshot(false), Section::input,
         K::voice});
  sheet({"gamesettings-graphics-dlss", wilds, F::dlssSnapshot(true), Section::graphics});
  sheet({"gamesettings-graphics-dlss-off", wilds, F::dlssSnapshot(false), Section::graphics});
  sheet({"gamesettings-graphics-dlss-blocked", hollow, F::dlssBlockedSnapshot(),
         Section::graphics});
  using Risk = MetalFXUpscaling::Risk;
  // Shared by the last two confirmation scenes, which differ only in the tick.
  const MetalFXUpscaling::Offer antiCheat{false, Risk::antiCheat, false};
  scenes.push_back(confirmationScene("gamesettings-dlss-confirm", {460, 446}, wilds,
                                     F::monsterHunterWilds().title, {true, Risk::online, false},
                                     false));
  scenes.push_back(confirmationScene("gamesettings-dlss-confirm-untested", {460, 412}, hollow,
                                     F::hollowGarden().title, {false, Risk::unknown, false},
                                     false));
  scenes.push_back(confirmationScene("gamesettings-dlss-confirm-anticheat", {460, 450},
                                     F::overwatchID, "Overwatch", antiCheat, false));
  scenes.push_back(confirmationScene("gamesettings-dlss-confirm-anticheat-ticked", {460, 450},
                                     F::overwatchID, "Overwatch", antiCheat, true));
  sheet({"gamesettings-graphics-upscaling", hollow,
         F::graphicsSnapshot(Upscaling::quality, false), Section::graphics});
  sheet({"gamesettings-graphics-dx12", hollow, F::graphicsSnapshot(Upscaling::performance, true),
         Section::graphics});
  sheet({"gamesettings-graphics-dx12-only", wilds, F::directX12OnlySnapshot(true),
         Section::graphics});
  sheet({"gamesettings-graphics-dx12-only-off", wilds, F::directX12OnlySnapshot(false),
         Section::graphics});
  sheet({"gamesettings-presets", hollow, F::presetSnapshot(GameSettingsPreset::competitive),
         Section::graphics});
  sheet({"gamesettings-presets-battery", hollow, F::presetSnapshot(GameSettingsPreset::battery),
         Section::graphics});
  sheet({"gamesettings-presets-custom", hollow, F::presetSnapshot(std::nullopt),
         Section::graphics});
  sheet({"gamesettings-graphics-upscaling-canvas", F::overwatchID,
         F::canvasSnapshot(Upscaling::performance), Section::graphics});
  sheet({"gamesettings-advanced", F::velvetFrontier().id, F::advancedSnapshot(),
         Section::advanced});
  scenes.push_back(DemoScenes::planned("gamesettings-remove", {440, 214},
                                       removeRoot(F::hollowGarden(), RemoveGame::Kind::reference()),
                                       F::stateWithAddedGames(hollow)));
  sheet({.id = "gamesettings-graphics-players",
         .gameID = hollow,
         .snapshot = F::playersSnapshot(),
         .section = Section::graphics,
         .offer = F::playerSettingsOffer()});
  // The offer and the snapshot both have to be the applied ones, since the sheet gets them
  // separately.
  sheet({.id = "gamesettings-graphics-players-applied",
         .gameID = hollow,
         .snapshot = F::playersAppliedSnapshot(),
         .section = Section::graphics,
         .offer = applied});
  sheet({"gamesettings-general-store-not-installed", rise, F::monsterHunterRiseSnapshot(),
         Section::general, K::environment});
  scenes.push_back(DemoScenes::planned(
      "gamesettings-remove-not-installed", {440, 196},
      removeRoot(F::monsterHunterRise(), RemoveGame::Kind::notInstalled(Store::steam)),
      F::stateWithAddedGames(rise)));
  scenes.push_back(DemoScenes::planned("performance-result", {640, 486}, performanceRoot(false),
                                       F::stateWithAddedGames(F::overwatchID)));
  // Taller than the scene before, 520 against 486, for the same sheet while comparing.
  scenes.push_back(DemoScenes::planned("performance-result-compare", {640, 520},
                                       performanceRoot(true), F::stateWithAddedGames(F::overwatchID)));
  return scenes;
}

}  // namespace

std::vector<DemoScene> DemoScenes::gameSettings() {
  // build() runs once, on the first call; each call returns a copy of the list.
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
