/*
 * Turns the saved library file, the games found in the stores, the tuning profiles and what the
 * disk says into the list of games to show. merge() writes discoveries into a copy of the saved
 * file, while library() builds the shown games from that file without changing it, using the facts
 * diskFacts() gathers beforehand. Both ask a ProfileIndex which profile claims a game, so the same
 * game gets the same id in each. removedBetween(), takeRemoval() and libraryAfterRemoval() handle
 * the narrower case of games being taken out, and fall back on a whole build where a shortcut
 * could give another result.
 */
#include "library/library_merge.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/unicode.h"
#include "bottles/dos_devices.h"
#include "core/catalog.h"
#include "core/directx12_default.h"
#include "core/paths.h"
#include "library/library_store.h"
#include "platform/removable_drives.h"
#include "stores/battlenet_titles.h"

namespace ombrel::LibraryMerge {

namespace {

using Profiles = std::vector<TuningProfile>;

// One more than the largest used number; the largest number stays the largest rather than
// wrapping round to a negative one.
std::int64_t nextNumber(std::set<std::int64_t>& used) {
  // An empty set gives 1. With 1, 2 and 7 used the result is 8: gaps below the largest number stay
  // unfilled. The number is put into `used` before it is returned, so the next call goes on from
  // it.
  std::int64_t next = 1;
  if (!used.empty()) {
    const std::int64_t largest = *used.rbegin();
    next = largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
  }
  used.insert(next);
  return next;
}

bool containsIgnoringCase(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& item) {
    return Unicode::equalIgnoringCase(item, name);
  });
}

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

std::string asciiLowercased(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Lookups of the catalog that would otherwise walk every profile for every game. They give
// what the walks in catalog order give: for ASCII texts, folding case is ASCII lower-casing;
// anything else takes the walk.
struct ProfileIndex {
  // The index keeps this reference and its maps keep pointers into the same vector, so the list
  // must outlive the index and must not be changed meanwhile.
  const Profiles& profiles;
  // App id to the first profile with home Steam that lists it, and to the first listing it.
  std::unordered_map<std::int64_t, const TuningProfile*> steamHome;
  // Wider than steamHome: profileOf() uses it to find tuning for an entry, while claim() decides
  // ids with steamHome alone.
  std::unordered_map<std::int64_t, const TuningProfile*> steamAny;
  // Lower-cased ASCII program name to the catalog position of the first profile naming it.
  std::unordered_map<std::string, std::size_t> exe;
  // Profiles naming a program outside ASCII, in catalog order.
  std::vector<std::size_t> otherExe;

  // Walks the catalog once from front to back. emplace leaves an existing key alone, so the first
  // profile to list an app id or a program name keeps it.
  explicit ProfileIndex(const Profiles& list) : profiles(list) {
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      const auto& profile = profiles[i];
      for (const auto appID : profile.match.steamAppIDs) {
        steamAny.emplace(appID, &profile);
        if (profile.home == Store::steam) steamHome.emplace(appID, &profile);
      }
      bool other = false;
      for (const auto& name : profile.match.exeNames) {
        if (isASCII(name)) {
          exe.emplace(asciiLowercased(name), i);
        } else {
          // A flag rather than a push here, so that a profile with several such names is listed
          // once in otherExe.
          other = true;
        }
      }
      if (other) otherExe.push_back(i);
    }
  }

  // Gives the id of the profile that takes over this launch, or nothing. Steam is answered from
  // the map and Battle.net by walking the catalog; other kinds of launch are claimed by no profile
  // and so keep their own id.
  std::optional<std::string> claim(const LaunchMethod& launch, const BottleID& bottle) const {
    if (const auto* steam = std::get_if<LaunchMethod::Steam>(&launch.value)) {
      const auto found = steamHome.find(steam->appID);
      if (found != steamHome.end()) return found->second->id;
      return std::nullopt;
    }
    return matchingProfileID(launch, bottle, profiles);
  }

  // The first profile in catalog order naming one of the programs, ignoring case.
  const TuningProfile* byProgram(const std::vector<std::string>& names) const {
    // The position of the earliest match so far; profiles.size() stands for none.
    std::size_t best = profiles.size();
    bool slow = false;
    for (const auto& name : names) {
      if (!isASCII(name)) {
        // This name can't be looked up in the map, so the catalog has to be walked for it. The
        // ASCII names still go through the map, which bounds that walk.
        slow = true;
        continue;
      }
      if (auto found = exe.find(asciiLowercased(name)); found != exe.end()) {
        best = std::min(best, found->second);
      }
    }
    const auto matchesAny = [&](const TuningProfile& profile) {
      for (const auto& exeName : profile.match.exeNames) {
        if (containsIgnoringCase(names, exeName)) return true;
      }
      return false;
    };
    if (slow) {
      // Only profiles before `best` can still win. With a map hit at position 5, positions 0 to 4
      // are compared in full and 5 is the answer if none of them matches.
      for (std::size_t i = 0; i < best; ++i) {
        if (matchesAny(profiles[i])) return &profiles[i];
      }
    } else {
      // The names asked for are all ASCII here, so the map has covered the ASCII names of the
      // catalog. Left to compare are the profiles with other names, and only those that come
      // before the hit.
      for (const std::size_t i : otherExe) {
        if (i >= best) break;
        if (matchesAny(profiles[i])) return &profiles[i];
      }
    }
    return best < profiles.size() ? &profiles[best] : nullptr;
  }
};

// Skips the lookup when the file has no aliases, which matters because this runs for each
// discovered game.
std::string canonical(const LibraryFile& file, const std::string& id) {
  return file.aliases.empty() ? id : file.canonicalID(id);
}

