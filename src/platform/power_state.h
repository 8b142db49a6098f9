// The computer's power facts: whether it runs on battery, whether a low-power mode is on and
// how hot it runs.
#pragma once

#include <filesystem>
#include <memory>

namespace ombrel {

class DBusConnection;

struct PowerState {
  enum class Thermal { nominal, fair, serious, critical };

  bool onBattery = false;
  bool lowPowerMode = false;
  Thermal thermal = Thermal::nominal;

  bool operator==(const PowerState&) const = default;

  // The power source now, from /sys/class/power_supply, the hottest thermal zone of
  // /sys/class/thermal, and low-power mode from power-profiles-daemon's "power-saver"
  // profile (off without the daemon), asked on the system bus.
  static PowerState current();
  // The same with the power profile asked on `bus`.
  static PowerState currentOn(const std::shared_ptr<DBusConnection>& bus);
  // The same from a power-supply folder laid out like /sys/class/power_supply: on battery
  // when no mains or USB supply is online and a battery reports "Discharging". A folder
  // that can't be read gives the mains state.
  static PowerState read(const std::filesystem::path& supplies);
};

}  // namespace ombrel
