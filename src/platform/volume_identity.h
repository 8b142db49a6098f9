// Which file system a path lies on and where that file system is mounted, by its UUID: what
// a bookmark needs to find a file again after its drive was mounted elsewhere. Nothing here
// mounts anything.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/shared.h"

namespace ombrel {

class VolumeIdentity {
 public:
  virtual ~VolumeIdentity() = default;
  // The UUID of the file system holding the path; nullopt when it has none (tmpfs) or the
  // path can't be examined.
  virtual std::optional<std::string> uuid(const std::filesystem::path& path) const = 0;
  // The folder where the file system holding the path is mounted.
  virtual std::optional<std::filesystem::path> mountPoint(
      const std::filesystem::path& path) const = 0;
  // Where the file system of that UUID is mounted now; nullopt when it isn't.
  virtual std::optional<std::filesystem::path> mountOf(const std::string& uuid) const = 0;

  static std::shared_ptr<const VolumeIdentity> shared();
  static Shared<const VolumeIdentity>& sharedHolder();
};

// /dev/disk/by-uuid and /proc/self/mountinfo.
class LinuxVolumeIdentity final : public VolumeIdentity {
 public:
  std::optional<std::string> uuid(const std::filesystem::path& path) const override;
  std::optional<std::filesystem::path> mountPoint(const std::filesystem::path& path) const override;
  std::optional<std::filesystem::path> mountOf(const std::string& uuid) const override;
};

}  // namespace ombrel
