/*
 * Works out which bottle a running Windows program belongs to and whether it is a store client, a
 * helper, a game or something unknown. Placer walks from a process toward its ancestors until a
 * prefix or a store client's name settles the bottle, and remembers the answer for the pids on the
 * way. Classifier drops rows that aren't engine programs, asks the Placer, looks the name up in
 * the library and uses folders to break ties or find a game by location. Sources carries the
 * system lookups as functions. The caches aren't cleared here, so the objects describe one set of
 * rows.
 */
#include "launch/placement.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "base/data_folders.h"
#include "base/path_text.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "bottles/bottle.h"
#include "bottles/dos_devices.h"
#include "core/paths.h"
#include "core/store_description.h"
#include "core/windows_paths.h"
#include "launch/process_args.h"
#include "platform/removable_drives.h"
#include "platform/user_folders.h"

namespace ombrel::Processes {

namespace fs = std::filesystem;

namespace {

// The longest chain of processes followed toward their ancestors.
constexpr std::size_t kChainLimit = 32;

std::string lower(std::string_view text) { return Unicode::lowercased(text); }

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

bool isASCII(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
  // for ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case folding of two ASCII texts is ASCII lower-casing; only other texts need ICU. Every
// row is compared with each store's client name, so this runs thousands of times a scan.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (isASCII(a) && isASCII(b)) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return asciiLower(x) == asciiLower(y);
           });
  }
  return Unicode::equalIgnoringCase(a, b);
}

// Each store with its client's program name, worked out once.
const std::vector<std::pair<Store, std::string>>& clientExeNames() {
  static const std::vector<std::pair<Store, std::string>> names = [] {
    std::vector<std::pair<Store, std::string>> all;
    for (Store store : store::allCases()) all.emplace_back(store, store::clientExeName(store));
    return all;
  }();
  return names;
}

// The stores whose client program has this name, in the order of all stores.
std::vector<Store> storesNamed(std::string_view program) {
  std::vector<Store> stores;
  for (const auto& [store, name] : clientExeNames()) {
    if (sameIgnoringCase(name, program)) stores.push_back(store);
  }
  return stores;
}

// The bottles folder's listing: every entry that names a bottle.
std::vector<BottleID> listedBottles() {
  std::vector<BottleID> bottles;
  for (const OwnFile::FolderEntry& entry : DataFolders::entries(DataFolder::bottles))
    if (auto id = BottleID::fromRaw(entry.name)) bottles.push_back(*id);
  return bottles;
}

// The names isHelperProgram() looks up: a fixed list plus the client and service programs of the
// stores that have a description. Entries must be lower-case, since the lookup uses a lower-cased
// name.
const std::unordered_set<std::string>& helperSet() {
  static const std::unordered_set<std::string> helpers = [] {
    std::unordered_set<std::string> names = {"steamwebhelper.exe",
                                             "steam.exe",
                                             "battle.net.exe",
                                             "agent.exe",
                                             "explorer.exe",
                                             "services.exe",
                                             "winedevice.exe",
                                             "plugplay.exe",
                                             "svchost.exe",
                                             "rpcss.exe",
                                             "conhost.exe",
                                             "start.exe",
                                             "tabtip.exe",
                                             "crashpad_handler.exe",
                                             "wineboot.exe",
                                             "winemenubuilder.exe",
                                             "reg.exe",
                                             "taskkill.exe"};
    for (Store store : store::allCases()) {
      const StoreDescription* description = store::descriptor(store);
      if (!description) continue;
      for (const std::string& name : description->clientPrograms) names.insert(lower(name));
      for (const std::string& name : description->servicePrograms) names.insert(lower(name));
    }
    return names;
  }();
  return helpers;
}

// The program's folder in a bottle: its host path without the last part, canonical and
// lower-cased.
std::optional<std::string> programFolder(std::string_view command, const BottleID& bottle,
                                         const Sources& sources) {
  auto host = sources.hostPath(command, bottle);
  // Without a host path there is no folder to compare; narrowByFolder() takes that as undecided,
  // folderMatch() as no match.
  if (!host) return std::nullopt;
  return lower(sources.canonical(host->parent_path()));
}

}  // namespace

// Points into this placement, so the pointer must not outlive it. Null when the placement is
// foreign or unknown.
const BottleID* Placement::bottle() const& {
  const auto* inBottle = std::get_if<InBottle>(&value);
  return inBottle ? &inBottle->bottle : nullptr;
}

