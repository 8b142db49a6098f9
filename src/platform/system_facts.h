// Facts about the machine the app runs on: its processor, memory and system, and the volume
// a path lies on. The app's rules are written for macOS; where a fact has no Linux meaning
// this layer answers the value the rules need and says so.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/power_state.h"

namespace ombrel {

class DBusConnection;

// A macOS-style version: major, minor, patch.
struct SystemVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;

  bool operator==(const SystemVersion&) const = default;
  auto operator<=>(const SystemVersion&) const = default;
};

// What the app needs to know about the volume a folder lies on.
struct VolumeFacts {
  // The file-system type name ("ext4", "btrfs", "vfat"), nullopt when unknown.
  std::optional<std::string> fileSystem;
  bool readOnly = false;
  bool caseSensitive = true;
  // Whether this process may write there.
  bool writable = true;

  bool operator==(const VolumeFacts&) const = default;
};

namespace SystemFacts {

// The macOS version the app's version rules compare with, or nullopt when the system is no
// macOS and those rules don't apply. Linux is no macOS, so the answer is always nullopt: no
// minimum macOS version (the app's, an engine's, a feed item's) can block anything here.
// The real kernel and distribution are shown in diagnostics only.
std::optional<SystemVersion> macOSVersion();

// The machine name uname reports ("x86_64", "aarch64").
std::string machine();
// True on 64-bit ARM machines, the nearest Linux fact to the Mac's "Apple silicon".
bool appleSilicon();
// True when the processor runs x86_64 programs natively.
bool runsX86_64Natively();

// The processor's marketing name ("model name" of /proc/cpuinfo), empty when unknown.
std::string cpuBrand();
// The first "model name" value of a /proc/cpuinfo text, empty when there is none.
std::string cpuBrand(std::string_view cpuinfo);

// Physical memory in bytes, 0 when unknown.
std::uint64_t physicalMemory();

// The power facts as far as they could be read, for texts that tell them: on battery (from
// /sys/class/power_supply), the power-saver profile where power-profiles-daemon answers on
// the system bus, and how hot the machine runs where a thermal zone reports a temperature.
struct PowerReading {
  // None: no power supply told its state (no mains, USB or battery supply reports one).
  std::optional<bool> onBattery;
  // None: no power-profiles-daemon answered.
  std::optional<bool> powerSaver;
  // None: no thermal zone reports a temperature (a virtual machine, a container).
  std::optional<PowerState::Thermal> thermal;
  bool operator==(const PowerReading&) const = default;
};
PowerReading powerReading();
// The same with the profile asked on `bus`, the zones read from a folder laid out like
// /sys/class/thermal and the supplies from one laid out like /sys/class/power_supply.
PowerReading powerReading(const std::shared_ptr<DBusConnection>& bus,
                          const std::filesystem::path& zones,
                          const std::filesystem::path& supplies);
// power-profiles-daemon's active profile ("power-saver", "balanced", "performance"); none
// when no daemon answers on the bus.
std::optional<std::string> activePowerProfile(DBusConnection& bus);
// Whether any thermal zone of the folder reports a temperature.
bool thermalZoneReports(const std::filesystem::path& zones);
// Whether any supply of a folder laid out like /sys/class/power_supply tells its state: a mains
// or USB supply its "online", a battery its "status".
bool powerSupplyReports(const std::filesystem::path& supplies);

// For diagnostics: the kernel's release ("6.1.0-18-amd64") and the distribution's name
// (PRETTY_NAME of os-release, "Debian GNU/Linux 12 (bookworm)"); empty when unknown.
std::string kernelRelease();
std::string distribution();
// The PRETTY_NAME of an os-release text (quotes and escapes removed), or else its NAME.
std::string distribution(std::string_view osRelease);

// The file-system type name of the volume holding path: the mount table's entry for the
// path's device, else a name from the statfs magic number; nullopt when the path can't be
// examined or the type is unknown.
std::optional<std::string> fileSystemName(const std::filesystem::path& path);
// The type of the mount whose device numbers are major:minor in a /proc/self/mountinfo
// text; the last such mount wins. nullopt when none matches.
std::optional<std::string> mountType(std::string_view mountinfo, unsigned major, unsigned minor);
// The name of a statfs magic number, nullopt for one this table doesn't know.
std::optional<std::string> fileSystemName(std::int64_t statfsMagic);

// The volume facts of an existing path; nullopt when statfs fails.
std::optional<VolumeFacts> volume(const std::filesystem::path& path);
// Whether file names on a file system of this type differ by case.
bool isCaseSensitive(std::string_view fileSystem);

// What 32-bit Windows programs (most installers and older games) need here: Wine's 32-bit
// half (Debian's wine32:i386) and 32-bit graphics drivers (Mesa's or NVIDIA's i386 libraries),
// looked for below `root`.
struct ThirtyTwoBitSupport {
  bool wine = false;
  bool graphics = false;
  bool operator==(const ThirtyTwoBitSupport&) const = default;
};
ThirtyTwoBitSupport thirtyTwoBitSupport(const std::filesystem::path& root = "/");

}  // namespace SystemFacts

}  // namespace ombrel
