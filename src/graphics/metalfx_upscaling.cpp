/*
 * Decides whether a game may use MetalFX upscaling in place of DLSS, what to tell the player about
 * it, and which settings go with it. isEligible() combines engine features, compatibility data and
 * offersDLSS(); isActive() adds the player's setting, and its overload for several games also asks
 * conflictingGame(). blocked() turns such a conflict into a name and a way out. risk() and offer()
 * supply what a Confirmation asks about. Looks at the disk for the DLSS file are remembered in one
 * process-wide memo under a lock.
 */
#include "graphics/metalfx_upscaling.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "base/unicode.h"
#include "bottles/compat_entry_lookup.h"
#include "bottles/steam_categories_lookup.h"
#include "bottles/windows_names.h"
#include "core/game.h"
#include "graphics/program_tests.h"

namespace ombrel::MetalFXUpscaling {

namespace {

// An answer, even a negative one, stays until refreshDLSSFile() overwrites it.
struct DLSSMemo {
  // Guards found: path text to whether nvngx_dlss.dll was there.
  std::mutex lock;
  std::unordered_map<std::string, bool> found;
};

DLSSMemo& memo() {
  static DLSSMemo instance;
  return instance;
}

bool fileIsThere(const std::filesystem::path& path) {
  std::optional<std::filesystem::path> entry =
      WindowsNames::entry(path.parent_path(), path.filename().string());
  std::error_code error;
  // The overload with an error code gives false on failure, so a file that can't be examined
  // counts as absent.
  return entry && std::filesystem::is_regular_file(*entry, error);
}

bool addedByPlayer(const Game& game) {
  return game.origin == Origin::added || game.origin == Origin::imported;
}

// The normal form of a DLL name in an override list: trimmed, "\" as "/", its last part,
// lower-cased, without one leading "*" and a trailing ".dll".
std::string normalDLLName(std::string_view name) {
  std::string text(name);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.erase(text.begin());
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string last;
  std::size_t start = 0;
  // Empty parts are skipped, so a trailing slash doesn't lose the name: "C:\x\_nvngx.dll" gives
  // "_nvngx.dll", which ends as "_nvngx" below.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) last = text.substr(start, end - start);
    start = end + 1;
  }
  last = Unicode::lowercased(last);
  // Done after the path is cut off, so "*NVNGX.dll" becomes "nvngx" just as "nvngx" does.
  if (!last.empty() && last.front() == '*') last.erase(last.begin());
  if (last.ends_with(".dll")) last.resize(last.size() - 4);
  return last;
}

// Drops empty pieces: "a;;b" gives "a" and "b", and empty text gives no pieces.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

const std::vector<Listing>& listings() {
  static const std::vector<Listing> table = {
      {"steam:2246340", "Monster Hunter Wilds", "Denuvo", false, true}};
  return table;
}

std::string_view rawValue(Risk risk) {
  switch (risk) {
    case Risk::antiCheat:
      return "antiCheat";
    case Risk::online:
      return "online";
    case Risk::unknown:
      break;
  }
  return "unknown";
}

std::optional<Risk> riskFromRaw(std::string_view text) {
  for (Risk risk : {Risk::antiCheat, Risk::online, Risk::unknown}) {
    // Goes through rawValue(), so both directions share one spelling. Text that matches none gives
    // nullopt, not Risk::unknown.
    if (rawValue(risk) == text) return risk;
  }
  return std::nullopt;
}

// Turning off needs no question and answers false at once. Turning on only opens the question;
// nullopt means there is no decision until confirm() gives true.
std::optional<bool> Confirmation::request(bool turningOn, const Offer& offer) {
  acknowledged = false;
  if (turningOn) {
    needsAcknowledgment = offer.needsAcknowledgment();
    asking = true;
    return std::nullopt;
  }
  asking = false;
  return false;
}

std::optional<bool> Confirmation::confirm() {
  if (!canConfirm()) return std::nullopt;
  asking = false;
  acknowledged = false;
  return true;
}

void Confirmation::cancel() {
  asking = false;
  acknowledged = false;
}

std::optional<Listing> listing(const Game& game, const std::vector<Listing>& table) {
  // A game can match by either form: with Steam app ID 2246340 it finds the row "steam:2246340"
  // even when its own id is something else.
  const std::optional<std::string> steamForm =
      game.steamAppID ? std::optional<std::string>("steam:" + std::to_string(*game.steamAppID))
                      : std::nullopt;
  for (const Listing& row : table) {
    if (row.storeID == game.id.rawValue || (steamForm && row.storeID == *steamForm)) return row;
  }
  return std::nullopt;
}

bool offersDLSS(const Game& game, const std::vector<Listing>& table) {
  if (listing(game, table)) return true;
  if (game.compat && game.compat->dlss) return true;
  // Comes last because it may have to look at the disk.
  return hasDLSSFile(game);
}

std::vector<std::filesystem::path> dlssFilePaths(const Game& game) {
  std::vector<std::filesystem::path> paths;
  if (std::optional<std::filesystem::path> program = game.programURL()) {
    paths.push_back(program->parent_path() / std::string(dlssFileName));
  }
  if (game.installDir) paths.push_back(*game.installDir / std::string(dlssFileName));
  return paths;
}

bool hasDLSSFile(const Game& game) {
  DLSSMemo& shared = memo();
  for (const std::filesystem::path& path : dlssFilePaths(game)) {
    {
      std::scoped_lock lock(shared.lock);
      auto known = shared.found.find(path.string());
      if (known != shared.found.end()) {
        if (known->second) return true;
        // A remembered "not there" settles only this path; the next one may still have the file.
        continue;
      }
    }
    // Looked at without the lock: two threads may look at once, and the later answer stays.
    const bool there = fileIsThere(path);
    {
      std::scoped_lock lock(shared.lock);
      shared.found[path.string()] = there;
    }
    if (there) return true;
  }
  return false;
}

// Looks at the disk whatever the memo says, since hasDLSSFile() never looks again at a path it
// knows.
void refreshDLSSFile(const Game& game) {
  DLSSMemo& shared = memo();
  for (const std::filesystem::path& path : dlssFilePaths(game)) {
    const bool there = fileIsThere(path);
    std::scoped_lock lock(shared.lock);
    shared.found[path.string()] = there;
  }
}

bool isEligible(const Game& game, const EngineFeatures& features,
                const std::vector<Listing>& table) {
  if (!features.contains(EngineFeature::metalFXDLSSExperimental)) return false;
  if (game.compat && (game.compat->is32Bit || game.compat->verdict == CompatVerdict::wontRun)) {
    return false;
  }
  if (!offersDLSS(game, table)) return false;
  // A game known to run only with DirectX 12 is refused unless DirectX 12 is tried for it. Without
  // compatibility data there is nothing to refuse it on.
  return EngineSettingsCompiler::triesDirectX12(game, features) || !game.compat ||
         !game.compat->dx12Only;
}

bool isActive(const Game& game, const EngineFeatures& features) {
  return game.settings.metalfxDLSS && isEligible(game, features, listings());
}

// Games in one bottle whose main programs have the same name, without regard to case, must all be
// active. The first that isn't is returned.
std::optional<Game> conflictingGame(const Game& game, const std::vector<Game>& games,
                                    const EngineFeatures& features) {
  if (!game.mainExe) return std::nullopt;
  for (const Game& other : games) {
    if (other.id == game.id || other.bottle != game.bottle || !other.mainExe ||
        !Unicode::equalIgnoringCase(*other.mainExe, *game.mainExe)) {
      continue;
    }
    // This is the overload for a single game, so two games that share a program don't ask about
    // each other endlessly.
    if (!isActive(other, features)) return other;
  }
  return std::nullopt;
}

bool isActive(const Game& game, const std::vector<Game>& games, const EngineFeatures& features) {
  return isActive(game, features) && !conflictingGame(game, games, features);
}

std::optional<Blocked> blocked(const Game& game, const std::vector<Game>& games,
                               const EngineFeatures& features) {
  // A game that wouldn't be active on its own isn't blocked by another one, so it gets no message.
  if (!isActive(game, features)) return std::nullopt;
  std::optional<Game> other = conflictingGame(game, games, features);
  if (!other) return std::nullopt;

  Blocked result;
  result.game = other->title;
  // With equal titles the message would seem to name the game itself, so the origin or a differing
  // store is added.
  if (Unicode::equalIgnoringCase(other->title, game.title)) {
    if (addedByPlayer(*other)) {
      result.game = other->title + " (added by you)";
    } else if (other->store && game.store != other->store) {
      result.game = other->title + " from " + store::title(*other->store);
    }
  }

  const bool otherEligible = isEligible(*other, features, listings());
  if (addedByPlayer(*other)) {
    result.way = otherEligible ? Blocked::Way::turnOnOrRemove : Blocked::Way::remove;
  } else if (!other->isInstalled()) {
    result.way = Blocked::Way::install;
  } else if (otherEligible) {
    // This game is eligible and yet not active, so its upscaling setting must be what is off.
    result.way = Blocked::Way::turnOn;
  } else {
    // Tries the setting on a copy to learn whether DirectX 12 is all that stands in the way. If
    // the upscaling setting is already on, only DirectX 12 is left to turn on.
    Game withDirectX12 = *other;
    withDirectX12.settings.tryDirectX12 = true;
    if (isEligible(withDirectX12, features, listings())) {
      result.way = other->settings.metalfxDLSS ? Blocked::Way::tryDirectX12
                                               : Blocked::Way::tryDirectX12ThenTurnOn;
    } else {
      result.way = Blocked::Way::unavailable;
    }
  }
  return result;
}

const std::set<std::int64_t>& steamOnlineCategories() {
  static const std::set<std::int64_t> categories = {20, 27, 36, 38, 49};
  return categories;
}

Risk risk(const Game& game, const SteamCategoriesLookup& categories,
          const CompatEntryLookup& compat, const std::vector<Listing>& table) {
  // Asked without blocking: a read still to come shows as a pending offer.
  const std::set<std::int64_t> found =
      categories.categories(game, nullptr, false).value_or(std::set<std::int64_t>{});
  const std::optional<CompatEntryLookup::Entry> entry = compat.entry(game.steamAppID, game.title);
  // One source is enough, and this is settled before the online checks, so a game with both is
  // reported as antiCheat.
  const bool antiCheatKnown = !EngineSettingsCompiler::noKnownAntiCheat(game) ||
                              (entry && !entry->antiCheats.empty()) ||
                              found.contains(steamAntiCheatCategory);
  if (antiCheatKnown) return Risk::antiCheat;

  const std::optional<Listing> row = listing(game, table);
  if (row && row->online) return Risk::online;
  if (game.profile && (game.profile->online == OnlinePlay::singlePlayerOnly ||
                       game.profile->online == OnlinePlay::mayBreak)) {
    return Risk::online;
  }
  // Asks the built-in listings even when the caller passed another table.
  if (isKnownOnline(game)) return Risk::online;
  for (std::int64_t category : found) {
    if (steamOnlineCategories().contains(category)) return Risk::online;
  }
  // Means that no source said anything, not that the game is offline. Categories still to be read
  // count as none here, which offer() reports through isPending().
  return Risk::unknown;
}

Offer offer(const Game& game, const SteamCategoriesLookup& categories,
            const CompatEntryLookup& compat, const std::vector<Listing>& table) {
  return Offer{listing(game, table).has_value(), risk(game, categories, compat, table),
               categories.isPending(game)};
}

Risk risk(const Game& game) {
  return risk(game, *SteamCategoriesLookup::shared(), *CompatEntryLookup::shared());
}

Offer offer(const Game& game) {
  return offer(game, *SteamCategoriesLookup::shared(), *CompatEntryLookup::shared());
}

std::map<std::string, std::string> profileEntries(bool directX12) {
  std::map<std::string, std::string> entries = {{std::string(Key::metalfxDLSS), "True"}};
  if (directX12) entries.emplace(std::string(Key::ngxD3D12), "True");
  return entries;
}

// Takes nvngx and _nvngx out of the existing entries and appends dllOverride. For example
// "nvngx,d3d11=n;dxgi=b" keeps "d3d11=n;dxgi=b" ahead of it, and "nvngx=b" disappears because no
// name is left before its "=".
std::string withNGXOverride(std::string_view overrides) {
  std::vector<std::string> pieces;
  for (const std::string& piece : split(overrides, ';')) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string::npos) {
      // A piece without "=" has no name list to filter and passes unchanged.
      pieces.push_back(piece);
      continue;
    }
    std::string kept;
    for (const std::string& name : split(std::string_view(piece).substr(0, equals), ',')) {
      const std::string normal = normalDLLName(name);
      if (normal == "nvngx" || normal == "_nvngx") continue;
      if (!kept.empty()) kept += ",";
      // The name is kept as it was written; the normal form serves only the comparison.
      kept += name;
    }
    if (!kept.empty()) pieces.push_back(kept + piece.substr(equals));
  }
  pieces.emplace_back(dllOverride);
  std::string text;
  for (const std::string& piece : pieces) {
    if (!text.empty()) text += ";";
    text += piece;
  }
  return text;
}

bool isKnownOnline(const Game& game) {
  const std::optional<Listing> row = listing(game, listings());
  return row && row->online;
}

}  // namespace ombrel::MetalFXUpscaling
