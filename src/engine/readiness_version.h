// The system-version rules of the readiness checks: which minimum applies, how version
// texts read and print, and the version this machine reports. Readiness (engine/readiness.h)
// offers them under its own name; code that needs only these includes this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_facts.h"

namespace ombrel {

struct ReadinessVersion {
  static constexpr std::int64_t newestKnownMacOS = 27;
  // The app's own minimum system version.
  static constexpr std::string_view appMinimumMacOS = "26.5";

  // The minimum that applies: the engine's when it parses and is above the app's.
  static std::string requiredMacOS(const std::string& app,
                                   const std::optional<std::string>& engine);
  // One to three non-negative decimal integers separated by "."; minor and patch default
  // to 0.
  static std::optional<SystemVersion> parseVersion(const std::optional<std::string>& text);
  // "26.5", "26.5.1", "27.0": the patch only when it is 1 or more.
  static std::string versionText(const SystemVersion& version);
  static bool isAtLeast(const SystemVersion& version, const SystemVersion& minimum);
  // The system version the app's version rules see; nullopt where they don't apply (on
  // Linux, always).
  static std::optional<SystemVersion> currentMacOS();
};

}  // namespace ombrel
