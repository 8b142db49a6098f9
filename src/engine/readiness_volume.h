// The data root's volume as the readiness checks judge it: its facts, and whether the data
// root can live there. Readiness (engine/readiness.h) offers these under its own name.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_facts.h"

namespace ombrel {

struct ReadinessVolume {
  using Volume = VolumeFacts;

  // File systems the data root may use: on Linux the usual local, writable ones. Case
  // sensitivity, which they all have, blocks nothing; read-only and non-writable volumes
  // still do.
  static constexpr std::array<std::string_view, 15> supportedFileSystems{
      "ext2",     "ext3", "ext4",     "btrfs",  "xfs",     "f2fs",  "tmpfs",   "zfs",
      "bcachefs", "jfs",  "reiserfs", "nilfs2", "overlay", "ramfs", "ecryptfs"};

  // A short reason why the data root can't live on the volume, or nullopt.
  static std::optional<std::string> volumeProblem(const Volume& volume);
  // The facts of the volume holding the nearest existing folder of path.
  static std::optional<Volume> volumeFacts(const std::filesystem::path& path);
};

}  // namespace ombrel
