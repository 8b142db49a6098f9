// Free space on the volume of a path, behind a probe that tests can replace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ombrel {

class DiskSpace {
 public:
  struct Probe {
    // Bytes available to this user on the path's volume.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> available;
    // An identifier of the path's volume.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> volume;
    // The volume's file-system type name.
    std::function<std::optional<std::string>(const std::filesystem::path&)> fileSystem;
    // Whether the path's volume makes copies as clones that share their blocks (a reflink:
    // btrfs, XFS with reflink), the nearest Linux has to a clone inside one APFS volume.
    std::function<bool(const std::filesystem::path&)> clones;

    // statvfs and statfs of the nearest existing folder of each path.
    static Probe live();
  };

  // Bytes a copy keeps free beyond what it needs.
  static constexpr std::int64_t headroom = 5'000'000'000;
  // The space the save backups leave free unless the player sets another.
  static constexpr std::int64_t defaultReserve = 5'000'000'000;

  DiskSpace() : DiskSpace(Probe::live()) {}
  explicit DiskSpace(Probe probe) : probe_(std::move(probe)) {}

  const Probe& probe() const { return probe_; }

  // The free bytes of the path's volume, nullopt when unknown.
  std::optional<std::int64_t> available(const std::filesystem::path& path) const;

  // True when the free space is unknown or at least needed + reserve. A sum past the 64-bit
  // range never fits.
  bool hasRoom(std::int64_t needed, const std::filesystem::path& path, std::int64_t reserve) const;

  // Both paths lie on one volume, and that volume clones.
  bool canClone(const std::filesystem::path& from, const std::filesystem::path& to) const;

  // Bytes allocated by the regular files under the folder (links not followed); items that
  // can't be read add nothing, and a folder that can't be listed gives 0. The sum stops at
  // the largest 64-bit number. Each folder below is opened through the one listed, so a link
  // put in a folder's place meanwhile is never walked through; a folder `skip` answers true
  // for (given as the folder's path joined with each name below it) is left out.
  static std::int64_t allocatedSize(
      const std::filesystem::path& folder,
      const std::function<bool(const std::string& folder)>& skip = {});

  // The path made lexically normal, then walked up to the nearest one that exists ("/" at
  // the latest), so a folder about to be made is measured on its parent's volume.
  static std::filesystem::path nearestExistingFolder(const std::filesystem::path& path);

 private:
  Probe probe_;
};

}  // namespace ombrel
