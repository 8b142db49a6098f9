// The folder flag that keeps a folder's contents out of the user's backups.
#pragma once

#include <filesystem>

namespace ombrel {

class BackupExclusionMarking {
 public:
  virtual ~BackupExclusionMarking() = default;

  // The folder's flag; false when it cannot be read or is not set.
  virtual bool isExcluded(const std::filesystem::path& folder) = 0;
  // Sets or clears the flag; throws std::filesystem::filesystem_error on failure.
  virtual void setExcluded(const std::filesystem::path& folder, bool excluded) = 0;
};

// Linux has no backup-exclusion flag: nothing reads as excluded and setting marks nothing.
class ResourceValuesMarker final : public BackupExclusionMarking {
 public:
  bool isExcluded(const std::filesystem::path& folder) override;
  void setExcluded(const std::filesystem::path& folder, bool excluded) override;
};

}  // namespace ombrel
