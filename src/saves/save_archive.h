// One save backup on disk: the game's folder inside the backups folder, the zip archive with
// its manifest inside and the hidden copy beside it, the names used while an archive is
// written, listing, stale clean-up and the restore marker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/ports/saves_center.h"
#include "saves/save_values.h"

namespace ombrel {

std::string rawValue(SaveBackupReason reason);
std::optional<SaveBackupReason> saveBackupReasonFromRaw(std::string_view text);
const std::vector<SaveBackupReason>& allSaveBackupReasons();
// The words shown for a reason.
std::string label(SaveBackupReason reason);

struct SaveManifest {
  static constexpr int currentFormat = 1;
  static constexpr std::string_view fileName = "manifest.json";

  int format = currentFormat;
  GameID game;
  std::string title;
  BottleID bottle;
  Date created;
  SaveBackupReason reason = SaveBackupReason::manual;
  bool steamCloud = false;
  std::vector<SaveLocation> locations{};
  std::string fingerprint{};
  std::optional<bool> wholeEnvironment{};
  std::optional<std::string> removedGame{};

  // Pretty-printed with sorted keys, dates in whole seconds.
  std::string encoded() const;
  // Absent for anything that doesn't decode, outside input included.
  static std::optional<SaveManifest> decoded(std::string_view text);
  bool operator==(const SaveManifest&) const = default;
};

struct SaveArchive {
  std::filesystem::path url;
  SaveManifest manifest;
  std::int64_t bytes = 0;

  static std::filesystem::path sidecar(const std::filesystem::path& archive);
  bool operator==(const SaveArchive&) const = default;
};

// Makes and opens archives. The live pair is libarchive's zip in-process; unpacking takes
// only regular files and folders below the destination and at most `limit` bytes.
struct SaveZip {
  std::function<void(const std::filesystem::path& source, const std::filesystem::path& archive)>
      pack;
  std::function<void(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     std::int64_t limit)>
      unpack;
  static SaveZip libarchive();
};

namespace SaveBackup {

inline constexpr std::string_view lastRestoreMarker = ".last-restore";
inline constexpr double restoreWindow = 604'800;
inline constexpr double staleAge = 3'600;

std::string folderName(const SaveTarget& target);
std::string archiveName(const Date& created, const std::filesystem::path& gameFolder);
std::vector<SaveArchive> archives(const std::filesystem::path& folder);
void removeStaleStaging(const std::filesystem::path& folder, const Date& now);
std::set<std::string> recentlyRestored(const std::vector<SaveArchive>& archives, const Date& now);

}  // namespace SaveBackup

// The words that name a location to people.
std::string label(const SaveLocation& location);

}  // namespace ombrel
