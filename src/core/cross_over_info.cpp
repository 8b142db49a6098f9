/*
 * Names the external volume of a path by comparing path parts with the mount roots. The
 * one-argument form passes in the roots RemovableDrives reports; the other does the work on the
 * roots it is given.
 */
#include "core/cross_over_info.h"

#include <iterator>

#include "base/hashing.h"
#include "platform/removable_drives.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// The path's parts without the empty one a trailing "/" leaves.
std::vector<std::string> partsOf(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path)
    if (!part.empty()) parts.push_back(part.string());
  return parts;
}

}  // namespace

std::optional<std::string> CrossOverInfo::volumeName(const fs::path& location) {
  return volumeName(location, RemovableDrives::shared()->roots());
}

std::optional<std::string> CrossOverInfo::volumeName(const fs::path& location,
                                                     const std::vector<fs::path>& roots) {
  // Works on the text alone: ".." is folded, so /Volumes/A/../B names B, but symbolic links are
  // not followed.
  const fs::path normal = location.lexically_normal();
  if (!normal.is_absolute()) return std::nullopt;
  const std::vector<std::string> parts = partsOf(normal);
  // The deepest root decides, so that /media/<user>/<disk> names the disk, not the user.
  std::optional<std::size_t> deepest;
  for (const fs::path& root : roots) {
    const fs::path rootNormal = root.lexically_normal();
    if (!rootNormal.is_absolute()) continue;
    const std::vector<std::string> rootParts = partsOf(rootNormal);
    // Must come before std::equal, which would otherwise read past the end of the shorter
    // location.
    if (rootParts.size() > parts.size()) continue;
    if (!std::equal(rootParts.begin(), rootParts.end(), parts.begin())) continue;
    if (!deepest || rootParts.size() > *deepest) deepest = rootParts.size();
  }
  // With roots /media and /media/user, /media/user/Disk/Games splits into "/", "media", "user",
  // "Disk", "Games"; the deepest match is 3 parts, so part 3, "Disk", is the name. /media/user
  // itself has no part 3 and gives none.
  if (!deepest || *deepest >= parts.size()) return std::nullopt;
  return parts[*deepest];
}

}  // namespace ombrel

std::size_t std::hash<ombrel::CrossOverInfo>::operator()(
    const ombrel::CrossOverInfo& info) const noexcept {
  return ombrel::hashing::all(info.bottle, info.size, info.sameVolume, info.app, info.volume);
}
