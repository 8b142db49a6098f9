// Keeping the library current after each discovery, and changes the player makes to it.
#include <algorithm>
#include <system_error>

#include "base/log.h"
#include "base/data_folders.h"
#include "compat/compat_db.h"
#include "compat/compat_scanner.h"
#include "core/compat_evidence.h"
#include "core/paths.h"
#include "launch/direct_launcher.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "unicode/unistr.h"

namespace ombrel {

namespace {

// Case is folded through ICU on whole Unicode text, so letters outside ASCII match too: "ÉTÉ.exe"
// becomes "été.exe". The result serves for comparing and for ids, while the names themselves are
// stored as they were found.
std::string lowerCased(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ",";
    out += name;
  }
  return out;
}

// Only a direct launch names its own program, which is resolved inside the entry's bottle. For
// other launches the result is none, and scanOne looks for a program by process name instead.
std::optional<std::filesystem::path> directProgram(const LibraryEntry& entry) {
  const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value);
  if (!direct) return std::nullopt;
  return direct->exe.url(entry.bottle, Paths::bottles());
}

// The Steam launch's app id, else the one the entry keeps, as the library reads it.
std::optional<std::int64_t> steamAppOf(const LibraryEntry& entry) {
  if (const auto* steam = std::get_if<LaunchMethod::Steam>(&entry.launch.value))
    return steam->appID;
  return entry.steamAppID;
}

}  // namespace

// Changing the library file.

bool AppModel::editLibrary(const std::function<void(LibraryFile&)>& change) {
  // Main thread only, so the workers below post their results there before they edit. The change
  // gets the store's file rather than a copy the caller took earlier, so callers find their
  // entries in it again by id.
  assertMain();
  // A demo model shows a made-up library and never writes the player's.
  if (isDemo) return false;
  const LibraryStore::Edit edit = LibraryStore::shared()->edit(change);
  // False also means that nothing was rebuilt or rescanned. scanCompatibility relies on this to
  // know whether it must start the next batch itself.
  if (!edit.changed) return false;
  // The sources take the edited file before the rebuild, which would otherwise work from the old
  // entries.
  librarySources.file = *edit.file;
  librarySourcesFile = edit.file;
  scanTaken_ = -1;
  ++libraryEdits;
  rebuildLibrary();
  scanLibrary(false);
  return true;
}

void AppModel::notifyChanged() {
  notice_();
  scheduleViewUpdate();
}

// The upkeep after a discovery.

void AppModel::afterDiscovery() {
  if (isDemo) return;
  // Every rescan sets the issues anew, so a library that came back clears its issue even
  // when nothing is missing any more.
  postMissingLibraryIssues(discovery.missingLibraries);
  scanCompatibility(librarySources.file, librarySources.discovered, librarySources.disk.programs);
  checkSizes(librarySources.file);
  makeProgramIcons();
}

// Builds the issues for the libraries missing now, posts them, and clears those posted last time
// that no longer apply. With A and B posted before and B and C missing now, B and C are posted and
// A is cleared.
void AppModel::postMissingLibraryIssues(const std::vector<SteamDiscovery::Library>& libraries) {
  std::set<std::string> built;
  std::vector<Issue> issues;
  for (const SteamDiscovery::Library& missing : libraries) {
    // Only a library that has no location and whose drive is not connected counts as missing here.
    if (missing.url || missing.driveConnected) continue;
    IssueContext context;
    context.store = Store::steam;
    context.game = "a Steam library";
    context.drive = missing.displayName();
    Issue issue = ports().issues->issue(IssueCode::driveMissing,
                                        ActivityItem::Scope::store(Store::steam), context);
    // The path gives each missing library an issue id of its own. Folding its case makes
    // "D:\Games" and "d:\games" one id, and the check below then drops the second.
    issue.id += "#" + lowerCased(missing.windowsPath);
    if (!built.insert(issue.id).second) continue;
    issues.push_back(std::move(issue));
  }
  // Worked out on a copy: a rescan that finds the same libraries missing must not publish,
  // or every poll cycle at rest would rebuild the view, the menus and the tray.
  TaskCenter next = tasks.get();
  for (const Issue& issue : issues) next.post(issue);
  for (const std::string& id : missingLibraryIssues)
    if (!built.contains(id)) next.clearIssue(id);
  if (next != tasks.get()) tasks.set(std::move(next));
  // Replaced last, because the clearing loop above still needs the ids of the previous pass.
  missingLibraryIssues = std::move(built);
}

