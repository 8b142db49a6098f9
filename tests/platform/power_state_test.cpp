#include "platform/power_state.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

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
    testing::writeFile(folder / supply.name / "type", supply.type + "\n");
    testing::writeFile(folder / supply.name / supply.attribute, supply.value + "\n");
  }
  const PowerState state = PowerState::read(folder.path());
  EXPECT_EQ(state.onBattery, GetParam().onBattery);
  EXPECT_FALSE(state.lowPowerMode);
  EXPECT_EQ(state.thermal, PowerState::Thermal::nominal);
}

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

// power-profiles-daemon as Debian 12 names it, serving its ActiveProfile.
class StandInPowerProfiles {
 public:
  StandInPowerProfiles(const std::string& address, std::string profile)
      : profile_(std::move(profile)) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/net/hadess/PowerProfiles",
                                 "net.hadess.PowerProfiles", vtable, this) < 0 ||
        sd_bus_request_name(bus, "net.hadess.PowerProfiles", 0) < 0) {
      sd_bus_unref(bus);
      return;
    }
    bus_ = bus;
    worker_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        int r = 0;
        {
          std::scoped_lock guard(lock_);
          r = sd_bus_process(bus_, nullptr);
        }
        if (r < 0) return;
        if (r == 0) sd_bus_wait(bus_, 50'000);
      }
    });
  }
  ~StandInPowerProfiles() {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  bool ready() const { return bus_ != nullptr; }

 private:
  static int get(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                 void* data, sd_bus_error*) {
    return sd_bus_message_append(reply, "s",
                                 static_cast<StandInPowerProfiles*>(data)->profile_.c_str());
  }
  static constexpr sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("ActiveProfile", "s", get, 0, 0),
      SD_BUS_VTABLE_END};

  std::string profile_;
  std::recursive_mutex lock_;
  sd_bus* bus_ = nullptr;
  std::jthread worker_;
};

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
    std::optional<StandInPowerProfiles> daemon;
    if (c.profile) {
      daemon.emplace(bus.address(), *c.profile);
      ASSERT_TRUE(daemon->ready());
    }
    const std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection);
    EXPECT_EQ(PowerState::currentOn(connection).lowPowerMode, c.lowPowerMode);
  }
}

}  // namespace
}  // namespace ombrel
