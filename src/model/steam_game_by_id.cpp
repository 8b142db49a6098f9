// Adding a Steam game the player found in the store, by its app id.
#include "model/steam_game_by_id.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "compat/compat_db.h"
#include "compat/compat_scanner.h"
#include "core/identifiers.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/steam_store.h"

namespace ombrel {

namespace SteamGameByID {

// The first match wins, so the order of the profiles decides. A profile whose home is another
// store is passed over even when it lists the app.
std::string gameID(std::int64_t appID, const std::vector<TuningProfile>& profiles) {
  for (const TuningProfile& profile : profiles) {
    const auto& ids = profile.match.steamAppIDs;
    if (profile.home == Store::steam && std::find(ids.begin(), ids.end(), appID) != ids.end())
      return profile.id;
  }
  return GameID::steam(appID).rawValue;
}

// Works on a copy, so a caller can also use it as a mere test of whether the game is known. An
// entry is tried before the profiles.
std::optional<LibraryFile> bringBack(const LibraryFile& file, const std::string& id,
                                     const std::vector<TuningProfile>& profiles) {
  LibraryFile changed = file;
  // The search goes by the canonical id; the id as it came in is needed again for the tombstones.
  const std::string canonical = changed.canonicalID(id);
  auto entry = std::find_if(changed.entries.begin(), changed.entries.end(),
                            [&](const LibraryEntry& e) { return e.id.rawValue == canonical; });
  if (entry != changed.entries.end()) {
    // Hidden is cleared too, so a game that was both removed and hidden comes back visible.
    entry->inYourGames = true;
    entry->hidden = false;
  } else if (std::any_of(profiles.begin(), profiles.end(),
                         [&](const TuningProfile& p) { return p.id == canonical; })) {
    // A game known only from a profile has no entry to change, so the choice is kept among the
    // personal choices under its id.
    changed.updatePersonal(canonical, [](PersonalChoices& choices) { choices.inYourGames = true; });
  } else {
    return std::nullopt;
  }
  // A tombstone may stand under either id, so both are erased; when the two are equal the second
  // erase finds nothing.
  changed.tombstones.erase(canonical);
  changed.tombstones.erase(id);
  return changed;
}

// Profiles numbered 3 and 7 with entries numbered 9 and none give 10, since an entry without a
// number is skipped.
std::int64_t nextNumber(const LibraryFile& file, const std::vector<TuningProfile>& profiles) {
  std::optional<std::int64_t> highest;
  // The first number is compared with itself rather than with 0, so a lone -5 counts as the
  // highest and gives -4.
  for (const TuningProfile& profile : profiles)
    highest = std::max(highest.value_or(profile.number), profile.number);
  for (const LibraryEntry& entry : file.entries)
    if (entry.number) highest = std::max(highest.value_or(*entry.number), *entry.number);
  if (!highest) return 1;
  if (*highest == std::numeric_limits<std::int64_t>::max()) return *highest;
  return *highest + 1;
}

// Bringing back comes first, so adding the same id twice finds the first entry instead of
// appending another. The title, report and time passed in are then left unused.
LibraryFile addSteamGame(const LibraryFile& file, const std::string& id,
                         const std::optional<std::string>& title, std::int64_t appID,
                         const CompatReport& compat, const std::vector<TuningProfile>& profiles,
                         const Date& now) {
  if (auto back = bringBack(file, id, profiles)) return *back;
  LibraryFile changed = file;
  const std::int64_t number = nextNumber(file, profiles);
  // Without a title, app 620 is called “Steam game 620”.
  changed.entries.push_back(LibraryEntry{
      .id = GameID{id},
      .title = title ? *title : "Steam game " + std::to_string(appID),
      .origin = Origin::steam,
      .bottle = BottleID(Store::steam),
      .launch = LaunchMethod::steam(appID),
      .processNames = {},
      .installDir = std::nullopt,
      .steamAppID = appID,
      .profileID = std::nullopt,
      .compat = compat,
      .addedAt = now,
      .hidden = false,
      .number = number,
      .artwork = std::nullopt,
      .inYourGames = true,
  });
  changed.tombstones.erase(id);
  return changed;
}

}  // namespace SteamGameByID

// Both ways of adding, bringing back and appending, change the file through here, so a
// `libraryEditor` that is set takes the place of `editLibrary` for both.
bool AppModel::editAddedLibrary(const std::function<void(LibraryFile&)>& change) {
  return libraryEditor ? libraryEditor(change) : editLibrary(change);
}

// Must be called on the main thread. A game already known is answered before this returns; an
// unknown one is looked up on a worker first and answered later from the main queue.
void AppModel::addSteamGame(std::int64_t appID, Answer<std::string> answer) {
  assertMain();
  const std::vector<TuningProfile> inForce = profiles();
  const std::string id = SteamGameByID::gameID(appID, inForce);
  const std::shared_ptr<LibraryStore> store = LibraryStore::shared();
  // Only a test: this result is dropped.
  if (SteamGameByID::bringBack(store->load(), id, inForce)) {
    // Worked out again on the file current when the change is applied.
    editAddedLibrary([&](LibraryFile& file) {
      if (auto back = SteamGameByID::bringBack(file, id, inForce)) file = std::move(*back);
    });
    answer(store->load().canonicalID(id), nullptr);
    return;
  }
  // The library can hold a game that neither the file's entries nor the profiles gave; it is
  // answered as it stands and nothing is written.
  if (const Game* game = library->game(GameID{id})) {
    answer(game->id.rawValue, nullptr);
    return;
  }
  if (!steamStore) steamStore = std::make_shared<OfflineSteamStore>();
  // Taken here on the main thread, so the worker reads no field of the model.
  std::shared_ptr<SteamStoreClient> client = steamStore;
  std::shared_ptr<MainQueue> main = setup_.main;
  auto now = setup_.now;
  spawn([weak = weak_from_this(), main, client, appID, id, inForce, now,
         answer](std::stop_token stop) {
    std::optional<SteamStoreAPI::AppDetails> details;
    try {
      details = client->details(appID, stop);
    } catch (const std::exception&) {
      // An unreachable store gives no details.
    }
    // Both stay empty when the lookup fails or finds no such app. The game is still added, under
    // its fallback title and with a report scanned without store facts.
    std::optional<std::string> name;
    std::optional<CompatScanner::SteamFacts> facts;
    if (details && details->found) {
      name = details->name;
      facts = CompatScanner::SteamFacts{
          .directX = details->directX, .linuxVersion = details->linuxVersion, .drmNotice = details->drmNotice};
    }
    // One time serves both the report and the entry's `addedAt`.
    const Date at = now();
    const CompatReport report = CompatScanner::scan(std::nullopt, std::nullopt, appID,
                                                    name.value_or(""), facts, false,
                                                    *CompatDB::current(), at);
    main->post([weak, id, name, appID, report, inForce, at, answer] {
      auto model = weak.lock();
      if (!model) {
        answer(std::nullopt, std::make_exception_ptr(CancellationError()));
        return;
      }
      model->editAddedLibrary([&](LibraryFile& file) {
        // Looks for the game again in the file as it is now, so one added while the lookup ran is
        // brought back rather than doubled.
        file = SteamGameByID::addSteamGame(file, id, name, appID, report, inForce, at);
      });
      answer(id, nullptr);
    });
  });
}

}  // namespace ombrel