std::optional<std::string> AppModel::compatKey(const LibraryEntry& entry,
                                               const DiscoveredGame* discovered,
                                               const std::map<GameID, std::string>& programs) {
  // The key stands for the state of the game's files, and a changed key makes a new scan due. A
  // direct launch has only the key read from disk. A store game prefers the store's build key,
  // then the one from disk, then a fixed key that merely says it is installed. While a store game
  // is updating, or when discovery did not find it, there is no key.
  const auto program = programs.find(entry.id);
  const std::optional<std::string> onDisk =
      program == programs.end() ? std::nullopt : std::optional(program->second);
  if (std::holds_alternative<DirectLaunch>(entry.launch.value)) return onDisk;
  if (!discovered || discovered->updating) return std::nullopt;
  if (discovered->buildKey) return discovered->buildKey;
  if (onDisk) return onDisk;
  return std::string(CompatReport::installedProgramKey);
}

// A scan is due when there is no report, when the report came from another scanner version, or
// when the key differs. A missing key is no sign of change: a report with key "a" stays current
// when the key is none, but not when it is "b". A report stored without a key differs from any key
// that is present.
bool AppModel::needsCompatScan(const LibraryEntry& entry, const std::optional<std::string>& key,
                               std::int64_t version) {
  if (!entry.compat) return true;
  if (entry.compat->scannerVersion != version) return true;
  return key && entry.compat->programKey != key;
}

namespace {

// What one game's compatibility scan is handed.
struct CompatJob {
  // Copies, not pointers into the model: the job is read on a worker while the library may change
  // on the main thread.
  LibraryEntry entry;
  std::optional<DiscoveredGame> discovered;
  // Taken when the job is made and stored with the report, so the report is tied to the state that
  // led to the scan.
  std::optional<std::string> key;
  std::optional<std::filesystem::path> program;
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> processName;
};

// Runs on the worker and uses only the job and the seams. A direct launch brings its program
// along; for others the first process name is searched for in the install folder, and the scan
// goes ahead without a program if none is found.
CompatReport scanOne(const UpkeepSeams& seams, const CompatJob& job) {
  std::optional<std::filesystem::path> probe = job.program;
  if (!probe && job.folder && job.processName)
    probe = seams.findProgram(*job.processName, *job.folder);
  const std::optional<std::int64_t> appID = steamAppOf(job.entry);
  CompatReport report =
      seams.scan(CompatScanInput{.program = probe,
                                 .folder = job.folder,
                                 .steamAppID = appID,
                                 .title = job.entry.title,
                                 .hasMacVersion = job.discovered && job.discovered->hasMacVersion});
  // These two facts come from discovery, not from the scan, so they are added to the finished
  // report.
  if (job.discovered && job.discovered->anotherRenderer)
    report.evidence.emplace_back(CompatScanner::Evidence::anotherRenderer);
  if (job.discovered && job.discovered->updating)
    report.evidence.emplace_back(CompatScanner::Evidence::readWhileUpdating);
  report.programKey = job.key;
  // Without the store's DirectX line the report can't settle the DirectX 12 default;
  // no key makes the next start scan the game again.
  if (appID && compat_report::directX12SteamApps().contains(*appID) &&
      !compat_report::steamDirectX(report))
    report.programKey.reset();
  return report;
}

}  // namespace

