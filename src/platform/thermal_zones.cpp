/*
 * Rates each thermal zone by the most severe trip point its temperature has reached, and returns
 * the highest rating of all zones. Files that are missing or don't hold a plain number count as
 * absent, so an unreadable zone rates nominal and can't raise the result.
 */
#include "platform/thermal_zones.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace ombrel::ThermalZones {

namespace {

std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// Millidegrees Celsius, as the zone files hold them.
std::optional<long long> number(const std::filesystem::path& file) {
  const std::string text = firstLine(file);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole line must be a number: "45000" gives 45000, while "45000 C" or an empty line gives
  // nullopt.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

PowerState::Thermal levelOf(const std::string& tripType) {
  if (tripType == "critical") return PowerState::Thermal::critical;
  if (tripType == "hot") return PowerState::Thermal::serious;
  if (tripType == "passive") return PowerState::Thermal::fair;
  return PowerState::Thermal::nominal;
}

// At 96000, with a passive point at 95000 and a critical one at 105000, only the first is reached
// and the zone is fair. std::max needs the Thermal values declared from coolest to hottest.
PowerState::Thermal zoneLevel(const std::filesystem::path& zone) {
  const std::optional<long long> temperature = number(zone / "temp");
  if (!temperature) return PowerState::Thermal::nominal;
  PowerState::Thermal level = PowerState::Thermal::nominal;
  // Drivers number their trip points from 0 without gaps.
  for (int trip = 0; trip < 64; ++trip) {
    const std::string prefix = "trip_point_" + std::to_string(trip);
    const std::optional<long long> at = number(zone / (prefix + "_temp"));
    if (!at) break;
    // Points at zero or below are passed over, as nearly any temperature would reach them; the
    // later ones are still read.
    if (*at > 0 && *temperature >= *at)
      level = std::max(level, levelOf(firstLine(zone / (prefix + "_type"))));
  }
  return level;
}

}  // namespace

PowerState::Thermal read(const std::filesystem::path& zones) {
  PowerState::Thermal hottest = PowerState::Thermal::nominal;
  // With the error code nothing is thrown: a missing folder gives nominal, and a failure midway
  // keeps the hottest level found so far.
  std::error_code error;
  // by-path: the system's folders
  for (std::filesystem::directory_iterator it(zones, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().starts_with("thermal_zone")) continue;
    hottest = std::max(hottest, zoneLevel(it->path()));
  }
  return hottest;
}

}  // namespace ombrel::ThermalZones
