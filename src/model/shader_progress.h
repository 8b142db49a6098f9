// Of the pipelines learned for a cache, how many are prepared: the count the game page's
// shader line shows beside its meter while shaders are being made ready.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ombrel {

struct ShaderProgress {
  std::int64_t ready = 0;
  std::int64_t learned = 0;

  // From the pipelines still getting ready and the learned count: none when nothing is left
  // to prepare, or when more is left than was learned (the cache changed since it was read).
  static std::optional<ShaderProgress> make(std::int64_t gettingReady, std::int64_t learned);

  // The learned count of the engine's own pipeline cache summary in the cache folder's
  // "pipelines"; none without a readable summary. Reads a file: keep it off the main thread.
  static std::optional<std::int64_t> learnedIn(const std::filesystem::path& cacheFolder);

  // ready / learned; 0 with nothing learned.
  double fraction() const;

  bool operator==(const ShaderProgress&) const = default;
};

}  // namespace ombrel
