/*
 * Checks how the trip points and temperatures of thermal zones become one thermal level. Each case
 * is written out as a folder of zone files, read back through ThermalZones::read, and compared
 * with the expected level.
 */
#include "platform/thermal_zones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace ombrel {
namespace {

struct Zone {
  std::string temp;
  std::vector<std::pair<std::string, std::string>> trips;  // type, temperature
};

struct ThermalCase {
  const char* name;
  std::vector<Zone> zones;
  PowerState::Thermal expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
[[maybe_unused]] void PrintTo(const ThermalCase& c, std::ostream* out) { *out << c.name; }

class ThermalZonesRead : public ::testing::TestWithParam<ThermalCase> {};

TEST_P(ThermalZonesRead, TheHottestZoneSetsTheLevel) {
  testing::TempDir folder;
  int number = 0;
  for (const Zone& zone : GetParam().zones) {
    // Zones and trips are numbered from 0 in the order listed; a trip's type and temperature files
    // share the same prefix.
    const auto path = folder / ("thermal_zone" + std::to_string(number++));
    testing::writeFile(path / "temp", zone.temp + "\n");
    for (std::size_t trip = 0; trip < zone.trips.size(); ++trip) {
      const std::string prefix = "trip_point_" + std::to_string(trip);
      testing::writeFile(path / (prefix + "_type"), zone.trips[trip].first + "\n");
      testing::writeFile(path / (prefix + "_temp"), zone.trips[trip].second + "\n");
    }
  }
  // A cooling device beside the zones is no zone.
  testing::writeFile(folder / "cooling_device0/cur_state", "3\n");
  EXPECT_EQ(ThermalZones::read(folder.path()), GetParam().expected);
}

const std::vector<std::pair<std::string, std::string>> laptop{
    {"passive", "85000"}, {"hot", "95000"}, {"critical", "105000"}};

// With the laptop trips, 85000 reaches passive exactly and is already fair, while 90000 lies
// between 85000 and 95000 and stays fair. An active trip does not raise the level even when
// passed, as 70000 over 60000 shows. A trip at 0 counts as unset; otherwise 70000 would read as
// critical.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThermalZonesRead,
    ::testing::Values(
        ThermalCase{"no zones", {}, PowerState::Thermal::nominal},
        ThermalCase{"cool", {{"45000", laptop}}, PowerState::Thermal::nominal},
        ThermalCase{"passive", {{"85000", laptop}}, PowerState::Thermal::fair},
        ThermalCase{"hot", {{"96000", laptop}}, PowerState::Thermal::serious},
        ThermalCase{"critical", {{"105000", laptop}}, PowerState::Thermal::critical},
        ThermalCase{"hottest of two", {{"45000", laptop}, {"90000", laptop}},
                    PowerState::Thermal::fair},
        ThermalCase{"unreadable temperature", {{"n/a", laptop}}, PowerState::Thermal::nominal},
        ThermalCase{"active trips only", {{"70000", {{"active", "60000"}}}},
                    PowerState::Thermal::nominal},
        ThermalCase{"unset trip", {{"70000", {{"critical", "0"}}}},
                    PowerState::Thermal::nominal}));

TEST(ThermalZonesRead, AMissingFolderIsNominal) {
  EXPECT_EQ(ThermalZones::read("/nonexistent/thermal"), PowerState::Thermal::nominal);
}

}  // namespace
}  // namespace ombrel
