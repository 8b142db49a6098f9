/*
 * Answers how much room a volume has, whether a copy can share blocks with its source, and how
 * much disk a folder tree occupies. The system calls for the first two sit in the functions of a
 * Probe, which live() fills; an empty function reads as unknown space or as no cloning. The live
 * functions resolve a path that doesn't exist yet to its closest existing ancestor, so room can be
 * asked for before a folder is made. allocatedSize works apart from the probe, with its own stack
 * of open listings.
 */
#include "platform/disk_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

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
    // Dividing avoids the overflow a multiplication would hit: with 4096-byte blocks the limit is
    // 2^51 - 1 blocks, and one more, exactly 2^63 bytes, is answered with the largest int64.
    if (blockSize != 0 && blocks > most / blockSize)
      return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * blockSize);
  };
  probe.volume = [](const std::filesystem::path& path) -> std::optional<std::uint64_t> {
    struct statfs facts {};
    if (::statfs(nearestExistingFolder(path).c_str(), &facts) != 0) return std::nullopt;
    std::uint32_t words[2] = {0, 0};
    static_assert(sizeof(facts.f_fsid) == sizeof(words));
    // The members of f_fsid have no portable name, so its bytes are copied out; words 1 and 2 give
    // 0x0000000100000002.
    std::memcpy(words, &facts.f_fsid, sizeof(words));
    return (static_cast<std::uint64_t>(words[0]) << 32) | words[1];
  };
  probe.fileSystem = [](const std::filesystem::path& path) {
    return SystemFacts::fileSystemName(nearestExistingFolder(path));
  };
  probe.clones = [](const std::filesystem::path& path) {
    // Two unnamed files in the folder: a clone of one into the other shows whether the
    // volume makes reflinks, and nothing is left behind.
    const std::filesystem::path folder = nearestExistingFolder(path);
    // by-path: Wine's tree inside a bottle
    const int source = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (source < 0) return false;
    // by-path: Wine's tree inside a bottle
    const int target = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    bool clones = false;
    if (target >= 0) {
      const char byte = 'x';
      // The byte gives the clone a block to share; an empty source would have none.
      clones = ::write(source, &byte, 1) == 1 && ::ioctl(target, FICLONE, source) == 0;
      ::close(target);
    }
    ::close(source);
    return clones;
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
  // With 3 GB needed and a 5 GB reserve, 8 GB free fits exactly and one byte less doesn't.
  return *free >= total;
}

bool DiskSpace::canClone(const std::filesystem::path& from, const std::filesystem::path& to) const {
  if (!probe_.volume || !probe_.clones) return false;
  const std::optional<std::uint64_t> source = probe_.volume(from);
  const std::optional<std::uint64_t> destination = probe_.volume(to);
  if (!source || !destination || *source != *destination) return false;
  return probe_.clones(to);
}

std::int64_t DiskSpace::allocatedSize(const std::filesystem::path& folder,
                                      const std::function<bool(const std::string&)>& skip) {
  struct Level {
    DIR* listing;
    std::string path;
  };
  // Depth first, one open listing a level: the descriptors held grow with the depth, never
  // with the width. A folder that can't be opened or listed is skipped and the walk goes on.
  std::vector<Level> levels;
  const auto enter = [&levels](int fd, std::string path) {
    if (fd < 0) return;
    // On success the listing owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      ::close(fd);
      return;
    }
    levels.push_back({listing, std::move(path)});
  };
  enter(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder.string());
  std::int64_t total = 0;
  while (!levels.empty()) {
    DIR* const listing = levels.back().listing;
    const dirent* item = ::readdir(listing);
    // The end of a listing and a read error both come back as null, so a folder that fails midway
    // keeps what was counted.
    if (item == nullptr) {
      ::closedir(listing);
      levels.pop_back();
      continue;
    }
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      std::string path = levels.back().path + "/" + std::string(name);
      if (skip && skip(path)) continue;
      enter(
          ::openat(::dirfd(listing), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
          std::move(path));
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    // st_blocks counts 512-byte units whatever the volume's block size: a one-byte file held in a
    // 4096-byte block reports 8, giving 4096. Holes in a sparse file add nothing.
    const std::int64_t size = static_cast<std::int64_t>(info.st_blocks) * 512;
    if (__builtin_add_overflow(total, size, &total)) {
      for (const Level& level : levels) ::closedir(level.listing);
      return std::numeric_limits<std::int64_t>::max();
    }
  }
  return total;
}

std::filesystem::path DiskSpace::nearestExistingFolder(const std::filesystem::path& path) {
  std::filesystem::path current = path.lexically_normal();
  // A trailing slash survives normalizing: /a/b/ has no filename, and its parent_path is /a/b.
  if (!current.has_filename() && current.has_parent_path() && current != "/") {
    current = current.parent_path();
  }
  while (true) {
    std::error_code error;
    // An existing file is returned as it is, not its folder. A failed check counts as absent, so
    // the walk goes up: /a/b/c gives /a when only /a exists.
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