void AppModel::scanCompatibility(const LibraryFile& file,
                                 const std::vector<DiscoveredGame>& discovered,
                                 const std::map<GameID, std::string>& programs) {
  // One batch runs at a time, and none starts while a game is active.
  if (isDemo || hasGameActivity() || compatBatchRunning) return;
  const std::shared_ptr<const CompatDB> database = CompatDB::current();
  const std::int64_t version = database ? database->scannerVersion() : 0;
  const std::vector<TuningProfile> inForce = profiles();
  std::map<GameID, const DiscoveredGame*> byID;
  for (const DiscoveredGame& game : discovered) {
    // An entry may carry the store's id or the library id worked out under the current profiles,
    // so the game is filed under both. emplace keeps the first game for an id. The pointers lead
    // into the discovered list, so jobs take a copy of the game.
    byID.emplace(game.id, &game);
    byID.emplace(LibraryMerge::libraryID(game, inForce), &game);
  }
  // Each batch ends in one edit and one rescan of the whole library, so the batch grows with
  // the library: the first start's upkeep then costs the same per game at any size.
  const std::size_t limit =
      std::max(compatBatchFloor, (file.entries.size() + compatBatchShare - 1) / compatBatchShare);
  std::vector<CompatJob> jobs;
  for (const LibraryEntry& entry : file.entries) {
    // The share is rounded up: if it were 10, 95 entries would give (95 + 9) / 10 = 10 games,
    // unless the floor is higher. Entries beyond the limit wait for the next batch.
    if (jobs.size() >= limit) break;
    if (entry.hidden) continue;
    const auto found = byID.find(entry.id);
    const DiscoveredGame* game = found == byID.end() ? nullptr : found->second;
    std::optional<std::string> key = compatKey(entry, game, programs);
    // At rest every game's report is current: that test comes first, as it looks nothing up.
    if (!needsCompatScan(entry, key, version)) continue;
    // Remembers the key each game was last picked with. The same key is not picked twice in a run,
    // even if its scan failed or its report was stored without a key; a new key is picked again.
    const auto started = compatScanning.find(entry.id.rawValue);
    if (started != compatScanning.end() && started->second == key.value_or("")) continue;

    compatScanning[entry.id.rawValue] = key.value_or("");
    std::optional<std::filesystem::path> folder;
    if (entry.installDir) folder = entry.installDir->url(entry.bottle, Paths::bottles());
    jobs.push_back(CompatJob{
        .entry = entry,
        .discovered = game ? std::optional(*game) : std::nullopt,
        .key = std::move(key),
        .program = directProgram(entry),
        .folder = std::move(folder),
        .processName = entry.processNames.empty() ? std::nullopt
                                                  : std::optional(entry.processNames.front())});
  }
  if (jobs.empty()) return;
  compatBatchRunning = true;
  // Cleared before the worker starts, as the worker reads the shared flag before each game.
  compatHeld->store(false);
  // The worker holds the model only weakly, so a long scan does not keep it alive, and everything
  // it learns goes back through the main thread.
  spawn([weak = weak_from_this(), main = setup_.main, seams = UpkeepSeams::live(upkeep),
         held = compatHeld, jobs = std::move(jobs)](std::stop_token stop) {
    std::map<GameID, CompatReport> reports;
    std::vector<std::string> left;
    for (const CompatJob& job : jobs) {
      // A scan under way is finished; the games after it are only noted as left, so the reports
      // made so far still get stored.
      if (stop.stop_requested() || held->load()) {
        left.push_back(job.entry.id.rawValue);
        continue;
      }
      try {
        reports.emplace(job.entry.id, scanOne(seams, job));
      } catch (const std::exception& error) {
        // The game keeps its old report and is not tried again this run; the rest go on.
        Log::error("library", "compat-scan.failed",
                   {{"game", job.entry.id.rawValue}, {"error", error.what()}});
      }
    }
    main->post([weak, reports = std::move(reports), left = std::move(left)] {
      auto self = weak.lock();
      if (!self) return;
      // Must come before the edit: the edit rescans the library, and the upkeep after that could
      // start no new batch while this flag is set.
      self->compatBatchRunning = false;
      // Games a started game held back are picked again by a later discovery.
      for (const std::string& id : left) self->compatScanning.erase(id);
      // Reports are matched to the stored entries by id, since the file may have changed during
      // the scan. A report whose game has gone is dropped.
      const bool edited = !reports.empty() && self->editLibrary([&](LibraryFile& changed) {
        for (LibraryEntry& stored : changed.entries)
          if (const auto report = reports.find(stored.id); report != reports.end())
            stored.compat = report->second;
      });
      // An edit rescans and its upkeep starts the next batch; without one, start it here.
      if (!edited && left.empty())
        self->scanCompatibility(self->librarySources.file, self->librarySources.discovered,
                                self->librarySources.disk.programs);
    });
  });
}

