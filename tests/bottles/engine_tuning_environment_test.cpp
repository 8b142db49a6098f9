/*
 * Checks the environment maps that Bottle's static functions hand out for tuning an engine. Whole
 * maps are compared where possible, so a variable too many fails a test just as a missing one
 * does. What varies is the engine's feature list, the player's cache size and the app's own
 * environment; FakeServices supplies the entries of the engine's own pipeline cache. No engine
 * program is started here.
 */
#include "bottles/engine_tuning_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "bottles/bottle_environment.h"
#include "core/shader_cache_budget.h"
#include "core/shader_cache_size.h"
#include "engine/engine_features.h"
#include "fake_bottle_services.h"
#include "platform/system_facts.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Environment = Bottle::Environment;

TEST(EngineTuning, LatencySetIsOneConstantMap) {
  const Environment expected = {
      {"WINE_MSYNC_FIX", "1"},          {"WINE_PRECISE_SLEEP", "1"},
      {"WINE_GAME_LATENCY_TIER0", "1"}, {"WINE_ALERTABLE_SLEEP_INPROC", "1"},
      {"WINESERVER_QOS", "ui"},
  };
  // First use from several threads at once sees one map.
  std::vector<const Environment*> seen(4);
  {
    // A jthread joins when it is destroyed, so the end of this block is what guarantees that all
    // four pointers are written before they are read below.
    std::vector<std::jthread> threads;
    for (auto& pointer : seen) {
      // The capture refers to the vector's element, not to the loop's name for it. Each thread
      // writes its own element of a vector that no longer grows, so no lock is needed.
      threads.emplace_back([&pointer] { pointer = &Bottle::latencyEnvironment(); });
    }
  }
  // Addresses are compared, not contents: a function that built an equal map on each call would
  // fail here.
  for (const Environment* pointer : seen) EXPECT_EQ(pointer, &Bottle::latencyEnvironment());
  EXPECT_EQ(Bottle::latencyEnvironment(), expected);
}

TEST(EngineTuning, CacheSetFollowsThePipelineCacheFeature) {
  testing::FakeServices fakes;
  const fs::path cache = "/data/stores/steam/cache";

  Environment own = Bottle::cacheEnvironment(cache, EngineFeatures::none(), ShaderCacheSize::gb4,
                                             fakes.services());
  const Environment expected = {
      {"DXMT_SHADER_CACHE_PATH", "/data/stores/steam/cache/shaders"},
      {"MESA_SHADER_CACHE_DIR", "/data/stores/steam/cache/shaders"},
      {"MESA_SHADER_CACHE_MAX_SIZE", "4096M"},
      {"DXMT_PIPELINE_CACHE_PATH", "/data/stores/steam/cache/pipelines"},
      {"DXMT_PIPELINE_CACHE_NAMESPACE", "ow2-source-v1"},
      {"DXMT_PIPELINE_CACHE_PREFER_EXPENSIVE", "1"},
      {"DXMT_PIPELINE_CACHE_PREWARM_LIMIT", "128"},
      {"DXMT_PIPELINE_CACHE_PREWARM_MS", "10000"},
  };
  EXPECT_EQ(own, expected);

  // With the feature, the five DXMT_PIPELINE_CACHE entries give way to the two FakePipelineCache
  // returns. The fake adds "pipelines" to the folder it is given, so the expected path also shows
  // that it was handed the cache folder itself.
  Environment engines = Bottle::cacheEnvironment(cache, EngineFeatures({"pipeline-cache"}),
                                                 ShaderCacheSize::gb4, fakes.services());
  const Environment expectedEngines = {
      {"DXMT_SHADER_CACHE_PATH", "/data/stores/steam/cache/shaders"},
      {"MESA_SHADER_CACHE_DIR", "/data/stores/steam/cache/shaders"},
      {"MESA_SHADER_CACHE_MAX_SIZE", "4096M"},
      {"OMBREL_PIPELINE_CACHE_DIR", "/data/stores/steam/cache/pipelines"},
      {"OMBREL_PIPELINE_CACHE_BUDGET_MB", "4096"},
  };
  EXPECT_EQ(engines, expectedEngines);

  // Mesa's budget is the player's size, "automatic" this machine's memory's.
  struct Case {
    ShaderCacheSize size;
    std::string value;
  };
  // Sizes are written in megabytes: 2 GB is 2 × 1024 = 2048, and "unlimited" is still a number,
  // 1024 × 1024 = 1048576. The automatic value is computed from the memory of the machine running
  // the test, so it holds on any of them.
  for (const Case& c :
       {Case{ShaderCacheSize::gb2, "2048M"}, Case{ShaderCacheSize::unlimited, "1048576M"},
        Case{ShaderCacheSize::automatic,
             std::to_string(budgetMB(ShaderCacheSize::automatic, SystemFacts::physicalMemory())) +
                 "M"}})
    EXPECT_EQ(Bottle::cacheEnvironment(cache, EngineFeatures::none(), c.size, fakes.services())
                  .at("MESA_SHADER_CACHE_MAX_SIZE"),
              c.value)
        << rawValue(c.size);
}

TEST(EngineTuning, FrameSummaryOnlyForEnginesThatWriteThem) {
  testing::TempDataRoot root;
  EXPECT_TRUE(Bottle::frameSummaryEnvironment(EngineFeatures::none()).empty());
  EXPECT_TRUE(Bottle::frameSummaryEnvironment(EngineFeatures({"input-clock"})).empty());
  Environment summary = Bottle::frameSummaryEnvironment(EngineFeatures({"frame-summary"}));
  ASSERT_EQ(summary.size(), 1u);
  // The folder is passed as a Windows path, since it is read by code running under Wine, where
  // drive Z: stands for the root of the file system.
  EXPECT_EQ(summary.at("DXMT_FRAME_SUMMARY_DIR"), zDrivePath(root.path() / "logs" / "frames"));
  EXPECT_TRUE(summary.at("DXMT_FRAME_SUMMARY_DIR").starts_with("Z:\\"));
}

TEST(EngineTuning, AppEnvironmentIsReadAtTheCall) {
  {
    // The value holds an equals sign of its own, so an entry has to be split at the first one
    // only: the name ends there and "a=b" stays whole.
    testing::ScopedEnv variable("OMBREL_TUNING_TEST", "a=b");
    EXPECT_EQ(Bottle::appEnvironment().at("OMBREL_TUNING_TEST"), "a=b");
  }
  // The variable is gone once the scope ends. A copy of the environment kept from the earlier call
  // would still contain it.
  EXPECT_FALSE(Bottle::appEnvironment().contains("OMBREL_TUNING_TEST"));
}

}  // namespace
}  // namespace ombrel
