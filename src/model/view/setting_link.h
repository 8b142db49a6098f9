// A place in the settings: a row of the settings window or one setting of a game.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "base/hashing.h"
#include "compat/game_setting_key.h"

namespace ombrel {

// A row of the settings window, by its identifier.
struct SettingsRow {
  std::string id;
  bool operator==(const SettingsRow&) const = default;
};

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
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::SettingLink> {
  std::size_t operator()(const ombrel::SettingLink& link) const noexcept {
    using Link = ombrel::SettingLink;
    std::size_t payload = 0;
    if (const auto* settings = std::get_if<Link::Settings>(&link.value))
      payload = std::hash<std::string>{}(settings->row.id);
    else if (const auto* game = std::get_if<Link::Game>(&link.value))
      payload = ombrel::hashing::all(game->gameID, game->key);
    return ombrel::hashing::all(link.value.index(), payload);
  }
};
