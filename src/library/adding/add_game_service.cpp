/*
 * Adds programs to the library as games, runs installers in a bottle, points a moved game at its
 * new place and brings over games from other Wine apps. Much of the work goes through the seams,
 * replaceable functions that stand in for the real calls where they are set. The methods hand
 * results to each other through members: runInstaller fills installed_, from which a later addGame
 * takes the bottle, folder and arguments, and lookInFolder fills folderGames_, which bringOver
 * searches. Library edits are made inside store_->update and then written by saveLibrary, which
 * turns a failed write into an error for the user. runningMutex_ guards the state of the running
 * installer, folderMutex_ the games of the last folder look.
 */
#include "library/adding/add_game_service.h"

#include <signal.h>

#include <algorithm>
#include <system_error>

#include "base/brand.h"
#include "base/issue_code.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/path_text.h"
#include "base/unicode.h"
#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "bottles/bottle_services.h"
#include "bottles/first_setup.h"
#include "compat/compat_db.h"
#include "compat/compat_scanner.h"
#include "core/catalog.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/known_launcher.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_choice.h"
#include "launch/direct_launcher.h"
#include "launch/launch_control.h"
#include "library/adding/game_copy.h"
#include "library/adding/host_paths.h"
#include "library/library_store.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Cuts ASCII white space from both ends. For " My Game\n" start is 1 and end is 7, so 7 characters
// remain. Text of nothing but white space comes back empty, which callers take as no name given.
std::string trimmed(const std::string& text) {
  const auto start = text.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(start, end - start + 1);
}

// With the error code overload a missing or unreadable path counts as no folder instead of
// throwing.
bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Null for an entry that is launched in any other way. The pointer leads into the entry, so it
// must not outlive it.
const DirectLaunch* directLaunch(const LibraryEntry& entry) {
  return std::get_if<DirectLaunch>(&entry.launch.value);
}

}  // namespace

// The base class is set up before the members, so the message is built while gameTitle still holds
// its text; only then is it moved into title.
StoreGameAlready::StoreGameAlready(GameID gameID, std::string gameTitle, Store gameStore)
    : OmbrelError(gameTitle + " is already in your library from " + store::title(gameStore) + "."),
      id(std::move(gameID)),
      title(std::move(gameTitle)),
      store(gameStore) {}

AddGameServiceLive::AddGameServiceLive(std::shared_ptr<LibraryStore> store, Seams seams)
    : store_(std::move(store)), seams_(std::move(seams)) {}

// Fills only the seams the caller left empty, so one can be replaced while the others stay real.
// Seams not filled here, such as copy or startInstaller, are checked where they are used.
std::unique_ptr<AddGameServiceLive> AddGameServiceLive::live(std::shared_ptr<LibraryStore> store,
                                                             Seams seams) {
  if (!seams.settings) seams.settings = [] { return Preferences::load(); };
  if (!seams.scan) {
    seams.scan = [](const fs::path& folder, const fs::path& exe, const std::string& title) {
      return std::optional<CompatReport>(CompatScanner::scan(
          folder, exe, std::nullopt, title, std::nullopt, false, CompatDB::bundled(),
          Date::now()));
    };
  }
  if (!seams.profiles) seams.profiles = [] { return *Catalog::profiles(); };
  if (!seams.prepare) {
    // Takes its own copy of the settings seam, because seams itself is moved away below. The
    // settings default must therefore be in place before this line.
    seams.prepare = [settings = seams.settings](const BottleID& id) {
      const std::optional<fs::path> engine = EngineChoice::engineFolder();
      if (!engine) {
        throw OmbrelError(std::string(Brand::name) +
                              "’s engine isn’t ready yet. Wait until it has finished "
                              "installing, then try again.",
                          IssueCode::engineMissing);
      }
      const Bottle bottle(id);
      // One setup of a bottle at a time, shared with the launcher's.
      BottleGate::shared()->withBottle(id, [&] {
        // Asked inside the gate, so a caller that waited while another set the bottle up finds it
        // ready and doesn't repeat the setup.
        if (!bottle.isReady()) {
          FirstSetup::prepare(bottle, *engine, settings(), BottleServices::fromShared());
        }
      });
      return *engine;
    };
  }
  return std::make_unique<AddGameServiceLive>(std::move(store), std::move(seams));
}

