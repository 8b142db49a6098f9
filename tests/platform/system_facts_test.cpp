/*
 * Checks how facts about the machine are derived from kernel text, live system calls and a D-Bus
 * daemon. The text parsers take their input as an argument and so run on fixed samples, while the
 * volume, kernel and memory facts come from the machine that runs the test. The power tests lay
 * out thermal zones or power supplies as files in temporary folders, pass those paths in, and
 * compare what is read with a table of cases.
 */
#include "platform/system_facts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbus.h"
#include "platform/idle_time.h"
#include "support/private_bus.h"
#include "support/stand_in_power_profiles.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// The type stands after the lone dash, and the number of optional fields before that dash varies:
// none for 254:0, one for /home, two for /dev/shm. Taking the type from a fixed column would
// therefore fail. Device 0:45 is mounted twice with the same type, and the last line has none of
// the expected fields.
constexpr const char* kMountinfo =
    "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
    "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
    "35 30 0:31 / /dev/shm rw,relatime shared:4 master:1 - tmpfs tmpfs rw,size=24678068k\n"
    "40 32 0:45 /@home /home rw,relatime shared:7 - btrfs /dev/sda2 rw,subvol=/@home\n"
    "41 32 0:45 /@home /mnt/home\\040copy rw,relatime - btrfs /dev/sda2 rw\n"
    "broken line\n";

TEST(SystemFactsMountType, FindsTheMountOfTheDevice) {
  EXPECT_EQ(SystemFacts::mountType(kMountinfo, 254, 0), "ext4");
  EXPECT_EQ(SystemFacts::mountType(kMountinfo, 0, 31), "tmpfs");  // after optional fields
  EXPECT_EQ(SystemFacts::mountType(kMountinfo, 0, 45), "btrfs");
  // No row has device 8:1, so the search has to get past the malformed last line as well and still
  // end without a value.
  EXPECT_FALSE(SystemFacts::mountType(kMountinfo, 8, 1).has_value());
  EXPECT_FALSE(SystemFacts::mountType("", 254, 0).has_value());
}

TEST(SystemFactsFileSystemName, KnowsTheCommonMagicNumbers) {
  EXPECT_EQ(SystemFacts::fileSystemName(std::int64_t{0xEF53}), "ext4");
  // This number is above the signed 32-bit maximum, so it has to stay in 64 bits; narrowed to 32
  // it would turn negative and no longer match.
  EXPECT_EQ(SystemFacts::fileSystemName(std::int64_t{0x9123683E}), "btrfs");
  EXPECT_EQ(SystemFacts::fileSystemName(std::int64_t{0x4D44}), "vfat");
  EXPECT_FALSE(SystemFacts::fileSystemName(std::int64_t{0x12345678}).has_value());
}

TEST(SystemFactsVolume, ReadsTheFactsOfARealFolder) {
  testing::TempDir folder;
  const auto facts = SystemFacts::volume(folder.path());
  ASSERT_TRUE(facts.has_value());
  // The temporary folder may lie on any file system, so only the presence of a name can be
  // expected, not a particular one.
  EXPECT_TRUE(facts->fileSystem.has_value());
  EXPECT_FALSE(facts->readOnly);
  EXPECT_TRUE(facts->writable);
  EXPECT_FALSE(SystemFacts::volume(folder / "missing").has_value());
}

TEST(SystemFactsVolume, CaseFoldingFileSystems) {
  for (const char* type : {"vfat", "exfat", "ntfs3"}) {
    EXPECT_FALSE(SystemFacts::isCaseSensitive(type)) << type;
  }
  for (const char* type : {"ext4", "btrfs", "xfs", "tmpfs"}) {
    EXPECT_TRUE(SystemFacts::isCaseSensitive(type)) << type;
  }
}

