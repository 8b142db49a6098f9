/*
 * Checks the environment variables worked out for starting games, mostly as whole maps, so that an
 * extra entry fails as well as a missing one. The values come from one game's settings and
 * profile, from a list of games together with the engine's features, or from variables given from
 * outside, which pass a filter on names and values.
 */
#include "graphics/launch_environment.h"

#include <gtest/gtest.h>

#include "game_samples.h"

namespace ombrel {
namespace {

namespace ESC = EngineSettingsCompiler;
using Environment = ESC::Environment;
using testing::sampleGame;

TEST(GameEnvironmentEntries, CS2CanvasRules) {
  // The uppercase name shows that the cs2.exe rule ignores case.
  Game game = sampleGame("cs2", "CS2.EXE");
  game.profile = TuningProfile{};
  // Profile entries are filtered too: PATH is dropped, and for this program both canvas entries
  // go.
  game.profile->environment = {{"DXMT_CANVAS_CS2_LIMIT", "1"},
                               {"DXMT_CANVAS_MODESET", "0"},
                               {"MTL_HUD_LOG", "1"},
                               {"PATH", "/evil"}};
  EXPECT_EQ(ESC::environment(game), (Environment{{"MTL_HUD_LOG", "1"}}));
  // The setting brings DXMT_CANVAS_MODESET back as 1, whatever the profile says; upscaling then
  // takes it out again although the canvas stays on.
  game.settings.fullscreenCanvas = true;
  EXPECT_EQ(ESC::environment(game),
            (Environment{{"DXMT_CANVAS_MODESET", "1"}, {"MTL_HUD_LOG", "1"}}));
  game.settings.upscaling = Upscaling::quality;
  EXPECT_EQ(ESC::environment(game), (Environment{{"MTL_HUD_LOG", "1"}}));

  // Compares with the first check above: same profile, default settings, another program name.
  Game other = sampleGame("other", "Other.exe");
  other.profile = game.profile;
  EXPECT_EQ(ESC::environment(other).at("DXMT_CANVAS_CS2_LIMIT"), "1") << "only cs2.exe loses it";
}

TEST(GameEnvironmentEntries, CPULimitAndHUD) {
  Game game = sampleGame("g", "Game.exe");
  // Zero means no limit, so WINENCPU is left out instead of being set to 0.
  game.settings.cpuLimit = 0;
  EXPECT_TRUE(ESC::environment(game).empty());
  game.settings.cpuLimit = 4;
  game.settings.performanceHUD = true;
  EXPECT_EQ(ESC::environment(game), (Environment{{"MTL_HUD_ENABLED", "1"}, {"WINENCPU", "4"}}));
}

TEST(BottleEnvironmentEntries, EmptyList) {
  // Without games the mouse-look entry is still there, with an empty value.
  EXPECT_EQ(ESC::bottleEnvironment({}, EngineFeatures::none()),
            (Environment{{"WINEDLLOVERRIDES", "d3d11,dxgi,d3d10core,winemetal=b"},
                         {"WINEMAC_MOUSELOOK", ""}}));
}

TEST(BottleEnvironmentEntries, MouseLookNames) {
  Game a = sampleGame("a", "Game.exe");
  a.settings.rawMouse = true;
  Game b = sampleGame("b", "GAME.exe");
  b.settings.rawMouse = true;
  Game comma = sampleGame("c", "A,B.exe");
  comma.settings.rawMouse = true;
  comma.settings.gameMode = true;
  Game d = sampleGame("d", "Other.exe");
  d.settings.rawMouse = true;
  // GAME.exe repeats Game.exe in another case, so the first spelling stands for both. The name
  // with a comma is left out, and the rest are joined with semicolons.
  const Environment entries = ESC::bottleEnvironment({a, b, comma, d}, EngineFeatures::none());
  EXPECT_EQ(entries.at("WINEMAC_MOUSELOOK"), "Game.exe;Other.exe");
}

TEST(PlayEnvironmentEntries, CanvasModesWhenEveryGameUsesTheCanvas) {
  Game canvas = sampleGame("a", "A.exe");
  canvas.settings.fullscreenCanvas = true;
  Game profiled = sampleGame("b", "B.exe");
  profiled.profile = TuningProfile{};
  profiled.profile->usesCanvas = true;
  const EngineFeatures gate({"canvas-modes-gate"});
  // Needs the engine's gate and a list in which each game uses the canvas, by setting or by
  // profile. An empty list doesn't count.
  EXPECT_EQ(ESC::playEnvironment({canvas, profiled}, gate).at("WINEMAC_CANVAS_MODES"), "1");
  EXPECT_FALSE(ESC::playEnvironment({canvas, sampleGame("c", "C.exe")}, gate)
                   .contains("WINEMAC_CANVAS_MODES"));
  EXPECT_FALSE(
      ESC::playEnvironment({canvas}, EngineFeatures::none()).contains("WINEMAC_CANVAS_MODES"));
  EXPECT_FALSE(ESC::playEnvironment({}, gate).contains("WINEMAC_CANVAS_MODES"));
}

TEST(PlayerEnvironment, KeyAndValueRules) {
  // PATH and OTHER lack an allowed prefix, and WINEESYNC is refused by name. The DXMT names fail
  // for lowercase letters, nothing after the prefix, and a hyphen. WINE_LINE has a line break, and
  // WINE_LONG is one character over the limit of 1024.
  const Environment given = {{"PATH", "/bin"},
                             {"WINEESYNC", "1"},
                             {"WINEDEBUG", "-all"},
                             {"WINEDLLOVERRIDES", "x=n"},
                             {"MTL_HUD_ENABLED", "0"},
                             {"dxmt_lower", "1"},
                             {"DXMT_", "1"},
                             {"DXMT_A-B", "1"},
                             {"ROSETTA_ADVERTISE_AVX", "1"},
                             {"WINE_LINE", "a\nb"},
                             {"WINE_LONG", std::string(1025, 'a')},
                             {"WINE_EXACT", std::string(1024, 'a')},
                             {"WINE_EMPTY", ""},
                             {"OTHER", "1"}};
  const Environment kept = ESC::allowedEnvironment(given);
  EXPECT_EQ(kept, (Environment{{"MTL_HUD_ENABLED", "0"},
                               {"ROSETTA_ADVERTISE_AVX", "1"},
                               {"WINEDEBUG", "-all"},
                               {"WINEDLLOVERRIDES", "x=n"},
                               {"WINE_EMPTY", ""},
                               {"WINE_EXACT", std::string(1024, 'a')}}));
  // In UTF-8 é takes two bytes, so this value has 1024 characters but 1025 bytes.
  EXPECT_TRUE(ESC::isAllowedEnvironmentValue("é" + std::string(1023, 'a')))
      << "characters, not bytes";
  // The length of 3 keeps the NUL inside the string; without it the value would be a plain "a".
  EXPECT_FALSE(ESC::isAllowedEnvironmentValue(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace ombrel
