/*
 * Works out what removing the app would take away, and then takes it away. plan checks the data
 * root and sorts its entries, the app's files elsewhere and the desktop shortcuts into items to
 * remove, entries kept and entries left in place; items are what perform acts on, while parts
 * divide them by group. plan also records each item's identity, and takeShown carries the
 * identities the player saw into a newer plan. perform then removes an item only while it is still
 * that same entry, and returns whatever stayed.
 */
#include "model/app_removal.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "base/brand.h"
#include "base/own_folders.h"
#include "base/trash_left_text.h"
#include "core/layout_marker.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "library/disk_usage.h"
#include "platform/user_folders.h"

namespace ombrel::OmbrelRemoval {

namespace fs = std::filesystem;

namespace {

// Shared by the desktop entries and their icons, and required of both before either is removed.
constexpr std::string_view shortcutPrefix = "ombrel-game-";
constexpr std::string_view shortcutKey = "X-Ombrel-GameID=";
// A shortcut entry the app wrote is a few hundred bytes.
constexpr std::streamsize shortcutReadLimit = 64 * 1024;

// Follows every link on the path. It gives nothing if the path doesn't exist or can't be walked,
// so callers need a fallback for that.
std::optional<std::string> resolved(const fs::path& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  // The slash keeps the match to whole names: "/a/bc" starts with "/a/b" but isn't in it. A folder
  // that is "/" already ends in one and gets no second.
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  return path.starts_with(prefix);
}

// Works on the text alone: dots and trailing slashes go, links stay unresolved.
fs::path standardised(const fs::path& path) { return fs::path(plainPath(path)); }

std::optional<fs::path> absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // A relative value is treated as unset, as the XDG base directory rules ask, so the default
  // under the home applies.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// The shortcuts folder when it and its parent are real folders.
std::optional<fs::path> realFolder(const std::optional<fs::path>& folder) {
  if (!folder) return std::nullopt;
  const fs::path plain = standardised(*folder);
  if (entryKind(plain) != EntryKind::directory) return std::nullopt;
  if (entryKind(plain.parent_path()) != EntryKind::directory) return std::nullopt;
  return plain;
}

// Asks whether a game folder is the entry or lies below it, so that removing the entry would take
// the game along. "/data/x" holds "/data/x/game".
bool holdsGameFolder(const fs::path& entry, const std::vector<fs::path>& gameFolders) {
  const std::string plain = plainPath(entry);
  const std::optional<std::string> real = resolved(plain);
  for (const fs::path& folder : gameFolders) {
    if (startsWithFolder(plainPath(folder), plain)) return true;
    // The second look uses real paths and catches a game folder reached through a link. A game
    // folder that can't be resolved is compared by its text.
    if (real) {
      const std::string game = resolved(folder).value_or(plainPath(folder));
      if (startsWithFolder(game, *real)) return true;
    }
  }
  return false;
}

}  // namespace

std::string title(Group group) {
  switch (group) {
    case Group::games:
      return localized("Windows environments and the games in them");
    case Group::engines:
      return localized("Engines and downloads");
    case Group::caches:
      return localized("Shaders, caches and logs");
    case Group::settings:
      return localized("Settings and %@’s own files", {}, {std::string(Brand::name)});
    case Group::shortcuts:
      return localized("Game shortcuts in your desktop’s app menu");
    case Group::app:
      return localized("The %@ app", {}, {std::string(Brand::name)});
  }
  return {};
}

std::string message(PlanError error) {
  const std::string name(Brand::name);
  switch (error) {
    case PlanError::dataFolderNotOmbrels:
      return localized(
          "%@’s folder isn’t where %@ expects it, so %@ won’t remove it. The guide on our "
          "website shows how to do it by hand.",
          {}, {name, name, name});
    case PlanError::dataFolderIsLink:
      return localized(
          "%@’s folder is a link to another place, so %@ won’t remove it. The guide on our "
          "website shows how to do it by hand.",
          {}, {name, name});
  }
  return {};
}

std::string message(Refusal refusal) {
  switch (refusal) {
    case Refusal::running:
      return localized("Quit games and stores first.");
    case Refusal::busy:
      return localized("Wait for %@’s tasks to finish first.", {}, {std::string(Brand::name)});
  }
  return {};
}

Layout Layout::current() {
  Layout layout;
  layout.dataRoot = Paths::dataRoot();
  layout.home = UserFolders::shared()->home();
  const fs::path dataHome = UserFolders::shared()->dataHome();
  const fs::path config = absoluteEnv("XDG_CONFIG_HOME").value_or(layout.home / ".config");
  const fs::path cache = absoluteEnv("XDG_CACHE_HOME").value_or(layout.home / ".cache");
  // None of these may itself be the data root, since other programs keep files there; a folder
  // inside one of them is allowed.
  layout.reserved = {layout.home / ".local", dataHome, config, cache};
  // The preferences' lock, made beside the file at its first save, goes with it.
  layout.ownFiles = {{config / "ombrel" / "preferences.json", Group::settings},
                     {config / "ombrel" / "preferences.json.lock", Group::settings}};
  layout.shortcuts = dataHome / "applications";
  layout.shortcutIcons = dataHome / "icons" / "hicolor" / "512x512" / "apps";
  // Lets isOwnLayout accept the default place even if the marker is absent.
  layout.defaultDataRoot = standardised(dataHome / Brand::folderName);
  return layout;
}

std::vector<fs::path> Plan::itemURLs() const {
  std::vector<fs::path> urls;
  for (const Item& item : items) urls.push_back(item.url);
  return urls;
}

std::vector<Group> Plan::groups() const {
  std::vector<Group> found;
  // The fixed order here decides the result's order, whatever order the parts were added in, and a
  // group without parts is left out.
  for (Group group : {Group::games, Group::engines, Group::caches, Group::settings,
                      Group::shortcuts, Group::app}) {
    if (std::any_of(parts.begin(), parts.end(), [&](const Part& part) { return part.group == group; }))
      found.push_back(group);
  }
  return found;
}

std::vector<fs::path> Plan::urls(Group group) const {
  std::vector<fs::path> found;
  for (const Part& part : parts)
    if (part.group == group) found.push_back(part.url);
  return found;
}

EntryKind entryKind(const fs::path& path) {
  struct stat info {};
  // lstat describes a link itself and not its target. Any failure counts as missing, a refused
  // lookup included.
  if (::lstat(path.c_str(), &info) != 0) return EntryKind::missing;
  if (S_ISLNK(info.st_mode)) return EntryKind::link;
  if (S_ISDIR(info.st_mode)) return EntryKind::directory;
  if (S_ISREG(info.st_mode)) return EntryKind::file;
  return EntryKind::other;
}

// A name that passes can only mean an entry directly in the folder it is looked up in; "..", or a
// name with a slash, would lead elsewhere.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string plainPath(const fs::path& path) {
  // "/a/b/../c/" becomes "/a/c". The loop stops at one character so that "/" survives.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// True if a is b or lies below it, by text or by real path. The text match comes first, so a path
// that doesn't exist can still be placed.
bool isWithin(const fs::path& a, const fs::path& b) {
  if (startsWithFolder(plainPath(a), plainPath(b))) return true;
  const std::optional<std::string> realB = resolved(plainPath(b));
  // If b can't be resolved there is nothing real to compare with, and the answer by text stands.
  if (!realB) return false;
  return startsWithFolder(resolved(plainPath(a)).value_or(plainPath(a)), *realB);
}

// The gate for both plan and mayRemove: a root refused here is neither planned for nor removed.
bool isAcceptableDataRoot(const fs::path& root, const Layout& layout) {
  const fs::path plain = standardised(root);
  if (!plain.is_absolute() || plain == plain.root_path()) return false;
  if (!isPlainName(plain.filename().string())) return false;
  // Refuses a root that is the home or contains it. With the home at "/home/x", "/home" is refused
  // and "/home/x/data" passes.
  if (!layout.home.empty() && isWithin(layout.home, plain)) return false;
  for (const fs::path& reserved : layout.reserved)
    if (plainPath(reserved) == plain.string()) return false;
  return true;
}

// Names that aren't listed fall under settings, so every entry has a group to be shown in.
Group group(const std::string& name) {
  if (name == "bottles") return Group::games;
  if (name == "runtimes" || name == "incoming-runtime" || name == "downloads") return Group::engines;
  static const std::set<std::string> caches = {"stores", "games",     "logs", "art",
                                               "metadata", "community", "tmp",  "home"};
  if (caches.contains(name)) return Group::caches;
  return Group::settings;
}

namespace {

// A data root the app made (it carries the marker) or its default one. Any other folder it
// was pointed at (a home's Documents, say) is the player's: only the app's own entries go.
bool isOwnLayout(const fs::path& root, const Layout& layout) {
  // The caller passes a standardised root, or this comparison by text could miss.
  if (!layout.defaultDataRoot.empty() && standardised(layout.defaultDataRoot) == root) return true;
  // The marker must be a regular file; a link of that name doesn't count.
  return entryKind(root / Paths::layoutMarkerName) == EntryKind::file;
}

// The names the app makes at the top of its data root, with the backups and set-aside copies
// of its files.
bool isAppEntry(const std::string& name) {
  static const std::set<std::string> names = {
      "bottles", "runtimes", "incoming-runtime", "downloads", "stores", "games", "logs", "art",
      "metadata", "community", "tmp", "home", "registry", "feeds", "keychain", "game-env",
      "settings-backup", "dxmt", "Tuning sessions", ".first-run-done", ".instance.lock",
      ".ombrel-data-root", "dxmt.conf", "game-shortcuts.key"};
  static const std::set<std::string> files = {
      "settings", "library", "playtime", "saves", "played-programs", "collections",
      "store-choice", "run-reports", "run-changes", "sessions", "debug-logging",
      "tuning-session", "shader-prep", "key-epoch", "components", "gpuarchiver-leftovers"};
  if (names.contains(name)) return true;
  // Matches a stem only with one of the known endings. "library.json.bak" leaves ".json.bak" and
  // matches, while "library-notes.json" leaves "-notes.json" and remains the player's.
  for (const std::string& stem : files) {
    if (!name.starts_with(stem)) continue;
    const std::string rest = name.substr(stem.size());
    if (rest == ".json" || rest == ".json.bak" || rest.starts_with("-unreadable-") ||
        rest.starts_with(".json.damaged-"))
      return true;
  }
  return false;
}

}  // namespace

// What stays in the data root under Choice::keepGames. plan looks here before it considers links
// or game folders, so these names are reported as kept and not as left in place.
const std::vector<std::string>& keptNames() {
  static const std::vector<std::string> names = {"bottles", "registry", "library.json",
                                                 "library.json.bak"};
  return names;
}

// Decides whether a desktop entry is the app's own: directly in the real shortcuts folder, named
// as the app names them, a regular file, and carrying the app's key. The name alone isn't enough.
bool isShortcutApp(const fs::path& path, const Layout& layout) {
  const std::optional<fs::path> folder = realFolder(layout.shortcuts);
  if (!folder) return false;
  const fs::path plain = standardised(path);
  if (plain.parent_path() != *folder) return false;
  const std::string name = plain.filename().string();
  if (!isPlainName(name) || !name.starts_with(shortcutPrefix) || !name.ends_with(".desktop"))
    return false;
  if (entryKind(plain) != EntryKind::file) return false;
  std::ifstream in(plain, std::ios::binary);
  std::string line;
  std::streamsize read = 0;
  while (read < shortcutReadLimit && std::getline(in, line)) {
    read += static_cast<std::streamsize>(line.size()) + 1;
    // Some text must follow the key; a bare "X-Ombrel-GameID=" doesn't prove the entry.
    if (line.starts_with(shortcutKey) && line.size() > shortcutKey.size()) return true;
  }
  return false;
}

bool isShortcutIcon(const fs::path& path, const Layout& layout) {
  const std::optional<fs::path> folder = realFolder(layout.shortcutIcons);
  if (!folder) return false;
  const fs::path plain = standardised(path);
  if (plain.parent_path() != *folder) return false;
  const std::string name = plain.filename().string();
  // An image has no key line to read, so place, name and kind decide.
  return isPlainName(name) && name.starts_with(shortcutPrefix) && name.ends_with(".png") &&
         entryKind(plain) == EntryKind::file;
}

std::vector<fs::path> shortcutItems(const Layout& layout) {
  std::vector<fs::path> found;
  auto scan = [&](const std::optional<fs::path>& where, auto accept) {
    const std::optional<fs::path> folder = realFolder(where);
    if (!folder) return;
    std::vector<std::string> names;
    std::error_code error;
    // by-path: the desktop's folders
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    // A listing that broke off yields nothing for that folder, not a partial list.
    if (error) return;
    // Directory order is arbitrary; sorting gives the same plan each time.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      if (accept(*folder / name)) found.push_back(*folder / name);
  };
  scan(layout.shortcuts, [&](const fs::path& path) { return isShortcutApp(path, layout); });
  scan(layout.shortcutIcons, [&](const fs::path& path) { return isShortcutIcon(path, layout); });
  return found;
}

// Builds the plan without changing anything on disk. Only an unacceptable or linked data root
// stops it; other obstacles end up in leftInPlace so that the player can be told.
PlanResult plan(Choice choice, const Layout& layout, const std::vector<fs::path>& gameFolders) {
  const fs::path root = standardised(layout.dataRoot);
  if (!isAcceptableDataRoot(root, layout)) return {std::nullopt, PlanError::dataFolderNotOmbrels};
  if (entryKind(root) == EntryKind::link) return {std::nullopt, PlanError::dataFolderIsLink};
  Plan result;
  result.choice = choice;

  // A data root that doesn't exist is no error: the app's files elsewhere and the shortcuts are
  // still planned.
  if (entryKind(root) == EntryKind::directory) {
    std::vector<std::string> names;
    std::error_code error;
    const std::optional<FileHandle> held = Paths::heldFolder(root, OwnFile::Create::no, error);
    if (held)
      for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held)) names.push_back(entry.name);
    if (error) names.clear();
    std::sort(names.begin(), names.end());
    std::erase_if(names, [](const std::string& name) { return !isPlainName(name); });
    const bool own = isOwnLayout(root, layout);
    // The marker goes with the folder, and stays while anything of the app is kept.
    std::erase_if(names, [](const std::string& name) { return name == Paths::layoutMarkerName; });
    if (!own) std::erase_if(names, [](const std::string& name) { return !isAppEntry(name); });
    // A game folder inside the root rules out removing the root whole, and the entries are then
    // judged one by one.
    const bool gameInside = std::any_of(gameFolders.begin(), gameFolders.end(),
                                        [&](const fs::path& folder) { return isWithin(folder, root); });
    if (own && !gameInside && choice == Choice::everything) {
      // The root goes as a single item, while the parts still list its entries so that each group
      // can be shown. Links get no part, though they go with the folder.
      result.items.push_back({root, Item::Kind::data});
      for (const std::string& name : names)
        if (entryKind(root / name) != EntryKind::link) result.parts.push_back({root / name, group(name)});
    } else {
      const auto& kept = keptNames();
      for (const std::string& name : names) {
        const fs::path entry = root / name;
        // Under keepGames, "bottles" is kept, "logs" becomes an item in the caches group, and an
        // entry that is a link or holds a game folder is left in place. Under everything,
        // "bottles" is judged by the last two rules alone.
        if (choice == Choice::keepGames &&
            std::find(kept.begin(), kept.end(), name) != kept.end()) {
          result.kept.push_back(entry);
        } else if (entryKind(entry) == EntryKind::link || holdsGameFolder(entry, gameFolders)) {
          result.leftInPlace.push_back(entry);
        } else {
          result.items.push_back({entry, Item::Kind::data});
          result.parts.push_back({entry, group(name)});
        }
      }
    }
  }

  for (const Part& own : layout.ownFiles) {
    const fs::path url = standardised(own.url);
    const EntryKind kind = entryKind(url);
    if (kind == EntryKind::missing) continue;
    // Only a real file or folder in a real parent is taken. A link, or a file whose parent is a
    // link, is reported and left.
    if ((kind != EntryKind::directory && kind != EntryKind::file) ||
        entryKind(url.parent_path()) != EntryKind::directory) {
      result.leftInPlace.push_back(url);
      continue;
    }
    result.items.push_back({url, Item::Kind::appLibrary});
    result.parts.push_back({url, own.group});
  }

  for (const fs::path& shortcut : shortcutItems(layout)) {
    result.items.push_back({shortcut, Item::Kind::shortcut});
    result.parts.push_back({shortcut, Group::shortcuts});
  }
  for (const auto& folder : {layout.shortcuts, layout.shortcutIcons}) {
    if (!folder) continue;
    const fs::path plain = standardised(*folder);
    // realFolder refuses a folder that is a link or sits in one, so shortcutItems found nothing
    // there. Listing it here tells the player that shortcuts may remain.
    if (entryKind(plain) != EntryKind::missing &&
        (entryKind(plain) == EntryKind::link || entryKind(plain.parent_path()) == EntryKind::link))
      result.leftInPlace.push_back(plain);
  }
  // Each item as it is when the player is shown the plan, looked at through its folder held
  // as perform holds it.
  for (Item& item : result.items) {
    const fs::path url = standardised(item.url);
    const std::string name = url.filename().string();
    std::error_code error;
    const std::optional<FileHandle> folder =
        Paths::heldFolder(url.parent_path(), OwnFile::Create::no, error);
    // Without a held folder the identity stays empty, and perform leaves any item that has none.
    if (folder && isPlainName(name)) item.identity = EntryIdentity::at(*folder, name);
  }
  return {std::move(result), std::nullopt};
}

