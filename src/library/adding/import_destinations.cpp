/*
 * Works out where an imported game's folder goes in the app's bottles, and gathers what those
 * bottles hold from Steam manifests, Battle.net product records and the install hints of catalogue
 * profiles. installedGames() takes that snapshot and isAlreadyHere() compares a candidate with it,
 * going to the disk only for the destination. Product codes are lower-cased both when stored and
 * when looked up, so the two places must change together. deduplicated() uses neither and works on
 * the candidate list alone.
 */
#include "library/adding/import_destinations.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <unordered_map>

#include "base/collation.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "bottles/dos_devices.h"
#include "core/catalog.h"
#include "core/paths.h"
#include "stores/battlenet_discovery.h"
#include "stores/steam_folder.h"
#include "stores/steam_libraries.h"

namespace ombrel::ImportSources {

namespace fs = std::filesystem;

namespace {

std::string lastName(const fs::path& folder) {
  const fs::path clean = folder.lexically_normal();
  std::string name = clean.filename().string();
  // A trailing slash leaves the last part empty: "/games/Foo/" has no filename, but its parent
  // "/games/Foo" gives "Foo". For "/" the name stays empty.
  if (name.empty()) name = clean.parent_path().filename().string();
  return name;
}

bool existsAt(const fs::path& path) {
  // With an error code nothing is thrown, and a path that can't be examined counts as absent.
  std::error_code error;
  return fs::exists(path, error);
}

// The app id of an "appmanifest_<id>.acf" name, in any letter case.
std::optional<std::int64_t> manifestAppID(const std::string& name) {
  constexpr std::size_t prefix = 12;  // "appmanifest_"
  constexpr std::size_t suffix = 4;   // ".acf"
  // "appmanifest_.acf" is exactly 16 characters and holds no id. Passing this check leaves at
  // least one character for the middle.
  if (name.size() <= prefix + suffix) return std::nullopt;
  const std::string lower = Unicode::lowercased(name);
  if (!lower.starts_with("appmanifest_") || !lower.ends_with(".acf")) return std::nullopt;
  const std::string_view middle =
      std::string_view(name).substr(prefix, name.size() - prefix - suffix);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(middle.data(), middle.data() + middle.size(), value);
  // The number must fill the whole middle: "appmanifest_12x.acf" stops at the "x" and is refused,
  // and a value too large for 64 bits sets the error.
  if (error != std::errc() || end != middle.data() + middle.size()) return std::nullopt;
  return value;
}

void addSteamApps(const fs::path& bottles, InstalledGames& installed) {
  const fs::path bottle = bottles / BottleID::steam().rawValue();
  for (const SteamDiscovery::Library& library : SteamDiscovery::readLibraries(bottle)) {
    if (!library.url) continue;
    const fs::path steamapps = SteamDiscovery::steamItem(*library.url, {"steamapps"});
    std::error_code error;
    fs::directory_iterator entries(steamapps, error);  // by-path: Wine's tree inside a bottle
    if (error) continue;
    // A failed step is reported through the error instead of thrown; the ids read up to then stay
    // in the set.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      if (error) break;
      if (auto appID = manifestAppID(entries->path().filename().string())) {
        installed.steamAppIDs.insert(*appID);
      }
    }
  }
}

void addBattlenetCodes(const fs::path& bottles, InstalledGames& installed) {
  for (const BattlenetRegion region : battlenet_region::allCases()) {
    const fs::path bottle = bottles / BottleID(battlenet_region::store(region)).rawValue();
    const auto database =
        readWholeFile(bottle / BattlenetDiscovery::productDatabase, BattlenetDiscovery::readLimit);
    if (!database) continue;
    for (const BattlenetDiscovery::Install& install : BattlenetDiscovery::installs(*database)) {
      if (!install.code) continue;
      const auto folder = DosDevices::hostURL(install.windowsPath, bottle);
      // A record counts only while its folder exists, so a product entry left without its files
      // doesn't mark the game as installed.
      if (!folder || !existsAt(*folder)) continue;
      // The index operator creates the region's set with its first code, so no region is ever
      // present with an empty set.
      installed.battlenetCodes[region].insert(Unicode::lowercased(*install.code));
    }
  }
}

void addProfiles(const fs::path& bottles, InstalledGames& installed) {
  // Held for the loop: a catalogue update may replace the list meanwhile.
  const Catalog::Profiles inForce = Catalog::profiles();
  for (const TuningProfile& profile : *inForce) {
    if (!profile.home || !profile.match.installHint) continue;
    const fs::path hinted =
        bottles / BottleID(*profile.home).rawValue() / fs::path(*profile.match.installHint);
    if (existsAt(hinted)) installed.profileIDs.insert(profile.id);
  }
}

}  // namespace

