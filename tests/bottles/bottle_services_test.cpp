#include "bottles/bottle_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/shader_cache_size.h"
#include "fake_bottle_services.h"

namespace ombrel {
namespace {

// Until the app sets a service, a bottle gets what it got before the feature existed.
TEST(BottleServices, TheStandInsAddNothing) {
  const BottleServices services = BottleServices::fromShared();
  const Game game = testing::makeGame("g", BottleID::games(), "g.exe");
  const EngineFeatures features = EngineFeatures::none();

  EXPECT_TRUE(services.compiler->storeEnvironment({game}, features).empty());
  EXPECT_TRUE(services.compiler->gamesEnvironment({game}, features).empty());
  EXPECT_TRUE(services.compiler->environment(game).empty());
  EngineSettingsCompilerService::ProfileRequest request;
  request.base = "[engine]\nx=1\n";
  request.games = {game};
  // The base text comes back unchanged, not empty: callers use the result as the whole profile, so
  // dropping the base would lose their settings.
  EXPECT_EQ(services.compiler->profileLines(request), request.base);

  EXPECT_FALSE(services.metalFX->isActive(game, features));
  EXPECT_EQ(services.metalFX->withDLLOverrides("d3d11=b"), "d3d11=b");
  EXPECT_TRUE(services.pipelineCache->environment("/cache", ShaderCacheSize::gb4).empty());
  EXPECT_EQ(services.sessions->savedSession(BottleID::steam(), "/sessions.json"), std::nullopt);
  // nullopt means "no opinion", which is different from false, a fingerprint that doesn't match.
  EXPECT_EQ(services.sessions->fingerprintMatches("WINEDEBUG", "-all", std::nullopt), std::nullopt);
  EXPECT_EQ(services.tuning->load(), std::nullopt);
  EXPECT_TRUE(services.tuning->environment(std::nullopt, BottleID::games()).empty());
  EXPECT_EQ(services.debugLogging->activePreset(), std::nullopt);
}

TEST(BottleServices, FromSharedReadsWhatTheAppSet) {
  const BottleServices before = BottleServices::fromShared();
  {
    auto compiler = std::make_shared<testing::FakeCompiler>();
    auto debugLogging = std::make_shared<testing::FakeDebugLogging>();
    // The override lasts as long as the returned object, so it must be kept in a variable. Both
    // end with this block, which the checks after it depend on.
    auto compilerScope = EngineSettingsCompilerService::sharedHolder().override(compiler);
    auto debugScope = DebugLoggingPlanService::sharedHolder().override(debugLogging);
    const BottleServices set = BottleServices::fromShared();
    EXPECT_EQ(set.compiler, compiler);
    EXPECT_EQ(set.debugLogging, debugLogging);
    // Services that weren't overridden must be the very same objects as before: pointers are
    // compared here, not contents.
    EXPECT_EQ(set.metalFX, before.metalFX);
    EXPECT_EQ(set.tuning, before.tuning);
  }
  // fromShared reads the holders at each call, so a new call sees the earlier services again.
  EXPECT_EQ(BottleServices::fromShared().compiler, before.compiler);
  EXPECT_EQ(BottleServices::fromShared().debugLogging, before.debugLogging);
}

}  // namespace
}  // namespace ombrel