// Something running is reported before a busy app, so if both hold the player is told to quit
// games and stores first.
std::optional<Refusal> refusal(const Processes::Snapshot& running, std::size_t launches,
                               bool busy) {
  if (!running.games.empty() || !running.clients.empty() || !running.busyBottles.empty() ||
      launches > 0)
    return Refusal::running;
  if (busy) return Refusal::busy;
  return std::nullopt;
}

// perform asks this again for each item, so an item in a plan isn't removed merely for being
// there. It allows the root, its direct entries, the app's listed files and proven shortcuts.
bool mayRemove(const fs::path& url, const Layout& layout) {
  const fs::path root = standardised(layout.dataRoot);
  if (!isAcceptableDataRoot(root, layout)) return false;
  const fs::path plain = standardised(url);
  if (plain == root) return true;
  if (plain.parent_path() == root && isPlainName(plain.filename().string())) return true;
  for (const Part& own : layout.ownFiles)
    if (plain == standardised(own.url)) return true;
  return isShortcutApp(plain, layout) || isShortcutIcon(plain, layout);
}

// For a plan made anew after the player confirmed. An item also in the shown plan gets the
// identity seen then; one that wasn't shown gets none and is marked, so perform leaves it. Items
// found only in the shown plan are not added.
void takeShown(Plan& plan, const Plan& shown) {
  for (Item& item : plan.items) {
    const auto seen = std::find_if(shown.items.begin(), shown.items.end(),
                                   [&](const Item& each) { return each.url == item.url; });
    item.identity = seen != shown.items.end() ? seen->identity : std::nullopt;
    item.absentWhenShown = seen == shown.items.end();
  }
}

