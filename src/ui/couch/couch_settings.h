// The few settings of a game that couch mode lets the player change with a controller: the
// rows its settings panel shows and where they come from. The rows are worked out by the game
// settings sheet's own rules from the game's settings snapshot (the app hands couch mode a
// source that does it), so couch mode and the sheet never disagree. Plain C++.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compat/game_setting_key.h"

namespace ombrel {

namespace CouchSettings {

// A toggle flips on a press and is set off and on by left and right; a choice steps through
// its values, forward on a press.
enum class Kind { toggle, choice };

// The keys couch mode offers, in the order of the rows.
inline constexpr std::array<GameSettingKey, 7> couchKeys{
    GameSettingKey::gameMode,       GameSettingKey::frameRateLimit,
    GameSettingKey::capOnBattery,   GameSettingKey::lowLatency,
    GameSettingKey::performanceHUD, GameSettingKey::recordPerformance,
    GameSettingKey::upscaling};

inline Kind kindOf(GameSettingKey key) {
  return key == GameSettingKey::frameRateLimit || key == GameSettingKey::upscaling ? Kind::choice
                                                                                    : Kind::toggle;
}

struct Row {
  GameSettingKey key = GameSettingKey::gameMode;
  std::string title;
  std::string explanation;
  // The value as the row shows it.
  std::string value;
  SettingScope scope = SettingScope::game();
  bool readOnly = false;
  Kind kind = Kind::toggle;
  bool experimental = false;

  const GameSettingKey& id() const { return key; }
  // Left and right adjust it while it has the focus.
  bool showsArrows(bool focused) const { return kind == Kind::choice && focused && !readOnly; }

  bool operator==(const Row&) const = default;
};

using Change = std::pair<GameSettingKey, GameSettingValue>;

}  // namespace CouchSettings

// Where couch mode's settings rows come from: the game's settings snapshot as the model gives
// it, read anew at every call.
class CouchSettingsSource {
 public:
  virtual ~CouchSettingsSource() = default;
  // The game's rows now; none for a game without couch settings.
  virtual std::vector<CouchSettings::Row> rows(const std::string& gameID) const = 0;
  // The game is playing, so a change applies next time.
  virtual bool running(const std::string& gameID) const = 0;
  // The change one press on the row makes (step 0 a press, -1 left, +1 right), worked out
  // against a fresh snapshot; none when the rules make none.
  virtual std::optional<CouchSettings::Change> change(const std::string& gameID,
                                                      const CouchSettings::Row& row,
                                                      int step) const = 0;
};

}  // namespace ombrel
