// The runtimes folder: one folder per installed engine version, named by the version, and
// the hidden names of work in progress (".install.lock", ".incoming-<UUID>",
// ".old-<version>-<UUID>"). Every change of the folder happens under its install lock,
// which excludes other threads of this process and other copies of the app alike; readers
// take no lock and must expect a version folder to be briefly missing during a swap.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "base/progress.h"
#include "engine/feed_sources.h"
#include "engine/runtime_manifest.h"
#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/trash.h"

namespace ombrel {

struct EngineRelease;
struct Preferences;
namespace EnginePruning {
struct Facts;
}  // namespace EnginePruning

class RuntimeFolder {
 public:
  // Moves an item to a path where nothing is yet; throws on failure.
  using Move =
      std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
  // Moves an item to the user's trash while it is the entry `listed` was found as; throws on
  // failure, and leaves anything else at its name where it is.
  using Trash = std::function<void(const std::filesystem::path& item, const EntryIdentity& listed)>;
  // Whether a running process uses the engine folder.
  using EnginesRunning = std::function<bool(const std::filesystem::path& engine)>;

  // One installed engine.
  struct Installed {
    std::string version;
    std::filesystem::path url;
    // The folder's creation date; distantPast when the file system keeps none.
    Date date;
    // What was at its name when it was listed: only that goes to the Trash.
    std::optional<EntryIdentity> identity{};

    bool operator==(const Installed&) const = default;
  };

  // The held install lock. release() gives it up; so does the destructor of a lock that was
  // not released, so a failure that unwinds past its holder can't leave the folder locked.
  class Lock {
   public:
    explicit Lock(int fd) : fd_(fd) {}
    Lock(Lock&& other) noexcept;
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

    int fd() const { return fd_; }
    // Unlocks and closes the file; does nothing the second time.
    void release();

   private:
    int fd_ = -1;
  };

  // The creation date of folders whose file system keeps none (Date's distant past).
  static constexpr Date distantPast{-63114076800.0};
  static constexpr std::string_view lockFileName = ".install.lock";
  static constexpr std::string_view incomingPrefix = ".incoming-";
  static constexpr std::string_view oldPrefix = ".old-";
  // Wait between attempts at a held install lock.
  static constexpr Clock::Duration lockPollInterval = std::chrono::milliseconds(200);

  std::filesystem::path url;
  Move move;
  Trash trash;
  EnginesRunning enginesRunning;

  RuntimeFolder(std::filesystem::path url, Move move, Trash trash, EnginesRunning enginesRunning);
  // The live folder: the data root's runtimes folder with the default actions.
  RuntimeFolder();
  static RuntimeFolder live();

  static void defaultMove(const std::filesystem::path& from, const std::filesystem::path& to);
  // The shared platform trash (platform/trash.h).
  static void moveToTrash(const std::filesystem::path& item, const EntryIdentity& listed);
  static bool defaultEnginesRunning(const std::filesystem::path& engine);

  // The installed engines, newest first: real folders (not links, not hidden) holding
  // runtime.json, by creation date and then by version text, both descending. An unreadable
  // folder gives an empty list.
  std::vector<Installed> installed() const;
  // The live folder's installed versions in the same order.
  static std::vector<std::string> installedVersions();

  // Waits for the install lock, trying every lockPollInterval with no overall limit.
  // Throws OmbrelError (engineUpdateFailed) when the lock file can't be opened or the lock
  // fails for another reason than being held elsewhere, and CancellationError when stop is
  // requested while waiting; the file is closed in every case.
  Lock lock(std::stop_token stop = {}, Clock& clock = Clock::system()) const;
  // The install lock when it can be had at once; nullopt when it is held elsewhere or
  // can't be taken.
  std::optional<Lock> tryLock() const;

  // Removes interrupted installs' ".incoming-" folders and restores or removes ".old-"
  // backups. Call only while holding the lock. Never fails.
  void recoverLeftovers() const;
  // Swaps the incoming engine in at target, keeping the old copy under an ".old-" name
  // until the new one is in place and putting it back on failure. Call only while holding
  // the lock. Throws engineInUseError() (nothing moved) or "Couldn’t put the new engine in
  // place." (engineUpdateFailed; also, with nothing moved, when the folder has no
  // enginesRunning action).
  void place(const std::filesystem::path& incoming, const std::filesystem::path& target) const;
  // The version an ".old-<version>-<UUID>" name refers to.
  static std::optional<std::string> oldVersion(std::string_view name);
  // Whether a running process's program lies inside the engine folder (links resolved).
  // When the process list can't be read at all the answer is yes.
  static bool processesUse(const std::filesystem::path& engine);
  // "Quit the games and stores using this engine first." (quitBeforeRepair)
  static OmbrelError engineInUseError();

