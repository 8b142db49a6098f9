/*
 * Turns the games discovered in a Wine prefix into offers. Each game is located on disk, given a
 * kind and a key, and compared with the installed games, which decides between "have" and "bring";
 * only a game to bring is then measured and, when no catalog profile covers it, scanned for
 * compatibility. The region of a prefix has to be settled before its Battle.net games become
 * offers, because it goes into their kind and key. The functions for whole sources read the
 * installed games once, keep only what can be brought and deduplicate it. A fence, where there is
 * one, is handed down to each step that reads the prefix.
 */
#include "library/adding/import_offers.h"

#include <sys/stat.h>

#include <set>
#include <system_error>

#include "base/date.h"
#include "base/paths.h"
#include "bottles/dos_devices.h"
#include "compat/compat_db.h"
#include "compat/compat_scanner.h"
#include "compat/exe_finder.h"
#include "core/catalog.h"
#include "library/adding/import_probes.h"
#include "library/library_merge.h"
#include "stores/battlenet_discovery.h"
#include "stores/battlenet_titles.h"
#include "stores/steam_discovery.h"

namespace ombrel::ImportSources {

namespace fs = std::filesystem;

namespace {

// A folder itself, not a link to one: a link in another app's bottle may lead anywhere.
bool isRealFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// The last part of the path isn't followed when it is a link, so a link to a file answers false. A
// missing or unreadable path does too, without throwing.
bool isRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

// Unlike the two checks above, this one follows links. A path that can't be read counts as
// missing.
bool existsAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Where a discovered game's folder is on this machine: an external folder as it is, one
// inside the bottle below the prefix.
std::optional<fs::path> gameFolder(const DiscoveredGame& game, const fs::path& prefix) {
  if (!game.installDir) return std::nullopt;
  if (const auto* external = game.installDir->externalValue()) return fs::path(external->path);
  // An install folder that isn't external is one inside the bottle, so the value is there to read.
  // Its path has to be relative: joined to the prefix, an absolute one would replace it.
  return prefix / game.installDir->inBottleValue()->path;
}

// A game without a folder leaves no entry, so the result can be shorter than the list of games and
// its positions needn't match.
std::vector<fs::path> folders(const std::vector<DiscoveredGame>& games, const fs::path& prefix) {
  std::vector<fs::path> out;
  for (const DiscoveredGame& game : games) {
    if (auto folder = gameFolder(game, prefix)) out.push_back(*folder);
  }
  return out;
}

// Takes the list by value so that a caller can move its own in and assign the result back to it.
std::vector<DiscoveredGame> inRegion(std::vector<DiscoveredGame> games, BattlenetRegion region) {
  for (DiscoveredGame& game : games) game = game.inRegion(region);
  return games;
}

// Collects, for each Steam app ID, the program names of the Steam profiles that list it. Two
// profiles sharing an ID add up: if one names a.exe and the other b.exe, the ID gets both, in
// catalog order. An ID whose profile names no program still gets an entry, an empty one.
SteamDiscovery::CatalogNames steamHints(const std::vector<TuningProfile>& profiles) {
  SteamDiscovery::CatalogNames hints;
  for (const TuningProfile& profile : profiles) {
    if (profile.home != Store::steam) continue;
    for (const std::int64_t appID : profile.match.steamAppIDs) {
      auto& names = hints[appID];
      names.insert(names.end(), profile.match.exeNames.begin(), profile.match.exeNames.end());
    }
  }
  return hints;
}

// The result points into the given list, so it may be used only as long as that list is held. Null
// when no profile has the ID.
const TuningProfile* profileWithID(const std::vector<TuningProfile>& profiles, const GameID& id) {
  for (const TuningProfile& profile : profiles) {
    if (profile.id == id.rawValue) return &profile;
  }
  return nullptr;
}

// A program to probe: a regular file, not a link, found inside the fence when there is one.
// Two volumes only when both are known and differ: a volume that can't be told says nothing.
bool onOtherVolumes(const DiskSpace& disk, const fs::path& one, const fs::path& other) {
  const auto& volume = disk.probe().volume;
  // The volume probe may be unset, so it is tested before it is called.
  if (!volume) return false;
  const std::optional<std::uint64_t> first = volume(one);
  const std::optional<std::uint64_t> second = volume(other);
  // Volumes 5 and 7 give true; 5 and 5, or 5 and an unknown one, give false.
  return first && second && *first != *second;
}

std::optional<fs::path> probeable(const fs::path& program, const std::optional<ScanFence>& fence) {
  if (!fence) return isRegularFile(program) ? std::optional(program) : std::nullopt;
  // With a fence, the resolved path is both checked and returned, so what is read later is the
  // place the fence admitted and not the path as it was first spelled.
  auto resolved = fence->resolve(program);
  if (!resolved || !isRegularFile(resolved->path)) return std::nullopt;
  return resolved->path;
}

// The program a compatibility report describes: the first listed program that exists
// below the folder, else the exe finder's best pick.
std::optional<fs::path> mainProgram(const fs::path& folder,
                                    const std::vector<std::string>& programs,
                                    const ImportCandidate& candidate,
                                    const std::optional<ScanFence>& fence) {
  for (const std::string& program : programs) {
    if (auto found = DosDevices::existingFile(program, folder)) {
      // A listed program that exists but may not be probed doesn't end the search; the next one is
      // tried.
      if (auto usable = probeable(*found, fence)) return usable;
    }
  }
  ExeFinder::Hints hints;
  hints.exeNames = candidate.processNames;
  hints.title = candidate.title;
  // These limits bound the search, since a game folder can hold a very large number of files.
  hints.maxDepth = 5;
  hints.maxFiles = 5000;
  if (auto best = ExeFinder::best(ExeFinder::find(folder, hints, {}, fence))) {
    // Only the finder's best pick is tried. If it may not be probed, the report goes without a
    // program.
    return probeable(best->url, fence);
  }
  return std::nullopt;
}

}  // namespace

const ImportCandidate& Offer::candidate() const {
  // The written return type matters: without it the lambda would return a copy, and the caller
  // would get a reference to something already gone. The reference lives as long as the offer.
  return std::visit([](const auto& offer) -> const ImportCandidate& { return offer.candidate; },
                    value);
}

std::optional<Offer> offer(const DiscoveredGame& game, const fs::path& prefix,
                           const ImportCandidate::Source& source, const InstalledGames& installed,
                           const fs::path& bottles, const CompatDB& compat,
                           const std::optional<ScanFence>& fence, const DiskSpace& disk) {
  if (game.updating) return std::nullopt;
  std::optional<fs::path> folder = gameFolder(game, prefix);
  if (!folder) return std::nullopt;
  if (fence) {
    // From here on the folder is the one the fence answered with, and the later checks and scans
    // use it.
    folder = fence->folder(*folder);
    if (!folder) return std::nullopt;
  }
  if (!isRealFolder(*folder)) return std::nullopt;

  std::optional<ImportCandidate::Kind> kind;
  std::vector<std::string> programs;
  std::string gameKey;
  if (auto code = game.battlenetCode()) {
    // A game without a store, or with one that has no Battle.net region, counts as global.
    const std::optional<Store> store = game.store();
    const BattlenetRegion region =
        (store ? store::battlenetRegion(*store) : std::nullopt).value_or(BattlenetRegion::global);
    kind = ImportCandidate::Kind::battlenetGame(*code, *folder, region);
    // A code without a known title leaves the list empty, and mainProgram then goes straight to
    // the exe finder.
    if (auto title = BattlenetTitles::title(*code)) programs = title->exes;
    gameKey = GameID::battlenet(*code, battlenet_region::store(region)).rawValue;
  } else if (auto appID = game.steamAppID()) {
    // The manifest lies two levels above the game: for steamapps/common/Foo and app ID 10 it is
    // steamapps/appmanifest_10.acf.
    fs::path manifest =
        folder->parent_path().parent_path() / ("appmanifest_" + std::to_string(*appID) + ".acf");
    if (fence) {
      auto resolved = fence->resolve(manifest);
      if (!resolved) return std::nullopt;
      manifest = resolved->path;
    }
    if (!isRegularFile(manifest)) return std::nullopt;
    kind = ImportCandidate::Kind::steamGame(*appID, *folder, manifest);
    gameKey = "steam:" + std::to_string(*appID);
  } else {
    return std::nullopt;
  }

  // Held to the end of the function because the profile found below points into this list.
  const Catalog::Profiles profiles = Catalog::profiles();
  const GameID gameID = LibraryMerge::libraryID(game, *profiles);
  const TuningProfile* profile = profileWithID(*profiles, gameID);
  // The ID joins the source's key and the game's: with source key "s" and app ID 10 it is
  // "s:steam:10". The same game from two sources with different keys therefore has two IDs. The
  // title comes from the catalog when it knows the game, else from discovery.
  ImportCandidate candidate{source.key() + ":" + gameKey,
                            profile ? profile->title : game.title,
                            source,
                            *kind,
                            game.sizeBytes,
                            false,
                            std::nullopt,
                            gameID,
                            game.processNames};
  // Decided before the slower work below, so a game that is already here costs no measuring and no
  // scan. Its candidate therefore goes out without a measured size, volume answers or a
  // compatibility report.
  if (isAlreadyHere(candidate, bottles, installed)) return Offer::have(std::move(candidate));

  // The folder is measured only when discovery gave no size.
  if (!candidate.sizeBytes) candidate.sizeBytes = DiskSpace::allocatedSize(*folder);
  const fs::path destinationFolder = destination(candidate.kind, bottles);
  candidate.sameVolume = disk.canClone(*folder, destinationFolder);
  // This isn't simply the opposite of the line above: it stays false when either volume is
  // unknown, whatever canClone answered.
  candidate.otherVolume = onOtherVolumes(disk, *folder, destinationFolder);
  // A game with a catalog profile gets no report. For the others mainProgram needs the candidate's
  // title and process names, so it can run only once the candidate is built; it may find nothing,
  // and the scan then runs without a program.
  if (!profile) {
    const auto exe = mainProgram(*folder, programs, candidate, fence);
    candidate.compat =
        CompatScanner::scan(*folder, exe, game.steamAppID(), candidate.title, std::nullopt,
                            game.hasMacVersion, compat, Date::now(), fence);
  }
  return Offer::bring(std::move(candidate));
}

PrefixOffers offers(const fs::path& prefix, const ImportCandidate::Source& source,
                    const InstalledGames& installed, const fs::path& bottles,
                    const CompatDB& compat, const std::optional<ScanFence>& fence,
                    const DiskSpace& disk) {
  std::vector<DiscoveredGame> battlenet =
      BattlenetDiscovery::games(prefix, BottleID::battlenet(), fence);
  // The region is worked out from the folders of the games just found, so this has to come before
  // the list is moved away below. With no sign of China the games count as global.
  const BattlenetRegion region =
      battlenetRegion(prefix, folders(battlenet, prefix), fence).value_or(BattlenetRegion::global);
  battlenet = inRegion(std::move(battlenet), region);
  const std::vector<DiscoveredGame> steam =
      SteamDiscovery::scan(prefix, BottleID::steam(), steamHints(*Catalog::profiles()), fence)
          .games;

  PrefixOffers result;
  // Pointers spare copying both lists. Steam comes first, which gives the order that PrefixOffers
  // promises.
  for (const std::vector<DiscoveredGame>* games :
       std::initializer_list<const std::vector<DiscoveredGame>*>{&steam, &battlenet}) {
    for (const DiscoveredGame& game : *games) {
      auto found = offer(game, prefix, source, installed, bottles, compat, fence, disk);
      if (!found) continue;
      (found->isBring() ? result.bring : result.have).push_back(found->candidate());
    }
  }
  return result;
}

std::vector<ImportCandidate> crossOverOffers(const fs::path& root, const fs::path& bottles,
                                             const CompatDB& compat) {
  // Read once and shared by all bottles, so each bottle is compared with the same state.
  const InstalledGames installed = installedGames(bottles);
  std::vector<ImportCandidate> bring;
  for (const fs::path& bottle : subfolders(root)) {
    PrefixOffers found =
        offers(bottle, ImportCandidate::Source::crossOver(bottle.filename().string()), installed,
               bottles, compat, std::nullopt);
    // What the app already has is dropped here; only games to bring are collected. The same game
    // may come from several bottles until the list is deduplicated at the end.
    bring.insert(bring.end(), found.bring.begin(), found.bring.end());
  }
  return deduplicated(bring);
}

std::vector<ImportCandidate> quarloOffers(const fs::path& root, const fs::path& bottles,
                                          const CompatDB& compat) {
  const fs::path prefix = root / "environment";
  std::error_code error;
  if (!fs::is_directory(prefix, error)) return {};
  std::vector<DiscoveredGame> games = BattlenetDiscovery::games(prefix, BottleID::battlenet());
  BattlenetRegion region = BattlenetRegion::global;
  // Tests whether a region was recorded, not which one. A recorded "cn" gives China and any other
  // recorded text gives global, both without guessing; only when nothing was recorded do the
  // folders and the agent's database decide.
  if (auto china = isChinaRegion(root)) {
    region = *china ? BattlenetRegion::china : BattlenetRegion::global;
  } else if (auto guessed = battlenetRegion(prefix, folders(games, prefix), std::nullopt)) {
    region = *guessed;
  }
  games = inRegion(std::move(games), region);

  const InstalledGames installed = installedGames(bottles);
  const auto source = ImportCandidate::Source::quarlo(root);
  std::vector<ImportCandidate> bring;
  for (const DiscoveredGame& game : games) {
    auto found = offer(game, prefix, source, installed, bottles, compat, std::nullopt);
    if (found && found->isBring()) bring.push_back(found->candidate());
  }
  return deduplicated(bring);
}

std::vector<ImportCandidate> offers(const fs::path& bottles, const CompatDB& compat,
                                    bool includeCrossOver) {
  std::vector<ImportCandidate> all;
  if (includeCrossOver) all = crossOverOffers(crossOverRoot(), bottles, compat);
  const std::vector<ImportCandidate> quarlo = quarloOffers(quarloRoot(), bottles, compat);
  all.insert(all.end(), quarlo.begin(), quarlo.end());
  // Each list is unique only within itself, so a game found in both sources is still double until
  // here.
  return deduplicated(all);
}

std::optional<BattlenetRegion> battlenetRegion(const fs::path& prefix,
                                               const std::vector<fs::path>& folders,
                                               const std::optional<ScanFence>& fence) {
  std::vector<fs::path> candidates = folders;
  // Held for the loop: a catalogue update may replace the list meanwhile.
  const Catalog::Profiles inForce = Catalog::profiles();
  for (const TuningProfile& profile : *inForce) {
    if (!profile.home || !store::isBattlenet(*profile.home) || !profile.match.installHint) {
      continue;
    }
    fs::path hinted = prefix / *profile.match.installHint;
    if (fence) {
      auto resolved = fence->resolve(hinted);
      if (!resolved) continue;
      hinted = resolved->path;
    }
    // The hinted file only has to exist; what gets tested is the game's folder. That folder is
    // built from the unresolved hint, which is fine for isChinaEdition, as it asks the fence
    // itself.
    if (existsAt(hinted)) candidates.push_back(installFolder(prefix, *profile.match.installHint));
  }
  std::set<std::string> tested;
  for (const fs::path& folder : candidates) {
    // A game's own folder and a catalog hint often lead to the same place. Comparing standardised
    // paths keeps that folder from being listed twice.
    if (!tested.insert(Paths::standardised(folder).string()).second) continue;
    // The comparison with true is needed because the answer is optional: absent means no marker
    // was found, and the search goes on.
    if (isChinaEdition(folder, fence) == true) return BattlenetRegion::china;
  }
  if (BattlenetDiscovery::playRegions(prefix, fence).contains("cn")) return BattlenetRegion::china;
  return std::nullopt;
}

fs::path installFolder(const fs::path& prefix, const std::string& hint) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Splits the hint at its slashes and drops empty pieces, so "a//b/" gives "a" and "b". The last
  // piece sets start to one past the size, which ends the loop.
  while (start <= hint.size()) {
    std::size_t end = hint.find('/', start);
    if (end == std::string::npos) end = hint.size();
    if (end > start) pieces.push_back(hint.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] != "Program Files (x86)" && pieces[i] != "Program Files") continue;
    // At least two pieces must follow Program Files: the game's folder and something in it. In
    // "drive_c/Program Files/Foo/bin/foo.exe" three follow, and the result is drive_c/Program
    // Files/Foo. In "drive_c/Program Files/foo.exe" only one does, so the hinted file's parent is
    // taken instead.
    if (pieces.size() - i - 1 < 2) break;
    fs::path folder = prefix;
    // Runs to i + 1 so that the piece after Program Files, the game's own folder, is included.
    for (std::size_t j = 0; j <= i + 1; ++j) folder /= pieces[j];
    return folder;
  }
  return (prefix / hint).parent_path();
}

}  // namespace ombrel::ImportSources
