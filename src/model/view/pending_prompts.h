// Prompts the view state carries whose own subsystems are not here yet: the Battle.net
// region choice and the battery preset offer. Their empty values are what the snapshot holds
// until those subsystems fill them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/store.h"

namespace ombrel {

// The Battle.net region choice of the store set-up.
struct StoreChoiceState {
  BattlenetRegion suggested = BattlenetRegion::global;
  std::vector<BattlenetRegion> shown;
  std::set<BattlenetRegion> setUp;
  bool chosen = false;
  bool operator==(const StoreChoiceState&) const = default;
};

// The offer of the battery preset for a game played on battery.
struct BatteryTip {
  std::string gameID;
  bool applied = false;
  bool operator==(const BatteryTip&) const = default;
};

}  // namespace ombrel
