/*
 * Tests reading and writing game settings through keys, and the presets built on top of them. A
 * value travels as a GameSettingValue: setSetting puts it into the matching field of GameSettings
 * and settingValue reads it back, with useDefault standing for an empty field. Presets work on a
 * snapshot of shown keys, and their result is a set of changes that applyingSettings turns into
 * stored settings. Several tests follow that whole circle, copying the stored values back into the
 * snapshot before asking which preset is in effect.
 */
#include "compat/game_setting_key.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/decoding_error.h"
#include "compat/game_settings_preset.h"

namespace ombrel {
namespace {

using Key = GameSettingKey;
using Value = GameSettingValue;

TEST(GameSettingKey, TextsAreTheKeyNamesExactly) {
  // The order matters as well as the spelling: the loop compares by position, so a key added,
  // moved or renamed in the enum has to be changed here too. The JSON checks below show that these
  // texts are also the written form.
  const std::vector<std::string> expected = {"rawMouse",
                                             "gameMode",
                                             "performanceHUD",
                                             "hideDX12",
                                             "fullscreenCanvas",
                                             "canvasSize",
                                             "arguments",
                                             "commandAsControl",
                                             "environment",
                                             "dxmt",
                                             "frameRateLimit",
                                             "capOnBattery",
                                             "lowLatency",
                                             "cpuLimit",
                                             "largeAddressAware",
                                             "upscaling",
                                             "tryDirectX12",
                                             "leftOptionAlt",
                                             "rawClicks",
                                             "metalfxDLSS",
                                             "frameGeneration",
                                             "voice",
                                             "title",
                                             "program",
                                             "artwork",
                                             "recordPerformance"};
  auto all = allCases<GameSettingKey>();
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(rawValue(all[i]), expected[i]);
    EXPECT_EQ(enumFromRaw<GameSettingKey>(expected[i]), all[i]);
  }
  // Nothing is trimmed or folded: another letter case, a trailing space and an empty text all fail
  // to name a key.
  for (const char* other : {"RawMouse", "rawmouse", "rawMouse ", "", "dxmT"}) {
    EXPECT_EQ(enumFromRaw<GameSettingKey>(other), std::nullopt) << other;
  }
  EXPECT_EQ(nlohmann::json(Key::hideDX12), "hideDX12");
  EXPECT_EQ(nlohmann::json("voice").get<GameSettingKey>(), Key::voice);
  // An unknown text and a value that isn't text fail in the same way, with DecodingError, so a
  // caller has one kind of error to handle.
  EXPECT_THROW(nlohmann::json("Voice").get<GameSettingKey>(), DecodingError);
  EXPECT_THROW(nlohmann::json(3).get<GameSettingKey>(), DecodingError);
}

TEST(GameSettingKey, SettingKeysAreTheFirstTwentyTwo) {
  const std::vector<GameSettingKey>& keys = game_setting_key::settingKeys();
  // The 26 keys less the four listed below. Since settings come first in the enum, voice is the
  // last of them.
  ASSERT_EQ(keys.size(), 22u);
  EXPECT_EQ(keys.front(), Key::rawMouse);
  EXPECT_EQ(keys.back(), Key::voice);
  for (Key outside : {Key::title, Key::program, Key::artwork, Key::recordPerformance}) {
    EXPECT_EQ(std::count(keys.begin(), keys.end(), outside), 0);
  }
}

TEST(GameSettingValue, EqualOnlyForTheSameCaseAndPayload) {
  EXPECT_EQ(Value::useDefault(), Value());
  // Values that look alike but differ in kind must stay apart: false is not 0, and the text "0" is
  // not the number 0. An empty set of pairs is also a value of its own, not a request for the
  // default.
  EXPECT_NE(Value::boolean(false), Value::integer(0));
  EXPECT_NE(Value::text("0"), Value::integer(0));
  EXPECT_NE(Value::pairs({}), Value::useDefault());
  EXPECT_EQ(Value::art(ArtChoice::label()), Value::art(ArtChoice::label()));
  EXPECT_NE(Value::art(ArtChoice::steam(1)), Value::art(ArtChoice::steam(2)));
  std::unordered_set<Value> set = {Value::boolean(true), Value::boolean(true), Value::integer(1),
                                   Value::useDefault()};
  // Four values go in and the two equal booleans fall together, leaving three. This needs the hash
  // to agree with equality.
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(SettingScope::bottle(BottleID::steam()), SettingScope::bottle(BottleID::steam()));
  EXPECT_NE(SettingScope::bottle(BottleID::steam()), SettingScope::bottle(BottleID::games()));
  EXPECT_NE(SettingScope::game(), SettingScope::bottle(BottleID::games()));
}

// One written value per key of each kind, the value read back, and a look at the field.
struct RoundTrip {
  Key key;
  Value written;
  std::function<bool(const GameSettings&)> stored;
};

TEST(GameSettingKey, ReadsAndWritesEachKindOfKey) {
  // Two rows write false on purpose: a stored false must not be confused with a field that is
  // unset. Upscaling travels as text but is stored as an enum value, so its row also covers the
  // conversion both ways.
  const std::vector<RoundTrip> cases = {
      {Key::rawMouse, Value::boolean(true),
       [](const GameSettings& s) { return s.rawMouse == true; }},
      {Key::gameMode, Value::boolean(false),
       [](const GameSettings& s) { return s.gameMode == false; }},
      {Key::voice, Value::boolean(true), [](const GameSettings& s) { return s.voice == true; }},
      {Key::hideDX12, Value::boolean(false),
       [](const GameSettings& s) { return s.hideDX12 == false; }},
      {Key::canvasSize, Value::text("1920x1080"),
       [](const GameSettings& s) { return s.canvasSize == "1920x1080"; }},
      {Key::arguments, Value::text("-windowed"),
       [](const GameSettings& s) { return s.arguments == "-windowed"; }},
      {Key::environment, Value::pairs({{"DXVK_HUD", "1"}}),
       [](const GameSettings& s) {
         return s.environment == StringMap{{"DXVK_HUD", "1"}};
       }},
      {Key::dxmt, Value::pairs({{"d3d11.a", "b"}}),
       [](const GameSettings& s) {
         return s.dxmt == StringMap{{"d3d11.a", "b"}};
       }},
      {Key::frameRateLimit, Value::integer(90),
       [](const GameSettings& s) { return s.frameRateLimit == 90; }},
      {Key::cpuLimit, Value::integer(4), [](const GameSettings& s) { return s.cpuLimit == 4; }},
      {Key::upscaling, Value::text("balanced"),
       [](const GameSettings& s) { return s.upscaling == Upscaling::balanced; }},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.key)));
    // Each row starts from fresh settings, so the isEmpty check at its end can speak for this one
    // key.
    GameSettings settings;
    EXPECT_EQ(settingValue(settings, c.key), Value::useDefault());
    setSetting(settings, c.written, c.key);
    // Looks at the field itself, because reading back through the key alone would not notice a
    // read and a write that both use the same wrong field.
    EXPECT_TRUE(c.stored(settings));
    EXPECT_EQ(settingValue(settings, c.key), c.written);
    // Writing useDefault returns the setting to its default.
    setSetting(settings, Value::useDefault(), c.key);
    EXPECT_EQ(settingValue(settings, c.key), Value::useDefault());
    // Reading useDefault isn't enough here: the field has to be empty again, not hold a value that
    // happens to equal the default.
    EXPECT_TRUE(settings.isEmpty());
  }
}

