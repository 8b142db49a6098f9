/*
 * Checks how settings are stored, read back and turned into the values a game runs with.
 * EffectiveSettings::merge lays the player's optional GameSettings over a profile's
 * GameSettings::Defaults: a set value wins, an unset one falls through, and a few fields follow
 * rules of their own, namely the limits, the DXMT map, the mod loaders and MetalFX for DLSS.
 * Reading JSON differs between the two inputs: player settings drop a bad value and keep the rest,
 * while defaults throw DecodingError on the first problem. Equality and hashing must keep an unset
 * value apart from one set to false, zero or empty.
 */
#include "core/game_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/decoding_error.h"
#include "core/metalfx_upscaling.h"

namespace ombrel {
namespace {

using nlohmann::json;

// The DXMT options a default-constructed Defaults carries. Merging starts from them, so a change
// to the standard options has to be repeated here.
const StringMap kStandardDXMT = {{"d3d11.shaderCompilerThreads", "8"},
                                 {"d3d11.shaderCompilerNormalPriority", "True"}};

TEST(Upscaling, RawValuesAndTitles) {
  // Listed in the order of upscaling::allCases(), because the loop below compares the two by
  // index.
  const std::tuple<Upscaling, std::string_view, std::string_view> cases[] = {
      {Upscaling::off, "off", "Off"},
      {Upscaling::quality, "quality", "Quality"},
      {Upscaling::balanced, "balanced", "Balanced"},
      {Upscaling::performance, "performance", "Performance"}};
  ASSERT_EQ(upscaling::allCases().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [u, raw, title] = cases[i];
    EXPECT_EQ(upscaling::allCases()[i], u);
    EXPECT_EQ(rawValue(u), raw);
    EXPECT_EQ(upscaling::fromRaw(raw), u);
    EXPECT_EQ(upscaling::title(u), title);
    EXPECT_EQ(json(u), raw);
    EXPECT_EQ(json(raw).get<Upscaling>(), u);
  }
  // Raw values are case-sensitive: "Quality" is the title, not the raw value.
  EXPECT_EQ(upscaling::fromRaw("Quality"), std::nullopt);
  EXPECT_THROW(json("ultra").get<Upscaling>(), DecodingError);
  // A value of the wrong JSON type must surface as the same DecodingError as an unknown string,
  // not as the JSON library's own type error.
  EXPECT_THROW(json(1).get<Upscaling>(), DecodingError);
}

TEST(EffectiveSettings, EmptySettingsOverStandardDefaults) {
  // The player's settings may be left out of the call, which counts as nothing being set.
  EffectiveSettings e = EffectiveSettings::merge(GameSettings::Defaults());
  // The four values assigned here are the ones spelled out for standard defaults; everything else
  // must match a default-constructed EffectiveSettings.
  EffectiveSettings expected;
  expected.gameMode = true;
  expected.hideDX12 = true;
  expected.leftOptionAlt = true;
  expected.dxmt = kStandardDXMT;
  EXPECT_EQ(e, expected);
  EXPECT_EQ(e.upscaling, Upscaling::off);
  EXPECT_EQ(e.frameRateLimit, std::nullopt);
  EXPECT_EQ(e.cpuLimit, std::nullopt);
  EXPECT_EQ(e.canvasSize, std::nullopt);
  EXPECT_TRUE(e.arguments.empty());
  EXPECT_TRUE(e.environment.empty());
  EXPECT_TRUE(e.modLoaders.empty());
}

TEST(EffectiveSettings, EveryValueThePlayerSetWins) {
  GameSettings::Defaults d;  // gameMode, hideDX12 and leftOptionAlt on, the rest off
  // Not the standard value, so that the player's explicit off further down has something to
  // override. If merge took off to mean unset, the result would be balanced.
  d.upscaling = Upscaling::balanced;
  GameSettings s;
  s.rawMouse = true;
  // False has to beat a default of true; a merge that joined the two with "or" would fail on this,
  // on hideDX12 and on leftOptionAlt.
  s.gameMode = false;
  s.performanceHUD = true;
  s.hideDX12 = false;
  s.fullscreenCanvas = true;
  s.commandAsControl = true;
  s.capOnBattery = true;
  s.lowLatency = true;
  s.largeAddressAware = true;
  s.upscaling = Upscaling::off;
  s.tryDirectX12 = true;
  s.leftOptionAlt = false;
  s.rawClicks = true;
  s.voice = true;
  s.frameGeneration = true;
  s.canvasSize = "1920x1080";
  s.arguments = "-windowed";
  s.environment = StringMap{{"DXVK_HUD", "1"}};
  EffectiveSettings e = EffectiveSettings::merge(d, s);
  EXPECT_TRUE(e.rawMouse);
  EXPECT_FALSE(e.gameMode);
  EXPECT_TRUE(e.performanceHUD);
  EXPECT_FALSE(e.hideDX12);
  EXPECT_TRUE(e.fullscreenCanvas);
  EXPECT_TRUE(e.commandAsControl);
  EXPECT_TRUE(e.capOnBattery);
  EXPECT_TRUE(e.lowLatency);
  EXPECT_TRUE(e.largeAddressAware);
  EXPECT_EQ(e.upscaling, Upscaling::off);
  EXPECT_TRUE(e.tryDirectX12);
  EXPECT_FALSE(e.leftOptionAlt);
  EXPECT_TRUE(e.rawClicks);
  EXPECT_TRUE(e.voice);
  EXPECT_TRUE(e.frameGeneration);
  EXPECT_EQ(e.canvasSize, "1920x1080");
  EXPECT_EQ(e.arguments, "-windowed");
  EXPECT_EQ(e.environment, (StringMap{{"DXVK_HUD", "1"}}));

  // Unset values take the profile's.
  GameSettings::Defaults profile;
  profile.rawMouse = true;
  profile.gameMode = false;
  profile.upscaling = Upscaling::performance;
  profile.frameGeneration = true;
  // Each profile value above differs from the standard one, so a merge that fell back to the
  // standard defaults instead of the given profile would be caught.
  EffectiveSettings fromProfile = EffectiveSettings::merge(profile, GameSettings());
  EXPECT_TRUE(fromProfile.rawMouse);
  EXPECT_FALSE(fromProfile.gameMode);
  EXPECT_EQ(fromProfile.upscaling, Upscaling::performance);
  EXPECT_TRUE(fromProfile.frameGeneration);
}

TEST(EffectiveSettings, DXMTOptionsAreCombined) {
  GameSettings s;
  // The maps are merged key by key. The thread count 4 replaces the standard 8, the priority
  // option stays at "True", and the scale factor is added, giving three entries.
  s.dxmt =
      StringMap{{"d3d11.shaderCompilerThreads", "4"}, {"d3d11.metalSpatialUpscaleFactor", "2"}};
  EffectiveSettings e = EffectiveSettings::merge(GameSettings::Defaults(), s);
  EXPECT_EQ(e.dxmt, (StringMap{{"d3d11.shaderCompilerThreads", "4"},
                               {"d3d11.shaderCompilerNormalPriority", "True"},
                               {"d3d11.metalSpatialUpscaleFactor", "2"}}));
  // Keys are compared exactly.
  s.dxmt = StringMap{{"D3D11.shaderCompilerThreads", "2"}};
  e = EffectiveSettings::merge(GameSettings::Defaults(), s);
  // The capitalised key counts as a different option: two standard entries plus this one make
  // three, and the standard thread count stays at 8.
  EXPECT_EQ(e.dxmt.size(), 3u);
  EXPECT_EQ(e.dxmt.at("d3d11.shaderCompilerThreads"), "8");
  // An empty player map changes nothing.
  s.dxmt = StringMap{};
  EXPECT_EQ(EffectiveSettings::merge(GameSettings::Defaults(), s).dxmt, kStandardDXMT);
}

TEST(EffectiveSettings, LimitsOfZeroMeanNone) {
  // One row gives the profile's limit, the player's limit and the limit that must come out of the
  // merge.
  struct Row {
    std::optional<std::int64_t> profile;
    std::optional<std::int64_t> player;
    std::optional<std::int64_t> expected;
  };
  // The player's value is chosen first and only then checked for being positive. With a profile of
  // 60 and a player value of 0 the result is no limit, not a return to 60; this is how a player
  // lifts a profile's limit.
  const Row rows[] = {
      {60, std::nullopt, 60},
      {60, 0, std::nullopt},
      {60, 120, 120},
      {0, std::nullopt, std::nullopt},
      {std::nullopt, 30, 30},
      {std::nullopt, std::nullopt, std::nullopt},
      {0, 45, 45},
      // A negative limit cannot be met either: none.
      {-1, std::nullopt, std::nullopt},
      {60, -30, std::nullopt},
  };
  for (const Row& row : rows) {
    GameSettings::Defaults d;
    // The same row drives both limits, since the frame rate and the CPU limit follow one rule.
    d.frameRateLimit = row.profile;
    d.cpuLimit = row.profile;
    GameSettings s;
    s.frameRateLimit = row.player;
    s.cpuLimit = row.player;
    EffectiveSettings e = EffectiveSettings::merge(d, s);
    EXPECT_EQ(e.frameRateLimit, row.expected);
    EXPECT_EQ(e.cpuLimit, row.expected);
  }
}

TEST(EffectiveSettings, MetalFXForDLSSWaitsForTheCurrentConfirmation) {
  // The switch can come from the profile or the player, but the confirmation comes from the
  // player's settings alone.
  struct Row {
    bool profile;
    std::optional<bool> player;
    std::optional<std::int64_t> confirmed;
    bool expected;
  };
  // Taken from the constant so that the rows stay correct when the version is raised.
  const std::int64_t current = MetalFXUpscaling::confirmationVersion;
  // Two conditions must both hold: the merged switch is on, and the stored confirmation equals the
  // current version exactly. Version 0 fails, and so does current + 1, so a greater-or-equal check
  // would be wrong. A confirmation by itself switches nothing on, and the player's false beats a
  // profile's true.
  const Row rows[] = {
      {false, true, std::nullopt, false},
      {false, true, current, true},
      {false, true, 0, false},
      {false, true, current + 1, false},
      {true, std::nullopt, std::nullopt, false},  // a profile alone does not switch it on
      {true, std::nullopt, current, true},
      {true, false, current, false},
      {false, std::nullopt, current, false},
  };
  for (const Row& row : rows) {
    GameSettings::Defaults d;
    d.metalfxDLSS = row.profile;
    GameSettings s;
    s.metalfxDLSS = row.player;
    s.metalfxDLSSConfirmed = row.confirmed;
    // In the failure text an unset player value prints as 0, the same as false, and a missing
    // confirmation prints as -1.
    EXPECT_EQ(EffectiveSettings::merge(d, s).metalfxDLSS, row.expected)
        << row.profile << " " << row.player.value_or(false) << " " << row.confirmed.value_or(-1);
  }
}

TEST(GameSettings, ConfirmingMetalFXForDLSS) {
  GameSettings s;
  s.metalfxDLSS = true;
  EXPECT_FALSE(EffectiveSettings::merge(GameSettings::Defaults(), s).metalfxDLSS);
  // Confirming records the version in the settings themselves, so the same object merges to a
  // different result before and after the call.
  s.confirmMetalFXDLSS();
  EXPECT_EQ(s.metalfxDLSS, true);
  // The number is written out here, unlike in the table above. Merge accepts just the current
  // version, so this test needs a new number whenever confirmationVersion changes.
  EXPECT_EQ(s.metalfxDLSSConfirmed, 1);
  EXPECT_TRUE(EffectiveSettings::merge(GameSettings::Defaults(), s).metalfxDLSS);
  GameSettings off;
  off.metalfxDLSS = false;
  off.confirmMetalFXDLSS();
  // Confirming also turns the switch on, even over an explicit false.
  EXPECT_EQ(off.metalfxDLSS, true);
}

TEST(EffectiveSettings, ModLoadersAreNormalised) {
  GameSettings s;
  // Case, the .dll ending and surrounding spaces are removed, so "WINMM.dll" becomes "winmm" and "
  // winhttp " becomes "winhttp". "d3d11" and "nonsense" are dropped, and the result does not keep
  // the input order.
  s.modLoaders = std::vector<std::string>{"WINMM.dll", "d3d11", " winhttp ", "nonsense"};
  EXPECT_EQ(EffectiveSettings::merge(GameSettings::Defaults(), s).modLoaders,
            (std::vector<std::string>{"winhttp", "winmm"}));
}

TEST(GameSettings, IsEmptyOnlyWhenNothingIsSet) {
  EXPECT_TRUE(GameSettings().isEmpty());
  // Each entry sets one field to a value that is easily mistaken for unset: false, zero, an empty
  // map, list or string. isEmpty has to ask whether a value is present, not what it is.
  std::vector<GameSettings> oneSet(6);
  oneSet[0].rawMouse = false;
  oneSet[1].frameRateLimit = 0;
  oneSet[2].environment = StringMap{};
  oneSet[3].modLoaders = std::vector<std::string>{};
  oneSet[4].arguments = "";
  oneSet[5].metalfxDLSSConfirmed = 0;
  for (const GameSettings& s : oneSet) EXPECT_FALSE(s.isEmpty()) << json(s).dump();
}

TEST(GameSettingsJSON, WritesOnlyWhatIsSet) {
  EXPECT_EQ(json(GameSettings()).dump(), "{}");
  GameSettings s;
  s.gameMode = false;
  s.frameRateLimit = 60;
  s.upscaling = Upscaling::quality;
  s.environment = StringMap{{"A", "1"}};
  s.modLoaders = std::vector<std::string>{"winmm"};
  // An empty string is still a set value and must be written out.
  s.arguments = "";
  // The JSON library keeps object keys sorted, so the text is alphabetical and does not depend on
  // the order in which fields are written.
  EXPECT_EQ(json(s).dump(),
            R"({"arguments":"","environment":{"A":"1"},"frameRateLimit":60,"gameMode":false,)"
            R"("modLoaders":["winmm"],"upscaling":"quality"})");
}

// Gives every field a value, for the round-trip and hashing tests. A field added to GameSettings
// has to be set here too, or those tests would not notice that it is lost.
GameSettings everySettingSet() {
  GameSettings s;
  s.rawMouse = true;
  s.gameMode = false;
  s.performanceHUD = true;
  s.hideDX12 = false;
  s.fullscreenCanvas = true;
  s.canvasSize = "2560x1440";
  s.arguments = "-dx11 -novid";
  s.commandAsControl = true;
  // The empty value of X checks that a variable set to nothing is not dropped on the way through
  // JSON.
  s.environment = StringMap{{"WINEDEBUG", "-all"}, {"X", ""}};
  s.dxmt = StringMap{{"d3d11.shaderCompilerThreads", "2"}};
  s.frameRateLimit = 144;
  s.capOnBattery = true;
  s.lowLatency = false;
  s.cpuLimit = 4;
  s.largeAddressAware = true;
  s.upscaling = Upscaling::performance;
  s.tryDirectX12 = true;
  s.leftOptionAlt = false;
  s.rawClicks = true;
  s.metalfxDLSS = true;
  s.metalfxDLSSConfirmed = 1;
  s.voice = true;
  s.frameGeneration = false;
  // "Custom.dll" must come back unchanged: names are stored as entered and normalised during the
  // merge, not when they are read or written.
  s.modLoaders = std::vector<std::string>{"version", "Custom.dll"};
  return s;
}

TEST(GameSettingsJSON, RoundTripsEveryField) {
  GameSettings s = everySettingSet();
  json written = s;
  // One key for each of the 24 fields set above; a field missing from the writer shows up as a
  // smaller count.
  EXPECT_EQ(written.size(), 24u);
  EXPECT_EQ(json::parse(written.dump()).get<GameSettings>(), s);
  EXPECT_EQ(json::parse("{}").get<GameSettings>(), GameSettings());
}

// A value of the wrong kind costs only its own setting.
TEST(GameSettingsJSON, ReadsKeyByKey) {
  // The string given for rawMouse leaves it unset, and gameMode next to it is still read.
  GameSettings s = json::parse(R"({"rawMouse":"yes","gameMode":false})").get<GameSettings>();
  GameSettings expected;
  expected.gameMode = false;
  EXPECT_EQ(s, expected);

  // One unusable element discards its whole list or map, as with the 3 after "winmm". Among the
  // integers, 9223372036854775808 is one above the largest 64-bit value, and 9007199254740992.0 is
  // 2 to the 53rd written as a floating-point number, which is refused although it is whole.
  const std::pair<std::string_view, std::string_view> badValues[] = {
      {"rawMouse", "1"},
      {"rawMouse", "null"},
      {"canvasSize", "1920"},
      {"arguments", "[\"-a\"]"},
      {"environment", R"({"A":1})"},
      {"environment", R"(["A=1"])"},
      {"dxmt", R"({"k":true})"},
      {"frameRateLimit", "60.5"},
      {"frameRateLimit", "\"60\""},
      {"frameRateLimit", "9223372036854775808"},
      {"frameRateLimit", "9007199254740992.0"},
      {"cpuLimit", "true"},
      {"upscaling", "\"ultra\""},
      {"upscaling", "\"Quality\""},
      {"modLoaders", R"(["winmm", 3])"},
      {"modLoaders", "\"winmm\""},
      {"metalfxDLSSConfirmed", "1.5"},
  };
  for (const auto& [key, value] : badValues) {
    // For the first row this builds {"rawMouse":1,"voice":true}. The valid second key proves that
    // reading goes on after the bad one.
    std::string text = "{\"" + std::string(key) + "\":" + std::string(value) + R"(,"voice":true})";
    GameSettings read = json::parse(text).get<GameSettings>();
    GameSettings onlyVoice;
    onlyVoice.voice = true;
    EXPECT_EQ(read, onlyVoice) << text;
  }

  // Whole numbers read as integers however they are written.
  GameSettings whole =
      json::parse(R"({"frameRateLimit":60.0,"cpuLimit":1e3,"metalfxDLSSConfirmed":1.0})")
          .get<GameSettings>();
  EXPECT_EQ(whole.frameRateLimit, 60);
  EXPECT_EQ(whole.cpuLimit, 1000);
  EXPECT_EQ(whole.metalfxDLSSConfirmed, 1);
  // Once read, the numbers are plain integers, so 60.0 and 1e3 are written back as 60 and 1000.
  EXPECT_EQ(json(whole).dump(),
            R"({"cpuLimit":1000,"frameRateLimit":60,"metalfxDLSSConfirmed":1})");

  // Unknown keys are ignored; extreme integers in range are kept.
  GameSettings limits = json::parse(R"({"cpuLimit":-9223372036854775808,
      "frameRateLimit":9223372036854775807,"someFutureKey":{"a":1}})")
                            .get<GameSettings>();
  // Reading keeps even a negative limit as it stands; that it means no limit is decided in merge.
  EXPECT_EQ(limits.cpuLimit, INT64_MIN);
  EXPECT_EQ(limits.frameRateLimit, INT64_MAX);
}

TEST(GameSettingsJSON, OnlyAnObjectIsSettings) {
  // Leniency ends at the outermost value: without an object there are no keys to read, so this
  // throws instead of giving empty settings. The third text is a JSON string that merely contains
  // braces.
  for (std::string_view text : {"[]", "null", "\"{}\"", "3", "true"}) {
    EXPECT_THROW(json::parse(text).get<GameSettings>(), DecodingError) << text;
  }
}

TEST(DefaultsJSON, WritesEveryKeyAndTheLimitsWhenPresent) {
  json written = GameSettings::Defaults();
  // The 17 keys are those that are written every time; the two limits are left out when unset and
  // bring the count to 19 further down.
  EXPECT_EQ(written.size(), 17u);
  EXPECT_FALSE(written.contains("frameRateLimit"));
  EXPECT_FALSE(written.contains("cpuLimit"));
  EXPECT_EQ(written["dxmt"], json(kStandardDXMT));
  EXPECT_EQ(written["gameMode"], true);
  EXPECT_EQ(written["upscaling"], "off");

  GameSettings::Defaults d;
  d.frameRateLimit = 60;
  // A limit of 0 is stored as 0 and must survive the round trip, although merge later treats it
  // like no limit.
  d.cpuLimit = 0;
  d.upscaling = Upscaling::balanced;
  // An emptied map has to come back empty, not refilled with the standard options.
  d.dxmt = {};
  written = d;
  EXPECT_EQ(written.size(), 19u);
  EXPECT_EQ(written["frameRateLimit"], 60);
  EXPECT_EQ(written["cpuLimit"], 0);
  EXPECT_EQ(json::parse(written.dump()).get<GameSettings::Defaults>(), d);
  EXPECT_EQ(json::parse(json(GameSettings::Defaults()).dump()).get<GameSettings::Defaults>(),
            GameSettings::Defaults());
}

TEST(DefaultsJSON, ReadingIsStrict) {
  const json standard = GameSettings::Defaults();
  // Without a limit, or with a null one: no limit.
  json withNull = standard;
  // Null is accepted for these two keys because their fields are optional; the loop below shows
  // that it is refused for the others.
  withNull["frameRateLimit"] = nullptr;
  withNull["cpuLimit"] = nullptr;
  EXPECT_EQ(withNull.get<GameSettings::Defaults>(), GameSettings::Defaults());

  // The standard defaults have no limits, so this walks exactly the required keys. Each one is
  // first removed and then set to null, and both must throw.
  for (const auto& [key, value] : standard.items()) {
    json without = standard;
    without.erase(key);
    EXPECT_THROW(without.get<GameSettings::Defaults>(), DecodingError) << "without " << key;
    json nulled = standard;
    nulled[key] = nullptr;
    EXPECT_THROW(nulled.get<GameSettings::Defaults>(), DecodingError) << "null " << key;
  }
  // Here one bad value fails the whole read, even a fractional limit such as 59.94, which in
  // player settings would only be dropped.
  const std::pair<std::string_view, json> badValues[] = {
      {"voice", "false"},      {"upscaling", "ultra"},    {"dxmt", json::object({{"k", 1}})},
      {"dxmt", json::array()}, {"frameRateLimit", 59.94}, {"cpuLimit", "4"},
  };
  for (const auto& [key, value] : badValues) {
    json bad = standard;
    bad[std::string(key)] = value;
    EXPECT_THROW(bad.get<GameSettings::Defaults>(), DecodingError) << key << " " << value.dump();
  }
  EXPECT_THROW(json::array().get<GameSettings::Defaults>(), DecodingError);
  // Unknown keys do no harm.
  json extra = standard;
  extra["someFutureKey"] = 1;
  EXPECT_EQ(extra.get<GameSettings::Defaults>(), GameSettings::Defaults());
}

TEST(GameSettings, HashesFieldByField) {
  GameSettings a = everySettingSet();
  GameSettings b = a;
  EXPECT_EQ(std::hash<GameSettings>{}(a), std::hash<GameSettings>{}(b));
  // Four distinct values are expected: nothing set, everything set, rawMouse false and rawMouse
  // true. `b` equals `a` and adds nothing. If unset and false were taken as equal, the size would
  // be 3.
  std::unordered_set<GameSettings> set = {GameSettings(), a};
  GameSettings falseSet;
  falseSet.rawMouse = false;
  GameSettings trueSet;
  trueSet.rawMouse = true;
  set.insert(falseSet);
  set.insert(trueSet);
  set.insert(b);
  EXPECT_EQ(set.size(), 4u);

  std::unordered_set<EffectiveSettings> effective = {
      EffectiveSettings::merge(GameSettings::Defaults()),
      EffectiveSettings::merge(GameSettings::Defaults(), a),
      EffectiveSettings::merge(GameSettings::Defaults())};
  // The first and third merges are equal and collapse into one entry.
  EXPECT_EQ(effective.size(), 2u);
  std::unordered_set<GameSettings::Defaults> defaults = {GameSettings::Defaults(),
                                                         GameSettings::Defaults()};
  EXPECT_EQ(defaults.size(), 1u);
}

}  // namespace
}  // namespace ombrel