// Runs `run(from, to)` over [0, count) in a few runs on threads of their own when the count
// is big enough to pay for them; a library of thousands of games is built at every start.
// Rethrows the first failure once every run has ended.
void inRuns(std::size_t count, const std::function<void(std::size_t, std::size_t)>& run) {
  // Below 1024 items there would be fewer than two runs, so the work stays on the calling thread.
  // 1500 items give two runs, and 5000 would give nine but are held to four.
  constexpr std::size_t perThread = 512;
  constexpr std::size_t mostThreads = 4;
  const std::size_t runs = std::min(mostThreads, count / perThread);
  if (runs < 2) {
    run(0, count);
    return;
  }
  // Rounded up so that the runs cover the whole count: 1025 items in two runs give a step of 513,
  // hence [0, 513) and [513, 1025).
  const std::size_t step = (count + runs - 1) / runs;
  // One slot for each run. A run writes only to its own slot, so no lock is needed, and the slots
  // are read after the threads have been joined.
  std::vector<std::exception_ptr> failures(runs);
  {
    // Leaving this block joins the threads, as jthread does in its destructor. `run` and
    // `failures` are captured by reference, so the joins have to come before the failures are read
    // and before this function returns.
    std::vector<std::jthread> helpers;
    for (std::size_t index = 1; index < runs; ++index) {
      const std::size_t from = index * step;
      const std::size_t to = std::min(count, from + step);
      const auto guarded = [&run, &failures, index, from, to] {
        // An exception that left a thread's function would end the program, so it is stored and
        // rethrown on the calling thread.
        try {
          run(from, to);
        } catch (...) {
          failures[index] = std::current_exception();
        }
      };
      try {
        helpers.emplace_back(guarded);
      } catch (const std::system_error&) {
        // No thread to spare: this one takes the run itself.
        guarded();
      }
    }
    try {
      // The calling thread takes the first run itself, so four runs need three helpers. Its
      // failure is stored too, which lets the helpers finish before anything is thrown.
      run(0, std::min(count, step));
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

FileExists existsOrDefault(const FileExists& exists) {
  if (exists) return exists;
  return [](const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
  };
}

}  // namespace

Date distantPast() { return Date{-63114076800.0}; }

// Joins the size and the time in thousandths, rounded to a whole number: size 2048 and modified
// 1.5 give "2048|1500". Two stamps compare as plain text this way, without comparing
// floating-point values.
std::string stampText(const ProgramStamp& stamp) {
  return std::to_string(stamp.size) + "|" +
         std::to_string(static_cast<std::int64_t>(std::llround(stamp.modified * 1000.0)));
}

namespace {

// Where a drive of that name is mounted once it is connected again: the folder this system
// mounts drives in (udisks' /run/media/<user> or /media/<user>), made or not.
HostPath driveFolder(const std::string& name) {
  return HostPath::external((RemovableDrives::shared()->mountFolder() / name).string());
}

}  // namespace

// Finds the removable drive a path lies on by its text alone, so it also works for a drive that
// isn't mounted. With the root /media/user, the path /media/user/Disk/Games gives the name "Disk"
// and the root /media/user/Disk. A relative path or one outside the roots gives nothing.
std::optional<Volume> volumeOf(std::string_view text) {
  const std::filesystem::path path = std::filesystem::path(text).lexically_normal();
  if (!path.is_absolute()) return std::nullopt;
  for (const auto& root : RemovableDrives::shared().get()->roots()) {
    const auto relative = path.lexically_relative(root);
    // "." means the path is the mount folder itself and ".." that it lies outside it; neither
    // names a drive. The path was normalized above, so a ".." inside it can't make it look as if
    // it were under the root.
    if (relative.empty() || *relative.begin() == "." || *relative.begin() == "..") continue;
    const std::string name = relative.begin()->string();
    if (name.empty()) continue;
    return Volume{name, root / name};
  }
  return std::nullopt;
}

// The first match in catalog order wins, so the order of the profiles matters when two list the
// same game. ProfileIndex::claim() calls this for launches other than Steam.
std::optional<std::string> matchingProfileID(const LaunchMethod& launch, const BottleID& bottle,
                                             const Profiles& profiles) {
  if (const auto* steam = std::get_if<LaunchMethod::Steam>(&launch.value)) {
    for (const auto& profile : profiles) {
      if (profile.matches(steam->appID)) return profile.id;
    }
  } else if (const auto* battlenet = std::get_if<LaunchMethod::Battlenet>(&launch.value)) {
    // A Battle.net launch whose bottle doesn't tell the store counts as the plain Battle.net one,
    // so that it can still be matched.
    const Store store = launch.store(bottle).value_or(Store::battlenet);
    for (const auto& profile : profiles) {
      if (profile.matches(battlenet->code, store)) return profile.id;
    }
  }
  return std::nullopt;
}

GameID libraryID(const DiscoveredGame& game, const Profiles& profiles) {
  if (auto id = matchingProfileID(game.launch, game.bottle, profiles)) return GameID{*id};
  return game.id;
}

// For callers that have only an app id and no discovered game. Without a matching profile the game
// keeps the id made from its app id.
GameID forSteamApp(std::int64_t appID, const Profiles& profiles) {
  for (const auto& profile : profiles) {
    if (profile.matches(appID)) return GameID{profile.id};
  }
  return GameID::steam(appID);
}

// Takes over what the store knows better and keeps the rest, such as the number, artwork and
// settings made by the user. merge() calls it on the stored entry and library() on a copy.
void refresh(LibraryEntry& entry, const DiscoveredGame& game) {
  entry.title = game.title;
  entry.installDir = game.installDir;
  // The names just found go first, because Build::game() takes the first name as the main program.
  // Found [Game.exe] and stored [game.exe, Launcher.exe] give [Game.exe, Launcher.exe]. An empty
  // discovery leaves the stored names alone.
  if (!game.processNames.empty()) {
    std::vector<std::string> names = game.processNames;
    for (const auto& name : entry.processNames) {
      if (!containsIgnoringCase(game.processNames, name)) names.push_back(name);
    }
    entry.processNames = std::move(names);
  }
  // A discovery that doesn't know the size doesn't wipe out the one on record.
  if (game.sizeBytes) entry.sizeBytes = game.sizeBytes;
  // The play time only moves forward: an older time from the store leaves a newer one recorded
  // here in place.
  if (game.lastPlayedAt && *game.lastPlayedAt > entry.lastPlayedAt.value_or(distantPast())) {
    entry.lastPlayedAt = game.lastPlayedAt;
  }
}

namespace {

// The id is passed separately because it may be a profile's id or the target of an alias instead
// of the game's own. The number is left empty for the caller to settle.
LibraryEntry newEntry(const DiscoveredGame& game, const std::string& id, Origin origin,
                      const Date& addedAt) {
  return LibraryEntry{.id = GameID{id},
                      .title = game.title,
                      .origin = origin,
                      .bottle = game.bottle,
                      .launch = game.launch,
                      .processNames = game.processNames,
                      .installDir = game.installDir,
                      .steamAppID = game.steamAppID(),
                      .profileID = std::nullopt,
                      .compat = std::nullopt,
                      .sizeBytes = game.sizeBytes,
                      .sizeCheckedAt = std::nullopt,
                      .addedAt = addedAt,
                      .lastPlayedAt = game.lastPlayedAt,
                      .hidden = false,
                      .number = std::nullopt,
                      .artwork = std::nullopt,
                      .inYourGames = false};
}

Origin storeOrigin(const DiscoveredGame& game) {
  const auto store = game.store();
  return store ? origin::fromStore(*store) : Origin::added;
}

}  // namespace

// Works on a copy and returns it. The order matters: profile claims move ids first, then the used
// and skipped ids are collected, then clashing numbers are replaced, and only then are discoveries
// added under the settled ids.
LibraryFile merge(const LibraryFile& input, const std::vector<DiscoveredGame>& discovered,
                  const Profiles& profiles, const Date& now) {
  LibraryFile file = input.canonicalized();
  const ProfileIndex index(profiles);
  std::unordered_set<std::string> profileIDs;
  for (const auto& profile : profiles) profileIDs.insert(profile.id);

  // Store entries a profile has come to claim move under the profile's id.
  const std::vector<LibraryEntry> snapshot = file.entries;
  // Walks a copy, since the body erases from file.entries and would otherwise invalidate the loop.
  for (const LibraryEntry& entry : snapshot) {
    if (!std::holds_alternative<LaunchMethod::Steam>(entry.launch.value) &&
        !std::holds_alternative<LaunchMethod::Battlenet>(entry.launch.value)) {
      continue;
    }
    const auto claimed = index.claim(entry.launch, entry.bottle);
    if (!claimed || *claimed == entry.id.rawValue) continue;
    // The entry is about to go, and its hidden flag with it, so the choice is carried over as a
    // tombstone on the profile's id.
    if (entry.hidden) file.tombstones.insert(*claimed);
    if (entry.inYourGames || entry.artwork) {
      // Joins the entry's choices with those already kept for the profile: the game is in the
      // user's games if either says so, and artwork already chosen for the profile wins over the
      // entry's.
      PersonalChoices choices =
          file.personal.count(*claimed) ? file.personal[*claimed] : PersonalChoices{};
      choices.inYourGames = choices.inYourGames || entry.inYourGames;
      if (!choices.artwork) choices.artwork = entry.artwork;
      file.personal[*claimed] = choices;
    }
    // The old id stays usable as an alias, so later lookups through canonicalID() lead to the
    // profile. No entry is then left under the profile's id, because the game is built from the
    // catalog and the discovery.
    file.addAlias(entry.id.rawValue, *claimed);
    std::erase_if(file.entries,
                  [&](const LibraryEntry& item) { return item.id.rawValue == *claimed; });
  }

  // Ids the user has removed or hidden. The discoveries below must not bring them back, even
  // though the store still reports the games.
  std::unordered_set<std::string> skip(file.tombstones.begin(), file.tombstones.end());
  std::set<std::int64_t> used;
  std::set<std::int64_t> profileNumbers;
  for (const auto& profile : profiles) {
    used.insert(profile.number);
    profileNumbers.insert(profile.number);
  }
  for (const auto& entry : file.entries) {
    if (entry.hidden) skip.insert(entry.id.rawValue);
    // Numbers of hidden entries count as used as well, so no other game is handed one while its
    // owner is hidden.
    if (entry.number) used.insert(*entry.number);
  }

  // A catalog that has grown may use a number an entry already holds, and the profile then keeps
  // it. With profiles up to 40 and entries at 40 and 45, the entry at 40 moves to 46. Entries
  // under a profile's id are left out, since numberOf() gives them the profile's number anyway.
  for (auto& entry : file.entries) {
    if (!entry.number || !profileNumbers.count(*entry.number)) continue;
    if (profileIDs.count(entry.id.rawValue)) continue;
    entry.number = nextNumber(used);
  }

  // The first entry of each id, by position (entries are only appended from here on).
  std::unordered_map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < file.entries.size(); ++i) {
    positions.emplace(file.entries[i].id.rawValue, i);
  }
  // Of two discovered games with one library id the first is kept, as the build keeps it.
  std::unordered_set<std::string> taken;
  for (const DiscoveredGame& game : discovered) {
    const auto claimed = index.claim(game.launch, game.bottle);
    const std::string id = canonical(file, claimed ? *claimed : game.id.rawValue);
    // Games under a profile's id are not stored in the file. library() makes them anew from the
    // discovery each time, as catalog games.
    if (profileIDs.count(id)) continue;
    // Both ids are checked because the game may have been removed under its own id before a
    // profile or an alias gave it another.
    if (skip.count(id) || skip.count(game.id.rawValue)) continue;
    if (!taken.insert(id).second) continue;
    if (auto found = positions.find(id); found != positions.end()) {
      LibraryEntry& existing = file.entries[found->second];
      refresh(existing, game);
      // An entry saved without a number gets one now and keeps it in the file, instead of being
      // handed one at each build.
      if (!existing.number) existing.number = nextNumber(used);
      continue;
    }
    LibraryEntry entry = newEntry(game, id, storeOrigin(game), now);
    entry.number = nextNumber(used);
    // The position is recorded before the append, when size() is still the index the new entry
    // will get.
    positions.emplace(id, file.entries.size());
    file.entries.push_back(std::move(entry));
  }
  return file;
}

// Looks the choices up under the current id, so an alias finds them too. A tombstone overrides the
// stored flag: a removed game doesn't count as one of the user's games, though its artwork is
// kept.
PersonalChoices personalChoices(const LibraryFile& file, std::string_view id) {
  const std::string current = file.canonicalID(id);
  PersonalChoices choices;
  if (auto found = file.personal.find(current); found != file.personal.end()) {
    choices = found->second;
  }
  if (file.tombstones.count(current)) choices.inYourGames = false;
  return choices;
}

// The settings a game has before the user changes any. The general raw mouse preference reaches
// only added or imported games without a profile; a profile's own defaults are left as they are.
GameSettings::Defaults defaults(const std::optional<TuningProfile>& profile,
                                std::optional<Origin> origin, const Preferences& preferences,
                                const std::optional<CompatReport>& compat,
                                std::optional<std::int64_t> steamAppID,
                                const std::optional<LaunchMethod>& launch,
                                const std::optional<std::string>& mainExe) {
  GameSettings::Defaults result = profile ? profile->defaults : GameSettings::Defaults();
  if (!profile && origin && (*origin == Origin::added || *origin == Origin::imported) &&
      preferences.rawMouseForAddedGames) {
    result.rawMouse = true;
  }
  // This rule can only switch DirectX 12 on. Where it doesn't hold, a value already set by the
  // profile stands.
  if (DirectX12Default::holds(profile, compat, steamAppID, launch, mainExe)) {
    result.tryDirectX12 = true;
  }
  return result;
}

// The user's own settings go over the defaults, with two values worked out separately. If the
// default turns raw mouse on and the id is in rawMouseOff, the result is off, but an explicit
// setting for the game beats both. The performance HUD falls back on the general preference
// instead of on the profile.
EffectiveSettings effectiveSettings(const GameID& id, const GameSettings& settings,
                                    const std::optional<TuningProfile>& profile,
                                    const Preferences& preferences, std::optional<Origin> origin,
                                    const std::optional<CompatReport>& compat,
                                    std::optional<std::int64_t> steamAppID,
                                    const std::optional<LaunchMethod>& launch,
                                    const std::optional<std::string>& mainExe) {
  const auto base = defaults(profile, origin, preferences, compat, steamAppID, launch, mainExe);
  EffectiveSettings result = EffectiveSettings::merge(base, settings);
  result.rawMouse =
      settings.rawMouse.value_or(base.rawMouse && !preferences.rawMouseOff.count(id.rawValue));
  result.performanceHUD = settings.performanceHUD.value_or(preferences.performanceHUD);
  return result;
}

namespace {

struct Build {
  // The three references are borrowed from library(), so a Build is usable only while the inputs,
  // the index and the file in that call exist.
  const BuildInputs& in;
  const ProfileIndex& index;
  const LibraryFile& file;
  std::filesystem::path bottles;
  std::unordered_map<std::string, const TuningProfile*> byID;
  std::set<std::int64_t> profileNumbers;
  // Changed by numberOf() alone. The other methods are const, which is what lets several threads
  // share one Build.
  std::set<std::int64_t> used;

  // Goes from the surest sign to the weakest: the profile named in the entry, the entry's own id,
  // the store's code for the game, and last the program names. The result only supplies tuning and
  // doesn't change the entry's id.
  const TuningProfile* profileOf(const LibraryEntry& entry) const {
    if (entry.profileID) {
      if (auto found = byID.find(*entry.profileID); found != byID.end()) return found->second;
    }
    if (auto found = byID.find(entry.id.rawValue); found != byID.end()) return found->second;
    const Profiles& profiles = in.profiles;
    if (const auto* steam = std::get_if<LaunchMethod::Steam>(&entry.launch.value)) {
      if (auto found = index.steamAny.find(steam->appID); found != index.steamAny.end()) {
        return found->second;
      }
    } else if (const auto* battlenet = std::get_if<LaunchMethod::Battlenet>(&entry.launch.value)) {
      const auto store = entry.launch.store(entry.bottle);
      const TuningProfile* firstMain = nullptr;
      for (const auto& profile : profiles) {
        if (!containsIgnoringCase(profile.match.battlenetCodes, battlenet->code)) continue;
        // A profile whose home is this very store wins at once, wherever it stands in the catalog.
        // Failing that, the first match that isn't a variant of another profile is taken; if only
        // variants match, the program names decide.
        if (profile.home == store) return &profile;
        if (!firstMain && !profile.variantOf) firstMain = &profile;
      }
      if (firstMain) return firstMain;
    }
    return index.byProgram(entry.processNames);
  }

  // Changes `used`, so it has to be called on one thread and in library order. With 12 as the
  // largest used number, the first two games without one get 13 and 14; in another order they
  // would swap.
  std::int64_t numberOf(const LibraryEntry& entry, const TuningProfile* catalogProfile) {
    if (catalogProfile) return catalogProfile->number;
    if (entry.number && !profileNumbers.count(*entry.number)) return *entry.number;
    return nextNumber(used);
  }

  InstallState stateOf(const LibraryEntry& entry, const DiscoveredGame* game, bool catalog) const {
    // A discovery from the store outranks the disk facts: the game is installed or updating,
    // whatever they say.
    if (game) return game->updating ? InstallState::updating() : InstallState::installed();
    const DiskFacts& disk = in.disk;
    if (const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value)) {
      // A direct launch counts as installed unless diskFacts() found its program absent. A program
      // it didn't look at therefore counts as installed too. programGone tells that the folder is
      // still there without the program.
      if (!disk.missing.count(entry.id)) return InstallState::installed();
      return disk.programGone.count(entry.id) ? InstallState::programMissing(direct->exe)
                                              : InstallState::missing(direct->exe);
    }
    if ((catalog && disk.installed.count(entry.id.rawValue)) || disk.present.count(entry.id)) {
      return InstallState::installed();
    }
    // On an unplugged drive the game is missing rather than not installed. Its known folder is
    // given, or else the folder the drive would be mounted at.
    if (auto drive = disk.offline.find(entry.id); drive != disk.offline.end()) {
      return InstallState::missing(entry.installDir.value_or(driveFolder(drive->second)));
    }
    return InstallState::notInstalled();
  }

  // Makes the shown game from an entry and everything decided about it beforehand. It changes
  // nothing shared, since library() calls it from several threads at once.
  Game game(const LibraryEntry& entry, const TuningProfile* profile, std::int64_t number,
            const DiscoveredGame* discovered, bool catalog) const {
    std::vector<std::string> processNames = entry.processNames;
    if (profile) {
      for (const auto& exe : profile->match.exeNames) {
        if (std::find(processNames.begin(), processNames.end(), exe) == processNames.end()) {
          processNames.push_back(exe);
        }
      }
    }
    // The entry's names come before the profile's, so a profile supplies the main program only
    // when the entry has no names of its own.
    std::optional<std::string> mainExe;
    if (!processNames.empty()) mainExe = processNames.front();
    // The launch is the surest source of the app id, then the one recorded in the entry, and last
    // the first one the profile lists.
    std::optional<std::int64_t> steamAppID;
    if (const auto* steam = std::get_if<LaunchMethod::Steam>(&entry.launch.value)) {
      steamAppID = steam->appID;
    } else if (entry.steamAppID) {
      steamAppID = entry.steamAppID;
    } else if (profile && !profile->match.steamAppIDs.empty()) {
      steamAppID = profile->match.steamAppIDs.front();
    }
    std::optional<std::filesystem::path> installDir;
    if (entry.installDir) {
      installDir = entry.installDir->url(entry.bottle, bottles);
    } else if (const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value)) {
      // Without a recorded folder, a direct launch uses the one its program lies in.
      installDir = direct->exe.url(entry.bottle, bottles).parent_path();
    }
    // Catalog games keep the user's choices in the file's `personal` map, by id. Other games carry
    // them in the entry itself.
    PersonalChoices choices =
        catalog ? personalChoices(file, entry.id.rawValue) : PersonalChoices{};
    InstallState state = stateOf(entry, discovered, catalog);
    std::optional<std::string> drive;
    if (std::holds_alternative<InstallState::Missing>(state.value)) {
      if (auto found = in.disk.offline.find(entry.id); found != in.disk.offline.end()) {
        drive = found->second;
      }
    }
    std::optional<TuningProfile> profileValue;
    if (profile) profileValue = *profile;
    std::optional<LaunchMethod> launch = entry.launch;
    // Has to be worked out before the Game below, because launch, profileValue and mainExe are
    // moved from there.
    EffectiveSettings settings =
        effectiveSettings(entry.id, file.settingsFor(entry.id.rawValue), profileValue,
                          in.preferences, entry.origin, entry.compat, steamAppID, launch, mainExe);
    return Game{
        .id = entry.id,
        .title = catalog && profile ? profile->title : entry.title,
        .bottle = entry.bottle,
        .launch = std::move(launch),
        .store = entry.launch.store(entry.bottle),
        .profile = std::move(profileValue),
        .mainExe = std::move(mainExe),
        .processNames = std::move(processNames),
        .state = std::move(state),
        .settings = std::move(settings),
        .compat = entry.compat,
        .steamAppID = steamAppID,
        .sizeBytes = discovered && discovered->sizeBytes ? discovered->sizeBytes : entry.sizeBytes,
        .origin = entry.origin,
        .number = number,
        .lastPlayedAt = entry.lastPlayedAt,
        .installDir = installDir,
        .artwork = entry.artwork ? entry.artwork : choices.artwork,
        .inYourGames = choices.inYourGames || entry.inYourGames,
        .driveNotConnected = drive,
    };
  }

  // Makes the catalog's own game for a profile that has no entry and no discovery. `drive` names
  // the unplugged drive the game is on, if one is known, and `installed` takes precedence over it.
  Game catalogGame(const TuningProfile& profile, bool installed,
                   const std::optional<std::string>& drive) const {
    const Store store = profile.home.value_or(Store::steam);
    std::optional<LaunchMethod> launch;
    // A game that isn't there gets no launch. One on an unplugged drive keeps it, as the game is
    // still installed on that drive.
    if (installed || drive) {
      if (store == Store::battlenet || store == Store::battlenetCN) {
        if (!profile.match.battlenetCodes.empty()) {
          launch = LaunchMethod::battlenet(profile.match.battlenetCodes.front());
        }
      } else if (store == Store::steam && !profile.match.steamAppIDs.empty()) {
        launch = LaunchMethod::steam(profile.match.steamAppIDs.front());
      }
    }
    std::optional<std::string> mainExe;
    if (!profile.match.exeNames.empty()) mainExe = profile.match.exeNames.front();
    std::optional<std::int64_t> steamAppID;
    if (!profile.match.steamAppIDs.empty()) steamAppID = profile.match.steamAppIDs.front();
    InstallState state = installed ? InstallState::installed()
                         : drive   ? InstallState::missing(driveFolder(*drive))
                                   : InstallState::notInstalled();
    const GameID id{profile.id};
    const PersonalChoices choices = personalChoices(file, profile.id);
    return Game{
        .id = id,
        .title = profile.title,
        .bottle = BottleID(store),
        .launch = launch,
        .store = store,
        .profile = profile,
        .mainExe = mainExe,
        .processNames = profile.match.exeNames,
        .state = std::move(state),
        .settings = effectiveSettings(id, file.settingsFor(profile.id), profile, in.preferences,
                                      Origin::catalog, std::nullopt, steamAppID, launch, mainExe),
        .compat = std::nullopt,
        .steamAppID = steamAppID,
        .sizeBytes = std::nullopt,
        .origin = Origin::catalog,
        .number = profile.number,
        .lastPlayedAt = std::nullopt,
        .installDir = std::nullopt,
        .artwork = choices.artwork,
        .inYourGames = choices.inYourGames,
        .driveNotConnected = installed ? std::nullopt : drive,
    };
  }
};

}  // namespace