TEST(GameSettingKey, AValueOfTheWrongKindClearsTheField) {
  // Covers two kinds of mismatch: a value of another type, and a text that names no upscaling
  // mode. "Quality" belongs to the second because the letter case counts.
  const std::vector<std::pair<Key, Value>> cases = {
      {Key::rawMouse, Value::integer(5)},     {Key::canvasSize, Value::boolean(true)},
      {Key::environment, Value::text("A=1")}, {Key::frameRateLimit, Value::text("60")},
      {Key::upscaling, Value::text("ultra")}, {Key::upscaling, Value::text("Quality")},
      {Key::upscaling, Value::integer(1)},    {Key::dxmt, Value::art(ArtChoice::label())},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(std::string(rawValue(key)));
    GameSettings settings;
    // Every field used in the table starts filled. Otherwise a write that was simply ignored would
    // pass as one that cleared the field.
    settings.rawMouse = true;
    settings.canvasSize = "800x600";
    settings.environment = StringMap{{"A", "1"}};
    settings.frameRateLimit = 30;
    settings.upscaling = Upscaling::quality;
    settings.dxmt = StringMap{{"x", "y"}};
    setSetting(settings, value, key);
    EXPECT_EQ(settingValue(settings, key), Value::useDefault());
  }
}

TEST(GameSettingKey, MetalFXForDLSSAlwaysDropsTheConfirmation) {
  GameSettings settings;
  settings.confirmMetalFXDLSS();
  ASSERT_TRUE(settings.metalfxDLSSConfirmed);
  // Writing the key drops the confirmation even when it turns the setting on. Code that wants both
  // must write first and confirm afterwards; the other order loses the confirmation.
  setSetting(settings, Value::boolean(true), Key::metalfxDLSS);
  EXPECT_EQ(settings.metalfxDLSS, true);
  EXPECT_EQ(settings.metalfxDLSSConfirmed, std::nullopt);
  // Confirmed once more because the write above cleared it; without this the last check would hold
  // trivially.
  settings.confirmMetalFXDLSS();
  setSetting(settings, Value::useDefault(), Key::metalfxDLSS);
  EXPECT_EQ(settings.metalfxDLSS, std::nullopt);
  EXPECT_EQ(settings.metalfxDLSSConfirmed, std::nullopt);
}