std::optional<AddGame::StartedInstaller> AddGameServiceLive::runningInstaller() const {
  const std::scoped_lock lock(runningMutex_);
  return runningInstaller_;
}

// Changes the installer, its start time and the window flag under one lock, so a reader never sees
// the time or window of one installer with another. Passing nullopt clears all three.
void AddGameServiceLive::setRunningInstaller(std::optional<AddGame::StartedInstaller> installer) {
  const std::scoped_lock lock(runningMutex_);
  installerStarted_.reset();
  if (installer) installerStarted_ = std::chrono::steady_clock::now();
  installerWindowShown_ = false;
  runningInstaller_ = std::move(installer);
}

// False while no installer runs. Otherwise true from the first window that was activated, or once
// installerWindowWait has passed since setRunningInstaller.
bool AddGameServiceLive::installerShowing() const {
  const std::scoped_lock lock(runningMutex_);
  if (!runningInstaller_ || !installerStarted_) return false;
  // An installer whose window belongs to a worker process is never activated itself.
  return installerWindowShown_ ||
         std::chrono::steady_clock::now() - *installerStarted_ >= installerWindowWait;
}

Preferences AddGameServiceLive::settings() const {
  return seams_.settings ? seams_.settings() : Preferences::load();
}

// Without the seam the list is empty; the catalog's profiles come in only through live().
std::vector<TuningProfile> AddGameServiceLive::profiles() const {
  return seams_.profiles ? seams_.profiles() : std::vector<TuningProfile>{};
}

ProgramCandidate AddGameServiceLive::candidateRow(const ExeCandidate& candidate,
                                                  const std::vector<TuningProfile>& profiles) const {
  return ProgramCandidate{
      .url = candidate.url,
      .size = candidate.sizeBytes,
      .score = candidate.score,
      .warning = AddGame::note(candidate, std::nullopt, profiles),
      .hidden = candidate.hidden,
  };
}

// Never fails; the finder's caps bound the work, so a stop need not cut it short.
std::vector<ProgramCandidate> AddGameServiceLive::programs(const fs::path& folder,
                                                          std::stop_token) {
  // Fetched once for the whole list, so every row is judged by the same profiles.
  const std::vector<TuningProfile> inForce = profiles();
  std::vector<ProgramCandidate> rows;
  for (const ExeCandidate& candidate : AddGame::programs(folder, std::nullopt)) {
    rows.push_back(candidateRow(candidate, inForce));
  }
  return rows;
}

// Measured against the games bottle, since addGame copies only programs without an installer
// record, and those go into that bottle.
std::int64_t AddGameServiceLive::copySize(const fs::path& folder) const {
  return AddGame::bytesToCopy(folder, AddGame::driveC(Bottle(BottleID::games())));
}

std::unique_ptr<RunningProgram> AddGameServiceLive::runProgram(
    const fs::path& program, const std::vector<std::string>& arguments, const Game& game,
    const GameLibrary& library, std::stop_token stop) {
  const fs::path engine = prepared(game.bottle, stop);
  // Asked again after the preparation, because the plain prepare seam gets no stop token and can't
  // notice a request made meanwhile.
  if (stop.stop_requested()) throw CancellationError();
  const Preferences preferences = settings();
  if (seams_.startProgram) {
    return seams_.startProgram(program, arguments, game, library, engine, preferences, stop);
  }
  return DirectLauncher::runProgram(program, arguments, game, library, engine, preferences, stop);
}

// Gives different spellings of one program the same key, so that paths can be compared as text.
// The real path of the file comes first, then the real path of its folder with the name added, for
// a file that can't be resolved itself. Last comes plain text cleaning: "/x/./a/../g.exe" becomes
// "/x/g.exe". With a link /l to /data/games, /l/s.exe gets the key /data/games/s.exe.
std::string AddGameServiceLive::installKey(const fs::path& url) {
  if (auto real = AddGame::realPath(url)) return real->string();
  if (auto parent = AddGame::realPath(url.parent_path())) {
    return (*parent / url.filename()).string();
  }
  return url.lexically_normal().string();
}

