// Where a game brought over from another app lands in the app's own bottles, which games
// those bottles already hold, and the rule that keeps one candidate per game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/store.h"
#include "library/adding/import_candidate.h"

namespace ombrel::ImportSources {

// What the app's own store bottles already hold.
struct InstalledGames {
  std::set<std::int64_t> steamAppIDs;
  // Lower-cased product codes; a region is present only once it has a code.
  std::map<BattlenetRegion, std::set<std::string>> battlenetCodes;
  // Catalog profiles whose install hint exists in their home store's bottle.
  std::set<std::string> profileIDs;

  bool operator==(const InstalledGames&) const = default;
};

// The store's usual place in its own bottle, under the game folder's last name: Steam's
// steamapps/common, or Program Files (x86) of the region's Battle.net bottle.
std::filesystem::path destination(const ImportCandidate::Kind& kind,
                                  const std::filesystem::path& bottles);
std::filesystem::path destination(const ImportCandidate& candidate,
                                  const std::filesystem::path& bottles);

// Reads only the file system; whatever can't be read adds nothing.
InstalledGames installedGames(const std::filesystem::path& bottles);

// By catalog game id, by Steam app id or Battle.net code, else by anything existing at the
// destination.
bool isAlreadyHere(const ImportCandidate& candidate, const std::filesystem::path& bottles,
                   const InstalledGames& installed);

// One candidate per game id (the first, unless a later one can be cloned and the kept one
// can't), sorted by title ignoring case, then by id.
std::vector<ImportCandidate> deduplicated(const std::vector<ImportCandidate>& candidates);

// The bottles folder every import works with unless it is handed another.
std::filesystem::path defaultBottles();

}  // namespace ombrel::ImportSources
