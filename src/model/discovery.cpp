/*
 * Decides when the store and import scans must run again by comparing file stamps with those of
 * the last run. storeInputs and importInputs list the paths each scan depends on, stamps turns
 * such a list into a map, and discover compares that map with the cached one, calling the matching
 * function of Scans on a difference. The state lives in the Cache that the caller passes in and
 * gets back inside the Result. A path a scan reads but its input list lacks can change without
 * causing a rescan, so the two must be kept in step.
 */
#include "model/discovery.h"

#include <algorithm>
#include <system_error>

#include "base/data_folders.h"
#include "compat/compat_db.h"
#include "core/identifiers.h"
#include "core/paths.h"
#include "core/store_description.h"
#include "library/adding/import_offers.h"
#include "library/adding/import_probes.h"
#include "stores/battlenet_discovery.h"
#include "stores/steam_discovery.h"

namespace ombrel::ModelDiscovery {

namespace fs = std::filesystem;

namespace {

void addSteamAndBattlenet(const fs::path& steamBottle, const fs::path& battlenetBottle,
                          const fs::path& chinaBottle, std::vector<fs::path>& out) {
  for (const fs::path& input : SteamDiscovery::libraries(steamBottle)) out.push_back(input);
  for (const fs::path& bottle : {battlenetBottle, chinaBottle})
    for (const fs::path& input : BattlenetDiscovery::sources(bottle)) out.push_back(input);
}

void addPrefix(const fs::path& prefix, std::vector<fs::path>& out) {
  addSteamAndBattlenet(prefix, prefix, prefix, out);
}

// A steamapps folder's app manifests, by name, so an update written into one is seen.
void addManifests(std::vector<fs::path>& inputs) {
  // Built as a second list because inserting into inputs while looping over it would invalidate
  // the iterators.
  std::vector<fs::path> withManifests;
  for (const fs::path& input : inputs) {
    withManifests.push_back(input);
    if (input.filename() != "steamapps") continue;
    std::vector<fs::path> manifests;
    std::error_code error;
    // by-path: a folder the player chose
    for (fs::directory_iterator it(input, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with("appmanifest_") && name.ends_with(".acf"))
        manifests.push_back(it->path());
    }
    // Directory order is unspecified; sorting keeps the list the same from run to run.
    std::sort(manifests.begin(), manifests.end());
    withManifests.insert(withManifests.end(), manifests.begin(), manifests.end());
  }
  inputs = std::move(withManifests);
}

}  // namespace

std::vector<fs::path> storeInputs(const fs::path& bottles) {
  std::vector<fs::path> inputs;
  addSteamAndBattlenet(bottles / "steam", bottles / "battlenet", bottles / "battlenet-cn", inputs);
  for (Store store : StoreDescription::all()) {
    const StoreDescription* description = store::descriptor(store);
    if (!description || !description->discoveryInputs) continue;
    for (const fs::path& input :
         description->discoveryInputs(bottles / std::string(rawValue(store))))
      inputs.push_back(input);
  }
  // Runs last because it expands only the steamapps folders already in the list.
  addManifests(inputs);
  return inputs;
}

std::vector<fs::path> importInputs(const fs::path& bottles) {
  std::vector<fs::path> inputs;
  const fs::path crossOver = ImportSources::crossOverRoot();
  // The folder's own stamp changes when a bottle is added or removed, even before any prefix
  // inside it is looked at.
  inputs.push_back(crossOver);
  std::vector<fs::path> prefixes;
  std::error_code error;
  // by-path: a folder the player chose
  for (fs::directory_iterator it(crossOver, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().starts_with(".")) prefixes.push_back(it->path());
  }
  std::sort(prefixes.begin(), prefixes.end());
  prefixes.push_back(ImportSources::quarloRoot() / "environment");
  for (const fs::path& prefix : prefixes) addPrefix(prefix, inputs);
  addSteamAndBattlenet(bottles / "steam", bottles / "battlenet", bottles / "battlenet-cn", inputs);
  addManifests(inputs);
  return inputs;
}

StampMap stamps(const std::vector<fs::path>& locations) {
  StampMap map;
  for (const fs::path& location : locations) map[location.string()] = FileStamp::of(location);
  return map;
}

Scans Scans::live(const std::vector<TuningProfile>& profiles) {
  Scans scans;
  // Captured by value below, so the scan doesn't depend on profiles outliving this call.
  const auto hints = steamExeHints(profiles);
  scans.stores = [hints](const fs::path& bottles, std::vector<SteamDiscovery::Library>& missing) {
    SteamDiscovery::Result steam =
        SteamDiscovery::scan(bottles / "steam", BottleID::steam(), hints);
    std::vector<DiscoveredGame> games = steam.games;
    // A library without a url is one that can't be reached now; appsOnMissingDrives later turns
    // these into labels.
    for (const SteamDiscovery::Library& library : steam.libraries)
      if (!library.url) missing.push_back(library);
    for (const BottleID& id : {BottleID::battlenet(), BottleID::battlenetCN()}) {
      for (DiscoveredGame& game : BattlenetDiscovery::games(bottles / id.rawValue(), id))
        games.push_back(std::move(game));
    }
    for (Store store : StoreDescription::all()) {
      const StoreDescription* description = store::descriptor(store);
      if (!description || !description->discover) continue;
      const BottleID id(store);
      for (DiscoveredGame& game : description->discover(bottles / id.rawValue(), id))
        games.push_back(std::move(game));
    }
    return games;
  };
  scans.imports = [](const fs::path& bottles, bool scanCrossOver) {
    return ImportSources::offers(bottles, *CompatDB::current(), scanCrossOver);
  };
  return scans;
}

Result discover(const Cache& cache, bool scanCrossOver, const fs::path& bottles,
                const Scans& scans) {
  Result result{.cache = cache};
  // Stamped before the scan: a file that changes while the scan runs leaves an older stamp in the
  // cache, so the next call scans again.
  StampMap storeStamp = stamps(storeInputs(bottles));
  // The scanned flag forces the first scan even if both maps are empty and so equal.
  if (!(cache.scanned && storeStamp == cache.storeStamp)) {
    std::vector<SteamDiscovery::Library> missing;
    result.cache.games = scans.stores(bottles, missing);
    result.cache.missingLibraries = std::move(missing);
    result.cache.storeStamp = std::move(storeStamp);
    result.storesRescanned = true;
  }
  StampMap importStamp = stamps(importInputs(bottles));
  // The extra key makes the maps differ whenever the setting flips, in either direction. Turning
  // it off with no file changed rescans the imports and keeps the cached games.
  if (!scanCrossOver) importStamp[std::string(crossOverOff)] = std::nullopt;
  if (!(cache.scanned && importStamp == cache.importStamp)) {
    result.cache.imports = scans.imports(bottles, scanCrossOver);
    result.cache.importStamp = std::move(importStamp);
    result.importsRescanned = true;
  }
  result.cache.scanned = true;
  return result;
}

std::map<std::int64_t, std::vector<std::string>> steamExeHints(
    const std::vector<TuningProfile>& profiles) {
  std::map<std::int64_t, std::vector<std::string>> hints;
  for (const TuningProfile& profile : profiles) {
    // A profile without names is skipped, so it can't wipe an earlier list. With {a.exe} and then
    // {b.exe} for app 10, the result is {b.exe}, not both.
    if (profile.match.exeNames.empty()) continue;
    for (std::int64_t appID : profile.match.steamAppIDs) hints[appID] = profile.match.exeNames;
  }
  return hints;
}

bool isFirstRun(const std::vector<LibraryEntry>& entries) {
  std::error_code error;
  // If the marker can't be examined, exists gives false and the checks below decide.
  if (fs::exists(Paths::firstRunMarker(), error)) return false;
  for (const OwnFile::FolderEntry& entry : DataFolders::entries(DataFolder::bottles))
    if (!entry.name.starts_with(".")) return false;
  return std::none_of(entries.begin(), entries.end(), [](const LibraryEntry& entry) {
    return entry.origin == Origin::added || entry.origin == Origin::imported;
  });
}

std::map<std::int64_t, std::string> appsOnMissingDrives(
    const std::vector<SteamDiscovery::Library>& libraries) {
  std::map<std::int64_t, std::string> table;
  // emplace keeps the first label: an app listed in missing libraries A and then B is shown under
  // A.
  for (const SteamDiscovery::Library& library : libraries)
    for (std::int64_t app : library.apps) table.emplace(app, library.label);
  return table;
}

}  // namespace ombrel::ModelDiscovery
