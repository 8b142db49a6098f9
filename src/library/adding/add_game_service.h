// The live add-game service's library side: adding a program or folder the player picked
// (copied into the games bottle or left in place), the checks against what the library
// already holds, writing library.json with its one error text, and locating a moved game.
#pragma once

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
#include "core/store.h"
#include "core/tuning_profile.h"
#include "library/adding/add_game_rows.h"
#include "library/adding/import_candidate.h"
#include "library/adding/import_folder_scan.h"
#include "library/adding/installed_programs.h"
#include "library/adding/installer_run.h"

namespace ombrel {

class LibraryStore;

class StoreGameAlready : public OmbrelError {
 public:
  StoreGameAlready(GameID id, std::string title, Store store);
  GameID id;
  std::string title;
  Store store;
};

class AddGameServiceLive {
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

  struct Seams {
    // Readies the bottle and gives the engine folder.
    std::function<std::filesystem::path(const BottleID&)> prepare;
    // The compatibility report of a game folder and program.
    std::function<std::optional<CompatReport>(const std::filesystem::path& folder,
                                              const std::filesystem::path& exe,
                                              const std::string& title)>
        scan;
    std::function<std::filesystem::path(const std::filesystem::path& from,
                                        const std::filesystem::path& to, std::stop_token)>
        copy;
    std::function<std::vector<TuningProfile>()> profiles;
    // Starts the installer in the bottle with the engine; AddGame::runInstaller when empty.
    std::function<AddGame::StartedInstaller(const std::filesystem::path& installer,
                                            const Bottle& bottle,
                                            const std::filesystem::path& engine)>
        startInstaller;
    // Follows it to its end; the live installer watch when empty.
    std::function<void(const AddGame::StartedInstaller&, const std::filesystem::path& installer,
                       const BottleID&, std::stop_token)>
        waitForInstaller;
    Imports imports;
    // The chosen-folder scan over the app's data root, bottles and bundled compatibility
    // database when empty.
    ScanFolder scanFolder;
  };

  AddGameServiceLive(std::shared_ptr<LibraryStore> store, Seams seams);

  // The real path (else the parent's real path and the name, else the standardised path).
  // Kept in its letter case: Linux names that differ only by case are different files.
  static std::string installKey(const std::filesystem::path& url);

  // Runs the installer in its bottle, follows it to the end and gives what it installed,
  // best first; each is remembered with its game folder and bottle for addGame().
  std::vector<AddGame::InstalledProgram> runInstaller(const std::filesystem::path& installer,
                                                      const std::string& name,
                                                      std::stop_token stop = {});

  // Adds the program and returns the id of the entry that now starts it.
  std::string addGame(const std::string& name, const std::filesystem::path& program,
                      const std::filesystem::path& folder, bool copy, std::stop_token stop = {});

  std::optional<GameID> existingGame(const std::filesystem::path& program,
                                     const std::vector<LibraryEntry>& entries) const;
  std::optional<StoreGameAlready> storeGameOwning(const std::filesystem::path& program,
                                                  const std::vector<LibraryEntry>& entries) const;
  void saveLibrary();

  // Points the game at its folder or program at `chosen`.
  void locate(const std::string& id, const std::filesystem::path& chosen);

  std::map<std::string, Installed>& installed() { return installed_; }

  // The games found in other apps that the app model can bring over.
  std::vector<ImportCandidateItem> importCandidates() const;

  // Scans the folder and remembers the games to bring over that it found; rows of those,
  // then of the games already in the library. A look stopped by `stop` throws
  // CancellationError and leaves what the last look found.
  ImportFolderItems lookInFolder(const std::filesystem::path& folder,
                                 const std::optional<std::string>& app, std::stop_token stop = {});

  // Brings over the games of the last folder look with these ids, and the app model's
  // candidates with the others; returns at once.
  void bringOver(const std::vector<std::string>& ids);

  // What the last finished folder look found to bring over.
  std::vector<ImportCandidate> folderGames() const;

 private:
  LibraryFile readLibrary();

  std::shared_ptr<LibraryStore> store_;
  Seams seams_;
  std::map<std::string, Installed> installed_;
  // Guards folderGames_: a look runs off the main thread while bringOver() reads it.
  mutable std::mutex folderMutex_;
  std::vector<ImportCandidate> folderGames_;
};

}  // namespace ombrel
