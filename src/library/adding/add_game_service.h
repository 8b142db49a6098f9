// The add-game service: the six operations the add-game sheet and the app model reach
// adding games through, and the live service behind them. The live one runs installers and
// remembers what they installed, adds a program or folder the player picked (copied into the
// games bottle or left in place) after checking what the library already holds, writes
// library.json with its one error text, looks in chosen folders for games to bring over, and
// locates a moved game.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "bottles/bottle.h"
#include "core/compat_report.h"
#include "core/identifiers.h"
#include "core/library_entry.h"
#include "core/library_file.h"
#include "core/preferences.h"
#include "core/store.h"
#include "core/tuning_profile.h"
#include "library/adding/add_game_rows.h"
#include "library/adding/import_candidate.h"
#include "library/adding/import_folder_scan.h"
#include "library/adding/installed_programs.h"
#include "library/adding/installer_run.h"

namespace ombrel {

class LibraryStore;
class RunningProgram;
class GameLibrary;
struct Game;

class AddGameService {
 public:
  virtual ~AddGameService() = default;

  // Games found in other Wine apps that can be brought over.
  virtual std::vector<ImportCandidateItem> importCandidates() const = 0;
  // The Windows programs of the folder, as candidates for the one that starts the game.
  virtual std::vector<ProgramCandidate> programs(const std::filesystem::path& folder,
                                                 std::stop_token stop = {}) = 0;
  // Runs the installer and gives the programs it installed, best first.
  virtual std::vector<ProgramCandidate> runInstaller(const std::filesystem::path& installer,
                                                     const std::string& name,
                                                     std::stop_token stop = {}) = 0;
  // The id of the library entry that now starts the program, new or already there.
  virtual std::string addGame(const std::string& name, const std::filesystem::path& program,
                              const std::filesystem::path& folder, bool copy,
                              std::stop_token stop = {}) = 0;
  virtual void bringOver(const std::vector<std::string>& ids) = 0;
  // The games found in the folder and whether the look stopped at a limit.
  virtual ImportFolderItems lookInFolder(const std::filesystem::path& folder,
                                         const std::optional<std::string>& app,
                                         std::stop_token stop = {}) = 0;
};

class StoreGameAlready : public OmbrelError {
 public:
  StoreGameAlready(GameID id, std::string title, Store store);
  GameID id;
  std::string title;
  Store store;
};

class AddGameServiceLive final : public AddGameService {
 public:
  // What an installer run left: the program, its game folder and bottle.
  struct Installed {
    AddGame::InstalledProgram program;
    std::filesystem::path folder;
    BottleID bottle;
  };

  // The app model's side of bringing games over.
  struct Imports {
    // Its current import candidates as rows; none when empty.
    std::function<std::vector<ImportCandidateItem>()> candidates;
    // Brings over its candidates with these ids.
    std::function<void(const std::vector<std::string>& ids)> bringOver;
    // Brings over these candidates.
    std::function<void(const std::vector<ImportCandidate>& games)> bringOverGames;
  };

  // Scans a chosen folder for other apps' prefixes and their games; runs off the main thread
  // and stops when `isCancelled` says so.
  using ScanFolder = std::function<ImportSources::FolderScan(
      const std::filesystem::path& folder, const std::optional<std::string>& app,
      const std::function<bool()>& isCancelled)>;

  // Starts a Windows program of a game directly in its bottle.
  using StartProgram = std::function<std::unique_ptr<RunningProgram>(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const Game& game, const GameLibrary& library, const std::filesystem::path& engine,
      const Preferences& preferences, std::stop_token stop)>;

  struct Seams {
    // Readies the bottle and gives the engine folder.
    std::function<std::filesystem::path(const BottleID&)> prepare;
    // As prepare, giving up when the caller's stop comes; used instead of it when set.
    std::function<std::filesystem::path(const BottleID&, std::stop_token)> prepareUntil;
    // The app settings in force now; settings.json read afresh when empty.
    std::function<Preferences()> settings;
    // The compatibility report of a game folder and program.
    std::function<std::optional<CompatReport>(const std::filesystem::path& folder,
                                              const std::filesystem::path& exe,
                                              const std::string& title)>
        scan;
    std::function<std::filesystem::path(const std::filesystem::path& from,
                                        const std::filesystem::path& to, std::stop_token)>
        copy;
    std::function<std::vector<TuningProfile>()> profiles;
    // Starts the installer in the bottle with the engine and the settings;
    // AddGame::runInstaller when empty.
    std::function<AddGame::StartedInstaller(
        const std::filesystem::path& installer, const Bottle& bottle,
        const std::filesystem::path& engine, const Preferences& preferences)>
        startInstaller;
    // Follows it to its end; the live installer watch when empty.
    std::function<void(const AddGame::StartedInstaller&, const std::filesystem::path& installer,
                       const BottleID&, std::stop_token)>
        waitForInstaller;
    // The direct start of the launcher when empty.
    StartProgram startProgram;
    Imports imports;
    // The chosen-folder scan over the app's data root, bottles and bundled compatibility
    // database when empty.
    ScanFolder scanFolder;
  };