// Only the source folder's last name is carried over, so two sources that end in the same name,
// such as "/a/Foo" and "/b/Foo", share one destination within a store's bottle.
fs::path destination(const ImportCandidate::Kind& kind, const fs::path& bottles) {
  if (const auto* game = std::get_if<ImportCandidate::Kind::BattlenetGame>(&kind.value)) {
    return bottles / BottleID(battlenet_region::store(game->region)).rawValue() / "drive_c" /
           "Program Files (x86)" / lastName(game->folder);
  }
  return bottles / BottleID::steam().rawValue() / fs::path(SteamDiscovery::steamFolder) /
         "steamapps" / "common" / lastName(kind.folder());
}

fs::path destination(const ImportCandidate& candidate, const fs::path& bottles) {
  return destination(candidate.kind, bottles);
}

InstalledGames installedGames(const fs::path& bottles) {
  InstalledGames installed;
  addSteamApps(bottles, installed);
  addBattlenetCodes(bottles, installed);
  addProfiles(bottles, installed);
  return installed;
}

bool isAlreadyHere(const ImportCandidate& candidate, const fs::path& bottles,
                   const InstalledGames& installed) {
  // Profile ids come first because they apply to either kind of candidate; the store's own ids are
  // compared only within the matching kind.
  if (installed.profileIDs.contains(candidate.gameID.rawValue)) return true;
  if (const auto* game = std::get_if<ImportCandidate::Kind::BattlenetGame>(&candidate.kind.value)) {
    const auto codes = installed.battlenetCodes.find(game->region);
    if (codes != installed.battlenetCodes.end() &&
        codes->second.contains(Unicode::lowercased(game->code))) {
      return true;
    }
  } else if (const auto* steam =
                 std::get_if<ImportCandidate::Kind::SteamGame>(&candidate.kind.value)) {
    if (installed.steamAppIDs.contains(steam->appID)) return true;
  }
  // Reached when no id matched. A folder already at the destination still counts, even if no
  // manifest or product record names it.
  return existsAt(destination(candidate, bottles));
}

std::vector<ImportCandidate> deduplicated(const std::vector<ImportCandidate>& candidates) {
  std::vector<ImportCandidate> kept;
  std::unordered_map<GameID, std::size_t> index;
  for (const ImportCandidate& candidate : candidates) {
    // kept.size() is the slot this candidate takes if its id is new. For a known id nothing is
    // inserted and found leads to the slot already in use.
    const auto [found, inserted] = index.try_emplace(candidate.gameID, kept.size());
    if (inserted) {
      kept.push_back(candidate);
    } else if (!kept[found->second].sameVolume && candidate.sameVolume) {
      // Replaced in place, so the slots in index stay right. For A on another volume, then B, then
      // A on the same volume, kept ends as the second A followed by B.
      kept[found->second] = candidate;
    }
  }
  const TitleCollator collator;
  // Sorting comes last because it moves the entries away from the slots that index recorded.
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const ImportCandidate& a, const ImportCandidate& b) {
                     const int order = collator.compare(a.title, b.title);
                     if (order != 0) return order < 0;
                     // Equal titles are ordered by id, so their order doesn't depend on which was
                     // found first.
                     return a.id < b.id;
                   });
  return kept;
}

fs::path defaultBottles() { return Paths::bottles(); }

}  // namespace ombrel::ImportSources