std::optional<BottleID> Placement::optionalBottle() const {
  const BottleID* found = bottle();
  return found ? std::optional<BottleID>(*found) : std::nullopt;
}

// For a program in a bottle this is how the bottle was found: "prefix", "store", "parent" or
// "folder".
std::string Placement::label() const {
  if (const auto* inBottle = std::get_if<InBottle>(&value)) return inBottle->via;
  return isForeign() ? "other prefix" : "none";
}

Sources Sources::live() { return live(ProcessInfo::shared()); }

// The lambdas hold the shared pointer by value, so the process information lives as long as the
// functions that read it.
Sources Sources::live(std::shared_ptr<ProcessInfo> info) {
  Sources sources;
  sources.runtimes = Paths::runtimesPrefix();
  fs::path bottles = Paths::bottles();
  // The closing slash makes the later starts_with() tests stop at a folder's end: "/data/bottles/"
  // does not match "/data/bottles-old/x".
  std::string root = bottles.string() + "/";
  sources.bottleRoots.push_back(root);
  std::string canonical = canonicalPath(bottles);
  // A process may name its prefix by either spelling of the bottles folder, so both count as roots
  // when they differ.
  if (canonical != root) sources.bottleRoots.push_back(canonical);
  sources.executable = [info](pid_t pid) { return ProcessTable::path(pid, *info); };
  sources.prefix = [info](pid_t pid) {
    return ProcessArgs::environmentValue("WINEPREFIX", pid, *info);
  };
  // Lists the bottles folder and checks the server of each bottle found, on each call. placement()
  // asks for it only when a program name fits several stores.
  sources.liveBottles = [] {
    std::vector<BottleID> running;
    for (const BottleID& id : listedBottles()) {
      if (Bottle(id).serverRunning()) running.push_back(id);
    }
    return running;
  };
  sources.hostPath = [](std::string_view windowsPath, const BottleID& bottle) {
    return DosDevices::hostURL(windowsPath, Paths::bottle(bottle));
  };
  sources.canonical = [](const fs::path& path) { return canonicalPath(path); };
  sources.isGameFolder = [](const fs::path& folder, const BottleID& bottle) {
    return Processes::isGameFolder(folder, bottle);
  };
  return sources;
}

Placer::Placer(const std::vector<Row>& rows, Sources sources) : sources_(std::move(sources)) {
  // emplace() keeps the first row if a pid occurs twice.
  for (const Row& row : rows) byPID_.emplace(row.pid, row);
}

Placer::Placer(const std::vector<Row>& rows, Sources sources, ParentLookup parents)
    : Placer(rows, std::move(sources)) {
  // Once set, this lookup replaces the parent recorded in the rows for the whole walk.
  parents_ = std::move(parents);
}

const Row* Placer::row(pid_t pid) const {
  auto found = byPID_.find(pid);
  return found == byPID_.end() ? nullptr : &found->second;
}

bool Placer::isEngineProcess(pid_t pid) const {
  auto program = sources_.executable(pid);
  // A process whose executable can't be read counts as not belonging to the engine.
  return program && program->starts_with(sources_.runtimes);
}

