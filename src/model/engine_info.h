// The engine facts the views show: the engine in use, the one the previous-engine setting
// falls back to, and their feature flags.
#pragma once

#include <optional>
#include <string>

#include "engine/engine_features.h"

namespace ombrel {

struct EngineInfo {
  std::optional<std::string> version;
  std::optional<std::string> previousVersion;
  bool usingPrevious = false;
  EngineFeatures features;
  std::optional<EngineFeatures> labelFeatures;

  bool operator==(const EngineInfo&) const = default;
};

}  // namespace ombrel