// Looks only at games launched directly; those of a store are left to storeGameOwning.
std::optional<GameID> AddGameServiceLive::existingGame(
    const fs::path& program, const std::vector<LibraryEntry>& entries) const {
  const std::string key = installKey(program);
  for (const LibraryEntry& entry : entries) {
    const DirectLaunch* launch = directLaunch(entry);
    if (!launch) continue;
    const auto resolved = AddGame::resolve(launch->exe, entry.bottle);
    // When the stored path doesn't resolve, its plain translation is used, so an entry whose
    // program is gone can still be matched.
    const fs::path url = resolved ? resolved->url : launch->exe.url(entry.bottle);
    if (installKey(url) == key) return entry.id;
  }
  return std::nullopt;
}

// Finds the store game whose install folder holds the program. Hidden entries, those without a
// folder and those whose folder doesn't resolve are passed over.
std::optional<StoreGameAlready> AddGameServiceLive::storeGameOwning(
    const fs::path& program, const std::vector<LibraryEntry>& entries) const {
  const std::string key = installKey(program);
  for (const LibraryEntry& entry : entries) {
    if (entry.hidden || !entry.installDir) continue;
    const std::optional<Store> store = entry.launch.store(entry.bottle);
    if (!store) continue;
    const auto resolved = AddGame::resolve(*entry.installDir, entry.bottle);
    if (!resolved) continue;
    std::string folder = installKey(resolved->url);
    // The closing slash makes the test respect folder borders. Without it "/games/Star" would
    // claim "/games/Star Two/a.exe".
    if (!folder.ends_with("/")) folder += "/";
    if (key.starts_with(folder)) return StoreGameAlready(entry.id, entry.title, *store);
  }
  return std::nullopt;
}

void AddGameServiceLive::saveLibrary() {
  try {
    store_->flush();
  } catch (const std::exception& error) {
    Log::error("addgame", "library.save-failed", {{"error", std::string(error.what())}});
    // Only the low disk code is passed on to the caller; with any other failure the new error
    // carries no code.
    const std::optional<IssueCode> code = issue_code::fromError(std::current_exception());
    throw OmbrelError(std::string(Brand::name) +
                          " couldn’t save your library. Free up some space on this computer, "
                          "then try again.",
                      code == IssueCode::lowDiskInstall ? code : std::nullopt);
  }
}

// prepareUntil goes first, as it takes the stop token. With neither seam set the engine path is
// empty.
fs::path AddGameServiceLive::prepared(const BottleID& bottle, std::stop_token stop) const {
  if (seams_.prepareUntil) return seams_.prepareUntil(bottle, stop);
  return seams_.prepare ? seams_.prepare(bottle) : fs::path();
}

LibraryFile AddGameServiceLive::readLibrary() {
  try {
    store_->flush();
  } catch (...) {
    // The add goes on with what the store holds; a later save reports the failure.
  }
  return store_->load();
}

