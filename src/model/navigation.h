// Requests to show a place in another window: a settings row, a game's setting or a help
// topic, each with a serial that tells a new request from one already shown.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "compat/game_setting_key.h"
#include "model/view/issue.h"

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

struct NavigationRequest {
  struct Setting {
    SettingLink link;
    bool operator==(const Setting&) const = default;
  };
  struct Help {
    std::optional<std::string> topic;
    std::optional<std::string> query;
    bool operator==(const Help&) const = default;
  };
  using Target = std::variant<Setting, Help>;

  Target target;
  long long serial = 0;
  bool operator==(const NavigationRequest&) const = default;
};

struct HelpAction {
  struct RecoveryAction {
    Recovery recovery;
    bool operator==(const RecoveryAction&) const = default;
  };
  struct Setting {
    SettingLink link;
    bool operator==(const Setting&) const = default;
  };
  struct ExportDiagnostics {
    bool operator==(const ExportDiagnostics&) const = default;
  };
  std::variant<RecoveryAction, Setting, ExportDiagnostics> value;
  bool operator==(const HelpAction&) const = default;
};

}  // namespace ombrel
