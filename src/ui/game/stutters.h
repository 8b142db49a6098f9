// What counts as a stutter on every read-out of a run: the last-run card, the run history,
// the performance summary's rate and its chart's dots. One rule, so that the card never says
// "no hitches" of a run the summary shows stuttering.
#pragma once

#include <cstdint>
#include <optional>

namespace ombrel {

struct FrameSummary;

namespace Stutters {

// A frame longer than this (ms) is a stutter; exactly this is not. The frame statistics count
// the frames over it (over50, stuttersOver50ms) with the same bound.
inline constexpr double overMilliseconds = 50;

// The run's frames over 50 ms. A frame over 100 ms is one of them, so a summary that counted
// only those (an older or a made-up one) still counts them. None when the summary counted
// neither: nothing is then said of hitches.
std::optional<std::int64_t> count(const FrameSummary& summary);

}  // namespace Stutters
}  // namespace ombrel
