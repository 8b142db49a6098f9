// The names of the per-game settings that the interface shows, edits, suggests and resets,
// the values they carry, and how each name reads and writes its field of a game's settings
// and reads a profile's default. The names are stored texts (community files, help topics,
// setting links), so they never change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/enum_text.h"
#include "core/game_settings.h"
#include "core/identifiers.h"
#include "core/library_entry.h"
#include "core/tuning_switch.h"
#include "graphics/metalfx_upscaling.h"
#include "platform/voice_mic_status.h"

namespace ombrel {

// In the order of the list of all keys.
enum class GameSettingKey {
  rawMouse,
  gameMode,
  performanceHUD,
  hideDX12,
  fullscreenCanvas,
  canvasSize,
  arguments,
  commandAsControl,
  environment,
  dxmt,
  frameRateLimit,
  capOnBattery,
  lowLatency,
  cpuLimit,
  largeAddressAware,
  upscaling,
  tryDirectX12,
  leftOptionAlt,
  rawClicks,
  metalfxDLSS,
  frameGeneration,
  voice,
  // Not stored in GameSettings: the app model changes the game itself for these.
  title,
  program,
  artwork,
  recordPerformance,
};

template <>
struct EnumText<GameSettingKey> {
  using K = GameSettingKey;
  static constexpr std::array cases{
      std::pair{K::rawMouse, "rawMouse"},
      std::pair{K::gameMode, "gameMode"},
      std::pair{K::performanceHUD, "performanceHUD"},
      std::pair{K::hideDX12, "hideDX12"},
      std::pair{K::fullscreenCanvas, "fullscreenCanvas"},
      std::pair{K::canvasSize, "canvasSize"},
      std::pair{K::arguments, "arguments"},
      std::pair{K::commandAsControl, "commandAsControl"},
      std::pair{K::environment, "environment"},
      std::pair{K::dxmt, "dxmt"},
      std::pair{K::frameRateLimit, "frameRateLimit"},
      std::pair{K::capOnBattery, "capOnBattery"},
      std::pair{K::lowLatency, "lowLatency"},
      std::pair{K::cpuLimit, "cpuLimit"},
      std::pair{K::largeAddressAware, "largeAddressAware"},
      std::pair{K::upscaling, "upscaling"},
      std::pair{K::tryDirectX12, "tryDirectX12"},
      std::pair{K::leftOptionAlt, "leftOptionAlt"},
      std::pair{K::rawClicks, "rawClicks"},
      std::pair{K::metalfxDLSS, "metalfxDLSS"},
      std::pair{K::frameGeneration, "frameGeneration"},
      std::pair{K::voice, "voice"},
      std::pair{K::title, "title"},
      std::pair{K::program, "program"},
      std::pair{K::artwork, "artwork"},
      std::pair{K::recordPerformance, "recordPerformance"},
  };
};

// One setting's value. Equal only for the same case with equal payloads.
struct GameSettingValue {
  // The player has not set it; the default applies.
  struct UseDefault {
    bool operator==(const UseDefault&) const = default;
  };
  // The cases in their order: bool, int, text (also an Upscaling raw value), pairs
  // (environment variables, graphics-layer options), art, useDefault.
  using Value = std::variant<bool, std::int64_t, std::string, StringMap, ArtChoice, UseDefault>;

  Value value = UseDefault{};

  static GameSettingValue boolean(bool flag) { return {Value(std::in_place_index<0>, flag)}; }
  static GameSettingValue integer(std::int64_t number) {
    return {Value(std::in_place_index<1>, number)};
  }
  static GameSettingValue text(std::string text) {
    return {Value(std::in_place_index<2>, std::move(text))};
  }
  static GameSettingValue pairs(StringMap pairs) {
    return {Value(std::in_place_index<3>, std::move(pairs))};
  }
  static GameSettingValue art(ArtChoice choice) {
    return {Value(std::in_place_index<4>, std::move(choice))};
  }
  static GameSettingValue useDefault() { return {}; }

  bool isUseDefault() const { return std::holds_alternative<UseDefault>(value); }