// Goes in steps: gather the used numbers and skipped ids, lay discoveries over the saved entries,
// hand out numbers, make the games in runs, add the catalog's own games, then sort. Nothing is
// written back to the file, so a number handed out here isn't saved by this call.
GameLibrary library(const BuildInputs& in) {
  const ProfileIndex index(in.profiles);
  // A file without aliases is its own canonical form: no copy of thousands of entries.
  const std::optional<LibraryFile> canonicalFile =
      in.file.aliases.empty() ? std::nullopt : std::optional(in.file.canonicalized());
  // Build keeps a reference to canonicalFile's value or to in.file, so canonicalFile must stay
  // alive for the rest of this function.
  Build build{in, index, canonicalFile ? *canonicalFile : in.file,
              in.bottles.empty() ? Paths::bottles() : in.bottles, {}, {}, {}};
  const LibraryFile& file = build.file;
  for (const auto& profile : in.profiles) {
    build.byID.emplace(profile.id, &profile);
    build.profileNumbers.insert(profile.number);
    build.used.insert(profile.number);
  }
  std::unordered_set<std::string> skip(file.tombstones.begin(), file.tombstones.end());
  for (const auto& entry : file.entries) {
    if (entry.hidden) skip.insert(entry.id.rawValue);
    if (entry.number) build.used.insert(*entry.number);
  }

  // The file's entries are used where they lie; only those a discovery refreshes, and the
  // games it adds, are made anew.
  std::unordered_map<std::string, const LibraryEntry*> kept;
  // A deque, because `kept` holds pointers to its elements: adding at the end of a deque doesn't
  // move those already there, as a vector could.
  std::deque<LibraryEntry> made;
  std::vector<std::string> order;
  for (const auto& entry : file.entries) {
    if (skip.count(entry.id.rawValue)) continue;
    // Of several entries with one id the first is used. `order` keeps the file's order, which the
    // map can't.
    if (kept.emplace(entry.id.rawValue, &entry).second) order.push_back(entry.id.rawValue);
  }

  std::unordered_map<std::string, const DiscoveredGame*> discoveredByID;
  for (const DiscoveredGame& game : in.discovered) {
    const auto claimed = build.index.claim(game.launch, game.bottle);
    const std::string id = canonical(file, claimed ? *claimed : game.id.rawValue);
    // Leaves out removed and hidden games, under either id, and any later discovery with an id
    // already taken.
    if (skip.count(id) || skip.count(game.id.rawValue) || discoveredByID.count(id)) continue;
    discoveredByID.emplace(id, &game);
    if (auto found = kept.find(id); found != kept.end()) {
      // Refreshes a copy, as the saved entry must not change. From here on the map points to the
      // copy, while the place in `order` stays the same.
      LibraryEntry& refreshed = made.emplace_back(*found->second);
      refresh(refreshed, game);
      found->second = &refreshed;
      continue;
    }
    const Origin origin = build.byID.count(id) ? Origin::catalog : storeOrigin(game);
    // The early date stands in for a real adding time, since this entry lives only for the build;
    // merge() gives stored entries their date.
    kept.emplace(id, &made.emplace_back(newEntry(game, id, origin, distantPast())));
    order.push_back(id);
  }

  // Numbers are handed out in library order, so they are settled before the games are made
  // in runs.
  struct Planned {
    const LibraryEntry* entry;
    // Left null at first. The run that makes the game fills it in, so that the costlier search for
    // a profile is spread over the threads as well.
    const TuningProfile* profile;
    const DiscoveredGame* discovered;
    std::int64_t number;
    bool catalog;
  };
  std::vector<Planned> planned;
  planned.reserve(order.size());
  for (const std::string& id : order) {
    const LibraryEntry& entry = *kept.at(id);
    const auto catalogProfile = build.byID.find(id);
    const bool catalog = catalogProfile != build.byID.end();
    const auto discovered = discoveredByID.find(id);
    planned.push_back(Planned{
        .entry = &entry,
        .profile = nullptr,
        .discovered = discovered == discoveredByID.end() ? nullptr : discovered->second,
        .number = build.numberOf(entry, catalog ? catalogProfile->second : nullptr),
        .catalog = catalog});
  }
  // Each run's games by where it starts.
  std::map<std::size_t, std::vector<Game>> runs;
  std::mutex runsLock;
  // Each run touches only planned[from] up to planned[to - 1], so those writes need no lock. The
  // lock guards just the shared map.
  inRuns(planned.size(), [&](std::size_t from, std::size_t to) {
    std::vector<Game> run;
    run.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      Planned& plan = planned[i];
      plan.profile = build.profileOf(*plan.entry);
      run.push_back(
          build.game(*plan.entry, plan.profile, plan.number, plan.discovered, plan.catalog));
    }
    std::scoped_lock lock(runsLock);
    // The runs may finish in any order. The map sorts them by their start, so reading it from
    // front to back gives library order again.
    runs.emplace(from, std::move(run));
  });
  // Every game where it was made, in library order: each is moved once, into its place.
  std::vector<Game*> games;
  games.reserve(order.size() + in.profiles.size());
  for (auto& [from, run] : runs) {
    // games[i] belongs to planned[i], which the loop over installed profiles below relies on. The
    // pointers lead into the vectors in `runs`, so those must stay untouched until the final move.
    for (Game& game : run) games.push_back(&game);
  }
  std::unordered_set<std::string> ids(order.begin(), order.end());
  std::unordered_set<std::string> installedProfiles;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    // Also catches a copy the user added under another id. If a profile gave it its tuning and it
    // is installed, the catalog needn't offer that profile's game as well.
    if (planned[i].profile && games[i]->isInstalled())
      installedProfiles.insert(planned[i].profile->id);
  }
  std::deque<Game> catalogGames;

  const std::set<Store> shown =
      in.shownStores.value_or(std::set<Store>{Store::steam, Store::battlenet});
  for (const auto& profile : in.profiles) {
    if (!profile.featured || ids.count(profile.id)) continue;
    // Asked before the store filter below, so a game found on disk is listed even when its store
    // isn't among those shown.
    if (in.disk.installed.count(profile.id)) {
      games.push_back(&catalogGames.emplace_back(build.catalogGame(profile, true, std::nullopt)));
      ids.insert(profile.id);
      continue;
    }
    if (installedProfiles.count(profile.id)) continue;
    // A profile without a home store isn't tied to any, so it passes the filter.
    if (profile.home && !shown.count(*profile.home)) continue;
    std::optional<std::string> drive;
    if (auto found = in.disk.offline.find(GameID{profile.id}); found != in.disk.offline.end()) {
      drive = found->second;
    }
    games.push_back(&catalogGames.emplace_back(build.catalogGame(profile, false, drive)));
    ids.insert(profile.id);
  }

  // Sorting positions rather than whole games keeps the sort from moving them about.
  std::vector<std::size_t> positions(games.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  // Orders by number, with games lacking one at the end. Ids break ties, so two games with the
  // same number come out in the same order whatever order they were made in.
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t left, std::size_t right) {
    const Game& a = *games[left];
    const Game& b = *games[right];
    const auto first = a.number.value_or(std::numeric_limits<std::int64_t>::max());
    const auto second = b.number.value_or(std::numeric_limits<std::int64_t>::max());
    if (first != second) return first < second;
    return a.id.rawValue < b.id.rawValue;
  });
  std::vector<Game> sorted;
  sorted.reserve(games.size());
  // Moves only after the sort, because the comparison reads the games through these same pointers.
  for (const std::size_t i : positions) sorted.push_back(std::move(*games[i]));

  std::map<GameID, GameID> aliases;
  for (const auto& [key, value] : file.aliases) {
    aliases.emplace(GameID{key}, GameID{file.canonicalID(key)});
  }
  return GameLibrary(std::move(sorted), std::move(aliases));
}

