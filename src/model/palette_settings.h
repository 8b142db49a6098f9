// The settings the command palette can reach: the app-wide rows of the settings window, each
// with its title, search words, pane, marked row and when it is offered; and the per-game
// settings it offers for the selected game.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/enum_text.h"
#include "compat/game_setting_key.h"
#include "model/ports/settings_router.h"

namespace ombrel {

struct ViewState;
namespace Palette {
struct Context;
}

enum class PaletteSetting {
  whenGameStarts,
  menuBar,
  keepAwake,
  quitStoreAfterPlay,
  discordStatus,
  notifications,
  readyCheck,
  askHowItRan,
  shareFrameRates,
  showAdvanced,
  resetTips,
  gameShortcuts,
  controllers,
  couchOnController,
  playStationAsXbox,
  automaticUpdates,
  stores,
  largeStoreWindows,
  gamesFirst,
  battlenetRegions,
  proxy,
  steamArtwork,
  scanCrossOver,
  rawMouseForAdded,
  savesAutomatic,
  savesFolder,
  savesRoom,
  storage,
  performanceHUD,
  fullscreenSize,
  clips,
  savedShaders,
  shaderCacheSize,
  shaderWarmUp,
  repairEngine,
  usePreviousEngine,
  engineVersion,
  engineUpdates,
  dataFolder,
  engineSourceCode,
  status,
  logging,
  repairSteam,
  removeOmbrel,
  licensesAndSource,
  connections,
};

template <>
struct EnumText<PaletteSetting> {
  using S = PaletteSetting;
  static constexpr std::array cases{
      std::pair{S::whenGameStarts, "whenGameStarts"},
      std::pair{S::menuBar, "menuBar"},
      std::pair{S::keepAwake, "keepAwake"},
      std::pair{S::quitStoreAfterPlay, "quitStoreAfterPlay"},
      std::pair{S::discordStatus, "discordStatus"},
      std::pair{S::notifications, "notifications"},
      std::pair{S::readyCheck, "readyCheck"},
      std::pair{S::askHowItRan, "askHowItRan"},
      std::pair{S::shareFrameRates, "shareFrameRates"},
      std::pair{S::showAdvanced, "showAdvanced"},
      std::pair{S::resetTips, "resetTips"},
      std::pair{S::gameShortcuts, "gameShortcuts"},
      std::pair{S::controllers, "controllers"},
      std::pair{S::couchOnController, "couchOnController"},
      std::pair{S::playStationAsXbox, "playStationAsXbox"},
      std::pair{S::automaticUpdates, "automaticUpdates"},
      std::pair{S::stores, "stores"},
      std::pair{S::largeStoreWindows, "largeStoreWindows"},
      std::pair{S::gamesFirst, "gamesFirst"},
      std::pair{S::battlenetRegions, "battlenetRegions"},
      std::pair{S::proxy, "proxy"},
      std::pair{S::steamArtwork, "steamArtwork"},
      std::pair{S::scanCrossOver, "scanCrossOver"},
      std::pair{S::rawMouseForAdded, "rawMouseForAdded"},
      std::pair{S::savesAutomatic, "savesAutomatic"},
      std::pair{S::savesFolder, "savesFolder"},
      std::pair{S::savesRoom, "savesRoom"},
      std::pair{S::storage, "storage"},
      std::pair{S::performanceHUD, "performanceHUD"},
      std::pair{S::fullscreenSize, "fullscreenSize"},
      std::pair{S::clips, "clips"},
      std::pair{S::savedShaders, "savedShaders"},
      std::pair{S::shaderCacheSize, "shaderCacheSize"},
      std::pair{S::shaderWarmUp, "shaderWarmUp"},
      std::pair{S::repairEngine, "repairEngine"},
      std::pair{S::usePreviousEngine, "usePreviousEngine"},
      std::pair{S::engineVersion, "engineVersion"},
      std::pair{S::engineUpdates, "engineUpdates"},
      std::pair{S::dataFolder, "dataFolder"},
      std::pair{S::engineSourceCode, "engineSourceCode"},
      std::pair{S::status, "status"},
      std::pair{S::logging, "logging"},
      std::pair{S::repairSteam, "repairSteam"},
      std::pair{S::removeOmbrel, "removeOmbrel"},
      std::pair{S::licensesAndSource, "licensesAndSource"},
      std::pair{S::connections, "connections"},
  };
};

namespace paletteSetting {

// In declaration order.
constexpr const auto& allCases() { return ombrel::allCases<PaletteSetting>(); }
constexpr std::optional<PaletteSetting> fromRaw(std::string_view text) {
  return enumFromRaw<PaletteSetting>(text);
}

// In the app's language.
std::string title(PaletteSetting setting);
SettingsPane pane(PaletteSetting setting);
// The row the settings window marks; none for a setting without one.
std::optional<SettingsRow> row(PaletteSetting setting);
// Its pane's symbol.
std::string symbol(PaletteSetting setting);
// Lower-case search words, not translated.
const std::vector<std::string>& keywords(PaletteSetting setting);
// Whether the palette offers the setting now.
bool isOffered(PaletteSetting setting, const ViewState& state, const Palette::Context& context);

// A pane's symbol.
std::string paneSymbol(SettingsPane pane);

}  // namespace paletteSetting

namespace PaletteGameSettings {

// The per-game settings the palette offers, in its order; the game's name, program, artwork
// and performance recording are not among them.
const std::vector<GameSettingKey>& keys();
// Offered only while advanced game settings are shown.
const std::set<GameSettingKey>& advanced();
// In the app's language; empty for a key that is not offered.
std::string title(GameSettingKey key);
// The key's search words followed by "game settings".
std::vector<std::string> keywords(GameSettingKey key);

}  // namespace PaletteGameSettings

}  // namespace ombrel
