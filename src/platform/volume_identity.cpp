/*
 * Ties paths, UUIDs and mount points together by device number. A path's device comes from stat;
 * uuid() looks for the block device under /dev/disk/by-uuid with that number, while mountPoint()
 * looks for it in the mount table. mountOf() goes the other way, from the UUID's device node to a
 * mount. Nothing is kept between calls, so each answer reflects the mounts of that moment, and
 * failures come back as nullopt.
 */
#include "platform/volume_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace ombrel {

namespace fs = std::filesystem;

namespace {

struct Mount {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;
  fs::path point;
};

// Mount points write blanks and the like as octal escapes ("\040").
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three characters must follow the backslash; otherwise it is copied as it stands. In
    // "/a\040b" the digits "040" give 32, a blank, and the index then skips to "b".
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string_view digits = text.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>(std::stoi(std::string(digits), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<Mount> mounts() {
  std::vector<Mount> result;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    // Splitting at blanks works only because blanks inside paths are still escaped here, so
    // unescaping has to wait until after the split.
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    const auto colon = device.find(':');
    if (colon == std::string::npos) continue;
    Mount mount;
    // A device such as "8:1" gives major 8 and minor 1. stoul throws when there is no number,
    // which drops this line and keeps the rest.
    try {
      mount.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
      mount.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
    } catch (const std::exception&) {
      continue;
    }
    mount.root = unescaped(root);
    mount.point = unescaped(point);
    result.push_back(std::move(mount));
  }
  return result;
}

std::optional<dev_t> deviceOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_dev;
}

}  // namespace

std::optional<std::string> LinuxVolumeIdentity::uuid(const fs::path& path) const {
  auto device = deviceOf(path);
  if (!device) return std::nullopt;
  std::error_code error;
  // by-path: the system's folders
  for (fs::directory_iterator it("/dev/disk/by-uuid", error), end; !error && it != end;
       it.increment(error)) {
    struct stat status {};
    // stat follows the links in this folder, so st_rdev is the number of the device they lead to.
    if (::stat(it->path().c_str(), &status) == 0 && S_ISBLK(status.st_mode) &&
        status.st_rdev == *device) {
      return it->path().filename().string();
    }
  }
  return std::nullopt;
}

std::optional<fs::path> LinuxVolumeIdentity::mountPoint(const fs::path& path) const {
  auto device = deviceOf(path);
  if (!device) return std::nullopt;
  std::optional<fs::path> best;
  const std::string text = path.lexically_normal().string();
  for (const Mount& mount : mounts()) {
    if (mount.major != major(*device) || mount.minor != minor(*device)) continue;
    const std::string point = mount.point.string();
    // The added slash keeps "/mnt/a" from claiming "/mnt/ab". The root is tested apart, since "/"
    // plus a slash would match no normal path.
    const bool inside = point == "/" || text == point || text.starts_with(point + "/");
    // The deepest mount point wins; of equally long ones the first listed stays.
    if (inside && (!best || point.size() > best->string().size())) best = mount.point;
  }
  return best;
}

std::optional<fs::path> LinuxVolumeIdentity::mountOf(const std::string& uuid) const {
  // The UUID becomes a file name below, so it must not be able to name another folder.
  if (uuid.empty() || uuid.find('/') != std::string::npos || uuid.starts_with("."))
    return std::nullopt;
  struct stat status {};
  const fs::path node = fs::path("/dev/disk/by-uuid") / uuid;
  if (::stat(node.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  for (const Mount& mount : mounts()) {
    // The whole file system, not a bind mount of one of its folders.
    if (mount.major == major(status.st_rdev) && mount.minor == minor(status.st_rdev) &&
        mount.root == "/") {
      return mount.point;
    }
  }
  return std::nullopt;
}

std::shared_ptr<const VolumeIdentity> VolumeIdentity::shared() { return sharedHolder().get(); }

Shared<const VolumeIdentity>& VolumeIdentity::sharedHolder() {
  // Made on first use and never deleted, so it stays usable while other static objects are
  // destroyed.
  static auto* holder = new Shared<const VolumeIdentity>(
      [] { return std::make_shared<const LinuxVolumeIdentity>(); });
  return *holder;
}

}  // namespace ombrel
