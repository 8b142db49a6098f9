// How much disk a shader cache may take for the player's size: the engine's own pipeline
// cache and Mesa's shader cache are both given it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/shader_cache_size.h"

namespace ombrel {

// The budget in MB: for automatic, from the physical memory (256 below 4 GiB + 16 MiB, at
// least 2048 from 16 GiB on, at most 4096); the fixed budget of every other size.
constexpr std::int64_t budgetMB(ShaderCacheSize size, std::uint64_t memory) {
  switch (size) {
    case ShaderCacheSize::gb2:
      return 2048;
    case ShaderCacheSize::gb4:
      return 4096;
    case ShaderCacheSize::gb8:
      return 8192;
    case ShaderCacheSize::gb16:
      return 16384;
    case ShaderCacheSize::unlimited:
      return 1'048'576;
    case ShaderCacheSize::automatic:
      break;
  }
  const std::uint64_t slices = memory / 16'777'216;
  std::uint64_t budget = slices;
  if (slices < 257) {
    budget = 256;
  } else if (memory >= 17'179'869'184ULL) {
    budget = std::max<std::uint64_t>(slices, 2048);
  }
  return static_cast<std::int64_t>(std::min<std::uint64_t>(budget, 4096));
}

}  // namespace ombrel