std::string mountedText(const TrashRefusal& refusal, const fs::path& item) {
  constexpr std::string_view note = "Where the app's removal left an item with a mount";
  const std::string point = refusal.mountPoint().string();
  const std::string name = standardised(item).filename().string();
  const std::string whole = standardised(item).string();
  const std::optional<fs::path>& mounted = refusal.mounted();
  // Three positions are told apart: mounted at the item's own path, on the item but reached by
  // another path, or somewhere inside it. Each has a wording for a known folder and one for when
  // only the mount point is known.
  if (refusal.where() == TrashRefusal::Where::onItem) {
    if (standardised(refusal.mountPoint()) == standardised(item)) {
      if (mounted)
        return localized(
            "Your folder %@ is mounted at %@, which stays where it is. Unmount your "
            "folder, then move %@ to the Trash yourself.",
            note, {mounted->string(), point, whole});
      return localized(
          "Something is mounted at %@, which stays where it is. Unmount it, then "
          "move %@ to the Trash yourself.",
          note, {point, whole});
    }
    if (mounted)
      return localized(
          "Your folder %@ is mounted at %@, another way to reach %@, which stays "
          "where it is. Unmount your folder, then move %@ to the Trash yourself.",
          note, {mounted->string(), point, whole, whole});
    return localized(
        "Something is mounted at %@, another way to reach %@, which stays where it "
        "is. Unmount it, then move %@ to the Trash yourself.",
        note, {point, whole, whole});
  }
  if (mounted)
    return localized(
        "Your folder %@ is mounted at %@, inside %@, which stays where it is. "
        "Unmount your folder, then move %@ to the Trash yourself.",
        note, {mounted->string(), point, name, whole});
  return localized(
      "Something is mounted at %@, inside %@, which stays where it is. Unmount it, "
      "then move %@ to the Trash yourself.",
      note, {point, name, whole});
}

