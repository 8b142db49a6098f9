// The folders under which the system mounts removable and other added disks, each disk as
// a folder directly inside one of them. The app's rules were written for one such folder,
// "/Volumes"; Linux desktops use several.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class RemovableDrives {
 public:
  virtual ~RemovableDrives() = default;

  // Absolute folders, longest first where one lies inside another.
  virtual std::vector<std::filesystem::path> roots() const = 0;
  // The folder this system mounts a newly connected drive in, which need not exist yet.
  virtual std::filesystem::path mountFolder() const = 0;

  // The instance callers use unless handed another; LinuxRemovableDrives by default.
  static std::shared_ptr<const RemovableDrives> shared();
  static Shared<const RemovableDrives>& sharedHolder();
};

// The per-user folders of udisks, the shared "/media" and "/mnt", and last "/Volumes" (kept
// for paths recorded the Mac way). The per-user folders are "/run/media/<user>" and
// "/media/<user>" of this user, and every other folder directly in those two that is no disk
// itself (on the same device as its parent), so that another account's disk,
// "/media/<them>/<disk>", is named after the disk as well. udisks mounts in
// "/run/media/<user>" where the system has "/run/media", else in "/media/<user>".
class LinuxRemovableDrives final : public RemovableDrives {
 public:
  explicit LinuxRemovableDrives(std::filesystem::path media = "/media",
                                std::filesystem::path runMedia = "/run/media",
                                std::string user = currentUser());
  std::vector<std::filesystem::path> roots() const override;
  std::filesystem::path mountFolder() const override;

  // The account's login name; empty when the user database has no entry.
  static std::string currentUser();

 private:
  std::filesystem::path media_;
  std::filesystem::path runMedia_;
  std::string user_;
};

// Fixed roots, for tests.
class FixedRemovableDrives final : public RemovableDrives {
 public:
  explicit FixedRemovableDrives(std::vector<std::filesystem::path> roots)
      : roots_(std::move(roots)) {}
  std::vector<std::filesystem::path> roots() const override { return roots_; }
  // The first root.
  std::filesystem::path mountFolder() const override {
    return roots_.empty() ? std::filesystem::path("/media") : roots_.front();
  }

 private:
  std::vector<std::filesystem::path> roots_;
};

}  // namespace ombrel
