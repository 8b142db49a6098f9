// Which engine versions the app offers the source code of: the engine in use and the one
// the app carries. The Engine pane lists them; the palette only asks whether there are any.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "engine/engine_release.h"

namespace ombrel::EngineSources {

// The installed engine's version first, then the app's own when it is another; blank
// versions are left out.
inline std::vector<std::string> versions(const std::optional<std::string>& installed,
                                         const std::optional<std::string>& bundled) {
  std::vector<std::string> found;
  for (const std::optional<std::string>& version : {installed, bundled}) {
    if (!version) continue;
    std::string trimmed = Unicode::trimmedWhitespace(*version);
    if (trimmed.empty()) continue;
    if (!found.empty() && found.front() == trimmed) continue;
    found.push_back(std::move(trimmed));
  }
  return found;
}

// The version of the engine the app carries: the first release of its own that has an archive.
inline std::optional<std::string> bundledVersion(const std::vector<EngineRelease>& baseline) {
  for (const EngineRelease& release : baseline)
    if (release.kind() == "bundled") return release.runtimeVersion;
  return std::nullopt;
}

// Whether the palette offers the engine's source code: the app's own engine counts only
// outside demo mode, where the app's resources are the player's.
inline bool shown(const std::optional<std::string>& installed,
                  const std::optional<std::string>& bundled, bool demo) {
  return !versions(installed, demo ? std::nullopt : bundled).empty();
}

}  // namespace ombrel::EngineSources
