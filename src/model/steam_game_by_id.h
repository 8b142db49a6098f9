// The library file's side of adding a Steam game by its app id: bringing back a game the
// library or the catalog already knows, or appending a new Steam entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "core/compat_report.h"
#include "core/library_file.h"
#include "core/tuning_profile.h"

namespace ombrel::SteamGameByID {

// The id of the first Steam-home profile that lists the app, else "steam:<app id>".
std::string gameID(std::int64_t appID, const std::vector<TuningProfile>& profiles);

// The file with the game back among the player's games, or none when neither an entry nor a
// profile has the id.
std::optional<LibraryFile> bringBack(const LibraryFile& file, const std::string& id,
                                     const std::vector<TuningProfile>& profiles);

// One above the highest number of the profiles and the entries; 1 when none has one. A
// number at the top of the range stays there rather than wrapping.
std::int64_t nextNumber(const LibraryFile& file, const std::vector<TuningProfile>& profiles);

// The file with the game brought back, else with a new Steam entry appended.
LibraryFile addSteamGame(const LibraryFile& file, const std::string& id,
                         const std::optional<std::string>& title, std::int64_t appID,
                         const CompatReport& compat, const std::vector<TuningProfile>& profiles,
                         const Date& now);

}  // namespace ombrel::SteamGameByID
