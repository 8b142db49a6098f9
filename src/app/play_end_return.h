// Whether the app comes back when play ends: the library window forward with the game
// selected, only out of hiding without the focus, or nothing. Pure rules on two snapshots.
#pragma once

#include <optional>
#include <string>

#include "base/date.h"

namespace ombrel {

struct ViewState;

namespace PlayEndReturn {

enum class Front { ombrel, windowsProgram, desktop, otherApp };

struct Plan {
  std::string gameID;
  std::string title;
  std::optional<std::string> issueID;
  std::optional<std::string> issueTitle;
  bool unhide = false;
  bool show = false;
  bool operator==(const Plan&) const = default;
};

// True without a front change on record; otherwise when the input is more recent than the
// front change, counting back at most 15 s.
bool userActive(const std::optional<Date>& frontSince, const Date& now, double idleSeconds);

std::optional<Plan> plan(const ViewState& last, const ViewState& next, bool hidForPlay, Front front,
                         bool userActive);

}  // namespace PlayEndReturn

}  // namespace ombrel
