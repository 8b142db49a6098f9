// The library put together: store games found in the bottles merged into library.json, the
// disk facts of every game, and the game library built from the file, the discovered games,
// the disk facts and the catalog. Pure functions of values, except diskFacts(), which looks
// at files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "core/discovered_game.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/library_file.h"
#include "core/preferences.h"
#include "core/tuning_profile.h"

namespace ombrel {
class LibraryStore;
}

namespace ombrel::LibraryMerge {

// What the file system says about the library's games at one moment.
struct DiskFacts {
  // Catalog profile ids whose install hint exists in their home store's bottle.
  std::set<std::string> installed{};
  // Direct-launch games whose program is gone.
  std::set<GameID> missing{};
  // Of those, the games whose program's folder is still there.
  std::set<GameID> programGone{};
  // Brought-over Battle.net games whose folder holds one of the title's programs.
  std::set<GameID> present{};
  // Games on an external drive that is not connected, to the drive's name.
  std::map<GameID, std::string> offline{};
  // Games whose program exists, to its stamp text ("<size>|<modified ms>").
  std::map<GameID, std::string> programs{};

  bool operator==(const DiskFacts&) const = default;
};

// A program's size and modification time, as the compatibility cache stamps programs.
struct ProgramStamp {
  std::int64_t size = 0;
  // Seconds since 1970.
  double modified = 0;
  bool operator==(const ProgramStamp&) const = default;
};
using StampProgram = std::function<std::optional<ProgramStamp>(const std::filesystem::path&)>;
using FileExists = std::function<bool(const std::string&)>;

// "<size>|<modified × 1000 rounded>".
std::string stampText(const ProgramStamp& stamp);

struct DiskFactsInputs {
  std::filesystem::path bottles;
  // Steam app id to the name of the unplugged drive holding its library.
  std::map<std::int64_t, std::string> steamOffline{};
  bool checkVolumes = false;
  // Gives nothing when empty (program stamps are not known yet at start-up).
  StampProgram stamp{};
  // The platform's existence test when empty.
  FileExists exists{};
};

DiskFacts diskFacts(const LibraryFile& file, const std::vector<TuningProfile>& profiles,
                    const DiskFactsInputs& inputs);

// The drive a path lies on: the folder directly inside one of the removable-drive roots
// (RemovableDrives), "/Volumes" among them.
struct Volume {
  std::string name;
  // Where the drive is mounted while connected.
  std::filesystem::path root;
  bool operator==(const Volume&) const = default;
};
std::optional<Volume> volumeOf(std::string_view path);

// The catalog profile that claims a Steam or Battle.net launch, or nullopt.
std::optional<std::string> matchingProfileID(const LaunchMethod& launch, const BottleID& bottle,
                                             const std::vector<TuningProfile>& profiles);
// A discovered game's id in the library: its claiming profile's, else its own.
GameID libraryID(const DiscoveredGame& game, const std::vector<TuningProfile>& profiles);
// The first profile that matches the Steam app, else "steam:<id>".
GameID forSteamApp(std::int64_t appID, const std::vector<TuningProfile>& profiles);

// Refreshes an entry's store facts from its discovered game.
void refresh(LibraryEntry& entry, const DiscoveredGame& game);

// Store games found in the bottles brought into the stored library.
LibraryFile merge(const LibraryFile& file, const std::vector<DiscoveredGame>& discovered,
                  const std::vector<TuningProfile>& profiles, const Date& now);

// A game's personal choices under its current id; never in your games while tombstoned.
PersonalChoices personalChoices(const LibraryFile& file, std::string_view id);

GameSettings::Defaults defaults(const std::optional<TuningProfile>& profile,
                                std::optional<Origin> origin, const Preferences& preferences,
                                const std::optional<CompatReport>& compat,
                                std::optional<std::int64_t> steamAppID,
                                const std::optional<LaunchMethod>& launch,
                                const std::optional<std::string>& mainExe);

EffectiveSettings effectiveSettings(const GameID& id, const GameSettings& settings,
                                    const std::optional<TuningProfile>& profile,
                                    const Preferences& preferences, std::optional<Origin> origin,
                                    const std::optional<CompatReport>& compat,
                                    std::optional<std::int64_t> steamAppID,
                                    const std::optional<LaunchMethod>& launch,
                                    const std::optional<std::string>& mainExe);

struct BuildInputs {
  const LibraryFile& file;
  const std::vector<DiscoveredGame>& discovered;
  const Preferences& preferences;
  const DiskFacts& disk;
  const std::vector<TuningProfile>& profiles;
  // Steam and Battle.net when absent.
  std::optional<std::set<Store>> shownStores = std::nullopt;
  // The bottles folder for install folders; Paths::bottles() when empty.
  std::filesystem::path bottles = {};
};

// The game library in display order, with its alias table.
GameLibrary library(const BuildInputs& inputs);

// The games that left `before` to make `after`, when that is all that changed: their entries
// gone (the others equal and in the same order, none of them under a removed id), tombstones
// added, and their settings and personal choices changed. Nothing when anything else differs.
std::optional<std::set<std::string>> removedBetween(const LibraryFile& before,
                                                    const LibraryFile& after);

// Brings `file` to `after` for the removed games alone: their entries go and their
// tombstones, settings and personal choices become those of `after`. A `file` equal to the
// `before` removedBetween compared then equals `after`, without a copy of the other entries.
void takeRemoval(LibraryFile& file, const LibraryFile& after, const std::set<std::string>& removed);

// The library of `in` taken from `last`, which library() built from the same inputs but a file
// that still held the games `removed` (as removedBetween gives them; their disk facts may be
// gone since): the other games are `last`'s own, neither made nor compared again. Nothing when
// the removal may change another game (a number handed out anew, a catalog game coming back,
// a store's game found again, an alias), so the caller builds the library whole.
std::optional<GameLibrary> libraryAfterRemoval(const GameLibrary& last, const BuildInputs& in,
                                               const std::set<std::string>& removed);

// The library as the diagnostics export shows it: library.json as the store has it, fresh
// disk facts with the volume checks on, no discovered games and the catalog in force.
GameLibrary diagnosticsLibrary(const Preferences& preferences, LibraryStore& store,
                               const StampProgram& stamp = {});

// The featured catalog games alone, not installed: the fallback library, made once.
const GameLibrary& catalogOnly();

// The platform's distant-past date (the first day of year 1).
Date distantPast();

}  // namespace ombrel::LibraryMerge
