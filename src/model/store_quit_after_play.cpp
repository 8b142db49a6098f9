/*
 * Decides whether a store's client may quit once a game has closed, and supplies the texts and
 * keys the countdown shows and is filed under. The decision is a pure function of the gathered
 * facts and yields either a quit or one reason to keep the store open. The facts about downloads
 * come from the manifests in Steam's library folders, and those about other programs from process
 * names with the known clients and helpers taken out. That reason later selects the note for the
 * player, so the order of the checks also settles what the player reads.
 */
#include "model/store_quit_after_play.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/app_phrase.h"
#include "core/identifiers.h"
#include "core/localizer.h"
#include "formats/kv.h"
#include "launch/placement.h"
#include "stores/steam_folder.h"
#include "stores/steam_libraries.h"
#include "stores/steam_manifest.h"

namespace ombrel {

namespace StoreQuitAfterPlay {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t updateStarted = 0x400;
constexpr std::int64_t updatePaused = 0x200;

// The folder's entry names, ascending; an unreadable folder has none.
std::vector<std::string> sortedNames(const fs::path& folder) {
  // A listing that fails midway gives the names read so far; the error codes keep the iterator
  // from throwing.
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);  // by-path: a store client's own folders
  if (error) return names;
  // by-path: a store client's own folders
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The test is made on the ASCII lower-cased form; these names are ASCII by construction.
bool hasForm(const std::string& name, std::string_view prefix, std::string_view suffix) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The length test keeps prefix and suffix from sharing characters: "abc" would otherwise match
  // the prefix "ab" with the suffix "bc", though it has 3 characters and not 4.
  return lower.size() >= prefix.size() + suffix.size() && lower.starts_with(prefix) &&
         lower.ends_with(suffix);
}

// A missing key and a value that isn't a number both count as zero.
bool nonZero(const KV& work, std::string_view key) {
  const KV* value = work.lookup({key});
  if (!value) return false;
  const std::optional<std::int64_t> number = value->intValue();
  return number && *number != 0;
}

}  // namespace

// The first check that fails gives the reason, so their order matters. If another game runs while
// a download is going on, the answer is otherGame, and the note speaks of the game.
Decision decide(const Facts& facts) {
  if (!facts.enabled) return Keep{Reason::off};
  if (!facts.openedForPlay) return Keep{Reason::openedByPlayer};
  if (!facts.tellsDownloads) return Keep{Reason::cantTellDownloads};
  if (!facts.clientRunning) return Keep{Reason::notRunning};
  if (facts.closedAtStart) return Keep{Reason::closedAtStart};
  if (!facts.gamesRunning.empty()) return Keep{Reason::otherGame};
  if (facts.launching) return Keep{Reason::launching};
  if (facts.busy) return Keep{Reason::busy};
  if (!facts.downloading.empty()) return Keep{Reason::downloading};
  if (!facts.otherPrograms.empty()) return Keep{Reason::otherProgram};
  return Quit{};
}

bool tellsDownloads(Store store) { return store == Store::steam; }

// Compares against the bottle each store would have; a bottle that matches none of them belongs to
// no store.
std::optional<Store> storeOwning(const BottleID& bottle) {
  for (Store store : store::allCases())
    if (BottleID(store) == bottle) return store;
  return std::nullopt;
}

// Judges by the state flags first and by the byte counts where the flags leave it open.
bool isDownloading(const SteamDiscovery::Manifest& manifest) {
  const std::int64_t flags = manifest.stateFlags;
  if (flags & updateStarted) {
    // Paused and nothing else at work: only the byte counts can tell.
    if ((flags & 0xff1b00) == updatePaused) return manifest.isUpdating();
    return true;
  }
  if (flags & activeSteamFlags) return true;
  return manifest.isUpdating();
}

// A tree without an AppWorkshop object needs no work.
bool workshopNeedsWork(const KV& tree) {
  const KV* work = tree.lookup({"AppWorkshop"});
  if (!work || !work->isObject()) return false;
  return nonZero(*work, "NeedsDownload") || nonZero(*work, "NeedsUpdate");
}

