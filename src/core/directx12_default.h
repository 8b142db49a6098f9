// Whether Try DirectX 12 starts on for a game the player never set it for: only for a game
// without a tuning profile of its own whose compatibility report qualifies and whose launch
// kind fits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/compat_report.h"
#include "core/library_entry.h"
#include "core/tuning_profile.h"

namespace ombrel::DirectX12Default {

// Whether the Battle.net title with this product code lists a program of this file name
// (without regard to case). Store discovery's install() sets it from its table of titles;
// until then no title is known.
using BattlenetProgramLookup =
    std::function<bool(std::string_view code, std::string_view programName)>;
void setBattlenetProgramLookup(BattlenetProgramLookup lookup);

// The launch-kind part: a direct launch always fits, a store app never; a Steam launch
// needs a report of one program rather than of the installed folder, and a Battle.net
// launch also needs the main program to be one of the title's programs.
bool launchAllows(const std::optional<LaunchMethod>& launch,
                  const std::optional<std::string>& mainExe, const CompatReport& compat);

bool holds(const std::optional<TuningProfile>& profile, const std::optional<CompatReport>& compat,
           std::optional<std::int64_t> steamAppID, const std::optional<LaunchMethod>& launch,
           const std::optional<std::string>& mainExe);

}  // namespace ombrel::DirectX12Default
