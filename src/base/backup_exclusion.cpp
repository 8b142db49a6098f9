/*
 * Finds the folders under a data root that may stay out of backups and has the marker exclude
 * them. excludeFolders() takes the list from targets(), claims each path in a locked set and then
 * calls the marker without the lock. A folder that can't be marked is logged and the walk goes on.
 */
#include "base/backup_exclusion.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "base/log.h"

namespace ombrel {

namespace fs = std::filesystem;

BackupExclusion::BackupExclusion(std::shared_ptr<BackupExclusionMarking> marker)
    : marker_(std::move(marker)) {}

Shared<BackupExclusion>& BackupExclusion::sharedHolder() {
  // Never destroyed: createFolders() may run while the process ends.
  static auto* holder = new Shared<BackupExclusion>(
      [] { return std::make_shared<BackupExclusion>(std::make_shared<ResourceValuesMarker>()); });
  return *holder;
}

std::shared_ptr<BackupExclusion> BackupExclusion::shared() { return sharedHolder().get(); }

std::vector<fs::path> BackupExclusion::targets(const fs::path& root) const {
  std::vector<fs::path> found;
  for (std::string_view name : candidates) {
    if (std::find(neverExcluded.begin(), neverExcluded.end(), name) != neverExcluded.end()) {
      continue;
    }
    fs::path folder = root / name;
    std::error_code error;
    // The link itself is examined, not what it points to; a missing folder reports another type
    // instead of throwing.
    if (fs::symlink_status(folder, error).type() == fs::file_type::directory) {
      found.push_back(folder);
    }
  }
  return found;
}

std::vector<fs::path> BackupExclusion::excludeFolders(const fs::path& root) {
  std::vector<fs::path> newlyMarked;
  for (const fs::path& folder : targets(root)) {
    // Normalising works on the text alone: "root/./logs" and "root/logs" become one key.
    std::string key = folder.lexically_normal().string();
    {
      std::scoped_lock lock(lock_);
      // Claimed before the attempt, so a failure is not retried and two threads never mark the
      // same folder.
      if (!marked_.insert(key).second) continue;
    }
    if (marker_->isExcluded(folder)) continue;
    try {
      marker_->setExcluded(folder, true);
      newlyMarked.push_back(folder);
    } catch (const std::exception& error) {
      Log::error("storage", "backup-exclusion.failed",
                 {{"item", folder.filename().string()}, {"error", error.what()}});
    } catch (...) {
      Log::error("storage", "backup-exclusion.failed",
                 {{"item", folder.filename().string()}, {"error", "unknown error"}});
    }
  }
  return newlyMarked;
}

}  // namespace ombrel
