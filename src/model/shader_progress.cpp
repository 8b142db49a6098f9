/*
 * Turns a cache's pipeline counts into a checked pair of ready and learned.
 */
#include "model/shader_progress.h"

#include "graphics/shader_cache.h"

namespace ombrel {

std::optional<ShaderProgress> ShaderProgress::make(std::int64_t gettingReady,
                                                   std::int64_t learned) {
  // With 3 getting ready of 10 learned, 7 are ready and the fraction is 0.7; 10 of 10 gives 0, 11
  // of 10 none.
  if (gettingReady < 1 || gettingReady > learned) return std::nullopt;
  return ShaderProgress{.ready = learned - gettingReady, .learned = learned};
}

std::optional<std::int64_t> ShaderProgress::learnedIn(const std::filesystem::path& cacheFolder) {
  const auto summary = OwnPipelineCache::summary(cacheFolder / "pipelines");
  if (!summary) return std::nullopt;
  return summary->learned;
}

double ShaderProgress::fraction() const {
  if (learned < 1) return 0;
  return static_cast<double>(ready) / static_cast<double>(learned);
}

}  // namespace ombrel
