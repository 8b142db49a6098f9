/*
 * Checks how a game's settings and the player's own options turn into the graphics entries of a
 * profile. Some tests call a single step, such as timingEntries, upscalingEntries or
 * playerEntries, while others go through sectionEntries, where the results meet in one map. Many
 * expectations compare a whole map, so an unexpected extra entry fails them just as a missing one
 * does. Entries that depend on an engine feature are tried with and without it, since a setting
 * alone must not write something the engine can't do.
 */
#include "graphics/profile_entries.h"

#include <gtest/gtest.h>

#include "game_samples.h"

namespace ombrel {
namespace {

namespace ESC = EngineSettingsCompiler;
using Entries = ESC::Entries;

// An absent entry comes back as nullopt, which keeps "no limit written" apart from an entry with
// some text in it.
std::optional<std::string> frameRate(const Entries& entries) {
  auto it = entries.find("d3d11.preferredMaxFrameRate");
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

// The limit is the number from the settings, while playerOption is free text under the same key
// that the limit is written to. An expected nullopt means the key must be absent.
struct FrameRateCase {
  const char* name;
  std::optional<std::int64_t> limit;
  bool capOnBattery;
  bool onBattery;
  std::optional<std::string> playerOption;
  std::optional<std::string> expected;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const FrameRateCase& c, std::ostream* out) { *out << c.name; }

class FrameRate : public ::testing::TestWithParam<FrameRateCase> {};

TEST_P(FrameRate, BatteryCapAndLimit) {
  const FrameRateCase& c = GetParam();
  EffectiveSettings settings;
  settings.frameRateLimit = c.limit;
  settings.capOnBattery = c.capOnBattery;
  // The option is set only when the case has one, because an entry with empty text would be a
  // different input from no entry.
  if (c.playerOption) settings.dxmt["d3d11.preferredMaxFrameRate"] = *c.playerOption;
  const Entries entries =
      ESC::sectionEntries(settings, 1920, 1080, c.onBattery, EngineFeatures::none(), false);
  EXPECT_EQ(frameRate(entries), c.expected);
}

// With the cap on and the machine on battery, the result is the lower of 60 and what was asked
// for: 144 becomes 60, 30 stays 30, and a player's "90" becomes 60. With nothing asked for, 60
// itself is written. A limit of 0 or below counts as unset, so -5 on battery gives 60 and isn't
// taken as the lower number. On mains the cap does nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameRate,
    ::testing::Values(
        FrameRateCase{"LimitAboveTheCapOnBattery", 144, true, true, std::nullopt, "60"},
        FrameRateCase{"LimitBelowTheCapOnBattery", 30, true, true, std::nullopt, "30"},
        FrameRateCase{"PlayerOptionBelowTheCap", std::nullopt, true, true, "45", "45"},
        FrameRateCase{"PlayerOptionAboveTheCap", std::nullopt, true, true, "90", "60"},
        FrameRateCase{"NothingOnBattery", std::nullopt, true, true, std::nullopt, "60"},
        FrameRateCase{"NoLimitOnMains", std::nullopt, true, false, std::nullopt, std::nullopt},
        FrameRateCase{"PlayerOptionOnMainsPassesThrough", std::nullopt, true, false, "90", "90"},
        FrameRateCase{"LimitOnMains", 144, true, false, std::nullopt, "144"},
        FrameRateCase{"CapOffOnBattery", 144, false, true, std::nullopt, "144"},
        FrameRateCase{"ZeroIsNoLimit", 0, false, false, std::nullopt, std::nullopt},
        FrameRateCase{"NegativeIsNoLimit", -5, true, true, std::nullopt, "60"}),
    [](const ::testing::TestParamInfo<FrameRateCase>& param) { return param.param.name; });

// The same settings are compiled twice and only the feature list differs, so the latency entry has
// to come from the feature together with the setting.
TEST(ProfileEntries, LowLatencyThroughThePipelineCacheFeature) {
  EffectiveSettings settings;
  settings.lowLatency = true;
  EXPECT_EQ(ESC::timingEntries(settings, std::nullopt, false, EngineFeatures({"pipeline-cache"})),
            (Entries{{"dxgi.maxFrameLatency", "1"}}));
  EXPECT_TRUE(ESC::timingEntries(settings, std::nullopt, false, EngineFeatures::none()).empty());
}

// Two conditions have to hold, a mode other than off and the metalfx feature, and the first two
// checks take away one each.
TEST(ProfileEntries, UpscalingNeedsTheFeature) {
  EXPECT_TRUE(ESC::upscalingEntries(Upscaling::balanced, EngineFeatures::none()).empty());
  EXPECT_TRUE(ESC::upscalingEntries(Upscaling::off, EngineFeatures({"metalfx"})).empty());
  EXPECT_EQ(
      ESC::upscalingEntries(Upscaling::balanced, EngineFeatures({"metalfx"})),
      (Entries{{"d3d11.metalSpatialUpscale", "True"}, {"d3d11.metalSpatialUpscaleFactor", "1.7"}}));
  EffectiveSettings settings;
  settings.upscaling = Upscaling::balanced;
  // The mode alone must not shrink the canvas, since no upscaler would enlarge the picture again.
  EXPECT_EQ(ESC::canvas(settings, 2560, 1600, EngineFeatures::none()), (Resolution{2560, 1600}))
      << "an engine without metalfx scales nothing";
}

// All three settings stay on for both calls. The second call names just one feature and gets just
// that feature's entry, so each setting is gated by itself.
TEST(ProfileEntries, FrameGenerationAndMetalFX) {
  EffectiveSettings settings;
  settings.frameGeneration = true;
  settings.metalfxDLSS = true;
  settings.tryDirectX12 = true;
  EXPECT_EQ(
      ESC::timingEntries(settings, std::nullopt, false,
                         EngineFeatures({"frame-generation-experimental",
                                         "metalfx-dlss-experimental", "dxmt-d3d12-experimental"})),
      (Entries{
          {"dxgi.frameGeneration", "2"}, {"dxgi.metalfxDLSS", "True"}, {"dxmt.ngxD3D12", "True"}}));
  EXPECT_EQ(ESC::timingEntries(settings, std::nullopt, false,
                               EngineFeatures({"metalfx-dlss-experimental"})),
            (Entries{{"dxgi.metalfxDLSS", "True"}}));
}

// An expected nullopt means no scaled canvas at all, which differs from a result equal to the
// input size.
struct UpscaledCase {
  std::int64_t width, height;
  Upscaling upscaling;
  std::optional<Resolution> expected;
};

TEST(ProfileEntries, UpscaledCanvasWorkedExamples) {
  // Performance halves 2560x1600 to 1280x800. Half of 1280x720 would be 640x360, but the height
  // stops at 480 and the width follows the shape: 480 * 1280 / 720 is 853.3, which becomes 854. A
  // 600x400 canvas is already lower than 480 and comes back unchanged, not enlarged.
  const std::vector<UpscaledCase> cases = {
      {2560, 1600, Upscaling::performance, Resolution{1280, 800}},
      {1280, 720, Upscaling::performance, Resolution{854, 480}},
      {800, 600, Upscaling::quality, Resolution{640, 480}},
      {600, 400, Upscaling::performance, Resolution{600, 400}},
      {600, 400, Upscaling::quality, Resolution{600, 400}},
      {1920, 1080, Upscaling::off, std::nullopt}};
  for (const UpscaledCase& c : cases) {
    EXPECT_EQ(ESC::upscaledCanvas(c.width, c.height, c.upscaling), c.expected)
        << c.width << "x" << c.height;
  }
}

// Either case of x separates the numbers and a leading x is tolerated. Spaces, signs, a third
// number, a missing number and sizes such as 100 or 20000 wide give nullopt, so the caller can
// fall back to another size.
TEST(ProfileEntries, CanvasSizeTexts) {
  EXPECT_EQ(ESC::canvasSize("2560x1440"), (Resolution{2560, 1440}));
  EXPECT_EQ(ESC::canvasSize("2560X1440"), (Resolution{2560, 1440}));
  EXPECT_EQ(ESC::canvasSize("x2560x1440"), (Resolution{2560, 1440}));
  EXPECT_EQ(ESC::canvasSize("320x200"), (Resolution{320, 200}));
  for (const char* text :
       {"2560 x 1440", "1x2x3", "100x1440", "20000x1440", "2560x", "", "+-5x300"}) {
    EXPECT_EQ(ESC::canvasSize(text), std::nullopt) << text;
  }
}

TEST(ProfileEntries, CanvasFromThePlayerSizeThroughTheFitThenScaled) {
  EffectiveSettings settings;
  settings.fullscreenCanvas = true;
  settings.canvasSize = "2560x1600";
  // Halving makes the use of the fit visible. 2560x1600 comes out as 1280x800, while the 1920x1080
  // fallback below comes out whole, so the fit touches only a size the player gave.
  const ESC::Fit half = [](std::int64_t w, std::int64_t h) { return Resolution{w / 2, h / 2}; };
  EXPECT_EQ(ESC::canvas(settings, 1920, 1080, EngineFeatures::none(), half),
            (Resolution{1280, 800}));
  settings.canvasSize = "2560 x 1600";
  EXPECT_EQ(ESC::canvas(settings, 1920, 1080, EngineFeatures::none(), half),
            (Resolution{1920, 1080}))
      << "a size that doesn't parse leaves the bottle's canvas";
  // The size text still doesn't parse here, so the scaling starts from the 2560x1600 passed in and
  // performance halves that.
  settings.upscaling = Upscaling::performance;
  const Entries entries =
      ESC::sectionEntries(settings, 2560, 1600, false, EngineFeatures({"metalfx"}), false);
  EXPECT_EQ(entries.at("dxgi.fullscreenCanvasWidth"), "1280");
  EXPECT_EQ(entries.at("dxgi.fullscreenCanvasHeight"), "800");
  EXPECT_EQ(entries.at("dxgi.nativeFullscreen"), "True");
}

// Two of the twelve options come through. A key needs a known lowercase prefix, one dot and a name
// after it; a value may have 64 characters but not 65, and no space or line break, since a line
// break could begin a section of its own. The dxgi keys are dropped even when spelled correctly.
TEST(ProfileEntries, PlayerOptionsFollowTheKeyAndValueRules) {
  const StringMap options = {{"dxgi.customDeviceId", "1234"},
                             {"DXGI.METALFXDLSS", "True"},
                             {"dxgi.metalfxDLSS", "True"},
                             {"dxmt.upscaleBias", "1.5"},
                             {"d3d11.spaced", "a b"},
                             {"d3d11.long", std::string(65, 'a')},
                             {"d3d11.sixtyFour", std::string(64, 'a')},
                             {"d3d11.two.dots", "1"},
                             {"d3d11.", "1"},
                             {"D3D11.upper", "1"},
                             {"d3d11.newline", "1\n[Evil.exe]"},
                             {"other.key", "1"}};
  EXPECT_EQ(ESC::playerEntries(options),
            (Entries{{"d3d11.sixtyFour", std::string(64, 'a')}, {"dxmt.upscaleBias", "1.5"}}));
}

// The last argument asks for the defaults. The count of 8 includes the player's entry, which
// replaces the default under the same key, so adding or removing a default means changing this
// number.
TEST(ProfileEntries, DefaultsOnlyWhenAskedFor) {
  EffectiveSettings settings;
  settings.dxmt = {{"d3d11.asyncPipelines", "False"}};
  const Entries with =
      ESC::sectionEntries(settings, 1920, 1080, false, EngineFeatures::none(), true);
  EXPECT_EQ(with.size(), 8u);
  EXPECT_EQ(with.at("d3d11.asyncPipelines"), "False") << "the player's option wins";
  EXPECT_EQ(ESC::sectionEntries(settings, 1920, 1080, false, EngineFeatures::none(), false),
            (Entries{{"d3d11.asyncPipelines", "False"}}));
}

}  // namespace
}  // namespace ombrel
