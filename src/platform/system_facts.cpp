/*
 * Reads facts about the machine from /proc, /sys, os-release, uname, sysconf and the system bus
 * and returns them as plain values. Several facts come in two layers: a function that works on
 * text or a folder handed to it, and an overload without arguments that feeds it the system's own
 * paths. No state is kept between calls, so each call reads its source again. A file that can't be
 * read becomes empty text, which the parsers turn into their answer for unknown: an empty string,
 * nullopt or false.
 */
#include "platform/system_facts.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/dbus.h"
#include "platform/power_profiles.h"
#include "platform/thermal_zones.h"

namespace ombrel::SystemFacts {

namespace {

// Reads to the end of the stream instead of asking for the size first, since files under /proc
// report a size of 0. A missing file and an empty one give the same empty string.
std::string readText(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return {};
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The views point into the caller's buffer, which must outlive them. "a\n\nb" gives "a", "" and
// "b"; a newline at the very end adds no empty line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    const auto end = text.find('\n');
    result.push_back(text.substr(0, end));
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

// An os-release value: quotes removed and backslash escapes resolved.
std::string unquoted(std::string_view value) {
  value = trimmed(value);
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string result;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Skips the backslash and takes the next character as it is, so \" becomes ". A backslash at
    // the very end stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    result += value[i];
  }
  return result;
}

// The number is held in 64 bits so that values above 0x7FFFFFFF, such as 0xFF534D42, stay
// positive. A 32-bit f_type must be widened as unsigned before it is compared, or a sign-extended
// one would never match.
struct Magic {
  std::int64_t number;
  std::string_view name;
};

// From linux/magic.h and the file systems' own sources. ext2, ext3 and ext4 share a number.
constexpr std::array<Magic, 27> magicNames{{
    {0xEF53, "ext4"},         {0x9123683E, "btrfs"},   {0x58465342, "xfs"},
    {0xF2F52010, "f2fs"},     {0x01021994, "tmpfs"},   {0x2FC12FC1, "zfs"},
    {0xCA451A4E, "bcachefs"}, {0x3153464A, "jfs"},     {0x52654973, "reiserfs"},
    {0x3434, "nilfs2"},       {0x794C7630, "overlay"}, {0x858458F6, "ramfs"},
    {0xF15F, "ecryptfs"},     {0x4D44, "vfat"},        {0x2011BAB0, "exfat"},
    {0x5346544E, "ntfs"},     {0x7366746E, "ntfs3"},   {0x65735546, "fuse"},
    {0x6969, "nfs"},          {0xFF534D42, "cifs"},    {0xFE534D42, "smb3"},
    {0x73717368, "squashfs"}, {0x9660, "iso9660"},     {0x15013346, "udf"},
    {0x4244, "hfs"},          {0x482B, "hfsplus"},     {0x01021997, "9p"},
}};

}  // namespace

std::optional<SystemVersion> macOSVersion() { return std::nullopt; }

std::string machine() {
  utsname name{};
  if (uname(&name) != 0) return {};
  return name.machine;
}

bool appleSilicon() { return machine() == "aarch64"; }

bool runsX86_64Natively() { return machine() == "x86_64"; }

std::string cpuBrand(std::string_view cpuinfo) {
  for (std::string_view line : lines(cpuinfo)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The keys in /proc/cpuinfo are padded with tabs before the colon, so the key is trimmed
    // before it is compared.
    if (trimmed(line.substr(0, colon)) == "model name") {
      return std::string(trimmed(line.substr(colon + 1)));
    }
  }
  return {};
}

std::string cpuBrand() { return cpuBrand(readText("/proc/cpuinfo")); }

std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Both factors are widened first, so the product can't overflow a 32-bit long: 4194304 pages of
  // 4096 bytes give 17179869184.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The first name that has an owner on the bus decides. If its property can't be read the answer is
// nullopt, and the names after it aren't asked.
std::optional<std::string> activePowerProfile(DBusConnection& bus) {
  for (const auto& [service, object] : PowerProfiles::names) {
    if (!bus.hasOwner(service)) continue;
    const std::optional<DBusValue> profile =
        bus.property(service, object, service, "ActiveProfile");
    if (!profile) return std::nullopt;
    return dbusText(*profile);
  }
  return std::nullopt;
}

bool thermalZoneReports(const std::filesystem::path& zones) {
  // With an error_code a missing or unreadable folder doesn't throw: the loop ends and the answer
  // is false.
  std::error_code error;
  // by-path: the system's folders
  for (std::filesystem::directory_iterator it(zones, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().starts_with("thermal_zone")) continue;
    // Copied into a string within this statement, because trimmed returns a view into readText's
    // temporary.
    const std::string text(trimmed(readText(it->path() / "temp")));
    long long value = 0;
    const auto [at, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be one integer: "45000" counts, "45000 C" and an empty file don't.
    if (!text.empty() && failed == std::errc() && at == text.data() + text.size()) return true;
  }
  return false;
}

bool powerSupplyReports(const std::filesystem::path& supplies) {
  std::error_code error;
  // by-path: the system's folders
  for (std::filesystem::directory_iterator it(supplies, error), end; !error && it != end;
       it.increment(error)) {
    const std::string type(trimmed(readText(it->path() / "type")));
    // The supply's type picks the file that holds its state; a supply of another type is passed
    // over.
    const char* state = type == "Mains" || type == "USB" || type == "USB_C" ? "online"
                        : type == "Battery"                                 ? "status"
                                                                            : nullptr;
    // Any text counts, "0" included: an unplugged mains supply still tells its state.
    if (state && !trimmed(readText(it->path() / state)).empty()) return true;
  }
  return false;
}

// Each field is set only after a source for it was found, so an empty field means that nothing
// answered, not a default from the readers. A null bus leaves powerSaver empty, while a profile
// other than the power-saver one makes it false.
PowerReading powerReading(const std::shared_ptr<DBusConnection>& bus,
                          const std::filesystem::path& zones,
                          const std::filesystem::path& supplies) {
  PowerReading reading;
  if (powerSupplyReports(supplies)) reading.onBattery = PowerState::read(supplies).onBattery;
  if (bus)
    if (const std::optional<std::string> profile = activePowerProfile(*bus))
      reading.powerSaver = *profile == PowerProfiles::powerSaver;
  if (thermalZoneReports(zones)) reading.thermal = ThermalZones::read(zones);
  return reading;
}

PowerReading powerReading() {
  return powerReading(DBusConnection::open(DBusConnection::Bus::system), "/sys/class/thermal",
                      "/sys/class/power_supply");
}

std::string kernelRelease() {
  utsname name{};
  if (uname(&name) != 0) return {};
  return name.release;
}

std::string distribution(std::string_view osRelease) {
  std::string name;
  for (std::string_view line : lines(osRelease)) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    if (key == "PRETTY_NAME") {
      std::string pretty = unquoted(line.substr(equals + 1));
      // An empty PRETTY_NAME doesn't end the search, so NAME can still answer, whichever of the
      // two comes first.
      if (!pretty.empty()) return pretty;
    } else if (key == "NAME") {
      name = unquoted(line.substr(equals + 1));
    }
  }
  return name;
}

std::string distribution() {
  std::string text = readText("/etc/os-release");
  if (text.empty()) text = readText("/usr/lib/os-release");
  return distribution(text);
}

// For "29 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" and the numbers 8 and 2, the third word
// matches and the word after "-" gives "ext4". Splitting at spaces works because mountinfo writes
// a space inside a path as \040.
std::optional<std::string> mountType(std::string_view mountinfo, unsigned major, unsigned minor) {
  std::optional<std::string> found;
  for (std::string_view line : lines(mountinfo)) {
    std::istringstream words{std::string(line)};
    std::vector<std::string> owned{std::istream_iterator<std::string>(words),
                                   std::istream_iterator<std::string>()};
    if (owned.size() < 3) continue;
    const std::string& device = owned[2];
    const auto colon = device.find(':');
    if (colon == std::string::npos) continue;
    unsigned lineMajor = 0;
    unsigned lineMinor = 0;
    const char* begin = device.data();
    const char* middle = begin + colon;
    const char* end = begin + device.size();
    // Parsing must reach the end of each half, so a line with a device like "8:2x" is skipped.
    if (std::from_chars(begin, middle, lineMajor).ptr != middle) continue;
    if (std::from_chars(middle + 1, end, lineMinor).ptr != end) continue;
    if (lineMajor != major || lineMinor != minor) continue;
    // Optional fields run up to a lone "-"; the type follows it.
    for (std::size_t i = 3; i + 1 < owned.size(); ++i) {
      if (owned[i] == "-") {
        // Overwritten by later matches instead of returned at once, which lets the last mount win.
        found = owned[i + 1];
        break;
      }
    }
  }
  return found;
}

std::optional<std::string> fileSystemName(std::int64_t statfsMagic) {
  for (const Magic& magic : magicNames) {
    if (magic.number == statfsMagic) return std::string(magic.name);
  }
  return std::nullopt;
}

std::optional<std::string> fileSystemName(const std::filesystem::path& path) {
  struct stat status {};
  // The mount table is asked first because it tells ext2, ext3 and ext4 apart, which the magic
  // number can't. The number is still needed where the device has no line there, as with btrfs
  // subvolumes, whose st_dev differs from the one in mountinfo.
  if (::stat(path.c_str(), &status) == 0) {
    if (auto type = mountType(readText("/proc/self/mountinfo"), major(status.st_dev),
                              minor(status.st_dev))) {
      return type;
    }
  }
  struct statfs facts {};
  if (::statfs(path.c_str(), &facts) != 0) return std::nullopt;
  // f_type is a signed word on some architectures; the magic numbers are unsigned 32-bit.
  return fileSystemName(static_cast<std::int64_t>(static_cast<std::uint32_t>(facts.f_type)));
}

// Compares exact lower-case names; a type that isn't listed counts as case-sensitive.
bool isCaseSensitive(std::string_view fileSystem) {
  constexpr std::array<std::string_view, 8> foldingTypes{"vfat",  "msdos", "exfat", "ntfs",
                                                         "ntfs3", "cifs",  "smb3",  "hfsplus"};
  for (std::string_view type : foldingTypes) {
    if (type == fileSystem) return false;
  }
  return true;
}

std::optional<VolumeFacts> volume(const std::filesystem::path& path) {
  struct statvfs facts {};
  if (::statvfs(path.c_str(), &facts) != 0) return std::nullopt;
  VolumeFacts result;
  result.fileSystem = fileSystemName(path);
  result.readOnly = (facts.f_flag & ST_RDONLY) != 0;
  result.caseSensitive = !result.fileSystem || isCaseSensitive(*result.fileSystem);
  // access checks with the process's real user and also fails on a read-only mount, so permissions
  // alone don't decide this.
  result.writable = ::access(path.c_str(), W_OK) == 0;
  return result;
}

ThirtyTwoBitSupport thirtyTwoBitSupport(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  // The right-hand path has to stay relative: an absolute one would replace root instead of
  // extending it.
  const fs::path lib = root / "usr/lib/i386-linux-gnu";
  std::error_code error;
  ThirtyTwoBitSupport support;
  support.wine = fs::exists(lib / "wine/i386-unix/ntdll.so", error);
  bool driver = fs::exists(lib / "libGLX_nvidia.so.0", error);
  if (!driver) {
    // by-path: the system's folders
    for (fs::directory_iterator entry(lib / "dri", error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->path().filename().string().ends_with("_dri.so")) {
        driver = true;
        break;
      }
    }
  }
  // A driver alone isn't enough: libGL.so.1, which programs link to, must be there too.
  support.graphics = driver && fs::exists(lib / "libGL.so.1", error);
  return support;
}

}  // namespace ombrel::SystemFacts
