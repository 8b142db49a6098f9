// A place in the settings: a row of the settings window or one setting of a game.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/enum_text.h"
#include "base/hashing.h"
#include "compat/game_setting_key.h"

namespace ombrel {

// The rows of the settings window that a link can point at; the help catalogue names them by
// their raw texts.
enum class SettingsRow {
  proxyAutoDetect,
  scanCrossOver,
  battlenetRegions,
  storage,
  readyCheck,
  notifications,
  graphics,
  shaders,
  engine,
  debugLogging,
};

template <>
struct EnumText<SettingsRow> {
  static constexpr std::array cases{
      std::pair{SettingsRow::proxyAutoDetect, "proxyAutoDetect"},
      std::pair{SettingsRow::scanCrossOver, "scanCrossOver"},
      std::pair{SettingsRow::battlenetRegions, "battlenetRegions"},
      std::pair{SettingsRow::storage, "storage"},
      std::pair{SettingsRow::readyCheck, "readyCheck"},
      std::pair{SettingsRow::notifications, "notifications"},
      std::pair{SettingsRow::graphics, "graphics"},
      std::pair{SettingsRow::shaders, "shaders"},
      std::pair{SettingsRow::engine, "engine"},
      std::pair{SettingsRow::debugLogging, "debugLogging"}};
};

namespace settingsRow {
// The raw text of the settings pane that holds the row.
std::string_view paneID(SettingsRow row);
// The pane as links name it, "Settings › Games".
std::string paneTitle(SettingsRow row);
}  // namespace settingsRow

struct SettingLink {
  struct Settings {
    SettingsRow row;
    bool operator==(const Settings&) const = default;
  };
  struct Game {
    std::optional<std::string> gameID;
    GameSettingKey key;
    bool operator==(const Game&) const = default;
  };
  std::variant<Settings, Game> value;

  static SettingLink settings(SettingsRow row) { return {Settings{std::move(row)}}; }
  static SettingLink game(std::optional<std::string> gameID, GameSettingKey key) {
    return {Game{std::move(gameID), key}};
  }
  bool operator==(const SettingLink&) const = default;

  // The title of a button that follows the link.
  std::string openTitle() const;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::SettingLink> {
  std::size_t operator()(const ombrel::SettingLink& link) const noexcept {
    using Link = ombrel::SettingLink;
    std::size_t payload = 0;
    if (const auto* settings = std::get_if<Link::Settings>(&link.value))
      payload = std::hash<std::string_view>{}(ombrel::rawValue(settings->row));
    else if (const auto* game = std::get_if<Link::Game>(&link.value))
      payload = ombrel::hashing::all(game->gameID, game->key);
    return ombrel::hashing::all(link.value.index(), payload);
  }
};