// Returns what stayed, not what went. why may be null; when given, it gets a text only for cases
// that have one, so a path can be returned without a reason.
std::vector<fs::path> perform(const Plan& plan, const Layout& layout, const HeldRemove& remove,
                              StayedWhy* why) {
  // Every item's folder is held before anything goes, and each item goes from it by its name,
  // only while it is the entry checked: a link or a mount put on the way meanwhile (in the
  // data root's place, say) is not gone through.
  std::map<fs::path, std::optional<FileHandle>> folders;
  for (const Item& item : plan.items) {
    const fs::path parent = standardised(item.url).parent_path();
    if (folders.count(parent) != 0) continue;
    std::error_code error;
    // One handle serves all the items of a parent. A parent that can't be opened is stored as
    // empty, and its items then stay.
    folders[parent] = Paths::heldFolder(parent, OwnFile::Create::no, error);
  }
  std::vector<fs::path> stayed;
  const auto tell = [&](const fs::path& item, std::string text) {
    if (why) (*why)[item] = std::move(text);
  };
  for (const Item& item : plan.items) {
    const EntryKind kind = entryKind(item.url);
    // Already gone is the wanted result, so it isn't reported as staying.
    if (kind == EntryKind::missing) continue;
    const fs::path url = standardised(item.url);
    const std::string name = url.filename().string();
    // at cannot fail here, since the loop above entered the parent of every item by the same
    // computation.
    const std::optional<FileHandle>& folder = folders.at(url.parent_path());
    const std::optional<EntryIdentity>& checked = item.identity;
    if (item.absentWhenShown) {
      stayed.push_back(item.url);
      tell(item.url, localized("%@ wasn’t there when you confirmed, so it stays where it is.",
                               "Where the app's removal left an item", {url.string()}));
      continue;
    }
    // A volume or a folder of the player's mounted at the item itself.
    if (folder && isPlainName(name)) {
      // Comes before the identity check, so the player is told about the mount instead of finding
      // the item left without a reason.
      if (const std::optional<Trash::MountInside> bound = Trash::mountAtName(*folder, name)) {
        stayed.push_back(item.url);
        tell(item.url, mountedText(TrashRefusal(TrashRefusal::Reason::mountBelow, url, url,
                                                bound->mounted, TrashRefusal::Where::onItem),
                                   url));
        continue;
      }
    }
    struct stat facts {};
    // Looked up through the held folder without following a link, so this describes the very name
    // that remove will be given.
    const bool plainEntry =
        checked && folder && isPlainName(name) &&
        ::fstatat(folder->fd(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISDIR(facts.st_mode) || S_ISREG(facts.st_mode));
    // Everything must still hold at this point: the path is one the app may remove, it is a file
    // or folder, and its identity equals the checked one. A folder swapped for another of the same
    // name fails the last test and stays.
    if (plainEntry && mayRemove(item.url, layout) &&
        (kind == EntryKind::directory || kind == EntryKind::file) &&
        EntryIdentity::at(*folder, name) == checked) {
      try {
        remove(*folder, name, *checked, url);
      } catch (const TrashRefusal& refusal) {
        // What was moved couldn't go back to its name: told where it is, never as staying.
        if (const std::optional<std::string> left = trashLeftText(refusal)) {
          // Recorded under the place where it now lies, because the item's own path no longer
          // leads to it.
          stayed.push_back(refusal.leftAt());
          tell(refusal.leftAt(), *left);
          continue;
        }
        stayed.push_back(item.url);
        if (refusal.reason() == TrashRefusal::Reason::mountBelow)
          tell(item.url, mountedText(refusal, url));
      } catch (...) {
        // One failure doesn't end the removal: the item is listed as staying and the loop goes on
        // with the next.
        stayed.push_back(item.url);
      }
    } else {
      stayed.push_back(item.url);
    }
  }
  return stayed;
}

std::int64_t size(const fs::path& path) {
  // A link counts as nothing, so the size of its target isn't added to the total shown.
  if (entryKind(path) == EntryKind::link) return 0;
  return DiskUsage::bytes(path);
}

}  // namespace ombrel::OmbrelRemoval
