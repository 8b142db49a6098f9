// Marks the data root's re-creatable folders (engines, downloads, caches, logs) as
// excluded from backups, so backups keep bottles, the library and the settings.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backup_exclusion.h"
#include "platform/shared.h"

namespace ombrel {

class BackupExclusion {
 public:
  using ResourceValuesMarker = ombrel::ResourceValuesMarker;

  // The folder names that may be marked, in order.
  static constexpr std::array<std::string_view, 9> candidates = {
      "runtimes", "incoming-runtime", "downloads", "logs", "tmp",
      "art",      "metadata",         "stores",    "games"};
  // Names that are never marked, whatever the candidates say.
  static constexpr std::array<std::string_view, 9> neverExcluded = {
      "bottles",       "home",       "registry",      "library.json", "library.json.bak",
      "settings.json", "saves.json", "playtime.json", "community"};

  explicit BackupExclusion(std::shared_ptr<BackupExclusionMarking> marker);

  // The process-wide instance, with ResourceValuesMarker.
  static std::shared_ptr<BackupExclusion> shared();
  // Where shared() comes from. Tests reset it with set(nullptr): a fresh instance has
  // handled no folder yet.
  static Shared<BackupExclusion>& sharedHolder();

  // The candidate folders under `root` that exist as real folders (not links), in order.
  std::vector<std::filesystem::path> targets(const std::filesystem::path& root) const;

  // Marks every target not yet handled in this process and returns those newly marked.
  // A folder is tried once per process whatever the outcome; a failure is logged, never
  // thrown.
  std::vector<std::filesystem::path> excludeFolders(const std::filesystem::path& root);

 private:
  std::shared_ptr<BackupExclusionMarking> marker_;
  // Guards marked_ (only the test-and-insert; the marker is called outside it).
  std::mutex lock_;
  // Standardised paths of the folders already handled.
  std::set<std::string> marked_;
};

}  // namespace ombrel