// Walks up from the pid until something decides, then stores the result for the pids passed on the
// way, so siblings that share ancestors end their walks early. Example: 300 has no prefix and its
// parent 200 has one that names a bottle. Both are placed in that bottle, 200 by "prefix" and 300
// by "parent".
Placement Placer::placement(pid_t pid) {
  if (auto found = known_.find(pid); found != known_.end()) return found->second;

  std::vector<pid_t> chain;
  std::optional<Placement> answer;
  // Whether the answer was decided at the chain's last pid (by its prefix or store), rather
  // than taken from an ancestor placed earlier.
  bool decidedHere = false;
  pid_t current = pid;
  while (!answer) {
    // Parent links that form a loop, such as 12 to 40 to 12, would otherwise keep the walk going
    // up to the chain limit.
    if (std::find(chain.begin(), chain.end(), current) != chain.end()) {
      answer = Placement::unknown();
      break;
    }
    const Row* found = row(current);
    if (!found) {
      answer = Placement::unknown();
      break;
    }
    // The ancestor isn't added to the chain, so its own entry keeps the way it was found.
    if (auto placed = known_.find(current); placed != known_.end()) {
      answer = placed->second;
      break;
    }
    // Added before the tests below, so that a walk that ends at this process stores an answer for
    // it too.
    chain.push_back(current);
    std::string name = lastPathPart(found->command);
    // The walk does not pass through a process that isn't a Windows program of the engine; what
    // lies above it says nothing about the bottle.
    if (!isWindowsProgram(name) || !isEngineProcess(current)) {
      answer = Placement::unknown();
      break;
    }
    // The prefix outranks the program's name. One that leads to no bottle, an empty one included,
    // makes the process foreign and ends the walk even for a program named like a store's client.
    if (auto prefix = sources_.prefix(current)) {
      auto id = bottle(*prefix, sources_.bottleRoots);
      answer = id ? Placement::inBottle(*id, "prefix") : Placement::foreign();
      decidedHere = true;
      break;
    }
    std::vector<Store> stores = storesNamed(name);
    // Stores can share a client program name. Those whose own bottle has a running server are
    // preferred: with two stores and one live bottle, that store decides. With none live, or more
    // than one, the name stays ambiguous and the walk goes on to the parent.
    if (stores.size() >= 2) {
      std::vector<BottleID> live = sources_.liveBottles();
      std::vector<Store> running;
      for (Store store : stores) {
        if (std::find(live.begin(), live.end(), BottleID(store)) != live.end()) {
          running.push_back(store);
        }
      }
      if (!running.empty()) stores = running;
    }
    if (stores.size() == 1) {
      answer = Placement::inBottle(BottleID(stores.front()), "store");
      decidedHere = true;
      break;
    }
    // The 32nd process is still examined above; only its parent is not followed.
    if (chain.size() >= kChainLimit) {
      answer = Placement::unknown();
      break;
    }
    if (!parents_) {
      current = found->parent;
      continue;
    }
    auto parent = parents_(current);
    if (!parent) {
      answer = Placement::unknown();
      break;
    }
    current = *parent;
  }

  const auto* inBottle = std::get_if<Placement::InBottle>(&answer->value);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // Only the process at which the prefix or name was found keeps that reason; those below it
    // inherit the bottle and are marked "parent". Foreign and unknown answers are stored unchanged
    // for the whole chain.
    bool decider = decidedHere && i + 1 == chain.size();
    if (inBottle && !decider) {
      known_.insert_or_assign(chain[i], Placement::inBottle(inBottle->bottle, "parent"));
    } else {
      known_.insert_or_assign(chain[i], *answer);
    }
  }
  auto found = known_.find(pid);
  // A pid without a row leaves the chain empty, so nothing was stored for it and the answer is
  // returned directly.
  return found == known_.end() ? *answer : found->second;
}

// Takes the first folder name below a root as the bottle. With the root "/data/bottles/", the
// value "/data/bottles/abc/drive_c" leaves "abc/drive_c" and gives "abc", provided that is a valid
// bottle ID.
std::optional<BottleID> bottle(std::string_view prefixValue,
                               const std::vector<std::string>& roots) {
  auto fromRoots = [&](const std::string& path) -> std::optional<BottleID> {
    for (const std::string& root : roots) {
      if (!path.starts_with(root)) continue;
      std::string_view rest = std::string_view(path).substr(root.size());
      std::size_t start = rest.find_first_not_of('/');
      // The value is the root itself, with no folder below it to name a bottle.
      if (start == std::string_view::npos) continue;
      std::size_t end = rest.find('/', start);
      std::string first(rest.substr(start, end == std::string_view::npos ? end : end - start));
      if (auto id = BottleID::fromRaw(first)) return id;
    }
    return std::nullopt;
  };
  if (prefixValue.empty()) return std::nullopt;
  fs::path standard = Paths::standardised(fs::path(prefixValue));
  // The path as given is tried first; the canonical one is needed when the prefix reaches the
  // bottles folder by another spelling.
  if (auto found = fromRoots(standard.string())) return found;
  std::string canonical = canonicalPath(standard);
  if (canonical.size() > 1) canonical.pop_back();
  return fromRoots(canonical);
}

bool isWindowsProgram(std::string_view name) {
  std::string lowered = lower(name);
  // Some installers unpack and run a program that ends in .tmp, so that ending counts as well.
  return endsWith(lowered, ".exe") || endsWith(lowered, ".tmp");
}

bool isAntiCheatHelper(std::string_view name) {
  std::string lowered = lower(name);
  return endsWith(lowered, ".exe") &&
         (lowered.starts_with("neac") || lowered == "owneacclient.exe");
}

