#include "ui/game/stutters.h"

#include <algorithm>

#include "compat/game_page_sources.h"

namespace ombrel::Stutters {

std::int64_t count(const FrameSummary& summary) {
  return std::max<std::int64_t>({summary.over50, summary.over100, 0});
}

}  // namespace ombrel::Stutters