  bool operator==(const GameSettingValue&) const = default;
};

using GameSettingChanges = std::map<GameSettingKey, GameSettingValue>;

// Where a setting's value applies: to every game of a bottle, or to this game alone.
struct SettingScope {
  struct Game {
    bool operator==(const Game&) const = default;
  };
  struct Bottle {
    BottleID id;
    bool operator==(const Bottle&) const = default;
  };
  std::variant<Game, Bottle> value;

  static SettingScope game() { return {Game{}}; }
  static SettingScope bottle(BottleID id) { return {Bottle{std::move(id)}}; }

  bool operator==(const SettingScope&) const = default;
};

// One game's settings as every settings view sees them at one moment: which keys are
// offered, their values in effect and starting values, which act on the whole bottle, which
// are locked, and the few facts shown around them. The model's view code builds it.
struct GameSettingsSnapshot {
  // The game's current id, never an old one the library aliases.
  GameID gameID{};
  // One entry per offered key; a key without one is not offered.
  GameSettingChanges values{};
  // The value each offered key starts from; keys without a starting value of their own have
  // no entry.
  GameSettingChanges defaults{};
  // Only keys that act on a whole bottle.
  std::map<GameSettingKey, SettingScope> scopes{};
  // Keys shown but not changeable.
  std::set<GameSettingKey> readOnly{};
  bool running = false;
  std::optional<VoiceMicStatus> mic{};
  // Why GameMode would not apply to the game, as a sentence; none where it would or while
  // unknown.
  std::optional<std::string> gameModeNotInEffect{};
  // Why the game can't record its performance with this engine, as a sentence; then the
  // record row is shown off and read-only.
  std::optional<std::string> recordingUnavailable{};
  std::optional<TuningSwitch> tuning{};
  std::optional<MetalFXUpscaling::Offer> metalfxUpscaling{};
  std::optional<MetalFXUpscaling::Blocked> metalfxBlocked{};
  // Try DirectX 12 starts on for the game; worked out only when that key is offered.
  bool directX12Only = false;

  // The key's entry in scopes, else the game alone.
  SettingScope scope(GameSettingKey key) const;
  // Only a key with both a value and a default that differ.
  bool isChanged(GameSettingKey key) const;

  bool operator==(const GameSettingsSnapshot&) const = default;
};

namespace game_setting_key {

// Keys 0 to 21: every key stored in GameSettings.
const std::vector<GameSettingKey>& settingKeys();

// The profile default of the key (GameSettingKey.value(in:)): bool keys their default,
// "dxmt" its pairs, the two limits their number or 0, "upscaling" its raw value,
// "recordPerformance" false, the others useDefault.
GameSettingValue value(GameSettingKey key, const GameSettings::Defaults& defaults);

}  // namespace game_setting_key

// The game's own value of the key; useDefault where the field is absent and for the four
// keys not stored in GameSettings.
GameSettingValue settingValue(const GameSettings& settings, GameSettingKey key);

// Stores a value of the key's kind, or clears the field for any other value (useDefault
// included): writing useDefault is how a setting returns to its default. "metalfxDLSS"
// also clears the MetalFX confirmation; the four keys not stored change nothing.
void setSetting(GameSettings& settings, const GameSettingValue& value, GameSettingKey key);

// A copy with every change stored by setSetting.
GameSettings applyingSettings(const GameSettings& settings, const GameSettingChanges& changes);

// A key is its raw text; reading anything else throws DecodingError.
void to_json(nlohmann::json& json, GameSettingKey key);
void from_json(const nlohmann::json& json, GameSettingKey& key);

}  // namespace ombrel

template <>
struct std::hash<ombrel::GameSettingValue> {
  std::size_t operator()(const ombrel::GameSettingValue& value) const noexcept;
};

template <>
struct std::hash<ombrel::SettingScope> {
  std::size_t operator()(const ombrel::SettingScope& scope) const noexcept;
};

template <>
struct std::hash<ombrel::GameSettingsSnapshot> {
  std::size_t operator()(const ombrel::GameSettingsSnapshot& snapshot) const noexcept;
};