  // Whether the version can name a folder right inside the runtimes folder: a plain,
  // visible name (not empty, no "/" or zero byte, not beginning with ".").
  static bool isVersionName(std::string_view version);

  // <live runtimes folder>/<version>/runtime.json exists.
  static bool isInstalled(std::string_view version);
  // <live runtimes folder>/<version>; nullopt for a version that can't name a folder.
  static std::optional<std::filesystem::path> engineURL(std::string_view version);

  // Manifest checks of one engine folder (engine/runtime_manifest.cpp); none changes a file.

  // The manifest's "files". Throws RuntimeManifest::fileListMissing() when runtime.json
  // can't be read, is not a JSON object, has no "version" string equal to version, or no
  // "files" object whose values are all objects, each with a "symlink" or "sha256" text
  // and keyed by a plain relative path (no leading "/", no empty, "." or ".." component).
  static FileList fileList(const std::filesystem::path& engine, std::string_view version);
  static FileList fileList(const FileHandle& engine, std::string_view version);
  // Whether the item at engine/path matches its entry: a link with exactly the entry's
  // destination, or a regular file with its digest, reached without following any link on
  // the way and without waiting on a FIFO. An entry with neither key never matches. Never
  // throws.
  static bool checkEntry(const std::string& path, const ManifestEntry& entry,
                         const std::filesystem::path& engine);
  static bool checkEntry(const std::string& path, const ManifestEntry& entry,
                         const FileHandle& engine);
  // Checks every entry, reporting "Verifying the engine" after every progressInterval
  // files. Throws the file-list error, the first failed entry's error, or
  // CancellationError (checked before every entry).
  static void verify(const std::filesystem::path& engine, std::string_view version,
                     const ProgressCallback& progress, std::stop_token stop = {});
  // The same for a held engine folder, read only through its handle.
  static void verify(const FileHandle& engine, std::string_view version,
                     const ProgressCallback& progress, std::stop_token stop = {});
  // Checks up to `sample` entries drawn at random; false on the first failure or when the
  // file list can't be read.
  static bool quickCheck(const std::filesystem::path& engine, std::string_view version,
                         std::size_t sample);
  // quickCheck with the standard sample, remembered for the process while runtime.json's
  // stamp stays the same. False without a runtime.json.
  static bool isIntact(const std::filesystem::path& engine, std::string_view version);
  // For tests: forgets every quick check isIntact() remembers.
  static void resetIntactMemoForTesting();
  // Relative paths under the folder that the manifest does not declare (directories and the
  // top-level runtime.json apart), in walking order; nullopt when the file list can't be
  // read or the folder can't be walked.
  static std::optional<std::vector<std::string>> extraFiles(const std::filesystem::path& engine,
                                                            std::string_view version);
  // Removes the system's download-quarantine mark from the folder and everything in it;
  // returns how many items carried it.
  static int clearQuarantine(const std::filesystem::path& folder);
  static int clearQuarantine(const FileHandle& folder);

  // Pruning (engine/engine_pruning.cpp).

  // The versions a prune must leave, whether installed or not. Built in order: the app's
  // own releases, the releases they replace, the choice's fallback, the engine in use, every
  // installed engine but an unchanged feed install, the newest known-good feed engine and
  // the settings' engine choice. While the chosen release lacks "shader-pack-v2" and is
  // installed, only app-own versions and engines that don't declare it stay.
  std::set<std::string> versionsToKeep(const EnginePruning::Facts& facts) const;
  // versionsToKeep() of the facts that engine choice and the feed give for these settings
  // and releases; defined with engine choice, which works them out.
  std::set<std::string> versionsToKeep(const Preferences& preferences,
                                       const std::vector<EngineRelease>& releases,
                                       const FeedSources& feed) const;
  // The same with the shared feed instances.
  std::set<std::string> versionsToKeep(const Preferences& preferences,
                                       const std::vector<EngineRelease>& releases) const;
  // Moves every installed engine outside `keeping` that no process runs to the trash,
  // newest first, under the install lock; gives up at once when an install holds the lock
  // or the folder has no enginesRunning action.
  // Returns the versions trashed, newest first. Never fails.
  std::vector<std::string> prune(const std::set<std::string>& keeping) const;
  // The live folder pruned with the keep set of the stored settings and the known
  // releases; defined with engine choice.
  static std::vector<std::string> pruneNow();
};

}  // namespace ombrel
