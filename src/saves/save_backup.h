// Backing up save folders into archives, one game or many under one process-wide lock,
// pruning old automatic backups, and restoring a backup. Every file operation takes a
// context, so tests pass their own clock, zip, trash and file steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_handle.h"
#include "platform/trash.h"

#include "saves/save_archive.h"
#include "saves/save_settings.h"
#include "saves/save_values.h"

namespace ombrel {

// The file steps a backup or restore takes, so a test can make one fail (root ignores
// permission bits, so chmod can't).
struct SaveFileSteps {
  // A step between two held folders, each entry named by one plain component, so a folder
  // swapped for a link after it was opened is never gone through.
  using HeldStep =
      std::function<std::error_code(const FileHandle& fromFolder, const std::string& from,
                                    const FileHandle& toFolder, const std::string& to)>;
  // Opens a save file to back it up.
  SaveFileOpener open;
  // Copies a regular file (never through a link) to a new file.
  HeldStep copy;
  // Renames a finished archive into its place without ever replacing what is there (EEXIST).
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      move;
  // The same between held folders.
  HeldStep moveAt;
  // Swaps two existing entries in one step, so a reader or a crash sees the one or the other.
  HeldStep exchange;
  // Makes the finished archive durable before it is moved into place.
  SaveFileSync sync;
  static SaveFileSteps live();
};

struct SaveBackupContext {
  std::filesystem::path folder;
  std::filesystem::path dataRoot;
  SaveZip zip;
  // Moves the entry of the held folder to the Trash while it is the one checked; `shownAs` is
  // only the place the Trash records. Throws when it can't.
  std::function<void(const FileHandle& folder, const std::string& name,
                     const EntryIdentity& checked, const std::filesystem::path& shownAs)>
      trash;
  // Removes a pruned backup file; the Trash when empty.
  std::function<void(const std::filesystem::path&)> remove{};
  std::function<Date()> now;
  std::function<std::filesystem::path(const BottleID&)> prefix;
  std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeSpace;
  SaveFileSteps steps = SaveFileSteps::live();
  // The engine's home, where Wine links a user's Documents; "home" in the data root when
  // empty.
  std::filesystem::path engineHome{};

  // Through remove, else to the Trash through the item's held folder; throws when it can't.
  void removeItem(const std::filesystem::path& item) const;
  std::filesystem::path home() const { return engineHome.empty() ? dataRoot / "home" : engineHome; }
  // The app's: the backups folder of the settings, the freedesktop Trash, the system clock.
  static SaveBackupContext live(const SaveBackupSettings& settings);
};

struct SaveBackupOutcome {
  std::vector<SaveArchive> written{};
  std::vector<GameID> unchanged{};
  std::vector<GameID> empty{};
  std::map<std::string, std::vector<SaveLocation>> leftOut{};
  std::map<std::string, std::string> failed{};
  std::vector<SaveArchive> pruned{};
  std::map<std::string, std::string> titles{};
  std::map<std::string, BottleID> bottles{};
  bool operator==(const SaveBackupOutcome&) const = default;
};

namespace SaveSpace {
bool isOutOfSpace(const std::error_code& error);
std::optional<std::filesystem::path> existingAncestor(const std::filesystem::path& path);
std::optional<std::int64_t> available(const std::filesystem::path& path);
bool sameVolume(const std::filesystem::path& a, const std::filesystem::path& b);
std::int64_t margin(std::int64_t bytes);
}  // namespace SaveSpace

namespace SaveBackup {

inline constexpr std::int64_t environmentMaxFiles = 500'000;
inline constexpr int environmentMaxDepth = 32;
const std::set<std::string>& environmentSkippedFolders();

// The one lock of backups, prunes and restores; the thread that holds it may take it again.
std::recursive_mutex& lock();

std::string failureText(const std::string& title, const std::optional<std::error_code>& error,
                        std::int64_t needed, const SaveBackupContext& context);

// Throws OmbrelError; on any failure nothing of the new backup stays.
SaveArchive backUp(const SaveScan& scan, SaveBackupReason reason, const SaveBackupContext& context,
                   bool wholeEnvironment = false,
                   const std::optional<std::string>& removedGame = std::nullopt);
// Never throws: each game's failure is in the outcome.
SaveBackupOutcome backUpAll(const std::vector<SaveTarget>& targets, SaveBackupReason reason,
                            const SaveBackupSettings& settings, const SaveBackupContext& context,
                            const std::vector<SaveScan>& scans = {}, bool prune = true);

std::vector<SaveArchive> prunePlan(const std::vector<SaveArchive>& archives, int keep,
                                   std::int64_t cap, const std::set<std::string>& sparing);
std::vector<SaveArchive> prune(const SaveBackupContext& context, std::int64_t cap, int keep);

struct RestorePlan {
  struct Item {
    SaveLocation location;
    std::filesystem::path target;
    std::optional<SaveLocation> current{};
    std::vector<std::string> sharedWith{};
    bool include = true;
    bool operator==(const Item&) const = default;
  };
  SaveArchive archive;
  std::filesystem::path prefix;
  std::vector<Item> items{};
  std::optional<std::string> problem{};

  std::vector<Item> chosen() const;
  bool replacesSaves() const;
  bool operator==(const RestorePlan&) const = default;
};

struct RestoreOutcome {
  std::optional<SaveArchive> safety{};
  int restored = 0;
  std::optional<std::filesystem::path> keptAt{};
  // What the Trash moved of the old saves and couldn't put back at its name: where it is.
  std::vector<std::string> trashTold{};
  bool operator==(const RestoreOutcome&) const = default;
};

std::optional<std::vector<std::string>> restorableComponents(const std::string& path);
// Whether anything below the folder is a link or a mount point (or can't be looked at).
bool holdsLink(const FileHandle& folder);
std::string wholeEnvironmentProblem();
std::string environmentGoneProblem(const std::string& title);
std::string unrestorableProblem();

RestorePlan restorePlan(const SaveArchive& archive, const SaveBackupContext& context,
                        const std::vector<SaveScan>& scans);
// Throws OmbrelError; a failure puts back what was there. A restore of the same bottle that
// was killed half-way is finished or undone first.
RestoreOutcome restore(const RestorePlan& plan, const SaveBackupContext& context);
// Finishes or undoes the restores killed half-way in this bottle, by their journals, and
// removes the staging folders they left; those holding old saves the Trash refused stay.
void recoverRestores(const std::filesystem::path& prefix, const SaveBackupContext& context);
// Whether the bottle holds a restore's staging folder, looked at without the lock.
bool hasStagedRestores(const std::filesystem::path& prefix);
// The same for every bottle in the folder.
void recoverAllRestores(const std::filesystem::path& bottles, const SaveBackupContext& context);

}  // namespace SaveBackup

}  // namespace ombrel
