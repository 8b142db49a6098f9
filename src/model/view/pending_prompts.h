// Prompts the view state carries whose own subsystems are not here yet: the Battle.net
// region choice and the battery preset offer. Their empty values are what the snapshot holds
// until those subsystems fill them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "compat/game_setting_key.h"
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

  // The key under which the preferences remember the tip was dismissed for the game.
  static std::string tipID(const std::string& gameID) { return "battery-preset-" + gameID; }
  static std::string message();
  static std::string useTitle();
  static std::string doneText(const std::string& title);
  static std::string dismissTitle();
  // Seconds the done text stays before the tip goes.
  static constexpr double doneDelay = 6;
  // On battery, not dismissed, the game offers the Battery preset and isn't on it already.
  static bool shouldOffer(bool onBattery, bool dismissed, const GameSettingsSnapshot& snapshot);
};

}  // namespace ombrel
