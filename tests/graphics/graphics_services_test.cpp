/*
 * Checks that one install call puts the graphics implementations behind the shared service
 * holders, by asking several of them for an answer or a type that only the real one gives. The
 * other tests skip the holders: they call the settings compiler directly, gather the facts about a
 * bottle, and build the registry file for a bottle's first setup.
 */
#include "graphics/graphics_services.h"

#include <gtest/gtest.h>

#include "bottles/bottle.h"
#include "bottles/bottle_facts.h"
#include "bottles/cjk_fonts.h"
#include "bottles/playstation_controllers.h"
#include "core/preferences.h"
#include "game_samples.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::sampleGame;

// Puts the previous shared instances back when a test ends.
struct Restored {
  // Each override is given the instance shared at that moment, so its destructor has the old one
  // to put back. A service that install() sets without a member here would stay in place for later
  // tests.
  Shared<const EngineSettingsCompilerService>::Override compiler{
      EngineSettingsCompilerService::sharedHolder(), EngineSettingsCompilerService::shared()};
  Shared<const MetalFXUpscalingService>::Override metalFX{MetalFXUpscalingService::sharedHolder(),
                                                          MetalFXUpscalingService::shared()};
  Shared<const OwnPipelineCacheService>::Override cache{OwnPipelineCacheService::sharedHolder(),
                                                        OwnPipelineCacheService::shared()};
  Shared<const MetalFXStaging>::Override staging{MetalFXStaging::sharedHolder(),
                                                 MetalFXStaging::shared()};
  Shared<const BottleSettingsCompiler>::Override settings{BottleSettingsCompiler::sharedHolder(),
                                                          BottleSettingsCompiler::shared()};
  Shared<MetalFXListings>::Override listings{MetalFXListings::sharedHolder(),
                                             MetalFXListings::shared()};
  Shared<ProgramRoles>::Override roles{ProgramRoles::sharedHolder(), ProgramRoles::shared()};
};

TEST(GraphicsServices, InstallSetsEveryImplementationIn) {
  // Has to come before install(), or the new instances would be the ones saved and put back.
  Restored restored;
  GraphicsServices::install();
  const BottleServices services = BottleServices::fromShared();
  Game game = sampleGame("g", "Game.exe");
  game.settings.rawMouse = true;
  EXPECT_EQ(
      services.compiler->gamesEnvironment({game}, EngineFeatures::none()).at("WINEMAC_MOUSELOOK"),
      "Game.exe");
  // The player's override stays in front, and the two NGX names are added after a semicolon.
  EXPECT_EQ(services.metalFX->withDLLOverrides("a=b"), "a=b;nvngx,_nvngx=b");
  EXPECT_EQ(services.pipelineCache->environment("/c", ShaderCacheSize::gb2)
                .at("OMBREL_PIPELINE_CACHE_DIR"),
            "/c/pipelines");
  EXPECT_TRUE(dynamic_cast<const GraphicsMetalFXStaging*>(MetalFXStaging::shared().get()) !=
              nullptr);
  Game wilds = sampleGame("steam:2246340", "Wilds.exe");
  wilds.steamAppID = 2246340;
  // A missing listing ends the test here, because the next check dereferences it.
  ASSERT_TRUE(MetalFXListings::shared()->listing(wilds).has_value());
  EXPECT_TRUE(MetalFXListings::shared()->listing(wilds)->online);
  EXPECT_TRUE(ProgramRoles::shared()->isStoreClientProgram("GalaxyClientService.exe"));
}

TEST(GraphicsServices, TheProfileRequestReachesTheComposition) {
  EngineSettingsCompilerService::ProfileRequest request;
  // The base already has a width, so the request's 2560 replaces its 1. It has no height key, and
  // with the defaults left out the result gains none, although the request gives 1440.
  request.base = "[Overwatch.exe]\ndxgi.fullscreenCanvasWidth = 1";
  request.canvasWidth = 2560;
  request.canvasHeight = 1440;
  request.includeDefaults = false;
  EXPECT_EQ(GraphicsSettingsCompiler().profileLines(request),
            "[Overwatch.exe]\ndxgi.fullscreenCanvasWidth = 2560");
}

TEST(BottleFacts, FieldByField) {
  testing::TempDataRoot root;
  Preferences preferences;
  preferences.playStationAsXbox = true;
  preferences.largeStoreWindows = true;
  preferences.proxyAutoDetect = {"steam"};
  const auto facts = EngineSettingsCompiler::facts(
      Bottle(Store::steam), EngineFeatures({"per-program-dpi"}), preferences, {});
  EXPECT_EQ(facts.store, Store::steam);
  EXPECT_TRUE(facts.proxyAutoDetect);
  // The preference and the engine feature are the same for both bottles, so the false for the
  // games bottle below comes from the kind of bottle alone.
  EXPECT_TRUE(facts.storeWindowsPerProgram);
  EXPECT_FALSE(facts.nexonFiles);
  EXPECT_EQ(facts.defaultInput, std::nullopt) << "no game with voice";
  EXPECT_TRUE(facts.cjkFonts.has_value());
  EXPECT_EQ(facts.signInBrowser, std::nullopt);
  EXPECT_TRUE(facts.playStationAsXbox);

  const auto games = EngineSettingsCompiler::facts(
      Bottle(BottleID::games()), EngineFeatures({"per-program-dpi"}), preferences, {});
  EXPECT_FALSE(games.storeWindowsPerProgram) << "only a store's bottle";
  // The store decides the script here; for Steam above, the test asks only that one is chosen.
  EXPECT_EQ(
      EngineSettingsCompiler::facts(Bottle(Store::battlenetCN), EngineFeatures(), preferences, {})
          .cjkFonts,
      CJKFonts::Script::simplifiedChinese);
}

TEST(BottleFacts, FirstSetupsBottleWideValues) {
  testing::TempDataRoot root;
  Preferences preferences;
  preferences.playStationAsXbox = true;
  const RegistryFile file = GraphicsBottleSettings().bottleRegistryFile(
      Bottle(BottleID::games()), root / "engine", preferences);
  bool pads = false;
  bool fonts = false;
  // The flags only go from false to true, so neither the order of the entries nor several entries
  // under one key changes the result.
  for (const RegistryFile::Entry& entry : file.entries()) {
    pads = pads || entry.key == ControllerMapping::sonyDevicesKey;
    fonts = fonts || entry.key == CJKFonts::key;
  }
  EXPECT_TRUE(pads);
  EXPECT_TRUE(fonts);
}

}  // namespace
}  // namespace ombrel
