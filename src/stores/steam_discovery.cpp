/*
 * Turns what Steam left on disk in a bottle into a sorted list of games. The scan reads the
 * library list and the binary app cache once, then goes through each library's manifests and joins
 * each manifest with its cache entry, the catalog's names and the programs found in the game's
 * folder. Two manifests of one app id end up as one game, the complete copy being preferred. When
 * a fence is given, the Steam folder, each library's folder and each game's folder must be
 * admitted by it before they are searched.
 */
#include "stores/steam_discovery.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "base/collation.h"
#include "base/path_text.h"
#include "base/unicode.h"
#include "bottles/dos_devices.h"
#include "compat/exe_finder.h"
#include "formats/kv.h"
#include "formats/shared_bytes.h"

namespace ombrel::SteamDiscovery {

namespace fs = std::filesystem;

namespace {

// A missing type counts as a game, so an incomplete cache entry doesn't hide an installed app.
// Case is ignored: "Game" and "DEMO" pass, "Tool" doesn't.
bool isGameType(const std::optional<std::string>& type) {
  if (!type) return true;
  const std::string lowered = Unicode::lowercased(*type);
  return lowered == "game" || lowered == "demo" || lowered == "mod";
}

// Behind a fence the bytes come through it, with a size limit, and are parsed from memory. An
// empty result isn't fatal: scan() then works from the manifests and the catalog alone.
std::optional<AppInfoVDF> readAppInfo(const fs::path& steam,
                                      const std::optional<ScanFence>& fence) {
  const fs::path file = steamItem(steam, {"appcache", "appinfo.vdf"});
  if (!fence) return AppInfoVDF::read(file);
  auto bytes = fence->read(file, appInfoLimit);
  if (!bytes) return std::nullopt;
  return AppInfoVDF::from(SharedBytes(std::move(*bytes)));
}

// Empty when the file can't be read or doesn't parse; scan() then skips this one manifest and goes
// on with the rest.
std::optional<Manifest> readManifest(const fs::path& file, const std::optional<ScanFence>& fence) {
  if (!fence) return Manifest::read(file);
  auto bytes = fence->read(file, textFileLimit);
  if (!bytes) return std::nullopt;
  auto tree = KeyValues::parse(SharedBytes(std::move(*bytes)));
  if (!tree) return std::nullopt;
  return Manifest::parse(*tree);
}

// The manifests of a steamapps folder, in character order of their names.
std::vector<std::string> manifestNames(const fs::path& folder) {
  std::vector<std::string> names;
  // With an error code the iterator doesn't throw: a missing folder gives no names, and a failure
  // midway ends the walk with the names found so far.
  std::error_code error;
  // by-path: a store client's own folders
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    const std::string lowered = Unicode::lowercased(name);
    // Only the test uses the lowered form. The name is returned as the disk spells it, since it is
    // used to open the file.
    if (lowered.starts_with("appmanifest_") && lowered.ends_with(".acf")) {
      names.push_back(std::move(name));
    }
  }
  // Directory order depends on the file system. Sorting fixes which of two manifests with the same
  // app id scan() meets first, and so which one it holds.
  std::sort(names.begin(), names.end());
  return names;
}

// A game with the one fact that decides between two copies of the same app; it is dropped when the
// games move into the result.
struct Held {
  DiscoveredGame game;
  bool fullyInstalled;
};

}  // namespace

const std::set<std::int64_t>& excludedAppIDs() {
  static const std::set<std::int64_t> ids = {228980, 1070560, 1391110, 1628350, 1493710, 250820};
  return ids;
}

// The first spelling and the order are kept, which keeps the main program at the front:
// "Game.exe", "", "GAME.EXE", "b.exe" gives "Game.exe", "b.exe".
std::vector<std::string> uniqueNames(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const auto& name : names) {
    if (name.empty()) continue;
    if (!seen.insert(Unicode::lowercased(name)).second) continue;
    kept.push_back(name);
  }
  return kept;
}

