// The computer's power facts: whether it runs on battery, whether a low-power mode is on and
// how hot it runs.
#pragma once

#include <filesystem>

namespace ombrel {

struct PowerState {
  enum class Thermal { nominal, fair, serious, critical };

  bool onBattery = false;
  bool lowPowerMode = false;
  Thermal thermal = Thermal::nominal;

  bool operator==(const PowerState&) const = default;

  // The power source now, from /sys/class/power_supply, and the hottest thermal zone of
  // /sys/class/thermal. Linux has no system-wide low-power mode the app could read, so it
  // reads as off.
  static PowerState current();
  // The same from a power-supply folder laid out like /sys/class/power_supply: on battery
  // when no mains or USB supply is online and a battery reports "Discharging". A folder
  // that can't be read gives the mains state.
  static PowerState read(const std::filesystem::path& supplies);
};

}  // namespace ombrel