namespace {

// Whether the two maps differ only under the given keys.
template <class Map>
bool differOnlyAt(const Map& before, const Map& after, const std::set<std::string>& keys) {
  auto a = before.begin();
  auto b = after.begin();
  while (a != before.end() || b != after.end()) {
    if (b == after.end() || (a != before.end() && a->first < b->first)) {
      if (!keys.count((a++)->first)) return false;
    } else if (a == before.end() || b->first < a->first) {
      if (!keys.count((b++)->first)) return false;
    } else {
      if (!(a->second == b->second) && !keys.count(a->first)) return false;
      ++a;
      ++b;
    }
  }
  return true;
}

// Sets `into[key]` to `from[key]`, or erases it where `from` has none.
template <class Map>
void takeKey(Map& into, const Map& from, const std::string& key) {
  if (auto found = from.find(key); found != from.end())
    into.insert_or_assign(key, found->second);
  else
    into.erase(key);
}

}  // namespace

// Gives the ids taken out between two states of the file, or nothing when the change can't be told
// as a plain removal and the caller must treat it as a general one.
std::optional<std::set<std::string>> removedBetween(const LibraryFile& before,
                                                    const LibraryFile& after) {
  if (before.schema != after.schema || before.aliases != after.aliases) return std::nullopt;
  std::set<std::string> removed;
  std::size_t next = 0;
  for (const LibraryEntry& entry : before.entries) {
    // What is left must be the old entries, unchanged and in the same order. [A, B, C] to [A, C]
    // yields B. If B was edited instead, it counts as removed here, but the edited one is never
    // matched, so `next` stops short of the end and the check after the loop gives up.
    if (next < after.entries.size() && after.entries[next] == entry) {
      ++next;
      continue;
    }
    removed.insert(entry.id.rawValue);
  }
  if (next != after.entries.size()) return std::nullopt;
  // Tombstones may only have been added. If one is gone, a game may have come back, which isn't a
  // removal.
  if (!std::includes(after.tombstones.begin(), after.tombstones.end(), before.tombstones.begin(),
                     before.tombstones.end()))
    return std::nullopt;
  // A newly tombstoned id counts as removed even without an entry in the file, as with a game that
  // comes from the catalog or a discovery.
  std::set_difference(after.tombstones.begin(), after.tombstones.end(),
                      before.tombstones.begin(), before.tombstones.end(),
                      std::inserter(removed, removed.end()));
  if (removed.empty()) return removed;
  // An entry left under a removed id would go with the others in takeRemoval.
  for (const LibraryEntry& entry : after.entries)
    if (removed.count(entry.id.rawValue)) return std::nullopt;
  if (!differOnlyAt(before.settings, after.settings, removed) ||
      !differOnlyAt(before.personal, after.personal, removed))
    return std::nullopt;
  return removed;
}

