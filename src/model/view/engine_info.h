// The engine facts the views show: the engine in use, the one the previous-engine setting
// falls back to, and their feature flags.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/hashing.h"
#include "engine/engine_features.h"

namespace ombrel {

struct EngineInfo {
  std::optional<std::string> version;
  std::optional<std::string> previousVersion;
  bool usingPrevious = false;
  EngineFeatures features;
  // Shown in place of `features` when set.
  std::optional<EngineFeatures> labelFeatures;

  const EngineFeatures& displayedFeatures() const {
    return labelFeatures ? *labelFeatures : features;
  }
  // The source archive of the engine in use; none without a version.
  std::optional<std::string> sourceURL() const;

  bool operator==(const EngineInfo&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::EngineInfo> {
  std::size_t operator()(const ombrel::EngineInfo& info) const noexcept {
    return ombrel::hashing::all(info.version, info.previousVersion, info.usingPrevious,
                                info.features, info.labelFeatures);
  }
};
