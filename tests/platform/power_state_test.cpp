/*
 * Tests the two sources of PowerState: a folder of power supply entries, and the power profile
 * daemon asked over D-Bus. The table cases write a small supply folder and read it back, and the
 * last test starts a private bus for each profile, with or without a daemon on it.
 */
#include "platform/power_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dbus.h"
#include "support/private_bus.h"
#include "support/stand_in_power_profiles.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Becomes a subfolder called by its name, holding a "type" file and one attribute file.
struct Supply {
  std::string name;
  std::string type;
  std::string attribute;  // "online" for external supplies, "status" for batteries
  std::string value;
};

struct PowerCase {
  const char* name;
  std::vector<Supply> supplies;
  bool onBattery;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const PowerCase& c, std::ostream* out) { *out << c.name; }

class PowerStateRead : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerStateRead, TellsWhetherTheComputerRunsOnBattery) {
  testing::TempDir folder;
  for (const Supply& supply : GetParam().supplies) {
    // Attributes in sysfs end with a newline, so the reader has to match values that carry one.
    testing::writeFile(folder / supply.name / "type", supply.type + "\n");
    testing::writeFile(folder / supply.name / supply.attribute, supply.value + "\n");
  }
  const PowerState state = PowerState::read(folder.path());
  EXPECT_EQ(state.onBattery, GetParam().onBattery);
  EXPECT_FALSE(state.lowPowerMode);
  EXPECT_EQ(state.thermal, PowerState::Thermal::nominal);
}

// An external supply that is online outweighs a discharging battery, as in ChargedOnUSB. With no
// supplies at all the computer counts as running on mains.
INSTANTIATE_TEST_SUITE_P(
    Supplies, PowerStateRead,
    ::testing::Values(
        PowerCase{"Desktop", {{"AC", "Mains", "online", "1"}}, false},
        PowerCase{"LaptopOnMains",
                  {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "status", "Charging"}},
                  false},
        PowerCase{"LaptopUnplugged",
                  {{"AC", "Mains", "online", "0"}, {"BAT0", "Battery", "status", "Discharging"}},
                  true},
        PowerCase{"ChargedOnUSB",
                  {{"ucsi", "USB", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}},
                  false},
        PowerCase{"BatteryOnly", {{"BAT1", "Battery", "status", "Discharging"}}, true},
        PowerCase{"Nothing", {}, false}),
    [](const ::testing::TestParamInfo<PowerCase>& param) { return param.param.name; });

TEST(PowerState, AMissingFolderReadsAsMains) {
  EXPECT_EQ(PowerState::read("/no/such/power/supplies"), PowerState());
}

TEST(PowerState, LowPowerModeIsThePowerSaverProfile) {
  struct Case {
    std::optional<std::string> profile;  // none: no daemon on the bus
    bool lowPowerMode;
  };
  const Case cases[] = {{"power-saver", true}, {"balanced", false}, {"performance", false},
                        {std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile.value_or("no daemon"));
    testing::PrivateBus bus;
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    // Declared after the bus, so it is destroyed first and the daemon never outlives its bus. Left
    // empty, it gives the case without a daemon.
    std::optional<testing::StandInPowerProfiles> daemon;
    if (c.profile) {
      daemon.emplace(bus.address(), *c.profile);
      // Checked before the query, because a daemon that failed to start would look like no daemon
      // and let the "balanced" and "performance" cases pass for the wrong reason.
      ASSERT_TRUE(daemon->ready());
    }
    const std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection);
    EXPECT_EQ(PowerState::currentOn(connection).lowPowerMode, c.lowPowerMode);
  }
}

}  // namespace
}  // namespace ombrel