// Repeats a removal on another copy of the file. Only the removed ids are touched, and for these
// the settings, choices and tombstones end up as they are in `after`, so other changes in `file`
// survive. Doing it twice gives the same result.
void takeRemoval(LibraryFile& file, const LibraryFile& after,
                 const std::set<std::string>& removed) {
  if (removed.empty()) return;
  std::erase_if(file.entries,
                [&](const LibraryEntry& entry) { return removed.count(entry.id.rawValue) > 0; });
  for (const std::string& id : removed) {
    takeKey(file.settings, after.settings, id);
    takeKey(file.personal, after.personal, id);
    if (after.tombstones.count(id))
      file.tombstones.insert(id);
    else
      file.tombstones.erase(id);
  }
}

// Derives the library after a removal from the last one, without building it. `in.file` must
// already be the file after the removal. The games left are copied as they stand, so changes to
// settings, preferences or disk facts don't show in the result. Nothing is returned where
// library() might give another answer, and the caller then has to build.
std::optional<GameLibrary> libraryAfterRemoval(const GameLibrary& last, const BuildInputs& in,
                                               const std::set<std::string>& removed) {
  const LibraryFile& file = in.file;
  if (removed.empty()) return last;
  // Aliases move ids about; a library with them is built whole.
  if (!file.aliases.empty() || !last.aliases().empty()) return std::nullopt;
  // A catalog game, or a game a profile claims, may bring the catalog's own game back.
  for (const TuningProfile& profile : in.profiles)
    if (removed.count(profile.id)) return std::nullopt;
  // Numbers are handed out above the largest one used. A game whose number is above the
  // largest left was given one, or held the largest: the games given one after it would be
  // given others now, unless no game left was given one.
  std::optional<std::int64_t> largest;
  const auto use = [&largest](std::int64_t number) {
    largest = largest ? std::max(*largest, number) : number;
  };
  for (const TuningProfile& profile : in.profiles) use(profile.number);
  for (const LibraryEntry& entry : file.entries) {
    // An entry still in the file under a removed id means the file isn't the state after the
    // removal.
    if (removed.count(entry.id.rawValue)) return std::nullopt;
    if (entry.number) use(*entry.number);
  }
  // Without a single number left, there is nothing to compare the removed games with.
  if (!largest) return std::nullopt;
  bool aboveLargest = false;
  for (const std::string& id : removed) {
    const Game* game = last.byID(GameID{id});
    // A hidden or unknown game's number is not known here.
    if (!game || game->profile || game->origin == Origin::catalog || !game->number)
      return std::nullopt;
    aboveLargest = aboveLargest || *game->number > *largest;
  }
  if (aboveLargest) {
    // The games are in number order: the last one left holds the largest number given.
    for (auto game = last.games().rbegin(); game != last.games().rend(); ++game) {
      // Say the profiles reach 10, a stored entry holds 12, the removed game held 13 and an
      // unnumbered one was given 14. A build now would give that last one 13, so finding 14 above
      // 12 here rules the shortcut out.
      if (removed.count(game->id.rawValue)) continue;
      if (!game->number || *game->number > *largest) return std::nullopt;
      break;
    }
  }
  // A store's game under a removed id comes back from its discovery, or stops refreshing
  // another game once its own id is tombstoned.
  if (!in.discovered.empty()) {
    const ProfileIndex index(in.profiles);
    for (const DiscoveredGame& game : in.discovered) {
      const auto claimed = index.claim(game.launch, game.bottle);
      // Checks the game's own id and the one it would be listed under, as library() skips a
      // discovery for either.
      if (removed.count(game.id.rawValue) || removed.count(claimed ? *claimed : game.id.rawValue))
        return std::nullopt;
    }
  }
  std::vector<Game> games;
  games.reserve(last.games().size());
  for (const Game& game : last.games())
    if (!removed.count(game.id.rawValue)) games.push_back(game);
  // The games keep their order, so they needn't be sorted again. Both sides were found to have no
  // aliases, so none are passed on.
  return GameLibrary(std::move(games));
}

