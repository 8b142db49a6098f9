// Short facts of a tuning profile that the game page and the game check share.
#pragma once

#include <optional>
#include <string>

#include "core/tuning_profile.h"

namespace ombrel::ProfileFacts {

struct Fact {
  std::string tag;
  std::string line;

  bool operator==(const Fact&) const = default;
};

// For online play that is single-player only or may break after a patch: its tag and the
// profile's own line, else a sentence about its anti-cheat. None when online play works or
// is unknown.
std::optional<Fact> online(const TuningProfile& profile);

}  // namespace ombrel::ProfileFacts
