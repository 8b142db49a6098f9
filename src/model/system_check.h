// This computer's facts for onboarding and the system warnings, from what Linux tells: the
// processor's name, the memory, the distribution's name and the data volume's free space.
// x86_64 programs always run here, so the translation layer counts as present, and no
// system version rule applies, so the system counts as supported and never as a beta.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "compat/game_check_mac.h"
#include "core/mac_check.h"

namespace ombrel {

struct SystemCheckProbe {
  GameCheck::MacFacts::Probe facts;
  std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeBytes;
  std::function<std::optional<bool>()> rosetta;

  // Reads proc/cpuinfo, proc/meminfo and etc/os-release below `root`.
  static SystemCheckProbe live(const std::filesystem::path& root = "/");

  // The facts, with the free space of the volume holding `dataRoot`. Never fails: what
  // can't be told stays empty.
  MacCheck check(const std::filesystem::path& dataRoot) const;
};

}  // namespace ombrel
