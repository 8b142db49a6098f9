#include "platform/disk_space.h"

#include <sys/statvfs.h>
#include <sys/vfs.h>

#include <cstring>
#include <limits>
#include <system_error>

#include "platform/system_facts.h"

namespace ombrel {

DiskSpace::Probe DiskSpace::Probe::live() {
  Probe probe;
  probe.available = [](const std::filesystem::path& path) -> std::optional<std::int64_t> {
    struct statvfs facts {};
    if (::statvfs(nearestExistingFolder(path).c_str(), &facts) != 0) return std::nullopt;
    const auto blocks = static_cast<unsigned long long>(facts.f_bavail);
    const auto blockSize = static_cast<unsigned long long>(facts.f_frsize);
    constexpr auto most = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (blockSize != 0 && blocks > most / blockSize)
      return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * blockSize);
  };
  probe.volume = [](const std::filesystem::path& path) -> std::optional<std::uint64_t> {
    struct statfs facts {};
    if (::statfs(nearestExistingFolder(path).c_str(), &facts) != 0) return std::nullopt;
    std::uint32_t words[2] = {0, 0};
    static_assert(sizeof(facts.f_fsid) == sizeof(words));
    std::memcpy(words, &facts.f_fsid, sizeof(words));
    return (static_cast<std::uint64_t>(words[0]) << 32) | words[1];
  };
  probe.fileSystem = [](const std::filesystem::path& path) {
    return SystemFacts::fileSystemName(nearestExistingFolder(path));
  };
  return probe;
}

std::optional<std::int64_t> DiskSpace::available(const std::filesystem::path& path) const {
  if (!probe_.available) return std::nullopt;
  return probe_.available(path);
}

bool DiskSpace::hasRoom(std::int64_t needed, const std::filesystem::path& path,
                        std::int64_t reserve) const {
  const std::optional<std::int64_t> free = available(path);
  if (!free) return true;
  std::int64_t total = 0;
  if (__builtin_add_overflow(needed, reserve, &total)) return false;
  return *free >= total;
}

std::filesystem::path DiskSpace::nearestExistingFolder(const std::filesystem::path& path) {
  std::filesystem::path current = path.lexically_normal();
  if (!current.has_filename() && current.has_parent_path() && current != "/") {
    current = current.parent_path();
  }
  while (true) {
    std::error_code error;
    if (std::filesystem::exists(current, error)) {
      return current;
    }
    if (current == "/" || current.empty() || !current.has_parent_path() ||
        current.parent_path() == current) {
      return "/";
    }
    current = current.parent_path();
  }
}

}  // namespace ombrel