TEST(SystemFactsTexts, CpuBrandAndDistribution) {
  // Two processors give different model names, and the first one is the result. The tab between
  // key and colon must not end up in the match or the value.
  EXPECT_EQ(SystemFacts::cpuBrand("processor\t: 0\nvendor_id\t: AuthenticAMD\n"
                                  "model name\t: AMD Ryzen 9 7950X 16-Core Processor\n"
                                  "processor\t: 1\nmodel name\t: other\n"),
            "AMD Ryzen 9 7950X 16-Core Processor");
  // Without a model name line the result is an empty string, not an empty optional.
  EXPECT_EQ(SystemFacts::cpuBrand("processor : 0\n"), "");

  // PRETTY_NAME wins even though NAME comes first in the text; the next case has only NAME and
  // falls back to it, with single quotes removed.
  EXPECT_EQ(SystemFacts::distribution(
                "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(SystemFacts::distribution("NAME='Arch Linux'\nID=arch\n"), "Arch Linux");
  // Escaped quotes inside the value are unescaped and do not end it.
  EXPECT_EQ(SystemFacts::distribution("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
  EXPECT_EQ(SystemFacts::distribution(""), "");
}

TEST(SystemFactsMacOS, LinuxHasNoMacOSVersion) {
  EXPECT_EQ(SystemFacts::macOSVersion(), std::nullopt);
  EXPECT_FALSE(SystemFacts::kernelRelease().empty());
  EXPECT_GT(SystemFacts::physicalMemory(), 0u);
}

// What the power facts were read from: a profile only where power-profiles-daemon answers,
// heat only where a thermal zone reports a temperature, the source only where a supply tells
// its state; nothing is taken for a default.
TEST(SystemFactsPower, TellsOnlyWhatWasRead) {
  struct Case {
    std::optional<std::string> profile;  // none: no daemon on the bus
    // A zone's temperature file; none: no zone reports one.
    std::optional<std::string> temperature;
    // Compared as a whole, so a field that should have stayed empty fails the case just as a wrong
    // value does.
    SystemFacts::PowerReading reading;
  };
  using Thermal = PowerState::Thermal;
  // The zone's only trip is critical at 100000, so 45000 reads as nominal and 101000 as critical.
  // The source is empty in each row because the supplies path handed in does not exist.
  const Case cases[] = {
      {std::nullopt,
       std::nullopt,
       {.onBattery = std::nullopt, .powerSaver = std::nullopt, .thermal = std::nullopt}},
      {"power-saver",
       std::nullopt,
       {.onBattery = std::nullopt, .powerSaver = true, .thermal = std::nullopt}},
      {"balanced",
       "45000\n",
       {.onBattery = std::nullopt, .powerSaver = false, .thermal = Thermal::nominal}},
      {std::nullopt,
       "101000\n",
       {.onBattery = std::nullopt, .powerSaver = std::nullopt, .thermal = Thermal::critical}},
      {std::nullopt,
       "unreadable",
       {.onBattery = std::nullopt, .powerSaver = std::nullopt, .thermal = std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile.value_or("no daemon") + ", " + c.temperature.value_or("no zone"));
    // A new bus for each case keeps one case's daemon from answering in the next. The daemon and
    // the connection are declared after it and so are destroyed before it.
    testing::PrivateBus bus;
    // The skip returns from the whole test, so the remaining cases are not run either.
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    std::optional<testing::StandInPowerProfiles> daemon;
    if (c.profile) {
      daemon.emplace(bus.address(), *c.profile);
      ASSERT_TRUE(daemon->ready());
    }
    const std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection);
    testing::TempDir zones;
    // A cooling device is no thermal zone.
    testing::writeFile(zones / "cooling_device0/temp", "40000\n");
    if (c.temperature) {
      testing::writeFile(zones / "thermal_zone0/temp", *c.temperature);
      testing::writeFile(zones / "thermal_zone0/trip_point_0_temp", "100000\n");
      testing::writeFile(zones / "thermal_zone0/trip_point_0_type", "critical\n");
    } else {
      // This zone exists but has no temperature file, so a folder with the right name alone must
      // not count as a report.
      testing::writeFile(zones / "thermal_zone1/type", "acpitz\n");
    }
    EXPECT_EQ(SystemFacts::activePowerProfile(*connection), c.profile);
    // For the "unreadable" case the temperature file is there, yet this must be false: the content
    // has to parse as a number.
    EXPECT_EQ(SystemFacts::thermalZoneReports(zones.path()), c.reading.thermal.has_value());
    EXPECT_EQ(SystemFacts::powerReading(connection, zones.path(), "/no/such/power/supplies"),
              c.reading);
    // The updates' low-power check reads the same profile.
    EXPECT_EQ(isLowPowerModeEnabled(connection), c.reading.powerSaver.value_or(false));
  }
}

// The power source is read only where a supply tells its state: a folder without supplies, or
// with supplies that tell nothing, reads as unknown rather than plugged in.
TEST(SystemFactsPower, TheSourceIsReadOnlyFromASupplyThatTellsIt) {
  struct Case {
    const char* name;
    // Each supply's files, by path under the supplies folder.
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<bool> onBattery;
  };
  const std::vector<Case> cases{
      {"no supply", {}, std::nullopt},
      {"a mains supply without its online state", {{"AC/type", "Mains\n"}}, std::nullopt},
      {"a supply of another kind",
       {{"ucsi/type", "Wireless\n"}, {"ucsi/online", "1\n"}},
       std::nullopt},
      {"mains online", {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}}, false},
      {"a battery charging", {{"BAT0/type", "Battery\n"}, {"BAT0/status", "Charging\n"}}, false},
      {"a battery discharging",
       {{"BAT0/type", "Battery\n"}, {"BAT0/status", "Discharging\n"}},
       true},
      {"a battery discharging beside mains offline",
       {{"AC/type", "Mains\n"},
        {"AC/online", "0\n"},
        {"BAT0/type", "Battery\n"},
        {"BAT0/status", "Discharging\n"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir supplies;
    testing::TempDir zones;
    for (const auto& [path, text] : c.files) testing::writeFile(supplies / path, text);
    // Both calls must agree: the supplies count as reporting exactly when the reading has a
    // source.
    EXPECT_EQ(SystemFacts::powerSupplyReports(supplies.path()), c.onBattery.has_value());
    // With no connection and an empty zones folder, the supplies are the only input left, so only
    // the source is compared.
    EXPECT_EQ(SystemFacts::powerReading(nullptr, zones.path(), supplies.path()).onBattery,
              c.onBattery);
  }
}

}  // namespace
}  // namespace ombrel