// Returns the id of the new entry, or of the entry that already runs this program, and throws
// StoreGameAlready when a store game's folder holds it. The order is duplicate checks, copy, scan,
// entry, save, so a program already known costs no copy.
std::string AddGameServiceLive::addGame(const std::string& name, const fs::path& chosenProgram,
                                        const fs::path& folder, bool copy, std::stop_token stop) {
  fs::path program = chosenProgram;
  // Looked up before a copy changes the program's path, because installed_ is keyed by where the
  // installer put it. Without a record the game goes into the games bottle.
  const auto record = installed_.find(installKey(program));
  const bool hasRecord = record != installed_.end();
  const BottleID bottle = hasRecord ? record->second.bottle : BottleID::games();

  // The folder is the installer record's, else the chosen one if it exists and holds the program,
  // else the program's own. For /g/Star/bin/s.exe the chosen /g/Star is kept, while a chosen
  // /other gives way to /g/Star/bin.
  fs::path gameFolder = program.parent_path();
  if (hasRecord) {
    gameFolder = record->second.folder;
  } else if (isFolder(folder) && AddGame::exactRelativePath(program, folder)) {
    gameFolder = folder;
  }
  std::string title = trimmed(name);
  if (title.empty()) title = program.stem().string();

  // Adding the same program again is no error. The library is still saved, so a write that fails
  // is reported on this path too.
  if (auto existing = existingGame(program, readLibrary().entries)) {
    saveLibrary();
    return existing->rawValue;
  }
  if (auto owning = storeGameOwning(program, readLibrary().entries)) throw *owning;

  // A finished copy that no entry ends up using is removed, so a failed add never leaves a
  // game-sized folder behind under its final name.
  std::optional<fs::path> copied;
  auto dropCopy = [&] {
    if (!copied) return;
    // Through the bottle's held folders: what another mount holds inside the copy stays.
    std::error_code ignored;
    Paths::removeOwnEntry(*copied, ignored);
  };
  // A program with an installer record is never copied, even when copy is true: the installer has
  // already put it in its bottle.
  if (copy && !hasRecord) {
    prepared(bottle, stop);
    // Worked out before gameFolder changes to the destination. With /g/Star/bin/s.exe in /g/Star
    // it is bin/s.exe, so the program becomes bin/s.exe inside the copy. A program with no path
    // relative to the folder falls back to its bare file name.
    const std::string relative =
        AddGame::exactRelativePath(program, gameFolder).value_or(program.filename().string());
    const fs::path destination = AddGame::copyDestination(title, Bottle(bottle));
    gameFolder = seams_.copy ? seams_.copy(gameFolder, destination, stop)
                             : AddGame::copyFolder(gameFolder, destination, stop);
    copied = gameFolder;
    program = gameFolder / relative;
  }

  std::optional<GameID> already;
  GameID id = AddGame::newGameID();
  try {
    // The last look at the stop token; from the scan onwards the add runs to its end or fails.
    if (stop.stop_requested()) throw CancellationError();
    const std::optional<CompatReport> compat =
        seams_.scan ? seams_.scan(gameFolder, program, title) : std::nullopt;
    std::vector<std::string> arguments;
    std::optional<fs::path> workingDirectory;
    if (hasRecord) {
      arguments = record->second.program.arguments;
      workingDirectory = record->second.program.workingDirectory;
    }
    LibraryEntry entry = AddGame::entry(id, title, program, gameFolder, bottle, arguments,
                                        workingDirectory, compat, Date::now());
    const std::vector<TuningProfile> profiles =
        seams_.profiles ? seams_.profiles() : std::vector<TuningProfile>{};
    store_->update([&](LibraryFile& file) {
      // Checked again on the entries being changed, since the library may have gained this program
      // during the copy or the scan. Returning here leaves the file as it is, and the number below
      // is likewise taken from the current entries.
      if ((already = existingGame(program, file.entries))) return;
      entry.number = AddGame::nextNumber(file, profiles);
      file.entries.push_back(entry);
    });
  } catch (...) {
    dropCopy();
    throw;
  }
  if (already) dropCopy();
  // From here the entry is in the store: its copy stays even when the write fails.
  saveLibrary();
  if (already) return already->rawValue;
  Log::info("addgame", "added",
            {{"game", id.rawValue}, {"bottle", bottle.rawValue()}, {"copy", copy}});
  return id.rawValue;
}