// Builds the library from the saved file and the disk alone. With no discoveries, whether a game
// is installed rests on what diskFacts() finds.
GameLibrary diagnosticsLibrary(const Preferences& preferences, LibraryStore& store,
                               const StampProgram& stamp) {
  const LibraryFile file = store.load();
  const auto profiles = Catalog::profiles();
  const DiskFacts disk = diskFacts(
      file, *profiles, {.bottles = Paths::bottles(), .checkVolumes = true, .stamp = stamp});
  const std::vector<DiscoveredGame> none;
  return library({.file = file,
                  .discovered = none,
                  .preferences = preferences,
                  .disk = disk,
                  .profiles = *profiles});
}

// The catalog's games with no file, discoveries or disk facts, so none of them counts as
// installed. Built at the first call and kept until the program ends, so the reference stays
// valid; C++ makes the first build happen once even if several threads call together.
const GameLibrary& catalogOnly() {
  static const GameLibrary value = [] {
    const LibraryFile file;
    const std::vector<DiscoveredGame> none;
    const Preferences preferences;
    const DiskFacts disk;
    const auto profiles = Catalog::profiles();
    return library({.file = file,
                    .discovered = none,
                    .preferences = preferences,
                    .disk = disk,
                    .profiles = *profiles});
  }();
  return value;
}

}  // namespace ombrel::LibraryMerge

