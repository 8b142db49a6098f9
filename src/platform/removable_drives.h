// The folders under which the system mounts removable and other added disks, each disk as
// a folder directly inside one of them. The app's rules were written for one such folder,
// "/Volumes"; Linux desktops use several.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class RemovableDrives {
 public:
  virtual ~RemovableDrives() = default;

  // Absolute folders, longest first where one lies inside another.
  virtual std::vector<std::filesystem::path> roots() const = 0;

  // The instance callers use unless handed another; LinuxRemovableDrives by default.
  static std::shared_ptr<const RemovableDrives> shared();
  static Shared<const RemovableDrives>& sharedHolder();
};

// "/Volumes" (kept for disks named the Mac way), the per-user folders "/run/media/<user>"
// and "/media/<user>" of udisks, and the shared "/media" and "/mnt".
class LinuxRemovableDrives final : public RemovableDrives {
 public:
  std::vector<std::filesystem::path> roots() const override;
};

// Fixed roots, for tests.
class FixedRemovableDrives final : public RemovableDrives {
 public:
  explicit FixedRemovableDrives(std::vector<std::filesystem::path> roots)
      : roots_(std::move(roots)) {}
  std::vector<std::filesystem::path> roots() const override { return roots_; }

 private:
  std::vector<std::filesystem::path> roots_;
};

}  // namespace ombrel
