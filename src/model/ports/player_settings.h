// Settings other players suggest for a game, the board they come from and the store of the
// suggestions a player used or hid. The community service sets in the live board and the
// store that keeps community/player-settings.json; until then the board knows no game and
// the store keeps its records in memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compat/game_setting_key.h"
#include "core/game_item.h"

namespace ombrel {

// One suggested setting: its value, the line shown for it (also its identity when hidden)
// and how many players use it.
struct PlayerSettingSuggestion {
  GameSettingKey key = GameSettingKey::frameRateLimit;
  GameSettingValue value{};
  std::string line{};
  std::int64_t players = 0;

  bool operator==(const PlayerSettingSuggestion&) const = default;
};

struct PlayerSettingSuggestions {
  std::vector<PlayerSettingSuggestion> rows{};
  bool operator==(const PlayerSettingSuggestions&) const = default;
};

// What a game's page offers of the suggestions.
struct PlayerSettingsOffer {
  using Row = PlayerSettingSuggestion;

  std::string gameID{};
  std::vector<Row> rows{};
  // The offer shows settings already used, with an undo.
  bool applied = false;

  // The rows as settings, key to value.
  GameSettingChanges settings() const;

  // The suggested rows the game can take (see offerable) make an offer unless the player hid
  // every one of them; otherwise, when used values are all still in force, an offer with no
  // rows that is applied; otherwise none. A support that allows no suggestions counts as
  // none suggested.
  static std::optional<PlayerSettingsOffer> make(
      const std::string& gameID, const GameItem::Support& support,
      const std::optional<PlayerSettingSuggestions>& suggestions,
      const GameSettingsSnapshot& snapshot, const std::vector<std::string>& hidden,
      const GameSettingChanges& used);

  // The values in force before a change of the keys: the game's stored value where the
  // player set one; else the current value where the game has a default of its own and the
  // current value differs from it (set app-wide or for the bottle, so undoing keeps it); else
  // the default. Keys not stored with the settings take the snapshot's entry.
  static GameSettingChanges beforeValues(const GameSettingChanges& changes,
                                         const GameSettings& stored,
                                         const GameSettingsSnapshot& snapshot);

  // The rows a game can take, in the order of the nine suggestable settings (other keys
  // after them): a key the game offers and lets change, no "Use DirectX 11" where DirectX 12
  // is on or turned on, upscaling only with a fullscreen canvas turned on or, without a
  // canvas row, a canvas size to draw into, and only values that differ from the current.
  static std::vector<Row> offerable(const std::vector<Row>& rows,
                                    const GameSettingsSnapshot& snapshot);

  // The value in effect: the snapshot's entry, useDefault read through its defaults and then
  // the built-in defaults of a game without a tuning profile; none for a key not offered.
  static std::optional<GameSettingValue> currentValue(GameSettingKey key,
                                                      const GameSettingsSnapshot& snapshot);

  // A non-empty set of used values that all equal the game's current ones.
  static bool isInForce(const GameSettingChanges& used, const GameSettingsSnapshot& snapshot);

  // Every support level allows suggestions but tuned, and a compatibility label that blocks
  // play.
  static bool allowsSuggestions(const GameItem::Support& support);

  bool operator==(const PlayerSettingsOffer&) const = default;
};

// The community board's games, in board order.
class PlayerSettingsBoard {
 public:
  struct Game {
    std::int64_t appID = 0;
    std::optional<PlayerSettingSuggestions> suggested{};
    bool operator==(const Game&) const = default;
  };

  virtual ~PlayerSettingsBoard() = default;
  // None before the board was fetched.
  virtual std::optional<std::vector<Game>> games() const = 0;
  // The suggestions of the app id's first game that carries any: a record without them
  // (sent before its players reported settings) hides none of a later one.
  std::optional<PlayerSettingSuggestions> suggested(std::int64_t appID) const;
};

class FixedPlayerSettingsBoard final : public PlayerSettingsBoard {
 public:
  explicit FixedPlayerSettingsBoard(std::optional<std::vector<Game>> games = std::nullopt)
      : games_(std::move(games)) {}
  std::optional<std::vector<Game>> games() const override { return games_; }

 private:
  std::optional<std::vector<Game>> games_;
};

// The suggestions each game used and hid.
class PlayerSettingsStore {
 public:
  // What a use of suggestions changed: the offer's lines, the values used and the values
  // before them, by the key's raw text.
  struct Applied {
    std::vector<std::string> lines{};
    std::map<std::string, GameSettingValue> values{};
    std::map<std::string, GameSettingValue> before{};

    // By key; names that are no key are passed over.
    GameSettingChanges usedSettings() const;
    GameSettingChanges beforeSettings() const;
    static std::map<std::string, GameSettingValue> kept(const GameSettingChanges& settings);

    bool operator==(const Applied&) const = default;
  };

  virtual ~PlayerSettingsStore() = default;
  virtual std::optional<Applied> applied(const std::string& gameID) const = 0;
  // Storing and forgetting save the store.
  virtual void remember(const Applied& applied, const std::string& gameID) = 0;
  virtual void forgetApplied(const std::string& gameID) = 0;
  virtual std::vector<std::string> hiddenLines(const std::string& gameID) const = 0;
  // Keeps the sorted union; saves only when a line is new.
  virtual void hide(const std::string& gameID, const std::vector<std::string>& lines) = 0;
  // True when lines were hidden for the game: they are forgotten and the store saved.
  virtual bool unhide(const std::string& gameID) = 0;
  virtual bool hasNothingApplied() const = 0;
};

// Keeps the records in memory and counts what would have been saved.
class InMemoryPlayerSettingsStore final : public PlayerSettingsStore {
 public:
  std::optional<Applied> applied(const std::string& gameID) const override;
  void remember(const Applied& applied, const std::string& gameID) override;
  void forgetApplied(const std::string& gameID) override;
  std::vector<std::string> hiddenLines(const std::string& gameID) const override;
  void hide(const std::string& gameID, const std::vector<std::string>& lines) override;
  bool unhide(const std::string& gameID) override;
  bool hasNothingApplied() const override { return applied_.empty(); }

  int saves() const { return saves_; }

 private:
  std::map<std::string, Applied> applied_;
  std::map<std::string, std::set<std::string>> hidden_;
  int saves_ = 0;
};

}  // namespace ombrel
