/*
 * Translates between a setting's key and the matching field of GameSettings or its Defaults, so
 * that callers can handle settings as pairs of key and value. Small lookup helpers return pointers
 * to members, grouped by field type; settingValue reads through them and setSetting writes through
 * the same ones, which keeps both directions in step. The upscaling key has no helper and passes
 * through its raw text instead. An empty field and useDefault stand for each other in both
 * directions. The hashes at the end start from the active variant case and mix the payload in.
 */
#include "compat/game_setting_key.h"

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/hashing.h"

namespace ombrel {

namespace {

using Key = GameSettingKey;

// Ties a key to its optional field in the settings and its plain bool in the defaults. Both
// pointers are null for a key stored in neither, so check them before use.
struct BoolField {
  Key key;
  std::optional<bool> GameSettings::*setting;
  bool GameSettings::Defaults::*fallback;
};

// Every on/off key with its field in both records.
const std::array<BoolField, 16>& boolFields() {
  using S = GameSettings;
  using D = GameSettings::Defaults;
  // recordPerformance has a row but no field: boolField finds it, and the null setting pointer
  // makes settingValue and setSetting pass over it. A row like this also needs its own answer in
  // value() ahead of the lookup, because fallback is used there without a check.
  static const std::array<BoolField, 16> fields = {{
      {Key::rawMouse, &S::rawMouse, &D::rawMouse},
      {Key::gameMode, &S::gameMode, &D::gameMode},
      {Key::performanceHUD, &S::performanceHUD, &D::performanceHUD},
      {Key::hideDX12, &S::hideDX12, &D::hideDX12},
      {Key::fullscreenCanvas, &S::fullscreenCanvas, &D::fullscreenCanvas},
      {Key::commandAsControl, &S::commandAsControl, &D::commandAsControl},
      {Key::capOnBattery, &S::capOnBattery, &D::capOnBattery},
      {Key::lowLatency, &S::lowLatency, &D::lowLatency},
      {Key::largeAddressAware, &S::largeAddressAware, &D::largeAddressAware},
      {Key::tryDirectX12, &S::tryDirectX12, &D::tryDirectX12},
      {Key::leftOptionAlt, &S::leftOptionAlt, &D::leftOptionAlt},
      {Key::rawClicks, &S::rawClicks, &D::rawClicks},
      {Key::metalfxDLSS, &S::metalfxDLSS, &D::metalfxDLSS},
      {Key::frameGeneration, &S::frameGeneration, &D::frameGeneration},
      {Key::voice, &S::voice, &D::voice},
      {Key::recordPerformance, nullptr, nullptr},
  }};
  return fields;
}

// The result points into the static table, so callers may keep it; null means the key is not in
// the table.
const BoolField* boolField(Key key) {
  for (const BoolField& field : boolFields()) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

// Gives a pointer to the member rather than its value, so one lookup serves both reading a const
// record and writing a mutable one. Null for other keys lets callers try the helpers one after
// another.
std::optional<std::string> GameSettings::*textField(Key key) {
  if (key == Key::canvasSize) return &GameSettings::canvasSize;
  if (key == Key::arguments) return &GameSettings::arguments;
  return nullptr;
}

std::optional<StringMap> GameSettings::*pairsField(Key key) {
  if (key == Key::environment) return &GameSettings::environment;
  if (key == Key::dxmt) return &GameSettings::dxmt;
  return nullptr;
}

std::optional<std::int64_t> GameSettings::*intField(Key key) {
  if (key == Key::frameRateLimit) return &GameSettings::frameRateLimit;
  if (key == Key::cpuLimit) return &GameSettings::cpuLimit;
  return nullptr;
}

// T is deduced from the field and from the factory's parameter, so a factory for another type does
// not compile. A stored false or 0 is still a value and becomes boolean(false) or integer(0), not
// useDefault.
template <class T>
GameSettingValue wrap(const std::optional<T>& field, GameSettingValue (*make)(T)) {
  return field ? make(*field) : GameSettingValue::useDefault();
}

// Matches the variant's case exactly and converts nothing: asking integer(1) for a bool gives
// nullopt.
template <class T>
std::optional<T> payload(const GameSettingValue& value) {
  if (const T* held = std::get_if<T>(&value.value)) return *held;
  return std::nullopt;
}

}  // namespace

namespace game_setting_key {

const std::vector<GameSettingKey>& settingKeys() {
  static const std::vector<GameSettingKey> keys = [] {
    std::vector<GameSettingKey> list;
    // Stopping at title relies on allCases listing the stored keys first. A stored key placed
    // after title would be left out of the list.
    for (GameSettingKey key : allCases<GameSettingKey>()) {
      if (key == Key::title) break;
      list.push_back(key);
    }
    return list;
  }();
  return keys;
}

GameSettingValue value(GameSettingKey key, const GameSettings::Defaults& defaults) {
  // Has to come before the table lookup, since this key's row holds a null fallback pointer.
  if (key == Key::recordPerformance) return GameSettingValue::boolean(false);
  if (const BoolField* field = boolField(key)) {
    return GameSettingValue::boolean(defaults.*(field->fallback));
  }
  switch (key) {
    case Key::dxmt:
      return GameSettingValue::pairs(defaults.dxmt);
    case Key::frameRateLimit:
      // A profile without a limit gives integer(0), not useDefault, so it compares equal to an
      // explicit 0.
      return GameSettingValue::integer(defaults.frameRateLimit.value_or(0));
    case Key::cpuLimit:
      return GameSettingValue::integer(defaults.cpuLimit.value_or(0));
    case Key::upscaling:
      return GameSettingValue::text(std::string(rawValue(defaults.upscaling)));
    // Reached by canvasSize, arguments, environment, title, program and artwork.
    default:
      return GameSettingValue::useDefault();
  }
}

}  // namespace game_setting_key

GameSettingValue settingValue(const GameSettings& settings, GameSettingKey key) {
  if (const BoolField* field = boolField(key); field && field->setting) {
    return wrap(settings.*(field->setting), &GameSettingValue::boolean);
  }
  if (auto field = textField(key)) return wrap(settings.*field, &GameSettingValue::text);
  if (auto field = pairsField(key)) return wrap(settings.*field, &GameSettingValue::pairs);
  if (auto field = intField(key)) return wrap(settings.*field, &GameSettingValue::integer);
  // An unset upscaling falls through to the last return, as do the keys that no helper knows.
  if (key == Key::upscaling && settings.upscaling) {
    return GameSettingValue::text(std::string(rawValue(*settings.upscaling)));
  }
  return GameSettingValue::useDefault();
}

void setSetting(GameSettings& settings, const GameSettingValue& value, GameSettingKey key) {
  if (const BoolField* field = boolField(key); field && field->setting) {
    // An empty payload clears the field, so integer(60) written to gameMode unsets it instead of
    // turning it on.
    settings.*(field->setting) = payload<bool>(value);
    // Happens on every write to this key, even one that stores the value it already had.
    if (key == Key::metalfxDLSS) settings.metalfxDLSSConfirmed.reset();
  } else if (auto text = textField(key)) {
    settings.*text = payload<std::string>(value);
  } else if (auto pairs = pairsField(key)) {
    settings.*pairs = payload<StringMap>(value);
  } else if (auto number = intField(key)) {
    settings.*number = payload<std::int64_t>(value);
  } else if (key == Key::upscaling) {
    std::optional<std::string> name = payload<std::string>(value);
    settings.upscaling = name ? upscaling::fromRaw(*name) : std::nullopt;
  }
}

GameSettings applyingSettings(const GameSettings& settings, const GameSettingChanges& changes) {
  GameSettings changed = settings;
  // Each key writes a field of its own, so the order of the changes does not matter, and keys
  // without an entry keep what the copy had.
  for (const auto& [key, value] : changes) setSetting(changed, value, key);
  return changed;
}

SettingScope GameSettingsSnapshot::scope(GameSettingKey key) const {
  const auto found = scopes.find(key);
  return found == scopes.end() ? SettingScope::game() : found->second;
}

bool GameSettingsSnapshot::isChanged(GameSettingKey key) const {
  const auto value = values.find(key);
  const auto fallback = defaults.find(key);
  // Compares the cases as they stand, without resolving useDefault: a value of useDefault beside a
  // default of boolean(false) counts as changed.
  return value != values.end() && fallback != defaults.end() && value->second != fallback->second;
}

void to_json(nlohmann::json& json, GameSettingKey key) { json = std::string(rawValue(key)); }

void from_json(const nlohmann::json& json, GameSettingKey& key) {
  // The type check keeps get_ref from raising the JSON library's own error, so a number and an
  // unknown name fail alike, with key left untouched.
  if (json.is_string()) {
    if (auto found = enumFromRaw<GameSettingKey>(json.get_ref<const std::string&>())) {
      key = *found;
      return;
    }
  }
  throw DecodingError("A game setting must be named by one of the setting keys.");
}

}  // namespace ombrel

std::size_t std::hash<ombrel::GameSettingValue>::operator()(
    const ombrel::GameSettingValue& value) const noexcept {
  // Starting from the case index keeps equal-looking payloads apart: boolean(false) starts from 0
  // and integer(0) from 1. UseDefault carries nothing to mix in, so its hash is its index, 5.
  std::size_t seed = value.value.index();
  std::visit(
      [&seed](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (!std::is_same_v<T, ombrel::GameSettingValue::UseDefault>) {
          ombrel::hashing::combine(seed, ombrel::hashing::of(payload));
        }
      },
      value.value);
  return seed;
}

std::size_t std::hash<ombrel::SettingScope>::operator()(
    const ombrel::SettingScope& scope) const noexcept {
  // A game scope hashes to its index, 0; a bottle starts from 1 and mixes in its id.
  std::size_t seed = scope.value.index();
  if (const auto* bottle = std::get_if<ombrel::SettingScope::Bottle>(&scope.value)) {
    ombrel::hashing::combine(seed, std::hash<ombrel::BottleID>{}(bottle->id));
  }
  return seed;
}

std::size_t std::hash<ombrel::GameSettingsSnapshot>::operator()(
    const ombrel::GameSettingsSnapshot& snapshot) const noexcept {
  using ombrel::hashing::combine;
  // The dictionaries and the set are ordered, so their hash never depends on the order the
  // entries were added in.
  std::size_t seed = std::hash<ombrel::GameID>{}(snapshot.gameID);
  for (const auto& [key, value] : snapshot.values) {
    combine(seed, static_cast<std::size_t>(key));
    combine(seed, std::hash<ombrel::GameSettingValue>{}(value));
  }
  // The entry count marks where one map ends and the next begins, so the same entry in values or
  // in defaults is mixed in at a different place.
  combine(seed, snapshot.values.size());
  for (const auto& [key, value] : snapshot.defaults) {
    combine(seed, static_cast<std::size_t>(key));
    combine(seed, std::hash<ombrel::GameSettingValue>{}(value));
  }
  combine(seed, snapshot.defaults.size());
  for (const auto& [key, scope] : snapshot.scopes) {
    combine(seed, static_cast<std::size_t>(key));
    combine(seed, std::hash<ombrel::SettingScope>{}(scope));
  }
  for (ombrel::GameSettingKey key : snapshot.readOnly) combine(seed, static_cast<std::size_t>(key));
  combine(seed, snapshot.readOnly.size());
  combine(seed, snapshot.running);
  // The presence flag goes in first, so an absent status and a present one differ before any of
  // its contents are read.
  combine(seed, snapshot.mic.has_value());
  if (snapshot.mic) {
    combine(seed, snapshot.mic->lidClosed);
    combine(seed, ombrel::hashing::of(snapshot.mic->defaultInput ? snapshot.mic->defaultInput->uid
                                                                 : std::string()));
  }
  combine(seed, snapshot.tuning.has_value());
  if (snapshot.tuning) {
    combine(seed, ombrel::hashing::all(snapshot.tuning->armed, snapshot.tuning->recording,
                                       snapshot.tuning->store));
  }
  combine(seed, snapshot.metalfxUpscaling.has_value());
  if (snapshot.metalfxUpscaling) {
    combine(seed, ombrel::hashing::all(snapshot.metalfxUpscaling->tested,
                                       static_cast<int>(snapshot.metalfxUpscaling->risk),
                                       snapshot.metalfxUpscaling->pending));
  }
  combine(seed, snapshot.metalfxBlocked.has_value());
  if (snapshot.metalfxBlocked) {
    combine(seed, ombrel::hashing::all(snapshot.metalfxBlocked->game,
                                       static_cast<int>(snapshot.metalfxBlocked->way)));
  }
  combine(seed, snapshot.directX12Only);
  return seed;
}