// Reads each library's manifests afresh from disk. Folders and files that can't be read add
// nothing to the result. finishStoreQuit's caller runs it off the main thread for that reading.
std::vector<std::string> steamDownloads(const fs::path& prefix) {
  std::vector<std::string> found;
  for (const SteamDiscovery::Library& library : SteamDiscovery::readLibraries(prefix)) {
    if (!library.url) continue;
    const fs::path steamapps = SteamDiscovery::steamItem(*library.url, {"steamapps"});
    for (const std::string& name : sortedNames(steamapps)) {
      if (!hasForm(name, "appmanifest_", ".acf")) continue;
      const auto manifest = SteamDiscovery::Manifest::read(steamapps / name);
      if (!manifest || !isDownloading(*manifest)) continue;
      // Without a name the number stands in, as in "app 42", so the download is still reported and
      // still holds the store open.
      found.push_back(manifest->name && !manifest->name->empty()
                          ? *manifest->name
                          : "app " + std::to_string(manifest->appID));
    }
    const fs::path workshop = SteamDiscovery::steamItem(steamapps, {"workshop"});
    for (const std::string& name : sortedNames(workshop)) {
      if (!hasForm(name, "appworkshop_", ".acf")) continue;
      const std::optional<KV> tree = KeyValues::read(workshop / name);
      if (!tree || !workshopNeedsWork(*tree)) continue;
      // Cuts off the 12 characters of "appworkshop_" and the 4 of ".acf": "appworkshop_42.acf" has
      // 18, and 18 - 16 leaves "42". hasForm has made sure of at least 16, so the subtraction
      // can't wrap around.
      found.push_back("Workshop " + name.substr(12, name.size() - 16));
    }
  }
  return found;
}

// Names are compared in lower case, so the client names have to be lower case already. The result
// keeps the original spelling.
std::vector<std::string> otherPrograms(const std::vector<std::string>& names, Store store) {
  const std::vector<std::string> clients = Processes::clientNames(store);
  std::vector<std::string> others;
  for (const std::string& name : names) {
    if (std::find(clients.begin(), clients.end(), Unicode::lowercased(name)) != clients.end()) continue;
    if (Processes::isHelperProgram(name)) continue;
    others.push_back(name);
  }
  return others;
}

// Covers programs that have no bottle; those with one are left to the caller's list of unknown
// programs per bottle. Clients of all stores are left out, since it can't be told here which store
// such a program belongs to.
std::vector<std::string> unplacedPrograms(const std::vector<Processes::Program>& programs) {
  std::set<std::string> clients;
  for (Store store : store::allCases()) {
    clients.insert(Unicode::lowercased(store::clientExeName(store)));
    for (const std::string& name : Processes::clientNames(store)) clients.insert(name);
  }
  std::vector<std::string> unplaced;
  for (const Processes::Program& program : programs) {
    if (program.bottle || clients.contains(Unicode::lowercased(program.exe)) ||
        Processes::isHelperProgram(program.exe))
      continue;
    unplaced.push_back(program.exe);
  }
  return unplaced;
}

}  // namespace StoreQuitAfterPlay

namespace StoreQuitBook {

using StoreQuitAfterPlay::Reason;

// Serves both as the row's id and as the key in works, so cancelling the row finds its countdown.
std::string key(Store store) { return std::string(keyPrefix) + std::string(rawValue(store)); }

bool isQuitKey(std::string_view id) { return id.starts_with(keyPrefix); }

std::string secondsText(std::int64_t seconds) { return DurationText::seconds(seconds); }

std::string countdownTitle(Store store) {
  return localized("Quitting %@", "A store quits after play: the store", {store::title(store)});
}

std::string countdownDetail(Store store, const std::string& game, std::int64_t seconds) {
  return localized("%@ closed. %@ quits in %@.",
                   "A store quits after play: the game, the store and the time left",
                   {game, store::title(store), secondsText(seconds)});
}

std::optional<std::string> keptNote(Store store, Reason reason) {
  const std::vector<std::string> title{store::title(store)};
  constexpr std::string_view note = "Why a store stays open after play: the store";
  switch (reason) {
    case Reason::otherGame:
    case Reason::launching:
      return localized("%@ stays open while another game runs.", note, title);
    case Reason::downloading:
      return localized("%@ stays open while it downloads.", note, title);
    case Reason::busy:
    case Reason::otherProgram:
      return localized("%@ stays open while it’s in use.", note, title);
    // The other reasons, such as a switched-off setting or a client that isn't running, pass
    // without a note.
    default:
      return std::nullopt;
  }
}

std::string settingTitle() {
  return localized("Quit %@ when a game closes", "A setting: the store",
                   {store::title(Store::steam)});
}

// The placeholders are numbered, so a translation may reorder them and %2$@ can appear twice. The
// five arguments have to stay in this order.
std::string settingNote() {
  const std::string name = Brand::name;
  return localized(
      "When %1$@ opened for a game, %2$@ quits it %3$@ after the game closes. It stays open while "
      "it downloads or another game runs, and when you opened it yourself. Other stores, like the "
      "%4$@ and %5$@, always stay open, because %2$@ can’t tell when they download or update.",
      "A setting's note: Steam, the app's name, the wait, two other stores",
      {store::title(Store::steam), name, secondsText(countdownSeconds), store::title(Store::epic),
       store::title(Store::battlenet)});
}

}  // namespace StoreQuitBook

}  // namespace ombrel
