/*
 * Judges a volume by its file system, then by whether it can be written, and gives the first
 * objection as a short text.
 */
#include "engine/readiness_volume.h"

#include <algorithm>

#include "platform/disk_space.h"

namespace fs = std::filesystem;

namespace ombrel {

std::optional<std::string> ReadinessVolume::volumeProblem(const Volume& volume) {
  // Only a known file system outside the list is refused; an unknown one goes on to the write
  // tests.
  if (volume.fileSystem && std::find(supportedFileSystems.begin(), supportedFileSystems.end(),
                                     *volume.fileSystem) == supportedFileSystems.end()) {
    return *volume.fileSystem;
  }
  if (volume.readOnly) return "read-only";
  if (!volume.writable) return "not writable";
  return std::nullopt;
}

std::optional<ReadinessVolume::Volume> ReadinessVolume::volumeFacts(const fs::path& path) {
  // The path itself may not exist yet.
  return SystemFacts::volume(DiskSpace::nearestExistingFolder(path));
}

}  // namespace ombrel
