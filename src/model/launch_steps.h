// Which launch step a progress report belongs to. The starters send their texts in English or
// through the localiser; the step is read from either form on the working side and travels
// with the report.
#pragma once

#include <optional>
#include <string_view>

#include "core/launch_progress.h"
#include "core/store.h"

namespace ombrel::LaunchSteps {

// None when the text names no step of the launch of a game of that store and title.
std::optional<LaunchProgress::Step> stepOf(std::string_view text, const std::optional<Store>& store,
                                           std::string_view gameTitle);

}  // namespace ombrel::LaunchSteps
