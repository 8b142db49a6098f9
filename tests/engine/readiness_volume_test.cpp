/*
 * Runs one table of volumes through volumeProblem and compares the answer, which is no value for a
 * volume that can be used or a short text naming what blocks it.
 */
#include "engine/readiness_volume.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace ombrel {
namespace {

// The data root's volume on Linux: the usual local file systems pass and case sensitivity
// never blocks; other file systems, read-only and non-writable volumes do.
struct VolumeCase {
  ReadinessVolume::Volume volume;
  // The expected answer: the file system's own name, "read-only" or "not writable".
  std::optional<std::string> problem;

  // GoogleTest uses this to show the parameter of a row, for example "ext4 ro unwritable", instead
  // of raw bytes.
  friend void PrintTo(const VolumeCase& c, std::ostream* out) {
    *out << c.volume.fileSystem.value_or("(unknown)") << (c.volume.readOnly ? " ro" : "")
         << (c.volume.writable ? "" : " unwritable");
  }
};

class ReadinessVolumeProblem : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(ReadinessVolumeProblem, Problem) {
  EXPECT_EQ(ReadinessVolume::volumeProblem(GetParam().volume), GetParam().problem);
}

// The rows with several faults fix the order of the checks. A vfat volume that is also read-only
// and unwritable answers "vfat", and an ext4 one answers "read-only", so the file system comes
// first and writability last. An unknown file system is no problem by itself, but a read-only
// volume still blocks.
INSTANTIATE_TEST_SUITE_P(
    LinuxFileSystems, ReadinessVolumeProblem,
    ::testing::Values(VolumeCase{{"ext4", false, true, true}, std::nullopt},
                      VolumeCase{{"btrfs", false, true, true}, std::nullopt},
                      VolumeCase{{"xfs", false, true, true}, std::nullopt},
                      VolumeCase{{"f2fs", false, true, true}, std::nullopt},
                      VolumeCase{{"tmpfs", false, true, true}, std::nullopt},
                      VolumeCase{{"zfs", false, true, true}, std::nullopt},
                      VolumeCase{{"overlay", false, true, true}, std::nullopt},
                      VolumeCase{{"ecryptfs", false, true, true}, std::nullopt},
                      VolumeCase{{"ext4", false, false, true}, std::nullopt},
                      VolumeCase{{std::nullopt, false, true, true}, std::nullopt},
                      VolumeCase{{"vfat", false, false, true}, "vfat"},
                      VolumeCase{{"exfat", false, false, true}, "exfat"},
                      VolumeCase{{"ntfs3", false, false, true}, "ntfs3"},
                      VolumeCase{{"nfs", false, true, true}, "nfs"},
                      VolumeCase{{"fuse.sshfs", false, true, true}, "fuse.sshfs"},
                      VolumeCase{{"apfs", false, true, true}, "apfs"},
                      VolumeCase{{"ext4", true, true, false}, "read-only"},
                      VolumeCase{{"btrfs", false, true, false}, "not writable"},
                      VolumeCase{{std::nullopt, true, true, true}, "read-only"},
                      VolumeCase{{"vfat", true, false, false}, "vfat"}));

}  // namespace
}  // namespace ombrel