bool isHelperProgram(std::string_view name) {
  std::string lowered = lower(name);
  if (helperSet().contains(lowered)) return true;
  // Matching the start covers variants of the name, such as gameoverlayui64.exe.
  if (lowered.starts_with("gameoverlayui") && endsWith(lowered, ".exe")) return true;
  return isAntiCheatHelper(lowered);
}

// A store whose own bottle holds the program wins. Failing that, only a store without a
// description is accepted on the name alone, so a described store's client in another bottle, or
// in none, gives no store and classify() goes on to treat it as an ordinary program.
std::optional<Store> clientStore(std::string_view program, const std::optional<BottleID>& bottle) {
  std::vector<Store> stores = storesNamed(program);
  if (bottle) {
    for (Store store : stores) {
      if (BottleID(store) == *bottle) return store;
    }
  }
  for (Store store : stores) {
    if (!store::descriptor(store)) return store;
  }
  return std::nullopt;
}

// Further programs of a store's client, beyond its main one. sessionStore() compares them with a
// lower-cased name, so they must be lower-case.
std::vector<std::string> clientNames(Store store) {
  switch (store) {
    case Store::steam:
      return {"steamservice.exe",        "steamerrorreporter.exe", "steamerrorreporter64.exe",
              "gldriverquery.exe",       "gldriverquery64.exe",    "vulkandriverquery.exe",
              "vulkandriverquery64.exe", "steamsysinfo.exe",       "hardwareupdater.exe"};
    case Store::battlenet:
    case Store::battlenetCN:
      return {"battle.net helper.exe"};
    default:
      return {};
  }
}

// Turns the client's path in the bottle into lower-case Windows folders.
// "drive_c/Games/Client/app.exe" splits into four parts; the first becomes the drive, the last is
// dropped, and the folder is "c:\games\client\" with its closing backslash.
std::vector<std::string> clientFolders(Store store) {
  std::vector<std::string> parts;
  std::string path = store::clientPath(store);
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  // Two parts, as in "drive_c/app.exe", would yield the bare drive, which every program on it
  // would match.
  if (parts.size() < 3 || lower(parts.front()) != "drive_c") return {};
  std::string folder = "c:\\";
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) folder += parts[i] + "\\";
  std::vector<std::string> folders = {lower(folder)};
  if (store == Store::steam) folders.push_back("c:\\program files (x86)\\common files\\steam\\");
  return folders;
}

std::vector<std::string> steamappsFolders(Store store) {
  if (store != Store::steam) return {};
  std::vector<std::string> folders = clientFolders(store);
  if (folders.empty()) return {};
  // The first folder is the client's own; the shared Steam folder that may follow it holds no
  // games.
  return {folders.front() + "steamapps\\"};
}

// Finds the store whose client a program serves: the bottle must be the store's own, the name one
// of clientNames(), and the location the client's folders.
std::optional<Store> sessionStore(std::string_view command, const BottleID& bottle) {
  std::string text(command);
  // The folders compared below use backslashes and lower case, so the command is brought to the
  // same form before its name is taken.
  std::replace(text.begin(), text.end(), '/', '\\');
  text = lower(text);
  std::string name = lastPathPart(text);
  for (Store store : store::allCases()) {
    if (BottleID(store) != bottle) continue;
    std::vector<std::string> names = clientNames(store);
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    auto startsWithAny = [&](const std::vector<std::string>& folders) {
      return std::any_of(folders.begin(), folders.end(),
                         [&](const std::string& folder) { return text.starts_with(folder); });
    };
    // The steamapps folder lies inside the client's folder, so it has to be ruled out separately;
    // a program there belongs to a game even if it has one of these names.
    if (startsWithAny(clientFolders(store)) && !startsWithAny(steamappsFolders(store))) {
      return store;
    }
  }
  return std::nullopt;
}

