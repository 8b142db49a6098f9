// The notice of a play that just ended.
#pragma once

#include <cstddef>
#include <string>

#include "base/date.h"
#include "base/hashing.h"

namespace ombrel {

struct SessionEnd {
  std::string gameID{};
  // Seconds played.
  double played = 0;
  Date ended{};
  // The interface offers a run report for this play.
  bool offersReport = false;

  // The least play that counts: a shorter one leaves no notice.
  static constexpr double minimumPlayed = 60;
  // Seconds after `ended` at which the notice is dropped.
  static constexpr double lifetime = 900;

  bool operator==(const SessionEnd&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::SessionEnd> {
  std::size_t operator()(const ombrel::SessionEnd& end) const noexcept {
    return ombrel::hashing::all(end.gameID, end.played, end.ended, end.offersReport);
  }
};
