// The texts of the list of a game's recent runs: its title, each run's measured numbers, and
// the spoken value of the bar chart of average frame rates.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_page_facts.h"

namespace ombrel::RunHistoryCopy {

inline constexpr const char* caption = "Average FPS per run, oldest first.";
inline constexpr const char* notMeasured = "Not measured";

// "Your last run", "Your last 4 runs".
std::string title(std::size_t count);
// "58 FPS, 1% low 31, no hitches" with no closing period; none without a frame rate.
std::optional<std::string> row(const std::optional<FrameSummary>& frames);
// Each average as its whole number, or "not measured", joined with ", ".
std::string barsValue(const std::vector<std::optional<double>>& averages);

}  // namespace ombrel::RunHistoryCopy