// Finds what was installed by comparing the bottle before and after. The running installer is made
// known while it works and cleared on every way out, whether by return or by exception.
std::vector<ProgramCandidate> AddGameServiceLive::runInstaller(const fs::path& installer,
                                                              const std::string& name,
                                                              std::stop_token stop) {
  const BottleID bottleID = AddGame::bottle(installer);
  const fs::path engine = prepared(bottleID, stop);
  if (stop.stop_requested()) throw CancellationError();
  const Bottle bottle(bottleID);
  // Taken after the preparation and before the start, so files from the bottle's own setup don't
  // pass for something the installer added.
  const AddGame::Snapshot before = AddGame::Snapshot::take(bottle);
  const Preferences preferences = settings();
  const AddGame::StartedInstaller started =
      seams_.startInstaller ? seams_.startInstaller(installer, bottle, engine, preferences)
                            : AddGame::runInstaller(installer, bottle, engine, preferences);
  // Set before the wait begins, so that installerShowing can answer while this call is still
  // waiting.
  setRunningInstaller(started);
  try {
    if (seams_.waitForInstaller) {
      seams_.waitForInstaller(started, installer, bottleID, stop);
    } else {
      AddGame::InstallerWatch watch = AddGame::InstallerWatch::live();
      if (watch.activate) {
        // Wraps the real activation to note the first window that showed, and hands its result on
        // unchanged. The activation itself runs outside the lock; only setting the flag needs it.
        watch.activate = [this, activate = watch.activate](pid_t pid) {
          const bool shown = activate(pid);
          if (shown) {
            const std::scoped_lock lock(runningMutex_);
            installerWindowShown_ = true;
          }
          return shown;
        };
      }
      AddGame::waitForInstaller(started.watched(), installer, bottleID, watch, stop);
    }
  } catch (...) {
    // A stop or a failed wait also asks the installer to quit, if it is still running, before the
    // error goes on to the caller.
    if (started.isRunning()) ::kill(started.pid(), SIGTERM);
    setRunningInstaller(std::nullopt);
    throw;
  }
  try {
    const std::string title = trimmed(name);
    const fs::path drive = AddGame::driveC(bottle);
    const AddGame::Snapshot after = AddGame::Snapshot::take(bottle);
    const std::vector<AddGame::InstalledProgram> programs = AddGame::installedPrograms(
        before, after, drive, title.empty() ? std::nullopt : std::optional<std::string>(title));
    // Only the programs of the latest installer are remembered. A program from an earlier one is
    // then added like any program picked by hand, into the games bottle.
    installed_.clear();
    for (const AddGame::InstalledProgram& program : programs) {
      // Stored under the key addGame looks up, so the program is found again even when its path is
      // spelled another way. Of two programs with the same key the later one stays.
      installed_.insert_or_assign(
          installKey(program.candidate.url),
          Installed{program, AddGame::gameFolder(program.candidate.url, before.exes, drive),
                    bottleID});
    }
    Log::info("addgame", "installer.done",
              {{"bottle", bottleID.rawValue()},
               {"programs", static_cast<std::int64_t>(programs.size())}});
    const std::vector<TuningProfile> inForce = profiles();
    std::vector<ProgramCandidate> rows;
    rows.reserve(programs.size());
    for (const AddGame::InstalledProgram& program : programs) {
      rows.push_back(candidateRow(program.candidate, inForce));
    }
    setRunningInstaller(std::nullopt);
    return rows;
  } catch (...) {
    setRunningInstaller(std::nullopt);
    throw;
  }
}

