// The saves centre the model and the interface call: automatic backups, the backup before a
// game is removed, backups by hand, restores, and the launch's wait for saves work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/progress.h"
#include "core/identifiers.h"
#include "library/removal_plan.h"

namespace ombrel {

// Why a backup is made; the order is the order of the cases in manifests and texts.
enum class SaveBackupReason {
  manual,
  removingGame,
  removingOmbrel,
  engineChange,
  windowsComponents,
  beforeRestore,
};

class SavesCenter {
 public:
  virtual ~SavesCenter() = default;
  // How work ended: a sentence for the player, and whether it is a problem (a success is never
  // shown as one).
  struct Finished {
    std::string text;
    bool problem = false;
    bool operator==(const Finished&) const = default;
  };
  // Starts an automatic backup when those are on; returns at once.
  virtual void backUpAutomatically(SaveBackupReason reason) = 0;
  // How an automatic backup ended: whether some game's saves couldn't be backed up, and the
  // sentence about save folders it left out.
  struct AutomaticEnd {
    bool failed = false;
    std::optional<std::string> leftOut{};
  };
  // Called on the main thread: backs up the games (every installed game when empty) when
  // automatic backups are on, and false when they are off. `done` runs on the main thread
  // once the backup ended; the centre leaves the note to the caller.
  virtual bool backUpBeforeChange(SaveBackupReason reason, const std::set<GameID>& games,
                                  std::function<void(AutomaticEnd)> done) {
    (void)games;
    backUpAutomatically(reason);
    if (done) done({});
    return true;
  }
  // Replaces the note of automatic work for the player: with a sentence and whether it tells
  // of a problem, or with the sentence for a change whose backup was still running or failed,
  // which is also logged.
  enum class ChangeNote { stillBackingUp, failed };
  virtual void showNote(Finished) {}
  virtual void showChangeNote(SaveBackupReason, ChangeNote) {}
  // Blocking, before a game of the bottle starts: waits, at most 10 seconds, for a backup
  // or restore of the bottle's saves that is under way; returns at once when none is.
  virtual void waitBeforePlay(const BottleID&, const ProgressCallback&, std::stop_token) {}

  // Blocking, on the removal's worker, before the game's folder is trashed: backs up its
  // saves when automatic backups are on, and true when a backup of them was written. Throws
  // OmbrelError with a whole sentence when the backup failed, so the removal stops.
  virtual bool backUpBeforeRemovingGame(const Removal::SaveTarget&) { return false; }
  // Whether a game's removal backs up its saves first (automatic backups are on), for the
  // remove-game dialog's note.
  virtual bool backsUpBeforeRemoval() const { return false; }
  // Blocking, on the removal's worker, before the bottle the game's removal empties is
  // trashed: backs up the whole environment when automatic backups are on. Throws OmbrelError
  // with a whole sentence when it isn't covered, so the removal stops.
  virtual void backUpEnvironmentBeforeRemovingGame(const Removal::SaveTarget&) {}
  // Blocking, on the removal's worker, before the app's folders go to the Trash: backs up
  // the saves that would go with them. Absent when they are covered, else the sentences that
  // say why nothing may be removed.
  virtual std::optional<std::string> backUpBeforeRemovingApp(bool keepingGames) {
    (void)keepingGames;
    return std::nullopt;
  }
  // What the app's removal would back up, as the removal sheet shows it: its sentences, and
  // the folders it can't cover, which the player must accept before removing anyway.
  struct RemovalSaves {
    // The backup's sentences; none when the games stay and no save folder goes with the app.
    std::vector<std::string> lines{};
    // Each folder the backup can't cover, then the room it lacks.
    std::vector<std::string> gaps{};
    // What the gaps were worked out from, so a later look tells new gaps from those shown.
    std::vector<std::string> uncovered{};
    bool fits = true;
    bool hasGaps() const { return !gaps.empty(); }
    bool operator==(const RemovalSaves&) const = default;
  };
  // Plans the removal's backup away from the main thread; `done` runs on the main thread.
  virtual void removalSaves(bool keepingGames, std::function<void(RemovalSaves)> done) {
    (void)keepingGames;
    if (done) done({});
  }
  // As above, with the gaps the player accepted: a removal goes ahead without a backup of
  // them, and stops when new ones turned up since.
  virtual std::optional<std::string> backUpBeforeRemovingAppAccepting(
      bool keepingGames, const std::optional<RemovalSaves>& accepted) {
    (void)accepted;
    return backUpBeforeRemovingApp(keepingGames);
  }

