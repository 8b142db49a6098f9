// The live add-game service's library side: adding a program or folder the player picked
// (copied into the games bottle or left in place), the checks against what the library
// already holds, writing library.json with its one error text, and locating a moved game.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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

 private:
  LibraryFile readLibrary();

  std::shared_ptr<LibraryStore> store_;
  Seams seams_;
  std::map<std::string, Installed> installed_;
};

}  // namespace ombrel
