// This computer's facts for onboarding and the system warnings, from what Linux tells: the
// processor's name, the memory, the distribution's name and the data volume's free space.
// x86_64 programs always run here, so the translation layer counts as present. The system
// version rules apply only where the system reports a macOS version; Linux reports none, so
// there the system counts as supported and never as a beta.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "compat/game_check_mac.h"
#include "core/mac_check.h"
#include "platform/system_facts.h"

namespace ombrel {

struct SystemCheckProbe {
  GameCheck::MacFacts::Probe facts;
  std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeBytes;
  std::function<std::optional<bool>()> rosetta;
  // What 32-bit Windows programs need here; empty: not asked.
  std::function<std::optional<SystemFacts::ThirtyTwoBitSupport>()> thirtyTwoBit;
  // The running macOS version; none where the system is no macOS.
  std::function<std::optional<SystemVersion>()> macOSVersion;
  // The app's own minimum system version.
  std::string appMinimum;

  // Reads proc/cpuinfo, proc/meminfo and etc/os-release below `root`.
  static SystemCheckProbe live(const std::filesystem::path& root = "/");

  // The facts, with the free space of the volume holding `dataRoot`. Never fails: what
  // can't be told stays empty.
  // The system must be at least the higher of the app's minimum and `engineMinimumMacOS`
  // (when that parses).
  MacCheck check(const std::filesystem::path& dataRoot,
                 const std::optional<std::string>& engineMinimumMacOS = std::nullopt) const;
};

}  // namespace ombrel
