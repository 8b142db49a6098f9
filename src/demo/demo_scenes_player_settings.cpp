#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/page_scene_window.h"
#include "ui/game/game_page_calls.h"

// The settings other players use for a game, on its page: the card with three settings and
// with one, the card under the thanks note of a run reported with problems, and the line once
// the settings are in use. Nothing is applied or stored.
namespace ombrel {
namespace {

constexpr const char* game = "hades";

std::vector<PlayerSettingsOffer::Row> rows() {
  return {{GameSettingKey::frameRateLimit, GameSettingValue::integer(60), "Frame rate limit: 60", 31},
          {GameSettingKey::upscaling, GameSettingValue::text("quality"), "Upscaling: Quality", 18},
          {GameSettingKey::rawMouse, GameSettingValue::boolean(true), "Raw mouse input: On", 24}};
}

PlayerReports::Thanks problemsThanks() {
  PlayerReports::Thanks thanks;
  thanks.gameID = game;
  thanks.verdict = RunVerdict::problems;
  thanks.phase = PlayerReports::Thanks::Phase::sent;
  return thanks;
}

ViewState settingsState(std::vector<PlayerSettingsOffer::Row> offered, bool applied) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = game;
  // Nothing plays, so the page may offer settings.
  for (const GameItem& row : state.games.rows()) {
    if (!row.state.is<GameState::Playing>()) continue;
    DemoPage::edit(state, row.id, [](GameItem& item) {
      item.state = GameState::installed();
      item.primary = PrimaryAction::play();
    });
  }
  state.playerSettings[game] = PlayerSettingsOffer{game, std::move(offered), applied};
  return state;
}

DemoScene scene(std::string id, ViewState state, bool problems = false) {
  if (problems) state.runThanks = problemsThanks();
  DemoRootKind root = PageSceneWindow::root(state, {}, [problems](GamePageCalls& calls) {
    if (!problems) return;
    calls.thanks = []() -> std::optional<PlayerReports::Thanks> { return problemsThanks(); };
  });
  return DemoScenes::planned(std::move(id), DemoScene::defaultSize, std::move(root),
                             std::move(state));
}

}  // namespace

std::vector<DemoScene> DemoScenes::playerSettings() {
  return {
      scene("player-settings", settingsState(rows(), false)),
      scene("player-settings-one", settingsState({rows().front()}, false)),
      scene("player-settings-problems", settingsState(rows(), false), true),
      scene("player-settings-applied", settingsState({}, true)),
  };
}

}  // namespace ombrel