std::vector<std::string> windowsLaunchPrograms(const std::vector<AppInfoVDF::Launch>& launches) {
  // Absent and empty mean the same: the entry isn't tied to a beta branch or a DLC.
  auto blank = [](const std::optional<std::string>& text) { return !text || text->empty(); };
  std::vector<const AppInfoVDF::Launch*> wide;
  std::vector<const AppInfoVDF::Launch*> other;
  for (const auto& launch : launches) {
    // An entry that names no system counts as one for Windows.
    const bool windows =
        launch.osList.empty() ||
        std::find(launch.osList.begin(), launch.osList.end(), "windows") != launch.osList.end();
    const std::string realm = launch.realm ? Unicode::lowercased(*launch.realm) : "";
    const std::string executable = Unicode::lowercased(launch.executable);
    if (!windows || !blank(launch.betaKey) || !blank(launch.ownsDLC)) continue;
    if (!realm.empty() && realm != "steamglobal") continue;
    // An address can end in ".exe" too, so anything with a scheme is dropped.
    if (!executable.ends_with(".exe") || executable.find("://") != std::string::npos) continue;
    (launch.osArch == "64" ? wide : other).push_back(&launch);
  }
  // Each group keeps its own order: a.exe without an architecture, b.exe for "64" and c.exe for
  // "32" come out as b, a, c.
  wide.insert(wide.end(), other.begin(), other.end());

  std::vector<std::string> programs;
  std::set<std::string> seen;
  for (const auto* launch : wide) {
    std::string key = Unicode::lowercased(launch->executable);
    // Slashes are unified in the key only. "bin/Game.exe" and "BIN\game.exe" count as one program,
    // returned as the first entry wrote it.
    std::replace(key.begin(), key.end(), '/', '\\');
    if (seen.insert(key).second) programs.push_back(launch->executable);
  }
  return programs;
}

ProcessNames processNames(const fs::path& folder, const std::string& title,
                          const std::vector<std::string>& launchPrograms,
                          const std::vector<std::string>& catalogNames, std::string_view version,
                          const std::optional<ScanFence>& fence) {
  ExeFinder::Hints hints;
  hints.launchPaths = launchPrograms;
  hints.exeNames = catalogNames;
  hints.title = title;
  // Depth and file count bound the search, so a huge game folder can't hold up the scan.
  hints.maxDepth = 5;
  hints.maxFiles = 5000;
  const std::vector<ExeCandidate> candidates = ExeFinder::find(folder, hints, version, fence);

  // The folder's own spelling of each program name.
  std::unordered_map<std::string, std::string> spelled;
  for (const auto& candidate : candidates) {
    const std::string name = candidate.url.filename().string();
    // When two candidates share a name apart from case, the first one's spelling stays.
    spelled.try_emplace(Unicode::lowercased(name), name);
  }
  auto asSpelled = [&](const std::string& name) {
    auto found = spelled.find(Unicode::lowercased(name));
    // A program the finder didn't return keeps the name it came with instead of being dropped.
    return found == spelled.end() ? name : found->second;
  };

  const std::optional<ExeCandidate> main = ExeFinder::best(candidates);
  std::vector<std::string> names;
  if (main) names.push_back(main->url.filename().string());
  for (const auto& program : launchPrograms) names.push_back(asSpelled(lastPathPart(program)));
  for (const auto& name : catalogNames) names.push_back(asSpelled(name));

  ProcessNames result;
  result.names = uniqueNames(names);
  // False when no main program was found, as there is nothing to compare the others with.
  result.anotherRenderer = main && ExeFinder::hasAnotherRenderer(main->url, candidates);
  return result;
}

std::vector<fs::path> libraries(const fs::path& bottle) {
  const fs::path steam = steamFolderURL(bottle);
  std::vector<fs::path> inputs = {steamItem(steam, {"steamapps", "libraryfolders.vdf"}),
                                  steamItem(steam, {"appcache", "appinfo.vdf"})};
  for (const auto& library : readLibraries(bottle)) {
    if (library.url) inputs.push_back(steamItem(*library.url, {"steamapps"}));
  }
  return inputs;
}

