// The games being played with their program names and start times, as the menu bar's live
// frame rate reads them.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"

namespace ombrel::LiveFrames {

struct Session {
  std::string gameID;
  std::vector<std::string> exes;
  Date since;
  bool operator==(const Session&) const = default;
};

}  // namespace ombrel::LiveFrames
