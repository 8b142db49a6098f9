#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "demo/page_scene_window.h"

// The frame rates other players shared for a game, on its page: with a 1% low, without one,
// and beside an offer of settings other players use. No game plays.
namespace ombrel {
namespace {

ViewState frameRateState(const PlayerFrameRateLine& line, bool offer) {
  const std::string hollow = GameSettingsFixtures::hollowGarden().id;
  ViewState state = GameSettingsFixtures::stateWithAddedGames(hollow);
  for (GameItem& game : state.games.edit()) {
    if (!game.state.is<GameState::Playing>()) continue;
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
  }
  state.playerFrameRates[hollow] = line;
  if (offer)
    state.playerSettings[hollow] = PlayerSettingsOffer{
        hollow,
        {{GameSettingKey::lowLatency, GameSettingValue::boolean(true), "Low-latency mode: On", 4}},
        false};
  return state;
}

}  // namespace

std::vector<DemoScene> DemoScenes::frameRates() {
  static const std::vector<DemoScene> scenes = [] {
    const auto scene = [](const char* id, const PlayerFrameRateLine& line, bool offer) {
      ViewState state = frameRateState(line, offer);
      return planned(id, DemoScene::defaultSize, PageSceneWindow::root(state), state);
    };
    return std::vector<DemoScene>{
        scene("frame-rates-line", {"Ryzen 7", 5, 118, 92}, false),
        scene("frame-rates-line-no-low", {"Core i7", 3, 204, std::nullopt}, false),
        scene("frame-rates-line-settings", {"Ryzen 7", 5, 118, 92}, true),
    };
  }();
  return scenes;
}

}  // namespace ombrel
