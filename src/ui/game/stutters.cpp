/*
 * Takes the largest of both counts and zero, so 7 and a missing one give 7.
 */
#include "ui/game/stutters.h"

#include <algorithm>

#include "compat/game_page_sources.h"

namespace ombrel::Stutters {

std::optional<std::int64_t> count(const FrameSummary& summary) {
  if (!summary.over50 && !summary.over100) return std::nullopt;
  return std::max<std::int64_t>({summary.over50.value_or(0), summary.over100.value_or(0), 0});
}

}  // namespace ombrel::Stutters
