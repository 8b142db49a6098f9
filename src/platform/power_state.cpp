/*
 * Reads the power source from small sysfs text files; currentOn then adds the low-power mode and
 * the thermal level to that result, and current does the same without a bus.
 */
#include "platform/power_state.h"

#include <fstream>
#include <string>
#include <system_error>

#include "platform/idle_time.h"
#include "platform/thermal_zones.h"

namespace ombrel {

namespace {

// The first line of a sysfs attribute, empty when it can't be read.
std::string attribute(const std::filesystem::path& supply, const char* name) {
  std::ifstream file(supply / name);
  std::string line;
  if (file) std::getline(file, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

PowerState PowerState::current() { return currentOn(nullptr); }

PowerState PowerState::currentOn(const std::shared_ptr<DBusConnection>& bus) {
  PowerState state = read("/sys/class/power_supply");
  state.lowPowerMode = isLowPowerModeEnabled(bus);
  state.thermal = ThermalZones::read("/sys/class/thermal");
  return state;
}

PowerState PowerState::read(const std::filesystem::path& supplies) {
  bool externalOnline = false;
  bool discharging = false;
  std::error_code error;
  // by-path: the system's folders
  for (std::filesystem::directory_iterator it(supplies, error), end; !error && it != end;
       it.increment(error)) {
    // An unreadable type comes back empty, matches neither branch and so leaves the entry out.
    const std::string type = attribute(it->path(), "type");
    if (type == "Mains" || type == "USB" || type == "USB_C") {
      if (attribute(it->path(), "online") == "1") externalOnline = true;
    } else if (type == "Battery") {
      if (attribute(it->path(), "status") == "Discharging") discharging = true;
    }
  }
  PowerState state;
  // Both flags can be true, as when a weak charger is online while the battery still drains; that
  // counts as mains. A computer without a battery never sets discharging, so it is on mains too.
  state.onBattery = discharging && !externalOnline;
  return state;
}

}  // namespace ombrel