  AddGameServiceLive(std::shared_ptr<LibraryStore> store, Seams seams);

  // The service the app puts together: the compatibility scan over the bundled database, the
  // catalog's profiles in force and the bottle's first setup with the engine in use. Seams
  // given a value keep it.
  static std::unique_ptr<AddGameServiceLive> live(std::shared_ptr<LibraryStore> store,
                                                  Seams seams = {});

  // The real path (else the parent's real path and the name, else the standardised path).
  // Kept in its letter case: Linux names that differ only by case are different files.
  static std::string installKey(const std::filesystem::path& url);

  // Runs the installer in its bottle, follows it to the end and gives what it installed,
  // best first; each is remembered with its game folder and bottle for addGame().
  std::vector<ProgramCandidate> runInstaller(const std::filesystem::path& installer,
                                             const std::string& name,
                                             std::stop_token stop = {}) override;

  // Adds the program and returns the id of the entry that now starts it.
  std::string addGame(const std::string& name, const std::filesystem::path& program,
                      const std::filesystem::path& folder, bool copy,
                      std::stop_token stop = {}) override;

  // The programs of the folder with their notes; never fails.
  std::vector<ProgramCandidate> programs(const std::filesystem::path& folder,
                                         std::stop_token stop = {}) override;

  // The bytes copying the folder into the shared games bottle takes: 0 when it clones.
  std::int64_t copySize(const std::filesystem::path& folder) const;

  // Runs another program of an installed game in the game's bottle.
  std::unique_ptr<RunningProgram> runProgram(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments,
                                             const Game& game, const GameLibrary& library,
                                             std::stop_token stop = {});

  // The app settings in force now.
  Preferences settings() const;

  // The installer runInstaller() started, while it runs.
  std::optional<AddGame::StartedInstaller> runningInstaller() const;
  // Whether the running installer's window came up (its first activation), or it has run
  // long enough that its window must be there; false while the bottle is prepared.
  bool installerShowing() const;
  static constexpr std::chrono::seconds installerWindowWait{8};

  std::optional<GameID> existingGame(const std::filesystem::path& program,
                                     const std::vector<LibraryEntry>& entries) const;
  std::optional<StoreGameAlready> storeGameOwning(const std::filesystem::path& program,
                                                  const std::vector<LibraryEntry>& entries) const;
  void saveLibrary();

  // Points the game at its folder or program at `chosen`.
  void locate(const std::string& id, const std::filesystem::path& chosen);

  std::map<std::string, Installed>& installed() { return installed_; }

  // The games found in other apps that the app model can bring over.
  std::vector<ImportCandidateItem> importCandidates() const override;

  // Scans the folder and remembers the games to bring over that it found; rows of those,
  // then of the games already in the library. A look stopped by `stop` throws
  // CancellationError and leaves what the last look found.
  ImportFolderItems lookInFolder(const std::filesystem::path& folder,
                                 const std::optional<std::string>& app,
                                 std::stop_token stop = {}) override;

  // Brings over the games of the last folder look with these ids, and the app model's
  // candidates with the others; returns at once.
  void bringOver(const std::vector<std::string>& ids) override;

  // What the last finished folder look found to bring over.
  std::vector<ImportCandidate> folderGames() const;

 private:
  LibraryFile readLibrary();
  // The bottle readied through the seams; an empty path when none is set.
  std::filesystem::path prepared(const BottleID& bottle, std::stop_token stop) const;
  // The row of one program: its note with the profiles in force.
  ProgramCandidate candidateRow(const ExeCandidate& candidate,
                                const std::vector<TuningProfile>& profiles) const;
  std::vector<TuningProfile> profiles() const;

  std::shared_ptr<LibraryStore> store_;
  Seams seams_;
  void setRunningInstaller(std::optional<AddGame::StartedInstaller> installer);

  // Guards runningInstaller_: the run goes on off the main thread while the sheet asks.
  mutable std::mutex runningMutex_;
  std::optional<AddGame::StartedInstaller> runningInstaller_;
  std::optional<std::chrono::steady_clock::time_point> installerStarted_;
  bool installerWindowShown_ = false;
  std::map<std::string, Installed> installed_;
  // Guards folderGames_: a look runs off the main thread while bringOver() reads it.
  mutable std::mutex folderMutex_;
  std::vector<ImportCandidate> folderGames_;
};

}  // namespace ombrel
