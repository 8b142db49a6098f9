/*
 * Turns suggested settings into an offer for one game and keeps what was applied or hidden. make()
 * passes the suggested rows through offerable(), which measures them against the game's snapshot;
 * with nothing left to offer, it checks whether the used settings still hold. beforeValues() works
 * out what an undo restores and reads current values, so it belongs before the changes are made.
 * The in-memory store counts its changes in one counter.
 */
#include "model/ports/player_settings.h"

#include <algorithm>
#include <array>

namespace ombrel {

namespace {

using Key = GameSettingKey;

// The keys the app changes on the game itself rather than in its stored settings.
bool isStoredWithSettings(Key key) {
  return key != Key::title && key != Key::program && key != Key::artwork &&
         key != Key::recordPerformance;
}

// The nine settings a suggestion may change, in the order an offer shows them.
std::size_t suggestableOrder(Key key) {
  static constexpr std::array<Key, 9> order{
      Key::frameRateLimit, Key::lowLatency,      Key::hideDX12,
      Key::tryDirectX12,   Key::upscaling,       Key::frameGeneration,
      Key::rawMouse,       Key::fullscreenCanvas, Key::gameMode};
  // A key outside the list gets 9, one past the last index, so it sorts behind the listed ones.
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), key) - order.begin());
}

GameSettingChanges byKey(const std::map<std::string, GameSettingValue>& values) {
  GameSettingChanges settings;
  for (const auto& [name, value] : values) {
    // A name that matches no known key is skipped, and the other entries still load.
    if (auto key = enumFromRaw<GameSettingKey>(name)) settings[*key] = value;
  }
  return settings;
}

}  // namespace

GameSettingChanges PlayerSettingsOffer::settings() const {
  GameSettingChanges changes;
  for (const Row& row : rows) changes[row.key] = row.value;
  return changes;
}

bool PlayerSettingsOffer::allowsSuggestions(const GameItem::Support& support) {
  if (const auto* level = std::get_if<Support>(&support)) return *level != Support::tuned;
  return !std::get<GameItem::Compat>(support).blocksPlay;
}

std::optional<PlayerSettingsOffer> PlayerSettingsOffer::make(
    const std::string& gameID, const GameItem::Support& support,
    const std::optional<PlayerSettingSuggestions>& suggestions,
    const GameSettingsSnapshot& snapshot, const std::vector<std::string>& hidden,
    const GameSettingChanges& used) {
  PlayerSettingsOffer offer{.gameID = gameID};
  if (suggestions && allowsSuggestions(support)) {
    std::vector<Row> rows = offerable(suggestions->rows, snapshot);
    // The suggestions go together: hiding some of them leaves the rest meaningless alone.
    const bool allHidden = std::all_of(rows.begin(), rows.end(), [&](const Row& row) {
      return std::find(hidden.begin(), hidden.end(), row.line) != hidden.end();
    });
    // An empty row list also counts as all hidden, which leaves the offer empty and falls through
    // to the used settings.
    if (!allHidden) offer.rows = std::move(rows);
  }
  if (!offer.rows.empty()) return offer;
  if (isInForce(used, snapshot)) {
    offer.applied = true;
    return offer;
  }
  return std::nullopt;
}

std::vector<PlayerSettingsOffer::Row> PlayerSettingsOffer::offerable(
    const std::vector<Row>& rows, const GameSettingsSnapshot& snapshot) {
  std::vector<Row> taken;
  for (const Row& row : rows) {
    if (!snapshot.values.contains(row.key) || snapshot.readOnly.contains(row.key)) continue;
    taken.push_back(row);
  }
  const auto rowFor = [&](Key key) {
    return std::find_if(taken.begin(), taken.end(), [&](const Row& row) { return row.key == key; });
  };
  const auto drop = [&](Key key) {
    // Erasing invalidates iterators into taken, so a row found earlier must not be read after a
    // drop.
    if (auto found = rowFor(key); found != taken.end()) taken.erase(found);
  };

  // The state after applying counts: a suggested value goes before the current one, so a row that
  // turns tryDirectX12 off keeps hideDX12 in the offer even if it is on now.
  const auto dx12 = rowFor(Key::tryDirectX12);
  const bool dx12On = dx12 != taken.end()
                          ? dx12->value == GameSettingValue::boolean(true)
                          : currentValue(Key::tryDirectX12, snapshot) ==
                                std::optional{GameSettingValue::boolean(true)};
  if (dx12On) drop(Key::hideDX12);

  // Upscaling scales a canvas up to the screen, so it needs one of a set size.
  if (const auto upscaling = rowFor(Key::upscaling);
      upscaling != taken.end() &&
      upscaling->value != GameSettingValue::text(std::string(rawValue(Upscaling::off)))) {
    const auto canvas = rowFor(Key::fullscreenCanvas);
    // A canvas row decides by its own value; without one, a listed canvasSize is enough, whatever
    // it holds.
    const bool canvasReady = canvas != taken.end()
                                 ? canvas->value == GameSettingValue::boolean(true)
                                 : snapshot.values.contains(Key::canvasSize);
    if (!canvasReady) drop(Key::upscaling);
  }

  // Rows already in force go only after the canvas check: a fullscreenCanvas row that equals the
  // current value must still count there, or upscaling could be dropped for lack of it.
  std::erase_if(taken, [&](const Row& row) {
    return currentValue(row.key, snapshot) == std::optional{row.value};
  });
  std::stable_sort(taken.begin(), taken.end(), [](const Row& a, const Row& b) {
    return suggestableOrder(a.key) < suggestableOrder(b.key);
  });
  return taken;
}