void AppModel::checkSizes(const LibraryFile& file) {
  if (isDemo || hasGameActivity()) return;
  const Date now = setup_.now();
  // Discoveries may follow each other closely; within the interval the entries are not even looked
  // through.
  if (lastSizeCheck && now.secondsSince(*lastSizeCheck) < sizeCheckInterval) return;
  std::vector<const LibraryEntry*> found;
  for (const LibraryEntry& entry : file.entries)
    if (!entry.hidden && DiskUsage::needsMeasuring(entry, now)) found.push_back(&entry);
  // Made once at its size, of only what measuring reads: at thousands of games whole
  // entries copied as the list grows are felt on the main thread.
  std::vector<LibraryEntry> due;
  due.reserve(found.size());
  for (const LibraryEntry* entry : found) due.push_back(DiskUsage::toMeasure(*entry));
  // Set even when nothing is due, so the interval counts from the last look, not from the last
  // measurement.
  lastSizeCheck = now;
  if (due.empty()) return;
  spawn([weak = weak_from_this(), main = setup_.main, measure = UpkeepSeams::live(upkeep).measure,
         due = std::move(due), now](std::stop_token) {
    std::map<GameID, DiskUsage::Measured> sizes = measure(due, now);
    // With no sizes there is no edit, which spares a rebuild and a rescan.
    if (sizes.empty()) return;
    main->post([weak, sizes = std::move(sizes)] {
      if (auto self = weak.lock())
        self->editLibrary(
            [&](LibraryFile& changed) { changed = DiskUsage::apply(sizes, changed); });
    });
  });
}

void AppModel::makeProgramIcons() {
  if (isDemo) return;
  // The same library holds no game it did not hold when last looked at.
  if (iconsLookedAt_ == libraryGeneration_) return;
  // Noted before the work, so discoveries that leave the library generation unchanged end at the
  // test above.
  iconsLookedAt_ = libraryGeneration_;
  // Keyed by the game's id: the label cover asks for it by that.
  std::vector<std::pair<std::string, std::filesystem::path>> programs;
  for (const Game& game : library->games()) {
    if (!game.launch || !std::holds_alternative<DirectLaunch>(game.launch->value)) continue;
    if (!game.isInstalled() || iconsMade.contains(game.id.rawValue)) continue;
    const std::optional<std::filesystem::path> program = game.programURL();
    // Marked even when the game has no program path, so it is not asked again. A game that is not
    // installed is passed over unmarked and gets its turn when a later generation shows it
    // installed.
    iconsMade.insert(game.id.rawValue);
    if (program) programs.emplace_back(game.id.rawValue, *program);
  }
  if (programs.empty()) return;
  spawn([art = ports().art, programs = std::move(programs)](std::stop_token stop) {
    for (const auto& [key, program] : programs) {
      if (stop.stop_requested()) return;
      art->programIcon(key, program);
    }
  });
}

void AppModel::measureDiskUsage() {
  assertMain();
  if (isDemo) return;
  std::vector<BottleID> bottles;
  for (const OwnFile::FolderEntry& entry : DataFolders::entries(DataFolder::bottles)) {
    // Entries starting with a dot, and names that do not parse as a bottle id, are left out of the
    // report.
    if (entry.name.starts_with(".")) continue;
    if (std::optional<BottleID> bottle = BottleID::fromRaw(entry.name)) bottles.push_back(*bottle);
  }
  // Sorted by id, so the report's input does not depend on the order in which the folder was
  // listed.
  std::sort(bottles.begin(), bottles.end(),
            [](const BottleID& a, const BottleID& b) { return a.rawValue() < b.rawValue(); });
  // The games, bottles and entries are gathered on the main thread, so the worker reads no model
  // state. The finished report only sets diskUsage and does not edit the library.
  DiskUsage::ReportInputs inputs{.games = library->games(),
                                 .bottles = std::move(bottles),
                                 .entries = librarySources.file.entries};
  spawn([weak = weak_from_this(), main = setup_.main, report = UpkeepSeams::live(upkeep).report,
         inputs = std::move(inputs)](std::stop_token) {
    DiskUsage::Report made = report(inputs);
    main->post([weak, made = std::move(made)] {
      if (auto self = weak.lock()) self->diskUsage.set(made);
    });
  });
}

// Learning a game's programs from play.

