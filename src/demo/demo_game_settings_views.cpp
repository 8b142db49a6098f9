/*
 * Fills a game settings sheet with constant values built around one game and, on request, opens
 * one of its dialogs. sheet() settles on the game at once and returns a builder; the widget is
 * made when that builder is called with a parent. The builder takes the game's values from
 * snapshot(), passes them in through the sheet's inputs and triggers the dialog last, since that
 * needs the finished sheet.
 */
#include "demo/demo_game_settings_views.h"

#include <QTimer>

#include "ui/settings/game_settings_sheet.h"

namespace ombrel::DemoGameSettings {

GameSettingsSnapshot snapshot(const GameItem& game) {
  using K = GameSettingKey;
  using V = GameSettingValue;
  GameSettingsSnapshot made;
  made.gameID = GameID{game.id};
  made.values = {{K::title, V::text(game.title)},
                 {K::artwork, V::useDefault()},
                 {K::program, V::text("/home/player/Games/" + game.title + "/Game.exe")},
                 {K::arguments, V::text("-windowed")},
                 {K::frameRateLimit, V::integer(120)},
                 {K::capOnBattery, V::boolean(true)},
                 {K::lowLatency, V::useDefault()},
                 {K::fullscreenCanvas, V::boolean(false)},
                 {K::upscaling, V::text("quality")},
                 {K::metalfxDLSS, V::boolean(false)},
                 {K::hideDX12, V::useDefault()},
                 {K::tryDirectX12, V::boolean(false)},
                 {K::performanceHUD, V::boolean(false)},
                 {K::recordPerformance, V::boolean(false)},
                 {K::rawMouse, V::boolean(true)},
                 {K::rawClicks, V::boolean(false)},
                 {K::commandAsControl, V::boolean(false)},
                 {K::leftOptionAlt, V::boolean(true)},
                 {K::gameMode, V::useDefault()},
                 {K::cpuLimit, V::integer(0)},
                 {K::largeAddressAware, V::boolean(false)},
                 {K::environment, V::pairs({{"DXMT_LOG_LEVEL", "info"}})},
                 {K::dxmt, V::useDefault()}};
  // Some of these differ from the values above, such as 120 against 0 for the frame rate limit and
  // "quality" against "off" for upscaling; others agree, such as the fullscreen canvas.
  made.defaults = {{K::frameRateLimit, V::integer(0)},
                   {K::capOnBattery, V::boolean(false)},
                   {K::lowLatency, V::boolean(false)},
                   {K::fullscreenCanvas, V::boolean(false)},
                   {K::upscaling, V::text("off")},
                   {K::hideDX12, V::boolean(true)},
                   {K::gameMode, V::boolean(true)},
                   {K::dxmt, V::pairs({{"d3d11.preferredMaxFrameRate", "120"}})}};
  made.readOnly = {K::commandAsControl};
  return made;
}

DemoRootKind sheet(const ViewState& state, GameSettingsSection section, Dialog dialog,
                   std::optional<GameSettingKey> marked) {
  // The game is copied out of the state, because the builder below can run after the caller's
  // state is gone.
  std::optional<GameItem> game;
  if (state.selectedID) {
    if (const GameItem* found = state.game(*state.selectedID)) game = *found;
  }
  // With no selection, or one that names no game, the first game stands in; with no games at all
  // the builder uses the id "demo" and an empty snapshot.
  if (!game && !state.games.empty()) game = state.games.front();
  return DemoRootKind::content([game, section, dialog, marked](QWidget* parent) -> QWidget* {
    GameSettingsSheet::Inputs inputs;
    inputs.gameID = game ? game->id : "demo";
    inputs.demoGame = game;
    inputs.demoSnapshot = game ? snapshot(*game) : GameSettingsSnapshot{};
    inputs.showAdvanced = [] { return true; };
    inputs.section = section;
    inputs.marked = marked;
    inputs.fixedContext = GameSettingsContext{{1512, 945}, 120, 8, Resolution{3024, 1890}};
    auto* made = new GameSettingsSheet(std::move(inputs), parent);
    switch (dialog) {
      case Dialog::none:
        break;
      case Dialog::metalfx:
        // The click is queued, so it runs from the event loop once the sheet has been returned,
        // not in the middle of building it.
        if (auto* box = made->findChild<QWidget*>("metalfxSwitch"))
          QMetaObject::invokeMethod(box, "click", Qt::QueuedConnection);
        break;
      case Dialog::remove:
        made->presentRemoval(RemoveGame::Kind::reference());
        break;
      case Dialog::reset:
        made->askReset();
        break;
    }
    return made;
  });
}

}  // namespace ombrel::DemoGameSettings