// Chooses among games that share a program name by where the program lies. The deepest game folder
// around it wins; if no folder holds it, games with a known folder elsewhere are ruled out. The
// result can be empty.
std::vector<GameID> narrowByFolder(const std::vector<GameID>& candidates, std::string_view command,
                                   const GameLibrary& library, const Sources& sources,
                                   FolderCache& cache) {
  std::map<std::string, std::optional<std::string>> programFolders;  // by bottle
  bool undecided = false;
  std::vector<std::pair<GameID, std::size_t>> recorded;
  for (const GameID& id : candidates) {
    const Game* game = library.game(id);
    if (!game) continue;
    auto cached = cache.find(id);
    if (cached == cache.end()) {
      std::optional<std::string> folder;
      if (game->installDir && sources.isGameFolder(*game->installDir, game->bottle)) {
        folder = lower(sources.canonical(*game->installDir));
      }
      // An unusable folder is cached as none, so the check and the canonical path aren't worked
      // out again for later rows.
      cached = cache.emplace(id, folder).first;
    }
    if (!cached->second) continue;
    const std::string& gameFolder = *cached->second;
    auto known = programFolders.find(game->bottle.rawValue());
    if (known == programFolders.end()) {
      known = programFolders
                  .emplace(game->bottle.rawValue(), programFolder(command, game->bottle, sources))
                  .first;
    }
    // The program can't be located in this game's bottle, so the folder neither confirms the game
    // nor rules it out.
    if (!known->second) {
      undecided = true;
      continue;
    }
    // Relies on the canonical folder ending in a slash; without it "/g/a" would also match a
    // program in "/g/ab/".
    if (known->second->starts_with(gameFolder)) recorded.emplace_back(id, gameFolder.size());
  }
  if (!recorded.empty()) {
    std::size_t longest = 0;
    for (const auto& [id, length] : recorded) longest = std::max(longest, length);
    std::vector<GameID> best;
    for (const auto& [id, length] : recorded) {
      // With "/g/a/" (5) and "/g/a/dlc/" (9) both around the program, only the second stays. Games
      // of equal length all stay, in their given order.
      if (length == longest) best.push_back(id);
    }
    return best;
  }
  // One failed lookup is enough to keep the full list, because dropping games here could drop the
  // right one.
  if (undecided) return candidates;
  std::vector<GameID> withoutFolder;
  for (const GameID& id : candidates) {
    auto cached = cache.find(id);
    // An ID the library doesn't know was skipped before the cache was filled, so it stays in the
    // list unless an earlier call cached it.
    if (cached == cache.end() || !cached->second) withoutFolder.push_back(id);
  }
  return withoutFolder;
}

std::vector<FolderRoot> folderRoots(const GameLibrary& library, const Sources& sources) {
  std::vector<FolderRoot> roots;
  for (const Game& game : library.games()) {
    // Only games started directly take part in matching by folder alone.
    if (!game.launch || !std::holds_alternative<DirectLaunch>(game.launch->value)) continue;
    if (!game.installDir || !sources.isGameFolder(*game.installDir, game.bottle)) continue;
    roots.push_back(FolderRoot{game.id, game.bottle, lower(sources.canonical(*game.installDir))});
  }
  return roots;
}

std::optional<FolderMatch> folderMatch(std::string_view command,
                                       const std::optional<BottleID>& bottle,
                                       const std::vector<FolderRoot>& roots,
                                       const GameLibrary& library, const Sources& sources) {
  (void)library;
  std::map<std::string, std::optional<std::string>> programFolders;
  const FolderRoot* kept = nullptr;
  for (const FolderRoot& root : roots) {
    // With no known bottle all roots are tried, and the command is resolved in each root's own
    // bottle.
    if (bottle && root.bottle != *bottle) continue;
    auto known = programFolders.find(root.bottle.rawValue());
    if (known == programFolders.end()) {
      known = programFolders
                  .emplace(root.bottle.rawValue(), programFolder(command, root.bottle, sources))
                  .first;
    }
    if (!known->second || !known->second->starts_with(root.path)) continue;
    // The longest folder wins, so a game nested in another's folder is found; on equal length the
    // first root stays.
    if (!kept || root.path.size() > kept->path.size()) kept = &root;
  }
  if (!kept) return std::nullopt;
  return FolderMatch{kept->game, kept->bottle};
}

