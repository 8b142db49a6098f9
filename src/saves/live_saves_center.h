// The saves centre of the running app: automatic backups before engine changes and Windows
// components, the backup before a game's removal, backups by hand and restores for the
// settings window, and the launch's wait for saves work in its bottle.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/main_queue.h"
#include "core/game_library.h"
#include "launch/processes.h"
#include "model/ports/saves_center.h"
#include "platform/clock.h"
#include "saves/save_backup.h"
#include "saves/save_environments.h"

namespace ombrel {

namespace SaveRestore {
// What must be quit before a bottle's saves are put back: anything busy or running in the
// bottle, a game of it running or starting, or its store's client in the store's own bottle.
std::optional<std::string> blocker(const Processes::Snapshot& running, const GameLibrary& library,
                                   const std::set<std::string>& launching, const BottleID& bottle,
                                   const std::string& title);
}  // namespace SaveRestore

class LiveSavesCenter final : public SavesCenter,
                              public std::enable_shared_from_this<LiveSavesCenter> {
 public:
  struct Inputs {
    std::shared_ptr<MainQueue> main;
    // The installed games' targets; called on the main thread, so their programs' names are
    // read on the worker that uses them.
    std::function<std::vector<SaveTargets::Unread>()> targets;
    std::filesystem::path settingsFile{};
    std::function<SaveBackupContext(const SaveBackupSettings&)> context =
        [](const SaveBackupSettings& settings) { return SaveBackupContext::live(settings); };
    // The folder the backups folder must stay out of.
    std::filesystem::path dataRoot{};
    // The bottles, and the home folder the engine hands every bottle (it goes to the Trash
    // with the app while the games stay).
    std::filesystem::path bottles{};
    std::filesystem::path engineHome{};
    // The time zone of the dates shown; the system's when empty.
    std::string timeZone{};
    // The launch's wait; continuous, so a suspend doesn't stretch it.
    Clock* clock = nullptr;
    // Called on the main thread before a restore: the sentence that says what to quit first.
    std::function<std::optional<std::string>(const BottleID&, const std::string& title)>
        restoreBlocker{};
  };

  // The app's: saves.json and the live context.
  static std::shared_ptr<LiveSavesCenter> make(Inputs inputs);
  ~LiveSavesCenter() override;

  // The note of a finished backup by hand; `title` is the game's when it covered exactly one.
  // Folders left out make it a problem, whatever was written.
  static Finished summary(const SaveBackupOutcome& outcome,
                          const std::optional<std::string>& title);
  // A sentence for each game whose save folders were left out (too big, or too deep or too
  // many files to walk whole), in game-id order; none when nothing was.
  static std::optional<std::string> leftOutText(const SaveBackupOutcome& outcome);

  void backUpAutomatically(SaveBackupReason reason) override;
  bool backUpBeforeChange(SaveBackupReason reason, const std::set<GameID>& games,
                          std::function<void(AutomaticEnd)> done) override;
  void showNote(Finished note) override { setNote(std::move(note)); }
  void showChangeNote(SaveBackupReason reason, ChangeNote note) override;
  void waitBeforePlay(const BottleID& bottle, const ProgressCallback& report,
                      std::stop_token stop) override;
  bool backUpBeforeRemovingGame(const Removal::SaveTarget& target) override;
  bool backsUpBeforeRemoval() const override { return settings().automatic; }
  void backUpEnvironmentBeforeRemovingGame(const Removal::SaveTarget& target) override;
  std::optional<std::string> backUpBeforeRemovingApp(bool keepingGames) override;
  void removalSaves(bool keepingGames, std::function<void(RemovalSaves)> done) override;
  std::optional<std::string> backUpBeforeRemovingAppAccepting(
      bool keepingGames, const std::optional<RemovalSaves>& accepted) override;
  void restorePreview(const std::filesystem::path& archive,
                      std::function<void(RestorePreview)> done) override;
  void restoreFolders(const std::filesystem::path& archive, const std::set<std::string>& keys,
                      std::function<void(Finished)> done) override;
  void lookForSaves(std::function<void(Overview)> done) override;
  void backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) override;
  std::vector<Backup> backups() override;
  void restore(const std::filesystem::path& archive, std::function<void(Finished)> done) override;
  std::optional<Finished> note() const override;
  std::optional<std::string> setBackupsFolder(const std::filesystem::path& folder) override;
  std::optional<std::string> setAutomaticBackups(bool on) override;

  // Waits for the work started so far to end (tests and shutdown).
  void finishWork();

 private:
  explicit LiveSavesCenter(Inputs inputs);
  SaveBackupSettings settings() const;
  void spawn(std::function<void()> work);
  // Counts the bottles of the targets as being backed up for the launch's wait.
  void begin(const std::vector<SaveTarget>& targets);
  void end(const std::vector<SaveTarget>& targets);
  // One automatic run on the calling worker, marked running meanwhile and logged when it ends.
  SaveBackupOutcome runAutomatic(SaveBackupReason reason, const SaveBackupSettings& settings,
                                 const std::vector<SaveTarget>& targets);
  void setNote(std::optional<Finished> note);
  // Counts the manual backup or restore with this key (a game's id, or "all") in or out.
  void markWorking(const std::string& key, bool running);
  // A backup by hand with this key starts, unless the same one or one of every game runs,
  // which `done` then joins, or a restore of the game holds the key.
  enum class ByHand { started, joined, restoring };
  ByHand startByHand(const std::string& key, std::function<void(Finished)> done);
  // Counts the backup by hand out; the callers that joined it.
  std::vector<std::function<void(Finished)>> endByHand(const std::string& key);
  // Only the folders with these keys; every folder the plan includes when none.
  void restoreChecked(const SaveArchive& archive, const std::optional<std::set<std::string>>& keys,
                      std::function<void(Finished)> done);
  void restoreSome(const std::filesystem::path& archive,
                   const std::optional<std::set<std::string>>& keys,
                   std::function<void(Finished)> done);
  // The listed archive at this path, read off the main thread.
  std::optional<SaveArchive> listed(const std::filesystem::path& archive) const;
  // The plan of the app removal's backup, and the installed games' scans it adds to it.
  struct RemovalPlan {
    SaveEnvironments::Plan plan;
    std::vector<SaveScan> games;
  };
  RemovalPlan removalPlan(bool keepingGames, const SaveBackupContext& context) const;

  Inputs inputs_;
  // Guards backingUp_, working_, joined_, restoring_, note_, workers_, lastTargets_; signals
  // changed_.
  mutable std::mutex lock_;
  std::condition_variable_any changed_;
  std::map<std::string, int> backingUp_;
  // The manual backups and restores that run, by key: a game's id, or "all".
  std::map<std::string, int> working_;
  // The backups by hand that run, by key, with the callers that asked for the same one
  // meanwhile.
  std::map<std::string, std::vector<std::function<void(Finished)>>> joined_;
  std::set<std::string> restoring_;
  std::optional<Finished> note_;
  std::vector<std::jthread> workers_;
  // The installed games' targets as last made on the main thread, for the removal's backup,
  // which runs on a worker.
  std::vector<SaveTargets::Unread> lastTargets_;
};

}  // namespace ombrel
