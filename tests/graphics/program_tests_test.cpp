/*
 * Checks the questions asked about a game or a program name before its settings are compiled:
 * whether DirectX 12 is tried or hidden, whether anti-cheat is known, and whether a program
 * belongs to a store or to the game. Several tests change one game step by step, so each
 * expectation rests on the state left by the lines before it.
 */
#include "graphics/program_tests.h"

#include <gtest/gtest.h>

#include "core/compat_evidence.h"
#include "game_samples.h"

namespace ombrel {
namespace {

namespace ESC = EngineSettingsCompiler;
using testing::sampleGame;

const EngineFeatures kDirectX12({"dxmt-d3d12-experimental"});

// Both settings are on throughout. Trying wins while it can take effect; once the feature is
// missing or the game is 32-bit, hiding applies instead.
TEST(GameTests, DirectX12NeedsTheFeatureAndA64BitGame) {
  Game game = sampleGame("g", "Game.exe");
  game.settings.tryDirectX12 = true;
  game.settings.hideDX12 = true;
  EXPECT_TRUE(ESC::triesDirectX12(game, kDirectX12));
  EXPECT_FALSE(ESC::hidesDirectX12(game, kDirectX12));

  EXPECT_FALSE(ESC::triesDirectX12(game, EngineFeatures::none()));
  EXPECT_TRUE(ESC::hidesDirectX12(game, EngineFeatures::none()));

  // Up to here the game had no report, and that alone didn't rule DirectX 12 out. A report that
  // says 32-bit does.
  game.compat = CompatReport();
  game.compat->is32Bit = true;
  EXPECT_FALSE(ESC::triesDirectX12(game, kDirectX12));
  EXPECT_TRUE(ESC::hidesDirectX12(game, kDirectX12));
}

TEST(GameTests, AntiCheatKnownFromTheReportOrTheProfile) {
  Game game = sampleGame("g", "Game.exe");
  EXPECT_TRUE(ESC::noKnownAntiCheat(game)) << "no report, no profile";
  game.profile = TuningProfile{};
  EXPECT_TRUE(ESC::noKnownAntiCheat(game));
  game.profile->watchedByAntiCheat = true;
  EXPECT_FALSE(ESC::noKnownAntiCheat(game));
  // Each sign is taken back before the next one is set, which shows that the flag, the profile's
  // name and the report are each enough alone.
  game.profile->watchedByAntiCheat = false;
  game.profile->antiCheat = "Easy Anti-Cheat";
  EXPECT_FALSE(ESC::noKnownAntiCheat(game));
  game.profile->antiCheat.reset();
  game.compat = CompatReport();
  game.compat->antiCheats = {AntiCheat::battlEye()};
  EXPECT_FALSE(ESC::noKnownAntiCheat(game))
      << "the report's anti-cheat counts though the profile names none";
}

TEST(ProgramTests, StoreClientsAndLaunchers) {
  EXPECT_TRUE(ESC::isStoreClientProgram("STEAM.EXE"));
  EXPECT_TRUE(ESC::isStoreClientProgram("SteamSetup.exe"));
  EXPECT_TRUE(ESC::isStoreClientProgram("galaxyclientservice.exe"))
      << "a described store's service";
  EXPECT_FALSE(ESC::isStoreClientProgram("Game.exe"));

  EXPECT_TRUE(ESC::isStoreLauncherProgram("EADesktop.exe", BottleID::games()));
  EXPECT_TRUE(ESC::isStoreLauncherProgram("eadesktop.exe", BottleID::steam()));
  // A name as common as launcher.exe counts only in the bottle of the launcher it belongs to,
  // whereas EADesktop.exe is recognised in both bottles tried above.
  EXPECT_FALSE(ESC::isStoreLauncherProgram("launcher.exe", BottleID::games()));
  EXPECT_TRUE(ESC::isStoreLauncherProgram("Launcher.exe", *BottleID::launcher("rockstar")));
}

// A game whose main program isn't known still passes; a store client's program as the main one
// doesn't.
TEST(ProgramTests, GameProgram) {
  EXPECT_TRUE(ESC::isGameProgram(sampleGame("g", std::nullopt)));
  EXPECT_TRUE(ESC::isGameProgram(sampleGame("g", "Game.exe")));
  EXPECT_FALSE(ESC::isGameProgram(sampleGame("g", "steam.exe")));
}

TEST(ProgramTests, ProgramNamesAddTheUnrealProgramOnlyForADefaultDirectX12Game) {
  Game game = sampleGame("g", "Game.exe");
  game.processNames = {"Game.exe", "Game-Win64-Shipping.exe"};
  game.launch = LaunchMethod::direct({.exe = HostPath::external("/games/Game.exe")});
  game.compat = testing::directX12ByDefaultReport();
  game.compat->evidence.push_back(CompatScanner::Evidence::unreal("Hero-Win64-Shipping.exe"));
  ASSERT_TRUE(game.defaultTryDirectX12());
  // Repeated names are kept, so Game.exe is listed twice. The last name comes from the report's
  // evidence.
  EXPECT_EQ(ESC::programNames(game),
            (std::vector<std::string>{"Game.exe", "Game.exe", "Game-Win64-Shipping.exe",
                                      "Hero-Win64-Shipping.exe"}));
  // A profile switches the DirectX 12 default off, so the name from the evidence goes and four
  // names become three.
  game.profile = TuningProfile{};
  EXPECT_EQ(ESC::programNames(game).size(), 3u) << "a profiled game takes no default";
}

}  // namespace
}  // namespace ombrel
