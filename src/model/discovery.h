// The store games installed in the app's bottles and the games other Wine apps offer to
// bring over, found again only when one of the files the scans read changed, and the
// first-run test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/file_stamp.h"
#include "core/discovered_game.h"
#include "core/library_entry.h"
#include "core/tuning_profile.h"
#include "library/adding/import_candidate.h"
#include "stores/steam_libraries.h"

namespace ombrel {

struct CompatDB;

namespace ModelDiscovery {

// Path to the full stamp of the file or folder, none when it can't be examined. Full
// stamps (size, inode and change time too) catch a file rewritten in place within one
// modification-time tick.
using StampMap = std::map<std::string, std::optional<FileStamp>>;

struct Cache {
  StampMap storeStamp;
  StampMap importStamp;
  std::vector<DiscoveredGame> games;
  std::vector<SteamDiscovery::Library> missingLibraries;
  std::vector<ImportCandidate> imports;
  bool scanned = false;
  bool operator==(const Cache&) const = default;
};

struct Result {
  Cache cache;
  bool storesRescanned = false;
  bool importsRescanned = false;
};

// The key added to the import stamps while the CrossOver scan is off.
inline constexpr std::string_view crossOverOff = "crossover:off";

// What the scans themselves do, so tests can count them.
struct Scans {
  std::function<std::vector<DiscoveredGame>(const std::filesystem::path& bottles,
                                            std::vector<SteamDiscovery::Library>& missing)>
      stores;
  std::function<std::vector<ImportCandidate>(const std::filesystem::path& bottles,
                                             bool scanCrossOver)>
      imports;
  static Scans live(const std::vector<TuningProfile>& profiles);
};

// Every location the store scans read, in scan order. A Steam library's steamapps folder
// brings its app manifests along, since a manifest rewritten in place leaves the folder's
// own stamp alone.
std::vector<std::filesystem::path> storeInputs(const std::filesystem::path& bottles);
// CrossOver's bottles folder, then the Steam and Battle.net inputs of each prefix the
// import scan reads.
std::vector<std::filesystem::path> importInputs(const std::filesystem::path& bottles);

StampMap stamps(const std::vector<std::filesystem::path>& locations);

Result discover(const Cache& cache, bool scanCrossOver, const std::filesystem::path& bottles,
                const Scans& scans);

// Steam app id to the catalog's program names; a later profile replaces an earlier one.
std::map<std::int64_t, std::vector<std::string>> steamExeHints(
    const std::vector<TuningProfile>& profiles);

// The marker, then any bottle folder, then an added or imported library entry end the
// first run.
bool isFirstRun(const std::vector<LibraryEntry>& entries);

// Steam app id to the label of the library on a drive that is not connected.
std::map<std::int64_t, std::string> appsOnMissingDrives(
    const std::vector<SteamDiscovery::Library>& libraries);

}  // namespace ModelDiscovery
}  // namespace ombrel
