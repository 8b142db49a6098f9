/*
 * Builds environment maps for a bottle's programs out of fixed tuning values, cache folders and
 * the app's own variables. The functions keep no state between calls apart from one constant map,
 * and return plain maps for a caller to merge. What goes into the cache and frame-summary sets
 * depends on the features the engine reports.
 */
#include "bottles/engine_tuning_environment.h"

#include <unistd.h>

#include "bottles/bottle_environment.h"
#include "core/shader_cache_budget.h"
#include "engine/engine_features.h"
#include "platform/system_facts.h"

extern char** environ;

namespace ombrel {

namespace fs = std::filesystem;

// Built once and returned by reference, so a caller that needs changes has to copy it.
const Bottle::Environment& Bottle::latencyEnvironment() {
  static const Environment latency = {
      {"WINE_MSYNC_FIX", "1"},          {"WINE_PRECISE_SLEEP", "1"},
      {"WINE_GAME_LATENCY_TIER0", "1"}, {"WINE_ALERTABLE_SLEEP_INPROC", "1"},
      {"WINESERVER_QOS", "ui"},
  };
  return latency;
}

Bottle::Environment Bottle::cacheEnvironment(const fs::path& folder, const EngineFeatures& features,
                                             ShaderCacheSize size, const BottleServices& services) {
  const std::string shaders = (folder / EngineTuning::shaderFolderName).string();
  Environment environment = {{"DXMT_SHADER_CACHE_PATH", shaders}};
  // Wine draws Direct3D through OpenGL, whose Mesa drivers keep their compiled shaders here
  // within the player's budget rather than in one cache shared by every program.
  environment[std::string(EngineTuning::mesaCacheFolderVariable)] = shaders;
  // The budget becomes a number with a unit: 512 gives "512M".
  environment[std::string(EngineTuning::mesaCacheSizeVariable)] =
      std::to_string(budgetMB(size, SystemFacts::physicalMemory())) + "M";
  if (features.hasPipelineCache()) {
    // The service's entries win over the ones set above when names match, and the early return
    // leaves out the DXMT_PIPELINE_CACHE_* variables below.
    for (const auto& [name, value] : services.pipelineCache->environment(folder, size)) {
      environment.insert_or_assign(name, value);
    }
    return environment;
  }
  environment["DXMT_PIPELINE_CACHE_PATH"] = (folder / EngineTuning::pipelineFolderName).string();
  environment["DXMT_PIPELINE_CACHE_NAMESPACE"] = std::string(EngineTuning::pipelineCacheNamespace);
  environment["DXMT_PIPELINE_CACHE_PREFER_EXPENSIVE"] = "1";
  environment["DXMT_PIPELINE_CACHE_PREWARM_LIMIT"] =
      std::string(EngineTuning::pipelinePrewarmLimit);
  environment["DXMT_PIPELINE_CACHE_PREWARM_MS"] =
      std::string(EngineTuning::pipelinePrewarmMilliseconds);
  return environment;
}

Bottle::Environment Bottle::frameSummaryEnvironment(const EngineFeatures& features) {
  if (!features.contains(EngineFeature::frameSummary)) return {};
  return {{"DXMT_FRAME_SUMMARY_DIR", zDrivePath(FrameSummaryFiles::folder())}};
}

Bottle::Environment Bottle::appEnvironment() {
  Environment environment;
  // environ itself can be null, for instance after clearenv().
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    // Entries with no '=' or with an empty name, such as "=x", are skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    // The split is at the first '=', so "A=b=c" gives A the value "b=c". With a repeated name,
    // emplace keeps the first entry.
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

}  // namespace ombrel