TEST(GameSettingKey, KeysOutsideTheSettingsNeitherReadNorWrite) {
  GameSettings settings;
  settings.rawMouse = true;
  const GameSettings before = settings;
  // These are the four keys that settingKeys() leaves out. Three kinds of value are tried on each,
  // so it is the key that is refused and not just a type that doesn't fit.
  for (Key key : {Key::title, Key::program, Key::artwork, Key::recordPerformance}) {
    SCOPED_TRACE(std::string(rawValue(key)));
    EXPECT_EQ(settingValue(settings, key), Value::useDefault());
    setSetting(settings, Value::text("x"), key);
    setSetting(settings, Value::boolean(true), key);
    setSetting(settings, Value::art(ArtChoice::label()), key);
    // Compares the whole settings, so a write that strayed into some other field would show as
    // well.
    EXPECT_EQ(settings, before);
  }
}

TEST(GameSettingKey, ApplyingStoresEveryChange) {
  GameSettings settings;
  settings.lowLatency = true;
  // In a set of changes useDefault is an order to clear the field, so the stored low latency goes
  // away. The changes are made on a copy: the settings passed in still have it on afterwards.
  GameSettings changed = applyingSettings(settings, {{Key::lowLatency, Value::useDefault()},
                                                     {Key::frameRateLimit, Value::integer(60)}});
  EXPECT_EQ(changed.lowLatency, std::nullopt);
  EXPECT_EQ(changed.frameRateLimit, 60);
  EXPECT_EQ(settings.lowLatency, true);
}

TEST(GameSettingKey, ReadsProfileDefaults) {
  GameSettings::Defaults defaults;
  defaults.rawMouse = true;
  defaults.cpuLimit = 6;
  defaults.upscaling = Upscaling::performance;
  // Defaults are read in the same form as stored values, which makes the two comparable. The
  // built-in frame rate limit reads as the number 0, not as useDefault. Keys that have no default
  // of their own, such as canvasSize and title, do give useDefault.
  const std::vector<std::pair<Key, Value>> cases = {
      {Key::rawMouse, Value::boolean(true)},        {Key::gameMode, Value::boolean(true)},
      {Key::leftOptionAlt, Value::boolean(true)},   {Key::dxmt, Value::pairs(defaults.dxmt)},
      {Key::frameRateLimit, Value::integer(0)},     {Key::cpuLimit, Value::integer(6)},
      {Key::upscaling, Value::text("performance")}, {Key::recordPerformance, Value::boolean(false)},
      {Key::canvasSize, Value::useDefault()},       {Key::arguments, Value::useDefault()},
      {Key::environment, Value::useDefault()},      {Key::title, Value::useDefault()},
      {Key::program, Value::useDefault()},          {Key::artwork, Value::useDefault()},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(game_setting_key::value(key, defaults), expected) << rawValue(key);
  }
}

// ---- Presets ------------------------------------------------------------------------------

