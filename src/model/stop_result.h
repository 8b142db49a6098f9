// What asking a running game to close came to.
#pragma once

#include <array>
#include <utility>

#include "base/enum_text.h"

namespace ombrel {

enum class StopResult {
  // None of the game's processes runs any more.
  closed,
  // Asked, and some of its processes still run.
  stillRunning,
  // No request could be sent: no engine to send it through, or asking failed.
  notAsked,
};

template <>
struct EnumText<StopResult> {
  static constexpr std::array cases{std::pair{StopResult::closed, "closed"},
                                    std::pair{StopResult::stillRunning, "stillRunning"},
                                    std::pair{StopResult::notAsked, "notAsked"}};
};

}  // namespace ombrel