Result scan(const fs::path& bottle, const BottleID& bottleID, const CatalogNames& catalogNames,
            const std::optional<ScanFence>& fence) {
  fs::path steam = steamFolderURL(bottle);
  if (fence) {
    auto admitted = fence->folder(steam);
    // From here on the path the fence gave back is used, not the one asked for. A refused Steam
    // folder looks like a bottle without Steam.
    if (!admitted) return {};
    steam = *admitted;
  }
  std::error_code error;
  if (!fs::exists(steam, error)) return {};

  Result result;
  result.libraries = readLibraries(bottle, fence);
  const std::optional<AppInfoVDF> appInfo = readAppInfo(steam, fence);

  std::vector<Held> held;
  // App id to position in `held`. Positions stay valid while the vector grows, where pointers
  // would not, but `held` must not be reordered until all manifests are read.
  std::unordered_map<std::int64_t, std::size_t> heldIndex;
  for (const auto& library : result.libraries) {
    if (!library.url) continue;
    fs::path apps = steamItem(*library.url, {"steamapps"});
    if (fence) {
      auto admitted = fence->folder(apps);
      if (!admitted) continue;
      apps = *admitted;
    }
    // Listed once per library: it holds a folder per game.
    std::unique_ptr<FolderNames> common;

    for (const auto& name : manifestNames(apps)) {
      auto manifest = readManifest(apps / name, fence);
      if (!manifest) continue;
      // An unfinished app is listed once some of it has been downloaded; one still at 0 bytes is
      // skipped.
      if (!manifest->isFullyInstalled() && manifest->bytesDownloaded <= 0) continue;
      if (excludedAppIDs().contains(manifest->appID)) continue;

      std::optional<AppInfoVDF::App> app;
      // The cache is asked with 32-bit ids. Without this check 4294967306 would be cut to 10 and
      // pick up another app's entry.
      if (appInfo && manifest->appID <= UINT32_MAX) {
        app = appInfo->app(static_cast<std::uint32_t>(manifest->appID));
      }
      if (app && !isGameType(app->type())) continue;

      std::string title = "Steam app " + std::to_string(manifest->appID);
      if (manifest->name) {
        title = *manifest->name;
      } else if (auto appName = app ? app->name() : std::nullopt; appName && !appName->empty()) {
        title = *appName;
      }
      DiscoveredGame game = DiscoveredGame::steam(manifest->appID, title, bottleID);
      game.sizeBytes = manifest->sizeOnDisk;
      game.lastPlayedAt = manifest->lastPlayed;
      game.updating = manifest->isUpdating();
      if (app) {
        const auto systems = app->osList();
        // A version of the game's own for this system.
        game.hasMacVersion = std::find(systems.begin(), systems.end(), "linux") != systems.end();
      }
      // Changes when either the build or the update time does. It must be set before
      // processNames() below, which gets it as the version for the exe search.
      game.buildKey = manifest->buildID + "|" + manifest->lastUpdated;

      const std::vector<std::string> launchPrograms =
          app ? windowsLaunchPrograms(app->launches()) : std::vector<std::string>{};
      std::vector<std::string> catalog;
      if (auto found = catalogNames.find(manifest->appID); found != catalogNames.end()) {
        catalog = found->second;
      }

      std::optional<std::string> folderName = manifest->installDir;
      if (!folderName && app) {
        // Taken by the same rule as a manifest's: one plain folder name, nothing else.
        if (auto fromInfo = app->installDir(); fromInfo && isPlainFolderName(*fromInfo)) {
          folderName = std::move(fromInfo);
        }
      }

      // Without a folder name nothing can be searched on disk, so the names come from the launch
      // entries and the catalog as they are written there.
      if (!folderName) {
        std::vector<std::string> names;
        for (const auto& program : launchPrograms) names.push_back(lastPathPart(program));
        names.insert(names.end(), catalog.begin(), catalog.end());
        game.processNames = uniqueNames(names);
      } else {
        if (!common) common = std::make_unique<FolderNames>(steamItem(apps, {"common"}));
        fs::path folder = common->entry(*folderName);
        if (fence) {
          // Checked after the name was matched with the listing, so the fence judges the folder
          // really used. A refused folder drops the game altogether.
          auto resolved = fence->resolve(folder);
          if (!resolved) continue;
          folder = resolved->path;
        }
        game.installDir = DosDevices::hostPath(folder, bottle);
        auto names = processNames(folder, title, launchPrograms, catalog, *game.buildKey, fence);
        game.processNames = std::move(names.names);
        game.anotherRenderer = names.anotherRenderer;
      }

      const bool fullyInstalled = manifest->isFullyInstalled();
      if (auto found = heldIndex.find(manifest->appID); found != heldIndex.end()) {
        Held& existing = held[found->second];
        // The first copy stays unless it is incomplete and this one is complete: half downloaded
        // in library 1 and finished in library 2 gives library 2's. Replacing in place keeps
        // heldIndex right.
        if (existing.fullyInstalled || !fullyInstalled) continue;
        existing = Held{std::move(game), fullyInstalled};
        continue;
      }
      // The size before the push is the position the new item gets, so this line has to come
      // first.
      heldIndex.emplace(manifest->appID, held.size());
      held.push_back(Held{std::move(game), fullyInstalled});
    }
  }

  TitleCollator collator;
  std::sort(held.begin(), held.end(), [&](const Held& a, const Held& b) {
    const int order = collator.compare(a.game.title, b.game.title);
    if (order != 0) return order < 0;
    // Equal titles fall back to the app id, so their order doesn't depend on which library was
    // read first.
    return a.game.steamAppID() < b.game.steamAppID();
  });
  for (auto& item : held) result.games.push_back(std::move(item.game));
  return result;
}

}  // namespace ombrel::SteamDiscovery