namespace ombrel::LibraryMerge {

namespace {

// True only for a path on a removable drive whose mount folder doesn't exist now. `name` is set
// only in that case, so callers may read it only after a true result.
bool volumeGone(std::string_view path, const FileExists& exists, std::optional<std::string>& name) {
  const auto volume = volumeOf(path);
  if (!volume || exists(volume->root.string())) return false;
  name = volume->name;
  return true;
}

}  // namespace

// Asks the disk everything library() will want to know, so that building needs no file access for
// it. `exists` and `stamp` can be replaced by the caller; without `stamp` no program stamps are
// recorded.
DiskFacts diskFacts(const LibraryFile& file, const Profiles& profiles,
                    const DiskFactsInputs& inputs) {
  DiskFacts facts;
  const FileExists exists = existsOrDefault(inputs.exists);
  const auto stamp = [&](const std::filesystem::path& url) -> std::optional<std::string> {
    if (!inputs.stamp) return std::nullopt;
    if (auto value = inputs.stamp(url)) return stampText(*value);
    return std::nullopt;
  };
  for (const auto& profile : profiles) {
    if (!profile.home || !profile.match.installHint) continue;
    // The hint is a path inside the bottle of the profile's home store. If it exists, the game
    // counts as installed without any store having reported it.
    const auto path =
        inputs.bottles / BottleID(*profile.home).rawValue() / *profile.match.installHint;
    if (exists(path.string())) facts.installed.insert(profile.id);
  }
  if (inputs.checkVolumes && !inputs.steamOffline.empty()) {
    for (const auto& profile : profiles) {
      // A game already found on disk isn't also marked as being on an unplugged drive. Of several
      // app ids, the first one listed as offline gives the drive.
      if (profile.home != Store::steam || facts.installed.count(profile.id)) continue;
      for (const auto appID : profile.match.steamAppIDs) {
        if (auto found = inputs.steamOffline.find(appID); found != inputs.steamOffline.end()) {
          facts.offline[GameID{profile.id}] = found->second;
          break;
        }
      }
    }
  }
  // What the disk says of one entry; asks the file system nothing another entry's answer
  // needs, so big libraries are looked at in runs when nothing records the asking.
  const auto factsOf = [&](const LibraryEntry& entry, DiskFacts& into) {
    const HostPath::External* externalDir =
        entry.installDir ? entry.installDir->externalValue() : nullptr;
    std::optional<std::string> drive;
    if (const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value)) {
      const auto* external = direct->exe.externalValue();
      // With volume checks off, paths outside the bottles are left alone. The entry gets no fact
      // at all, and stateOf() then takes it as installed.
      if (external && !inputs.checkVolumes) return;
      const auto url = direct->exe.url(entry.bottle, inputs.bottles);
      if (exists(url.string())) {
        if (auto text = stamp(url)) into.programs[entry.id] = *text;
      } else {
        // For a program at /media/user/Disk/Game/a.exe: if /media/user/Disk is gone, it is missing
        // and offline; if only a.exe is gone, it is missing and programGone; if the Game folder is
        // gone too but the drive is there, it is just missing.
        into.missing.insert(entry.id);
        if (inputs.checkVolumes && external && volumeGone(external->path, exists, drive)) {
          into.offline[entry.id] = *drive;
        } else if (exists(url.parent_path().string())) {
          into.programGone.insert(entry.id);
        }
      }
    } else if (std::holds_alternative<StoreApp>(entry.launch.value)) {
      if (inputs.checkVolumes && externalDir && volumeGone(externalDir->path, exists, drive)) {
        into.offline[entry.id] = *drive;
      }
    } else if (const auto* battlenet = std::get_if<LaunchMethod::Battlenet>(&entry.launch.value)) {
      if (inputs.checkVolumes && externalDir && volumeGone(externalDir->path, exists, drive)) {
        into.offline[entry.id] = *drive;
        // With the drive away there is nothing in the folder to look at, so the stamp and the
        // title's programs are passed over.
        return;
      }
      // A folder inside the bottle can be looked at in any case, one outside it only when volumes
      // may be checked.
      const bool usable =
          entry.installDir && (entry.installDir->inBottleValue() || inputs.checkVolumes);
      if (!usable) return;
      const auto folder = entry.installDir->url(entry.bottle, inputs.bottles);
      if (!entry.processNames.empty()) {
        if (auto program = BattlenetTitles::program(battlenet->code, entry.processNames.front())) {
          if (auto text = stamp(folder / *program)) into.programs[entry.id] = *text;
        }
      }
      // An imported entry has no store report to rely on, so it counts as present when at least
      // one of the title's known programs is in its folder. For other Battle.net entries nothing
      // is recorded here.
      if (entry.origin == Origin::imported) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) return;
        const auto title = BattlenetTitles::title(battlenet->code);
        if (!title) return;
        for (const auto& exe : title->exes) {
          if (DosDevices::existingFile(exe, folder)) {
            into.present.insert(entry.id);
            break;
          }
        }
      }
    } else if (const auto* steam = std::get_if<LaunchMethod::Steam>(&entry.launch.value)) {
      // Steam's offline games come from the caller's map by app id; the disk isn't asked for them.
      if (!inputs.checkVolumes) return;
      if (auto found = inputs.steamOffline.find(steam->appID); found != inputs.steamOffline.end()) {
        into.offline[entry.id] = found->second;
      }
    }
  };
  // The caller's functions are called on this thread only and in file order, since they may not be
  // fit for several threads.
  if (inputs.exists || inputs.stamp) {
    for (const LibraryEntry& entry : file.entries) factsOf(entry, facts);
    return facts;
  }
  // Each run's facts by where it starts, taken in file order as one walk would take them.
  std::map<std::size_t, DiskFacts> parts;
  std::mutex partsLock;
  inRuns(file.entries.size(), [&](std::size_t from, std::size_t to) {
    DiskFacts part;
    for (std::size_t i = from; i < to; ++i) factsOf(file.entries[i], part);
    std::scoped_lock lock(partsLock);
    parts.emplace(from, std::move(part));
  });
  // The map hands the parts over in file order. Where two entries share an id, the later one's
  // drive or stamp replaces the earlier one's, just as the assignments in factsOf do in a single
  // walk.
  for (auto& [from, part] : parts) {
    facts.missing.merge(part.missing);
    facts.programGone.merge(part.programGone);
    facts.present.merge(part.present);
    for (auto& [id, drive] : part.offline) facts.offline.insert_or_assign(id, std::move(drive));
    for (auto& [id, text] : part.programs) facts.programs.insert_or_assign(id, std::move(text));
  }
  return facts;
}

}  // namespace ombrel::LibraryMerge