// Reads in three layers: the game's own value, then the snapshot's default, then the built-in one.
// A key the snapshot doesn't list gives none, which equals no value when compared.
std::optional<GameSettingValue> PlayerSettingsOffer::currentValue(
    Key key, const GameSettingsSnapshot& snapshot) {
  const auto current = snapshot.values.find(key);
  if (current == snapshot.values.end()) return std::nullopt;
  if (!current->second.isUseDefault()) return current->second;
  if (const auto fallback = snapshot.defaults.find(key); fallback != snapshot.defaults.end())
    return fallback->second;
  return game_setting_key::value(key, GameSettings::Defaults{});
}

// For each changed key, gives the value that undoes the change. Keys kept outside the stored
// settings take the snapshot's value as it stands; for the others an explicit stored value wins
// over a derived one.
GameSettingChanges PlayerSettingsOffer::beforeValues(const GameSettingChanges& changes,
                                                     const GameSettings& stored,
                                                     const GameSettingsSnapshot& snapshot) {
  GameSettingChanges before;
  for (const auto& [key, value] : changes) {
    if (!isStoredWithSettings(key)) {
      const auto current = snapshot.values.find(key);
      before[key] =
          current == snapshot.values.end() ? GameSettingValue::useDefault() : current->second;
    } else if (GameSettingValue own = settingValue(stored, key); !own.isUseDefault()) {
      before[key] = std::move(own);
    } else {
      const auto gameDefault = snapshot.defaults.find(key);
      // With nothing stored, a current value that differs from the snapshot's default is kept
      // explicitly: default 60 and current 40 give 40, while 60 and 60 give useDefault.
      const std::optional<GameSettingValue> current = currentValue(key, snapshot);
      // Otherwise undoing clears the field again, back to the game's default.
      before[key] = gameDefault != snapshot.defaults.end() && current &&
                            *current != gameDefault->second
                        ? *current
                        : GameSettingValue::useDefault();
    }
  }
  return before;
}

bool PlayerSettingsOffer::isInForce(const GameSettingChanges& used,
                                    const GameSettingsSnapshot& snapshot) {
  // all_of is true for an empty map, which would report settings as applied when none were used.
  if (used.empty()) return false;
  return std::all_of(used.begin(), used.end(), [&](const auto& entry) {
    return currentValue(entry.first, snapshot) == std::optional{entry.second};
  });
}

std::optional<PlayerSettingSuggestions> PlayerSettingsBoard::suggested(std::int64_t appID) const {
  const std::optional<std::vector<Game>> all = games();
  if (!all) return std::nullopt;
  for (const Game& game : *all) {
    // An entry of the same app without suggestions doesn't end the search; a later one may have
    // them.
    if (game.appID == appID && game.suggested) return game.suggested;
  }
  return std::nullopt;
}

GameSettingChanges PlayerSettingsStore::Applied::usedSettings() const { return byKey(values); }

GameSettingChanges PlayerSettingsStore::Applied::beforeSettings() const {
  // A used value whose earlier one had no stored form goes back to the game's default.
  GameSettingChanges settings = byKey(before);
  // try_emplace must not become an assignment, which would overwrite the earlier values already
  // read.
  for (const auto& [key, value] : usedSettings())
    settings.try_emplace(key, GameSettingValue::useDefault());
  return settings;
}

std::map<std::string, GameSettingValue> PlayerSettingsStore::Applied::kept(
    const GameSettingChanges& settings) {
  std::map<std::string, GameSettingValue> values;
  for (const auto& [key, value] : settings) values[std::string(rawValue(key))] = value;
  return values;
}

std::optional<PlayerSettingsStore::Applied> InMemoryPlayerSettingsStore::applied(
    const std::string& gameID) const {
  const auto found = applied_.find(gameID);
  if (found == applied_.end()) return std::nullopt;
  return found->second;
}

void InMemoryPlayerSettingsStore::remember(const Applied& applied, const std::string& gameID) {
  applied_[gameID] = applied;
  ++saves_;
}

void InMemoryPlayerSettingsStore::forgetApplied(const std::string& gameID) {
  if (applied_.erase(gameID) > 0) ++saves_;
}

std::vector<std::string> InMemoryPlayerSettingsStore::hiddenLines(const std::string& gameID) const {
  const auto found = hidden_.find(gameID);
  if (found == hidden_.end()) return {};
  // Comes out sorted and without duplicates, as the set holds it, not in the order of hiding.
  return {found->second.begin(), found->second.end()};
}

void InMemoryPlayerSettingsStore::hide(const std::string& gameID,
                                       const std::vector<std::string>& lines) {
  // Leaving early keeps hidden_[gameID] from creating an empty entry, which unhide() would then
  // report as something removed.
  if (lines.empty()) return;
  std::set<std::string>& kept = hidden_[gameID];
  const std::size_t before = kept.size();
  kept.insert(lines.begin(), lines.end());
  // The size shows whether a line was new: hiding a and b when a is kept goes from 1 to 2, one
  // save; hiding a again adds none.
  if (kept.size() != before) ++saves_;
}

bool InMemoryPlayerSettingsStore::unhide(const std::string& gameID) {
  if (hidden_.erase(gameID) == 0) return false;
  ++saves_;
  return true;
}

}  // namespace ombrel