  // One backup in the backups folder, newest first in backups().
  struct Backup {
    std::filesystem::path archive;
    GameID game;
    std::string title;
    Date created;
    // The words for why it was made ("Made by you", "Before an engine change").
    std::string reason;
    std::int64_t bytes = 0;
    bool wholeEnvironment = false;
    // When it was made, in words ("Today at 18:04").
    std::string when{};
  };
  // One line of the saves list: a game with saves or backups, or a whole environment's
  // backups.
  struct Row {
    GameID game;
    std::string title;
    // "2 folders, 3 MB." for a game's saves found now; what an environment's backup holds.
    std::string summary;
    // Steam Cloud, folders outside the environment, folders left out.
    std::vector<std::string> notes{};
    std::vector<Backup> backups{};
    // Installed and with saves found now, so it can be backed up.
    bool canBackUp = false;
    bool wholeEnvironment = false;
  };
  // What the saves section shows.
  struct Overview {
    std::vector<Row> rows{};
    // Installed games in which no saves were found (they have no row).
    int gamesWithoutSaves = 0;
    // Installed games whose save folders were all left out (too big, or too deep or too many
    // files to walk whole), so a backup takes nothing of theirs, in library order: the sentence
    // that says what it leaves out.
    struct LeftOut {
      GameID game;
      std::string title;
      std::string text;
      bool operator==(const LeftOut&) const = default;
    };
    std::vector<LeftOut> leftOut{};
    // "Today at 18:04"; empty without backups.
    std::string lastBackup{};
    std::int64_t backupBytes = 0;
    std::filesystem::path folder{};
    // The backups folder as sentences name it.
    std::string place{};
    bool automatic = true;
    // Where backups look for saves, and what they leave to the player.
    std::string coverage{};
  };
  // Looks for the installed games' saves and lists the backups folder away from the main
  // thread; `done` runs on the main thread.
  virtual void lookForSaves(std::function<void(Overview)> done) {
    if (done) done({});
  }
  // Backs up one game's saves, or every installed game's, by hand; `done` runs on the main
  // thread.
  virtual void backUpNow(std::optional<GameID>, std::function<void(Finished)> done) {
    if (done) done({});
  }
  // Blocking (off the main thread): the backups in the backups folder.
  virtual std::vector<Backup> backups() { return {}; }
  // Puts the backup's folders back after backing up what is there now; `done` runs on the
  // main thread.
  virtual void restore(const std::filesystem::path&, std::function<void(Finished)> done) {
    if (done) done({});
  }
  // One folder a restore can put back: where it goes, what is there now, and the other games
  // that keep saves in it.
  struct RestoreFolder {
    // Names the folder to restoreFolders.
    std::string key;
    // "Documents › My Games › Hades"
    std::string place;
    // "2 files, 2.4 MB, from the backup"
    std::string fromBackup;
    // What is there now; empty when nothing is.
    std::string now{};
    std::vector<std::string> sharedWith{};
    bool include = true;
    bool operator==(const RestoreFolder&) const = default;
  };
  struct RestorePreview {
    std::filesystem::path archive;
    std::vector<RestoreFolder> folders{};
    // Why the backup can't go back; none when it can.
    std::optional<std::string> problem{};
    bool operator==(const RestorePreview&) const = default;
  };
  // Works out, away from the main thread, what a restore of the backup would put back;
  // `done` runs on the main thread.
  virtual void restorePreview(const std::filesystem::path& archive,
                              std::function<void(RestorePreview)> done) {
    if (done) done({.archive = archive});
  }
  // Puts back only the folders of the preview with these keys.
  virtual void restoreFolders(const std::filesystem::path& archive,
                              const std::set<std::string>& keys,
                              std::function<void(Finished)> done) {
    (void)keys;
    restore(archive, std::move(done));
  }
  // Makes the folder the backups folder unless it can't serve as one; absent when it was
  // taken, else the sentence that says why not.
  virtual std::optional<std::string> setBackupsFolder(const std::filesystem::path&) {
    return std::nullopt;
  }
  // Turns automatic backups on or off; absent when saved, else the sentence why not.
  virtual std::optional<std::string> setAutomaticBackups(bool) { return std::nullopt; }
  // The latest note of automatic work for the player (a backup that failed or left folders
  // out), if any.
  virtual std::optional<Finished> note() const { return std::nullopt; }
};

// Stand-in until save backups exist: backs nothing up.
class SavesCenterStandIn : public SavesCenter {
 public:
  void backUpAutomatically(SaveBackupReason) override {}
};

}  // namespace ombrel