// Points an existing game at its new folder or program. The entry keeps its id; only the install
// folder, launch method and process names change, and they are worked out in full before the store
// is touched.
void AddGameServiceLive::locate(const std::string& requested, const fs::path& chosen) {
  const LibraryFile library = readLibrary();
  const std::string id = library.canonicalID(requested);
  const auto found =
      std::find_if(library.entries.begin(), library.entries.end(),
                   [&](const LibraryEntry& entry) { return entry.id.rawValue == id; });
  // Only a direct launch holds a program path that can be moved, so games started in another way
  // are refused.
  if (found == library.entries.end() || !directLaunch(*found)) {
    throw OmbrelError("This game isn’t one " + std::string(Brand::name) +
                      " runs itself, so there’s nothing to locate.");
  }
  const LibraryEntry& entry = *found;
  const DirectLaunch& launch = *directLaunch(entry);
  const fs::path oldProgram = launch.exe.url(entry.bottle);
  const fs::path oldFolder =
      entry.installDir ? entry.installDir->url(entry.bottle) : oldProgram.parent_path();
  // The program's place inside the old folder, which is looked for again in the new one:
  // /g/Star/bin/s.exe in /g/Star gives bin/s.exe. A program outside its folder is sought by file
  // name alone.
  const std::string oldRelative =
      relativePath(oldProgram, oldFolder).value_or(oldProgram.filename().string());

  std::error_code error;
  const fs::file_status status = fs::status(chosen, error);
  if (error || !fs::exists(status)) {
    throw OmbrelError(chosen.filename().string() + " isn’t there any more.");
  }
  fs::path newFolder;
  fs::path newProgram;
  if (fs::is_directory(status)) {
    newFolder = chosen;
    // The old place inside the new folder wins. Failing that, the first program found there with
    // the same file name is taken, whatever its letter case.
    if (fs::exists(chosen / oldRelative, error)) {
      newProgram = chosen / oldRelative;
    } else {
      for (const ExeCandidate& candidate : AddGame::programs(chosen, entry.title)) {
        if (Unicode::equalIgnoringCase(candidate.url.filename().string(),
                                       oldProgram.filename().string())) {
          newProgram = candidate.url;
          break;
        }
      }
      if (newProgram.empty()) {
        throw OmbrelError(std::string(Brand::name) + " can’t find " + entry.title +
                              "’s program in " + chosen.filename().string() + ".",
                          IssueCode::programMissing);
      }
    }
  } else if (Unicode::lowercased(chosen.extension().string()) != ".exe") {
    throw OmbrelError("Choose " + entry.title + "’s folder or its program (.exe).");
  } else {
    newProgram = chosen;
    fs::path reached = chosen.parent_path();
    // Climbs one level for each folder in the old relative path. With bin/s.exe there are 2 parts,
    // so a chosen /n/Star/bin/s.exe goes up once, from /n/Star/bin to /n/Star.
    const std::size_t parts = splitPath(oldRelative).size();
    for (std::size_t i = 1; i < parts; ++i) {
      // Never above a folder directly inside the root, such as /home or /media.
      if (reached.parent_path() == reached.root_path() || reached == reached.root_path()) break;
      reached = reached.parent_path();
    }
    // The folder reached counts only if the program sits in it as it did before. For a chosen
    // /n/Star/x64/s.exe the relative path is x64/s.exe, not bin/s.exe, so the game's folder
    // becomes /n/Star/x64.
    const auto relative = relativePath(chosen, reached);
    newFolder = relative && Unicode::equalIgnoringCase(*relative, oldRelative)
                    ? reached
                    : chosen.parent_path();
  }

  std::optional<HostPath> workingDirectory = launch.workingDirectory;
  // A working directory follows the game only if it belonged to the old folder. The old folder
  // itself becomes the new one, /g/Star/data becomes /n/Star/data, and a directory elsewhere stays
  // as it was.
  if (workingDirectory) {
    const fs::path oldWorking = workingDirectory->url(entry.bottle);
    if (Unicode::equalIgnoringCase(oldWorking.lexically_normal().string(),
                                   oldFolder.lexically_normal().string())) {
      workingDirectory = AddGame::hostPath(newFolder, entry.bottle);
    } else if (auto inside = relativePath(oldWorking, oldFolder)) {
      workingDirectory = AddGame::hostPath(newFolder / *inside, entry.bottle);
    }
  }
  const HostPath installDir = AddGame::hostPath(newFolder, entry.bottle);
  const LaunchMethod newLaunch = LaunchMethod::direct(DirectLaunch{
      AddGame::hostPath(newProgram, entry.bottle), launch.arguments, workingDirectory});
  std::vector<std::string> processNames = entry.processNames;
  if (relativePath(newProgram, newFolder)) {
    const std::string name = newProgram.filename().string();
    // Puts the new program's name first and keeps the other names behind it. Dropping it from the
    // rest beforehand avoids a double: a.exe, S.exe with the new s.exe becomes s.exe, a.exe. If it
    // already leads, in any letter case, the list is unchanged.
    if (processNames.empty() || !Unicode::equalIgnoringCase(processNames.front(), name)) {
      std::erase_if(processNames, [&](const std::string& other) {
        return Unicode::equalIgnoringCase(other, name);
      });
      processNames.insert(processNames.begin(), name);
    }
  }
  store_->update([&](LibraryFile& file) {
    for (LibraryEntry& candidate : file.entries) {
      // Found again by id, because the entry above belongs to the separately loaded library and
      // changing that would not change the store.
      if (candidate.id.rawValue != id) continue;
      candidate.installDir = installDir;
      candidate.launch = newLaunch;
      candidate.processNames = processNames;
      break;
    }
  });
  saveLibrary();
  Log::info("addgame", "located", {{"game", id}});
}

