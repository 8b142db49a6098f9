// One save backup on disk: the game's folder inside the backups folder, the zip archive with
// its manifest inside and the hidden copy beside it, the names used while an archive is
// written, listing, stale clean-up and the restore marker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/ports/saves_center.h"
#include "platform/file_handle.h"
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

// One member of an archive being made: a folder (its name ends in "/"), a save file read
// from disk, or bytes made here (the manifest).
struct SaveZipEntry {
  std::string name;
  // The save file: a path, or with `within` a path below that held folder, which is opened
  // refusing every link on the way.
  std::filesystem::path source{};
  std::shared_ptr<const FileHandle> within{};
  std::optional<std::string> text{};
  double modified = 0;  // seconds since 1970
  bool operator==(const SaveZipEntry&) const = default;
};

// Opens an entry's save file for reading, never through a link: a regular file's descriptor,
// or an empty handle with the error set.
using SaveFileOpener = std::function<FileHandle(const SaveZipEntry&, std::error_code&)>;

// Makes a written file durable (fsync), so a test can make that step fail.
using SaveFileSync = std::function<std::error_code(int fd)>;
std::error_code syncFile(int fd);

struct SaveZipPlan {
  std::vector<SaveZipEntry> entries{};
  SaveFileOpener open{};
  // Syncs the finished archive before anyone names it; syncFile when empty.
  SaveFileSync sync{};
};

// A save file that couldn't be opened or read while packing; write failures are
// filesystem errors.
class SaveZipReadError : public std::system_error {
 public:
  using std::system_error::system_error;
};

// How much an unpack may write: in all, and in one member by its name (the total when no
// function is given).
struct SaveUnpackLimits {
  std::int64_t total = 0;
  std::function<std::int64_t(std::string_view name)> member{};
  // One cap for the whole archive.
  SaveUnpackLimits(std::int64_t all) : total(all) {}  // NOLINT(google-explicit-constructor)
  SaveUnpackLimits(std::int64_t all, std::function<std::int64_t(std::string_view)> each)
      : total(all), member(std::move(each)) {}
};

// Makes and opens archives. The live pair packs a zip straight from the save files, deflating
// on several threads and storing what doesn't shrink, and unpacks with libarchive reading the
// entries into the held folder, taking only regular files and folders below it (each written
// through the folders above it, never through a link) and at most the limits' bytes.
struct SaveZip {
  std::function<void(const SaveZipPlan& plan, const std::filesystem::path& archive)> pack;
  std::function<void(const std::filesystem::path& archive, const FileHandle& folder,
                     const SaveUnpackLimits& limits)>
      unpack;
  static SaveZip live();
};

namespace SaveZipFormat {
// Files up to this size are read whole and packed on a worker; bigger ones are streamed.
inline constexpr std::int64_t wholeFileLimit = 16 * 1024 * 1024;
// Refuses a link, anything but a regular file, and a file with a second name (EMLINK): a
// hard link's bytes may belong to a file outside the save folder.
FileHandle openSaveFile(const SaveZipEntry& entry, std::error_code& error);
// Writes the plan's entries in order into a new file at `archive` (never replacing one) and
// syncs it; throws SaveZipReadError or std::filesystem::filesystem_error.
void pack(const SaveZipPlan& plan, const std::filesystem::path& archive);
}  // namespace SaveZipFormat

namespace SaveArchiveFormat {
// The manifest packed inside the archive itself, read without unpacking anything else;
// absent when the archive can't be read or holds none (or one bigger than a manifest is).
std::optional<SaveManifest> innerManifest(const std::filesystem::path& archive);
}  // namespace SaveArchiveFormat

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