// Tells whether a folder can stand for a single game. Broad folders must be refused, since any
// program below an accepted one may be taken for that game.
bool isGameFolder(const fs::path& folder, const BottleID& bottle) {
  if (auto inside = relativePath(folder, Paths::bottle(bottle) / "drive_c")) {
    return !isSharedWindowsFolder(splitPath(*inside));
  }
  std::string path = lower(resolvedPath(folder).string());
  std::string dataRoot = lower(resolvedPath(Paths::dataRoot()).string());
  if (path == dataRoot || path.starts_with(dataRoot + "/")) return false;

  std::vector<std::string> parts = splitPath(path);
  if (parts.size() <= 1) return false;
  // A disk's root or a home root's folder (or the root itself) stands for no one game. The
  // Mac's /Volumes, /Users and /private; Linux's mount folders and /home.
  std::vector<fs::path> roots = RemovableDrives::shared()->roots();
  for (const char* other : {"/Users", "/private", "/home"}) roots.emplace_back(other);
  for (const fs::path& root : roots) {
    std::vector<std::string> rootParts = splitPath(lower(Paths::standardised(root).string()));
    // Only the root itself and the level right below it are refused: "/Volumes/Disk" is,
    // "/Volumes/Disk/Game" passes this test.
    if (rootParts.empty() || parts.size() < rootParts.size() ||
        parts.size() > rootParts.size() + 1) {
      continue;
    }
    if (std::equal(rootParts.begin(), rootParts.end(), parts.begin())) return false;
  }

  std::vector<std::string> home =
      splitPath(lower(resolvedPath(UserFolders::shared()->home()).string()));
  // More than one level deeper than the home folder is specific enough anywhere. With the home
  // "/Users/me", "/Users/me/Games/Chess" is accepted here, while "/Users/me/Games" goes on and is
  // refused as lying directly in the home folder.
  if (parts.size() > home.size() + 1) return true;
  bool insideHome =
      parts.size() >= home.size() && std::equal(home.begin(), home.end(), parts.begin());
  return !insideHome;
}

Classifier::Classifier(const GameLibrary& library, Placer& placer, bool placeHelpers)
    : library_(library), placer_(placer), placeHelpers_(placeHelpers) {}

// Tests run from the cheapest to the costliest: name, executable, client or helper, library,
// folders. Rows that aren't engine programs, and clients or ordinary programs of a foreign prefix,
// return the outcome as it was constructed.
Outcome Classifier::classify(const Row& row) {
  Outcome outcome;
  std::string name = lastPathPart(row.command);
  if (!isWindowsProgram(name)) return outcome;
  const Sources& sources = placer_.sources();
  auto program = sources.executable(row.pid);
  if (!program || !program->starts_with(sources.runtimes)) return outcome;

  std::optional<Placement> placement;
  bool namedLikeAClient = !storesNamed(name).empty();
  // Must come before the helper test, because the helper names include those of store clients.
  if (namedLikeAClient) {
    placement = placer_.placement(row.pid);
    if (placement->isForeign()) return outcome;
    if (auto store = clientStore(name, placement->optionalBottle())) {
      outcome.kind = Outcome::Kind::client;
      outcome.store = store;
      outcome.placement = *placement;
      outcome.kindText = "store";
      return outcome;
    }
  } else if (isHelperProgram(name)) {
    outcome.kind = Outcome::Kind::helper;
    outcome.kindText = "helper";
    // A helper is reported even if its placement turns out foreign, unlike the other kinds.
    if (placeHelpers_) outcome.placement = placer_.placement(row.pid);
    return outcome;
  }

  // A program named like a client that matched no store arrives here already placed.
  if (!placement) placement = placer_.placement(row.pid);
  if (placement->isForeign()) return outcome;
  std::optional<BottleID> bottle = placement->optionalBottle();
  std::vector<GameID> candidates = library_.gameIDs(name, bottle);
  // A single candidate is accepted on its name without a look at its folder.
  if (candidates.size() >= 2) {
    candidates = narrowByFolder(candidates, row.command, library_, sources, folders_);
  }
  if (candidates.empty()) {
    // Built at the first row that needs it and reused for the later ones.
    if (!roots_) roots_ = folderRoots(library_, sources);
    if (auto match = folderMatch(row.command, bottle, *roots_, library_, sources)) {
      candidates.push_back(match->game);
      // The folder supplies the bottle only when the walk found none.
      if (!bottle) placement = Placement::inBottle(match->bottle, "folder");
    }
  }
  outcome.placement = *placement;
  if (!candidates.empty()) {
    outcome.kind = Outcome::Kind::game;
    // The text names the first candidate, though several may remain in the outcome.
    outcome.kindText = "game " + candidates.front().rawValue;
    outcome.candidates = std::move(candidates);
  } else {
    outcome.kind = Outcome::Kind::unknownProgram;
    outcome.kindText = "unknown";
    if (const BottleID* placed = outcome.placement.bottle()) {
      outcome.sessionStore = sessionStore(row.command, *placed);
    }
  }
  return outcome;
}

}  // namespace ombrel::Processes