// A snapshot that shows the given keys with the player's values (useDefault unless given)
// over built-in defaults changed by `tweak`.
GameSettingsSnapshot snapshot(const std::vector<Key>& shown,
                              const std::function<void(GameSettings::Defaults&)>& tweak = {},
                              GameSettingChanges own = {}) {
  GameSettings::Defaults defaults;
  // An empty std::function throws when called, and the argument is empty by default.
  if (tweak) tweak(defaults);
  GameSettingsSnapshot s{
      .gameID = GameID{"g"}, .values = {}, .defaults = {}, .scopes = {}, .readOnly = {}};
  // Values and defaults are filled for the same keys, so a key left out of the list is missing
  // from both and counts as not shown.
  for (Key key : shown) {
    // The changes are taken by value because operator[] on a map isn't const; contains() is asked
    // first so that no empty entries are added.
    s.values[key] = own.contains(key) ? own[key] : Value::useDefault();
    s.defaults[key] = game_setting_key::value(key, defaults);
  }
  return s;
}

// Compared with the preset table as a list, so the order of these five keys counts too.
const std::vector<Key> allPresetKeys = {Key::frameRateLimit, Key::capOnBattery, Key::lowLatency,
                                        Key::upscaling, Key::frameGeneration};

// Sets the defaults to what competitive would write, so that applying it changes nothing. The
// absent limit here corresponds to the 0 the preset writes.
void competitiveDefaults(GameSettings::Defaults& d) {
  d.frameRateLimit = std::nullopt;
  d.capOnBattery = false;
  d.lowLatency = true;
  d.upscaling = Upscaling::off;
  d.frameGeneration = false;
}

TEST(GameSettingsPreset, RawValuesAndTables) {
  EXPECT_EQ(rawValue(GameSettingsPreset::battery), "battery");
  EXPECT_EQ(enumFromRaw<GameSettingsPreset>("Balanced"), std::nullopt);
  EXPECT_EQ(game_settings_preset::keys(), allPresetKeys);
  // Battery has no entry for upscaling, which means it leaves that setting to the player instead
  // of setting it back to the default.
  EXPECT_EQ(game_settings_preset::values(GameSettingsPreset::battery).count(Key::upscaling), 0u);
  EXPECT_EQ(game_settings_preset::values(GameSettingsPreset::competitive).at(Key::upscaling),
            Value::text("off"));
}

// With none of the preset keys shown there is nothing to compare, and a plain "all shown keys
// match" would be true for each preset. The rule has to say no in that case, or a page without
// these settings would claim a preset.
TEST(GameSettingsPreset, AGameShowingNoPresetKeyGetsNothing) {
  GameSettingsSnapshot s = snapshot({Key::rawMouse, Key::hideDX12});
  for (GameSettingsPreset preset : allCases<GameSettingsPreset>()) {
    EXPECT_TRUE(game_settings_preset::apply(preset, s).empty());
    EXPECT_FALSE(game_settings_preset::isInEffect(preset, s));
  }
  EXPECT_TRUE(game_settings_preset::offered(s).empty());
  EXPECT_EQ(game_settings_preset::current(s), std::nullopt);
}

TEST(GameSettingsPreset, ApplyWritesOnlyShownWritableKeys) {
  GameSettingsSnapshot s = snapshot({Key::frameRateLimit, Key::lowLatency, Key::upscaling});
  GameSettingChanges changes = game_settings_preset::apply(GameSettingsPreset::competitive, s);
  // Of the five preset keys three are shown, so there are three changes; capOnBattery and
  // frameGeneration are left out though the preset may have values for them.
  EXPECT_EQ(changes, (GameSettingChanges{{Key::frameRateLimit, Value::integer(0)},
                                         {Key::lowLatency, Value::boolean(true)},
                                         {Key::upscaling, Value::text("off")}}));
  // A read-only key drops out of the changes, leaving two.
  s.readOnly.insert(Key::lowLatency);
  changes = game_settings_preset::apply(GameSettingsPreset::competitive, s);
  EXPECT_FALSE(changes.contains(Key::lowLatency));
  EXPECT_EQ(changes.size(), 2u);
  // Competitive is in effect once the other shown keys match, lowLatency aside.
  GameSettings stored = applyingSettings(GameSettings(), changes);
  // Puts the stored values back into the snapshot as a new reading would show them. Low latency
  // was not written and still differs from competitive, but a read-only key is not held against
  // the preset.
  for (auto& [key, value] : s.values) value = settingValue(stored, key);
  EXPECT_TRUE(game_settings_preset::isInEffect(GameSettingsPreset::competitive, s));
  // Battery never touches upscaling.
  EXPECT_FALSE(
      game_settings_preset::apply(GameSettingsPreset::battery, s).contains(Key::upscaling));
}

