// Where the graphics layer's shader and pipeline caches live, how large the engine's own
// pipeline cache may grow, how much disk the caches use, and how they are cleared. A cache
// folder belongs to a bottle (<data root>/stores/<bottle>/cache, shared by its store games)
// or to one game (<data root>/games/<slug>/cache).
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "core/identifiers.h"
#include "core/shader_cache_budget.h"
#include "core/shader_cache_size.h"
#include "core/store.h"
#include "engine/engine_features.h"

namespace ombrel {

struct Game;

// "Automatic", "2 GB", … "No limit"; the interface translates it.
std::string title(ShaderCacheSize size);

namespace OwnPipelineCache {

inline constexpr std::string_view folderVariable = "OMBREL_PIPELINE_CACHE_DIR";
inline constexpr std::string_view budgetVariable = "OMBREL_PIPELINE_CACHE_BUDGET_MB";
inline constexpr std::string_view variablePrefix = "OMBREL_PIPELINE_CACHE_";
inline constexpr std::string_view summaryFile = "summary.json";
inline constexpr std::string_view format = "ombrel-pipeline-cache";

// What the engine's own pipeline cache reports in its summary.json.
struct Summary {
  std::int64_t learned = 0;
  std::int64_t ready = 0;
  std::int64_t bytes = 0;
  std::optional<std::int64_t> compiledBytes;
  std::optional<Date> lastUsed;

  bool isEmpty() const { return learned == 0 && ready == 0 && bytes == 0; }
  bool operator==(const Summary&) const = default;
};

// The cache folder's "pipelines" and the budget for this machine's memory.
std::map<std::string, std::string> environment(const std::filesystem::path& cacheFolder,
                                               ShaderCacheSize size);
// The summary in a "pipelines" folder; nullopt when it is missing, unreadable or of another
// format.
std::optional<Summary> summary(const std::filesystem::path& pipelines);

}  // namespace OwnPipelineCache

namespace ShaderCache {

// What clearing leaves empty, in the order it is moved aside.
inline constexpr std::string_view clearedEntries[] = {"warmed.json", "pipelines", "shaders"};
inline constexpr std::string_view trashPrefix = ".clearing-";

struct Summary {
  // Bytes allocated under "shaders".
  std::int64_t translatedBytes = 0;
  // Recipe files under "pipelines".
  std::int64_t learnedPipelines = 0;
  std::optional<OwnPipelineCache::Summary> pipelineCache;

  bool isEmpty() const {
    return translatedBytes == 0 && learnedPipelines == 0 &&
           (!pipelineCache || pipelineCache->isEmpty());
  }
  bool operator==(const Summary&) const = default;
};

// The bottle's cache for a store game (a Steam game playing with Game Mode on an engine
// with "game-env" keeps its own), the game's own cache otherwise.
std::filesystem::path folder(const Game& game, const EngineFeatures& features);
bool differsFromBottleCache(const std::filesystem::path& folder, const Game& game);

Summary summary(const std::filesystem::path& cacheFolder);
Summary summary(Store store);
// Bytes allocated under the folder, every item counted; 0 when it can't be listed.
std::int64_t folderSize(const std::filesystem::path& folder);

// OMBREL_USER_CACHES when it is absolute, else $XDG_CACHE_HOME when absolute, else ~/.cache.
std::optional<std::filesystem::path> userCachesFolder();
// Removes "com.apple.metal" in each named folder of the user caches folder; names that are
// empty, hold "/" or begin with "." are skipped. Never fails.
void clearMetalCaches(const std::vector<std::string>& owners);
// The Game Mode bundle identifiers of the programs, each once.
std::vector<std::string> metalCacheOwners(const std::vector<std::string>& programs);

// ENOSPC or EDQUOT, also underneath a nested exception.
bool isOutOfSpace(const std::exception& error);
// The OmbrelError a clear reports for an error.
OmbrelError clearError(const std::exception& error);

}  // namespace ShaderCache

}  // namespace ombrel