std::vector<std::string> AppModel::addProcessNames(const std::vector<std::string>& names,
                                                   const std::string& gameID, LibraryFile& file) {
  // Returns just the names that were new, in the order found; the caller logs these.
  std::vector<std::string> added;
  for (LibraryEntry& entry : file.entries) {
    if (entry.id.rawValue != gameID) continue;
    // Names are compared without case, and each accepted name joins the set at once. With
    // "Game.exe" stored, finding "GAME.EXE", "Launcher.exe" and "launcher.exe" adds only
    // "Launcher.exe".
    std::set<std::string> known;
    for (const std::string& name : entry.processNames) known.insert(lowerCased(name));
    for (const std::string& name : names) {
      if (!known.insert(lowerCased(name)).second) continue;
      entry.processNames.push_back(name);
      added.push_back(name);
    }
    break;
  }
  return added;
}

void AppModel::learnFromPlay(const std::set<std::string>& runningIDs, const Date& now) {
  if (isDemo) return;
  // A game that stopped loses its last check time, so when it runs again the interval does not
  // hold it back.
  std::erase_if(learnChecks, [&](const auto& check) { return !runningIDs.contains(check.first); });
  for (const std::string& id : runningIDs) {
    // A lookup for this game is still on its way; a second one would only repeat it.
    if (learning.contains(id)) continue;
    if (auto checked = learnChecks.find(id);
        checked != learnChecks.end() && now.secondsSince(checked->second) < learnInterval)
      continue;
    const Game* game = library->game(GameID{id});
    // Only library games without a profile learn programs from play, and they need an install
    // folder to look in.
    if (!game || game->profile) continue;
    const auto entry =
        std::find_if(librarySources.file.entries.begin(), librarySources.file.entries.end(),
                     [&](const LibraryEntry& stored) { return stored.id.rawValue == id; });
    if (entry == librarySources.file.entries.end() || !entry->installDir) continue;
    // Noted at the start, so a lookup that fails or finds nothing also waits out the interval
    // before the next try.
    learnChecks[id] = now;
    learning.insert(id);
    const std::filesystem::path folder = entry->installDir->url(entry->bottle, Paths::bottles());
    spawn([weak = weak_from_this(), main = setup_.main,
           names = UpkeepSeams::live(upkeep).programNames, game = *game, folder,
           id](std::stop_token) {
      std::vector<std::string> found;
      try {
        found = names(game, folder);
      } catch (const std::exception&) {
        // A failed lookup counts as one that found nothing; the result must still be posted so
        // that the game leaves the learning set.
        found.clear();
      }
      main->post([weak, id, found = std::move(found)] {
        auto self = weak.lock();
        if (!self) return;
        // Comes before the return on an empty result, or the game would stay marked as being
        // looked up and be skipped from then on.
        self->learning.erase(id);
        if (found.empty()) return;
        std::vector<std::string> added;
        // The names are checked against the stored entry again inside the edit, since it may have
        // gained some while the worker ran.
        self->editLibrary([&](LibraryFile& file) { added = addProcessNames(found, id, file); });
        if (!added.empty())
          Log::info("library", "learned-from-play", {{"game", id}, {"names", joined(added)}});
      });
    });
  }
}

// The live seams.

UpkeepSeams UpkeepSeams::live(UpkeepSeams given) {
  // Fills only the seams the caller left empty, so a given function is kept. The scan fetches the
  // compatibility database on each call rather than once here, so a scan uses the one current at
  // that moment.
  if (!given.scan)
    given.scan = [](const CompatScanInput& input) {
      const std::shared_ptr<const CompatDB> database = CompatDB::current();
      return CompatScanner::scan(input.folder, input.program, input.steamAppID, input.title,
                                 input.hasMacVersion, *CompatScanner::SteamStore::shared(),
                                 *database);
    };
  if (!given.findProgram)
    given.findProgram = [](const std::string& name, const std::filesystem::path& folder) {
      return DirectLauncher::findProgram(name, folder);
    };
  if (!given.measure)
    given.measure = [](const std::vector<LibraryEntry>& entries, const Date& now) {
      return DiskUsage::measure(entries, now);
    };
  if (!given.report)
    given.report = [](const DiskUsage::ReportInputs& inputs) { return DiskUsage::report(inputs); };
  if (!given.programNames)
    given.programNames = [](const Game& game, const std::filesystem::path& folder) {
      return Processes::unlistedPrograms(game, folder);
    };
  detail::fillActionSeams(given);
  return given;
}

}  // namespace ombrel