TEST(GameSettingsPreset, OfferedLeavesOutPresetsThatOnlyRestoreDefaults) {
  using P = GameSettingsPreset;
  struct Case {
    const char* what;
    std::function<void(GameSettings::Defaults&)> tweak;
    std::vector<P> expected;
  };
  const std::vector<Case> cases = {
      {"built-in defaults", {}, {P::competitive, P::balanced, P::battery}},
      {"defaults equal to competitive", competitiveDefaults, {P::balanced, P::battery}},
      {"defaults equal to battery",
       [](GameSettings::Defaults& d) {
         d.frameRateLimit = 60;
         d.capOnBattery = true;
       },
       {P::competitive, P::balanced}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game_settings_preset::offered(snapshot(allPresetKeys, c.tweak)), c.expected)
        << c.what;
  }
  // Showing only frameGeneration, whose default competitive and battery
  // both keep: balanced alone is left, so nothing is offered.
  GameSettingsSnapshot only = snapshot({Key::frameGeneration});
  EXPECT_TRUE(game_settings_preset::offered(only).empty());
}

TEST(GameSettingsPreset, BalancedIsInEffectExactlyAtTheDefaults) {
  GameSettingsSnapshot s = snapshot(allPresetKeys);
  EXPECT_TRUE(game_settings_preset::isInEffect(GameSettingsPreset::balanced, s));
  EXPECT_EQ(game_settings_preset::current(s), GameSettingsPreset::balanced);
  // A value the player set equal to the default still counts as the default.
  s.values[Key::lowLatency] = Value::boolean(false);
  EXPECT_TRUE(game_settings_preset::isInEffect(GameSettingsPreset::balanced, s));
  s.values[Key::lowLatency] = Value::boolean(true);
  EXPECT_FALSE(game_settings_preset::isInEffect(GameSettingsPreset::balanced, s));
  // With built-in defaults, low latency on is all competitive changes.
  EXPECT_EQ(game_settings_preset::current(s), GameSettingsPreset::competitive);
  // Low latency is still on, but a limit of 45 fits no preset, so the mix has no name.
  s.values[Key::frameRateLimit] = Value::integer(45);
  EXPECT_EQ(game_settings_preset::current(s), std::nullopt);

  // Applying balanced clears the stored fields of the shown keys.
  GameSettings stored;
  stored.lowLatency = true;
  stored.frameRateLimit = 30;
  // The stored limit of 30 differs from the 45 in the snapshot and is cleared all the same:
  // balanced gives useDefault for the shown keys, whatever their present value.
  stored = applyingSettings(stored, game_settings_preset::apply(GameSettingsPreset::balanced, s));
  EXPECT_EQ(stored.lowLatency, std::nullopt);
  EXPECT_EQ(stored.frameRateLimit, std::nullopt);
}

TEST(GameSettingsPreset, CurrentFollowsWhatWasApplied) {
  GameSettingsSnapshot s = snapshot(allPresetKeys);
  for (GameSettingsPreset preset : {GameSettingsPreset::competitive, GameSettingsPreset::battery}) {
    GameSettings stored = applyingSettings(GameSettings(), game_settings_preset::apply(preset, s));
    // A fresh copy for each preset, so that battery is not judged on values left by competitive.
    GameSettingsSnapshot after = s;
    for (auto& [key, value] : after.values) value = settingValue(stored, key);
    EXPECT_TRUE(game_settings_preset::isInEffect(preset, after)) << rawValue(preset);
    // A stronger check than the one before: the preset must not just fit, it must also be the one
    // named, with no other chosen ahead of it.
    EXPECT_EQ(game_settings_preset::current(after), preset) << rawValue(preset);
  }
}

TEST(GameSettingsPreset, MissingDefaultsFallBackToTheBuiltInOnes) {
  GameSettingsSnapshot s = snapshot(allPresetKeys);
  // The values are all useDefault, so without defaults in the snapshot there is nothing to resolve
  // them with, and the built-in ones have to step in. The battery check makes sure that missing
  // defaults don't simply make each preset match.
  s.defaults.clear();
  EXPECT_TRUE(game_settings_preset::isInEffect(GameSettingsPreset::balanced, s));
  EXPECT_FALSE(game_settings_preset::isInEffect(GameSettingsPreset::battery, s));
}

}  // namespace
}  // namespace ombrel
