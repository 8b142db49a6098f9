/*
 * Turns a preset into concrete setting changes for one game and compares them with what its
 * snapshot shows. apply narrows a preset's fixed table to the keys that can be written, and
 * isInEffect and offered both build on that result, so locked or hidden keys never influence them.
 * Comparisons go through resolved, which lets useDefault equal an explicit value that matches the
 * default. current then picks from what offered returns.
 */
#include "compat/game_settings_preset.h"

#include <algorithm>

namespace ombrel::game_settings_preset {

namespace {

using Key = GameSettingKey;
using Value = GameSettingValue;

// A useDefault value becomes the snapshot's default for the key, else the built-in one.
Value resolved(Key key, const Value& value, const GameSettingsSnapshot& snapshot) {
  // Example: with a snapshot default of integer(0) for frameRateLimit, both useDefault and
  // integer(0) resolve to integer(0). The snapshot's default is preferred because it belongs to
  // this game.
  if (!value.isUseDefault()) return value;
  if (auto found = snapshot.defaults.find(key); found != snapshot.defaults.end()) {
    return found->second;
  }
  return game_setting_key::value(key, GameSettings::Defaults());
}

Value shown(Key key, const GameSettingsSnapshot& snapshot) {
  auto found = snapshot.values.find(key);
  return found == snapshot.values.end() ? Value::useDefault() : found->second;
}

}  // namespace

const std::vector<GameSettingKey>& keys() {
  static const std::vector<GameSettingKey> list = {Key::frameRateLimit, Key::capOnBattery,
                                                   Key::lowLatency, Key::upscaling,
                                                   Key::frameGeneration};
  return list;
}

const GameSettingChanges& values(GameSettingsPreset preset) {
  static const GameSettingChanges competitive = {
      {Key::frameRateLimit, Value::integer(0)},      {Key::capOnBattery, Value::boolean(false)},
      {Key::lowLatency, Value::boolean(true)},       {Key::upscaling, Value::text("off")},
      {Key::frameGeneration, Value::boolean(false)},
  };
  static const GameSettingChanges balanced = {
      {Key::frameRateLimit, Value::useDefault()},  {Key::capOnBattery, Value::useDefault()},
      {Key::lowLatency, Value::useDefault()},      {Key::upscaling, Value::useDefault()},
      {Key::frameGeneration, Value::useDefault()},
  };
  static const GameSettingChanges battery = {
      {Key::frameRateLimit, Value::integer(60)},
      {Key::capOnBattery, Value::boolean(true)},
      {Key::lowLatency, Value::boolean(false)},
      {Key::frameGeneration, Value::boolean(false)},
  };
  // The battery case leaves the switch so that the function ends in a return for every path. The
  // references point to static maps and stay valid.
  switch (preset) {
    case GameSettingsPreset::competitive:
      return competitive;
    case GameSettingsPreset::balanced:
      return balanced;
    case GameSettingsPreset::battery:
      break;
  }
  return battery;
}

GameSettingChanges apply(GameSettingsPreset preset, const GameSettingsSnapshot& snapshot) {
  GameSettingChanges changes;
  for (const auto& [key, value] : values(preset)) {
    if (snapshot.values.contains(key) && !snapshot.readOnly.contains(key)) {
      changes.emplace(key, value);
    }
  }
  return changes;
}

bool isInEffect(GameSettingsPreset preset, const GameSettingsSnapshot& snapshot) {
  GameSettingChanges changes = apply(preset, snapshot);
  // all_of is true for an empty range, so without this check a preset that can write nothing would
  // count as in effect.
  if (changes.empty()) return false;
  return std::all_of(changes.begin(), changes.end(), [&snapshot](const auto& change) {
    const auto& [key, value] = change;
    return resolved(key, value, snapshot) == resolved(key, shown(key, snapshot), snapshot);
  });
}

std::vector<GameSettingsPreset> offered(const GameSettingsSnapshot& snapshot) {
  // Balanced covers every key the other presets use, so if it can write nothing, neither can they.
  if (apply(GameSettingsPreset::balanced, snapshot).empty()) return {};
  std::vector<GameSettingsPreset> presets;
  for (GameSettingsPreset preset : allCases<GameSettingsPreset>()) {
    if (preset == GameSettingsPreset::balanced) {
      presets.push_back(preset);
      continue;
    }
    // A preset that would only restore defaults says nothing balanced doesn't.
    GameSettingChanges changes = apply(preset, snapshot);
    // Example: if only capOnBattery can be written and its default is false, competitive matches
    // the default and is dropped, while battery's true differs and stays.
    bool changesSomething =
        std::any_of(changes.begin(), changes.end(), [&snapshot](const auto& change) {
          const auto& [key, value] = change;
          return resolved(key, value, snapshot) != resolved(key, Value::useDefault(), snapshot);
        });
    if (changesSomething) presets.push_back(preset);
  }
  // Balanced was added without a test, so a single entry means that neither of the others would
  // change anything.
  if (presets.size() < 2) return {};
  return presets;
}

std::optional<GameSettingsPreset> current(const GameSettingsSnapshot& snapshot) {
  // Order decides when two presets match. If frameGeneration is the only writable key, its default
  // is true and it is now off, competitive and battery are both in effect, and competitive is
  // returned.
  for (GameSettingsPreset preset : offered(snapshot)) {
    if (isInEffect(preset, snapshot)) return preset;
  }
  return std::nullopt;
}

}  // namespace ombrel::game_settings_preset