std::vector<ImportCandidateItem> AddGameServiceLive::importCandidates() const {
  if (!seams_.imports.candidates) return {};
  return seams_.imports.candidates();
}

// Returns the games that can be brought over first, then those the library already holds, marked
// as such.
ImportFolderItems AddGameServiceLive::lookInFolder(const fs::path& folder,
                                                   const std::optional<std::string>& app,
                                                   std::stop_token stop) {
  const auto isCancelled = [&stop] { return stop.stop_requested(); };
  const ImportSources::FolderScan scan =
      seams_.scanFolder ? seams_.scanFolder(folder, app, isCancelled)
                        : ImportSources::scanFolder(
                              folder, app, Paths::bottles(), Paths::dataRoot(), CompatDB::bundled(),
                              WinePrefixFinder::Limits::standard, isCancelled);
  // A stopped look throws before anything is stored, so the games of the previous look stay
  // available to bringOver.
  if (stop.stop_requested()) throw CancellationError();
  {
    const std::scoped_lock lock(folderMutex_);
    // Replaces the previous look as a whole. Games already in the library are shown but not kept
    // here, so bringOver can't match their ids.
    folderGames_ = scan.candidates;
  }
  Log::info("addgame", "folder.looked",
            {{"prefixes", scan.prefixes},
             {"games", static_cast<std::int64_t>(scan.candidates.size())},
             {"have", static_cast<std::int64_t>(scan.alreadyHere.size())},
             {"partial", scan.partial}});
  ImportFolderItems items;
  for (const ImportCandidate& candidate : scan.candidates) items.games.push_back(candidate.item());
  for (const ImportCandidate& candidate : scan.alreadyHere) {
    ImportCandidateItem row = candidate.item();
    row.inOmbrel = true;
    items.games.push_back(std::move(row));
  }
  items.partial = scan.partial;
  return items;
}

// Splits the ids into games of the last folder look, handed over as whole candidates, and the
// others, handed over as ids. With a and b in folderGames_, the ids b and x send the candidate b
// one way and the id x the other. A seam that isn't set is skipped without an error.
void AddGameServiceLive::bringOver(const std::vector<std::string>& ids) {
  std::vector<ImportCandidate> matched;
  std::vector<std::string> rest;
  {
    // The matches are copied out under the lock, which is released before the seams run, so
    // bringing games over never holds up a new look.
    const std::scoped_lock lock(folderMutex_);
    for (const std::string& id : ids) {
      const auto found = std::find_if(folderGames_.begin(), folderGames_.end(),
                                      [&](const ImportCandidate& game) { return game.id == id; });
      if (found != folderGames_.end()) {
        matched.push_back(*found);
      } else {
        rest.push_back(id);
      }
    }
  }
  if (matched.empty()) {
    if (seams_.imports.bringOver) seams_.imports.bringOver(ids);
    return;
  }
  if (seams_.imports.bringOverGames) seams_.imports.bringOverGames(matched);
  if (!rest.empty() && seams_.imports.bringOver) seams_.imports.bringOver(rest);
}

// Hands out a copy, so the caller can go through it without the lock while another look replaces
// the list.
std::vector<ImportCandidate> AddGameServiceLive::folderGames() const {
  const std::scoped_lock lock(folderMutex_);
  return folderGames_;
}

}  // namespace ombrel
