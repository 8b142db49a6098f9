// Which installed engines must stay, and moving the others to the user's trash. The keep
// rule reads what engine choice and the feed know (the releases, the choice and its
// fallback, the engine in use, the feed's records of its installs); those answers come in
// as EnginePruning::Facts, so the rule itself only looks at the runtimes folder.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"

namespace ombrel {

class RuntimeFolder;

namespace EnginePruning {

// The release engine choice picks now.
struct Chosen {
  std::string runtimeVersion;
  std::vector<std::string> features;

  bool operator==(const Chosen&) const = default;
};

// An engine the feed installed, as the feed state records it.
struct FeedEngine {
  // The feed item's version and the digest of its runtime.json.
  std::optional<std::string> version;
  std::optional<std::string> runtimeSHA256;
  // The record's installation time and whether games have played well on it.
  Date installedAt;
  bool knownGood = false;

  bool operator==(const FeedEngine&) const = default;
};

// Everything the keep rule reads besides the runtimes folder, for one set of settings and
// known releases.
struct Facts {
  // The runtime versions of the app's own releases (kind "bundled").
  std::vector<std::string> appOwnVersions;
  // The runtime versions that releases name as the one they replace.
  std::vector<std::string> previousVersions;
  // Engine choice's pick for the settings and releases, and the version it falls back to.
  std::optional<Chosen> chosen;
  std::optional<std::string> fallbackVersion;
  // The engine version in use for the settings and releases.
  std::optional<std::string> versionInUse;
  // The feed's installed engines, in the feed's order.
  std::vector<FeedEngine> feedEngines;
  // The player's engine choice in the settings, as stored.
  std::optional<std::string> engineID;

  bool operator==(const Facts&) const = default;
};

inline constexpr std::string_view shaderPackV2 = "shader-pack-v2";

// True when the features are not empty and do not hold "shader-pack-v2": engine choice's
// shader-pack guard and the keep rule's last step.
bool lacksShaderPackV2(const std::vector<std::string>& features);

}  // namespace EnginePruning

}  // namespace ombrel
