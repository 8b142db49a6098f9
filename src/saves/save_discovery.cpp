/*
 * Finds the folders in a Windows environment that hold a game's saves. Names taken from the title,
 * programs, install folder and publishers are reduced to comparable keys, then matched against
 * folder names one or two levels below the usual save places of each Windows user; Steam's
 * userdata is looked up by app ID instead. Nested finds are dropped before the rest is measured
 * into the scan. Scanning several games first scans each alone, then marks the locations that
 * overlap within a bottle. The environment scan does without names and takes what the given
 * covered paths don't overlap.
 */
#include "saves/save_discovery.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/unicode.h"
#include "saves/save_files.h"
#include "saves/save_way.h"
#include "stores/steam_folder.h"

namespace ombrel {

namespace {

// Counts the bytes of the key, not its characters. The minimum lengths keep very short names from
// matching unrelated folders.
bool isAtLeast(const std::string& key, std::size_t length) { return key.size() >= length; }

// Only a forward slash separates here, and a path that ends in one gives an empty string.
std::string lastComponent(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Only the text is folded to lower case, so the suffix must be passed in lower case already or it
// never matches.
bool endsWithIgnoringASCIICase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (const auto& piece : pieces) {
    if (!text.empty()) text += separator;
    text += piece;
  }
  return text;
}

// Requires a slash right after the folder, so "saves/foobar" isn't inside "saves/foo". Equal paths
// don't count as inside, and both must be lowercased beforehand.
bool insideLower(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool overlapsLower(const std::string& a, const std::string& b) {
  return a == b || insideLower(a, b) || insideLower(b, a);
}

// Walks a root one component at a time from drive_c. Windows names ignore case, so a
// component is matched as the folder spells it. Answers the root's path as found on disk,
// or nothing with `leadsOut` set when a link on the way leaves the data root.
std::optional<std::vector<std::string>> walkRoot(const std::filesystem::path& driveC,
                                                 const std::vector<std::string>& components,
                                                 const std::filesystem::path& dataRoot,
                                                 bool& leadsOut) {
  // Reset first, so that true after the call always belongs to this walk and not to an earlier one
  // with the same variable.
  leadsOut = false;
  std::filesystem::path path = driveC;
  std::vector<std::string> found;
  for (const auto& wanted : components) {
    if (!SaveFiles::isPlainComponent(wanted)) return std::nullopt;
    // The name is looked up in the folder reached so far, so this has to come before the path is
    // extended.
    const std::string name = SaveFiles::nameOnDisk(wanted, path);
    path /= name;
    switch (SaveFiles::entry(path)) {
      case SaveFiles::Entry::folder:
        break;
      case SaveFiles::Entry::link:
        // A link is followed only when it is found to reach a folder under the data root. Any
        // other answer sets leadsOut, which lets the caller tell the user about it.
        if (SaveFiles::reach(path, dataRoot) != SaveFiles::Reach::folder) {
          leadsOut = true;
          return std::nullopt;
        }
        break;
      default:
        // A missing component or a plain file ends the walk with leadsOut still false, so the
        // caller passes over the root silently.
        return std::nullopt;
    }
    // Keeps the spelling found on disk, so the relative paths built from it open on a file system
    // that tells upper from lower case.
    found.push_back(name);
  }
  return found;
}

// Measured as a backup will reach them: from the bottle held as the app's own, the one link
// taken Wine's own into the engine's home.
void measureFound(const std::vector<SaveLocation>& found, const std::filesystem::path& prefix,
                  const std::filesystem::path& dataRoot, SaveScan& result) {
  const std::optional<SaveWay::Bottle> bottle = SaveWay::openBottle(prefix);
  // When the bottle can't be opened, the found folders aren't passed on: the scan gets no
  // locations from here and the fingerprint of an empty list.
  if (!bottle) {
    result.fingerprint = SaveFiles::fingerprint({});
    return;
  }
  SaveFiles::measure(found, bottle->driveC, dataRoot / "home", result);
}

// An empty text isn't a number here; without the first test all_of would answer true for it.
bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Splits Steam's folder into components and drops the first, because walkRoot already starts in
// drive_c. A folder "drive_c/A/B" would give "A", "B", "userdata".
std::vector<std::string> SaveDiscovery::steamUserdataPath() {
  std::vector<std::string> pieces;
  std::string_view rest = SteamDiscovery::steamFolder;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto piece = rest.substr(0, slash);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!pieces.empty()) pieces.erase(pieces.begin());  // drive_c
  pieces.emplace_back("userdata");
  return pieces;
}

// Program names that say nothing about which game they belong to. They go through SaveNames::key
// because they are looked up by key, and entries such as start_protected_game aren't written as
// keys; the set is built once, on the first call.
const std::set<std::string>& SaveNameRules::genericPrograms() {
  static const std::set<std::string> names = [] {
    std::set<std::string> keys;
    for (const char* name :
         {"game", "launcher", "launch", "start", "play", "setup", "client", "main", "app", "bin",
          "run", "win64", "win32", "x64", "x86", "unins000", "uninstall", "crashreporter",
          "crashhandler", "unitycrashhandler64", "unitycrashhandler32", "bootstrappackagedgame",
          "eac", "easyanticheat", "start_protected_game", "battleye", "vcredist", "dxsetup",
          "dotnetfx", "redist", "updater", "patcher", "config", "settings"}) {
      keys.insert(SaveNames::key(name));
    }
    return keys;
  }();
  return names;
}

// Engines, engine defaults and platform names that turn up in product or company fields. They are
// refused as game, series and publisher names, since their folders may belong to many games. The
// entries are compared with keys as they stand, so a new one must be written in key form.
const std::set<std::string>& SaveNameRules::genericNames() {
  static const std::set<std::string> keys = {
      "unity",         "unityplayer",           "unitytechnologies",
      "defaultcompany", "unrealengine",         "epicgames",
      "epicgamesinc",  "bootstrappackagedgame", "microsoft",
      "microsoftcorporation", "microsoftwindowsoperatingsystem", "valve",
      "valvecorporation", "steam",              "launcher",
      "game",          "windows",               "nvidia",
      "nvidiacorporation", "godot",             "godotengine",
      "gamemakerstudio", "yoyogames",           "rpgmaker",
      "nwjs",          "electron",              "github"};
  return keys;
}

// Folders that are part of an install path's layout. In steamapps/common/Foo the parent "common"
// would otherwise be taken for the publisher of Foo.
const std::set<std::string>& SaveNameRules::pathWords() {
  static const std::set<std::string> keys = {
      "programfiles", "programfilesx86", "common",   "steamapps",    "steamlibrary",
      "games",        "goggames",        "drivec",   "epicgames",    "eagames",
      "ubisoftgamelauncher", "users",    "programdata", "windowsapps", "battlenet"};
  return keys;
}

// Stores and launchers, refused only as publishers. A folder named after one can hold data of many
// games, and a publisher match would let mere initials pick a folder inside it.
const std::set<std::string>& SaveNameRules::storeNames() {
  static const std::set<std::string> keys = {
      "steam",      "valve",           "valvecorporation", "battlenet",   "blizzardbattlenet",
      "epicgameslauncher", "eadesktop", "eaapp",           "origin",      "ubisoftgamelauncher",
      "ubisoftconnect", "goggalaxy",   "galaxy",           "amazongames", "riotclient",
      "microsoft",  "microsoftcorporation", "windows",     "wine",        "codeweavers",
      "ombrel",     "discord",         "overwolf"};
  return keys;
}

// The order matters, because programStem cuts only the first suffix that fits. "-win64-shipping"
// must stand before "-shipping", or "Foo-Win64-Shipping" would become "Foo-Win64"; likewise "_x64"
// before "64". Entries must be in lower case.
const std::vector<std::string>& SaveNameRules::programSuffixes() {
  static const std::vector<std::string> suffixes = {
      "-win64-shipping", "-wingdk-shipping", "-wins-shipping", "-win32-shipping", "-shipping",
      "_x64", "_x86", "-x64", "_dx11", "_dx12", "_dx9", "64", "32"};
  return suffixes;
}

const std::vector<std::string>& SaveNameRules::companySuffixes() {
  static const std::vector<std::string> suffixes = {
      "incorporated", "limited", "gmbh", "corp", "llc", "ltd", "inc", "sas", "sa", "ab", "co"};
  return suffixes;
}

// Numerals that initials writes out whole instead of cutting them to one letter, which would make
// parts II and III of a series look alike.
const std::set<std::string>& SaveNameRules::romanNumerals() {
  static const std::set<std::string> keys = {"ii", "iii", "iv", "v", "vi", "vii",
                                             "viii", "ix", "x", "xi", "xii"};
  return keys;
}

// Gives the program's name without folder, .exe and one build suffix, or nothing when what is left
// is generic: "Game-Win64-Shipping.exe" becomes "Game" and is refused.
std::optional<std::string> SaveNameRules::programStem(std::string_view program) {
  std::string name = lastComponent(program);
  if (endsWithIgnoringASCIICase(name, ".exe")) name.resize(name.size() - 4);
  // Lengths count characters; the suffixes are ASCII, so the cut itself is in bytes.
  const std::size_t length = Unicode::scalarCount(name);
  for (const auto& suffix : programSuffixes()) {
    // At least three characters must remain. "Foo64" has 5, and 2 + 2 < 5, so it becomes "Foo";
    // "Ab64" has 4 and stays whole.
    if (endsWithIgnoringASCIICase(name, suffix) && suffix.size() + 2 < length) {
      name.resize(name.size() - suffix.size());
      break;
    }
  }
  if (genericPrograms().contains(SaveNames::key(name))) return std::nullopt;
  return name;
}

// Cuts one legal ending if at least four bytes of the key remain: "acmeinc" becomes "acme", but
// "fooinc" stays. A real name can lose its end too, as "fresco" becomes "fres", so names keeps the
// full key beside the cut one.
std::string SaveNameRules::droppingCompanySuffix(const std::string& key) {
  for (const auto& suffix : companySuffixes()) {
    if (key.ends_with(suffix) && suffix.size() + 3 < key.size()) {
      return key.substr(0, key.size() - suffix.size());
    }
  }
  return key;
}

// Takes the first letter of each word but keeps numbers and Roman numerals whole: "Iron Harbor
// Tales III" gives "ihtiii". A title of fewer than two words has no initials.
std::optional<std::string> SaveNameRules::initials(std::string_view title) {
  std::vector<std::string> words;
  std::u32string word;
  const auto flush = [&] {
    if (word.empty()) return;
    std::string utf8;
    // Encodes the collected code points as UTF-8, the form SaveNames::key is given. U+00E9 takes
    // the two-byte branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
    for (const char32_t c : word) {
      char buffer[4];
      std::size_t n = 0;
      if (c < 0x80) {
        buffer[n++] = static_cast<char>(c);
      } else if (c < 0x800) {
        buffer[n++] = static_cast<char>(0xC0 | (c >> 6));
        buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        buffer[n++] = static_cast<char>(0xE0 | (c >> 12));
        buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        buffer[n++] = static_cast<char>(0xF0 | (c >> 18));
        buffer[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
      }
      utf8.append(buffer, n);
    }
    // A word whose key comes out empty is dropped, so front() below never meets an empty string.
    if (std::string key = SaveNames::key(utf8); !key.empty()) words.push_back(std::move(key));
    word.clear();
  };
  for (const char32_t c : Unicode::scalars(title)) {
    // Any character that isn't a letter or a number ends the word, an apostrophe too: "Hero's
    // Quest" counts as three words and gives "hsq".
    if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) {
      word.push_back(c);
    } else {
      flush();
    }
  }
  // The last word has no character after it to end it, so it is flushed here.
  flush();
  if (words.size() < 2) return std::nullopt;
  std::string result;
  for (const auto& key : words) {
    if (allDigits(key) || romanNumerals().contains(key)) {
      result += key;
    } else {
      result += key.front();
    }
  }
  return result;
}

// Collects candidates from every source first and removes conflicts at the end, since whether a
// series or publisher key clashes is known only when all game names are in. Each kind has its own
// strength in match: game names count at both levels, series names at the first only, and initials
// only below a publisher's folder.
SaveNames SaveNameRules::names(const SaveTarget& target) {
  SaveNames names;
  const auto addGame = [&](const std::string& key) {
    if (isAtLeast(key, 3) && !genericNames().contains(key)) names.game.insert(key);
  };
  addGame(SaveNames::key(target.title));
  std::set<std::string> seriesFound;
  {
    // The series is the part before the earliest colon, en dash or em dash. It must have at least
    // 8 bytes as a key, because a short first part would match folders of other games.
    std::size_t cut = std::string::npos;
    for (std::string_view mark : {":", "\u2013", "\u2014"}) {
      const auto at = target.title.find(mark);
      if (at != std::string::npos && at < cut) cut = at;
    }
    if (cut != std::string::npos) {
      const std::string key = SaveNames::key(target.title.substr(0, cut));
      if (isAtLeast(key, 8) && !genericNames().contains(key)) {
        names.series.insert(key);
        // Remembered apart from names.series, which is thinned out below, so a series key removed
        // there still can't come back as a publisher.
        seriesFound.insert(key);
      }
    }
  }
  for (const auto& product : target.productNames) addGame(SaveNames::key(product));
  for (const auto& program : target.programs) {
    if (const auto stem = programStem(program)) addGame(SaveNames::key(*stem));
  }
  if (target.installFolder) {
    const auto folder = target.installFolder->lexically_normal();
    // A path with a trailing slash has an empty file name after normalizing; its parent path is
    // then the install folder itself.
    const auto last = folder.has_filename() ? folder : folder.parent_path();
    addGame(SaveNames::key(last.filename().string()));
    const std::string parent = SaveNames::key(last.parent_path().filename().string());
    // The folder above the install folder is often the publisher's, but only if it isn't part of a
    // store's layout or a generic name.
    if (isAtLeast(parent, 3) && !pathWords().contains(parent) && !genericNames().contains(parent) &&
        !storeNames().contains(parent)) {
      names.publisher.insert(parent);
    }
  }
  for (const auto& publisher : target.publisherNames) {
    const std::string key = SaveNames::key(publisher);
    for (const auto& each : {key, droppingCompanySuffix(key)}) {
      if (isAtLeast(each, 3) && !genericNames().contains(each) && !storeNames().contains(each)) {
        names.publisher.insert(each);
      }
    }
  }
  // match checks its skip list only at the first level. Removing these keys here keeps a game
  // titled "History" from claiming a folder of that name one level further down. Such a game has
  // to be found by another of its names.
  std::erase_if(names.game,
                [](const std::string& key) { return SaveDiscovery::appDataNoise().contains(key); });
  // A series key that is also a game name adds nothing, as game names match the same folders with
  // a lower minimum length.
  std::erase_if(names.series, [&](const std::string& key) {
    return SaveDiscovery::appDataNoise().contains(key) || names.game.contains(key);
  });
  // A key stays in one role only: a folder already matched by game or series is taken whole, so
  // treating it as a publisher's would have no use.
  std::erase_if(names.publisher, [&](const std::string& key) {
    return names.game.contains(key) || seriesFound.contains(key);
  });
  // Two-letter initials are too common to use, so "Foo Bar" gets none, while "Foo Bar II" gives
  // "fbii".
  if (const auto found = initials(target.title);
      found && isAtLeast(*found, 3) && !names.game.contains(*found)) {
    names.initials.insert(*found);
  }
  return names;
}

// System, driver, store and tool folders in AppData that aren't searched, not even one level down.
// names also drops these keys, so an entry added here affects what is found in Documents and Saved
// Games too.
const std::set<std::string>& SaveDiscovery::appDataNoise() {
  static const std::set<std::string> keys = {
      "microsoft", "temp", "tmp", "packages", "programs", "crashdumps", "d3dscache", "nvidia",
      "nvidiacorporation", "amd", "intel", "steam", "valve", "battlenet", "blizzard",
      "blizzardentertainment", "epicgames", "epicgameslauncher", "epiconlineservices", "eos",
      "unrealengine", "unrealenginelauncher", "eadesktop", "electronicarts", "ea", "origin",
      "ubisoft", "ubisoftgamelauncher", "ubisoftconnect", "gogcom", "galaxy", "goggalaxy",
      "amazongames", "amazon", "rockstargames", "riotgames", "riotclient", "discord", "google",
      "mozilla", "apple", "applecomputer", "cef", "cefsharp", "squirreltemp", "wine",
      "fontconfig", "history", "connecteddevicesplatform", "comms", "unity",
      "unitytechnologies", "mono", "nuget", "pip", "crashreportclient", "vulkan",
      "mesashadercache", "ombrel", "overwolf", "openal", "directx", "windowsapps",
      "virtualstore", "iconcache", "mspaint"};
  return keys;
}

// The shorter list for Documents, My Games and Saved Games. Unlike the AppData list, it has no
// effect on the names a game is looked up by.
const std::set<std::string>& SaveDiscovery::documentsNoise() {
  static const std::set<std::string> keys = {
      "mymusic", "mypictures", "myvideos", "music", "pictures", "videos", "downloads",
      "desktop", "steam", "valve", "battlenet", "blizzardentertainment", "epicgames",
      "epicgameslauncher", "eadesktop", "ubisoftgamelauncher", "goggalaxy", "amazongames",
      "ombrel", "wine"};
  return keys;
}

std::vector<SaveDiscovery::Root> SaveDiscovery::roots(std::string_view user) {
  using K = SaveLocation::Kind;
  // The shared Public profile is searched in Documents only. For other users both newer and older
  // Windows folder names are listed; walkRoot passes over those a bottle doesn't have.
  if (Unicode::lowercased(user) == "public") return {{K::documents, {"Documents"}}};
  return {{K::documents, {"Documents"}},
          {K::documents, {"My Documents"}},
          {K::savedGames, {"Saved Games"}},
          {K::appDataLocal, {"AppData", "Local"}},
          {K::appDataLocal, {"Local Settings", "Application Data"}},
          {K::appDataLocalLow, {"AppData", "LocalLow"}},
          {K::appDataRoaming, {"AppData", "Roaming"}},
          {K::appDataRoaming, {"Application Data"}}};
}

// Looks at two levels below a root and returns paths relative to drive_c, built from the given
// path. Nothing is measured here.
std::vector<SaveLocation> SaveDiscovery::match(const std::filesystem::path& root,
                                               const std::vector<std::string>& path,
                                               SaveLocation::Kind kind, const SaveNames& names,
                                               const std::set<std::string>& skipping) {
  std::vector<SaveLocation> found;
  const auto add = [&](std::vector<std::string> components) {
    std::vector<std::string> all = path;
    all.insert(all.end(), components.begin(), components.end());
    found.push_back(SaveLocation{.kind = kind, .relativePath = joined(all, "/")});
  };
  const auto& skipped = SaveFiles::skippedFolders();
  for (const auto& first : SaveFiles::subfolders(root, std::nullopt)) {
    const std::string key = SaveNames::key(first);
    if (skipping.contains(key) || skipped.contains(key)) continue;
    // A first-level match takes the whole folder, and continue keeps its subfolders from being
    // listed again.
    if ((isAtLeast(key, 3) && names.game.contains(key)) ||
        (isAtLeast(key, 8) && names.series.contains(key))) {
      add({first});
      continue;
    }
    // A publisher's folder is never taken itself, since it may hold other games. It only allows
    // the weaker match by initials inside it.
    const bool publisher = isAtLeast(key, 3) && names.publisher.contains(key);
    for (const auto& second : SaveFiles::subfolders(root / first, std::nullopt)) {
      const std::string inner = SaveNames::key(second);
      if (skipped.contains(inner) || !isAtLeast(inner, 3)) continue;
      // A game name counts below any first-level folder that isn't skipped, initials only below
      // the publisher's. For "Iron Harbor Tales" by Acme, "Acme/IHT" is taken but "Other/IHT"
      // isn't.
      if (names.game.contains(inner) || (publisher && names.initials.contains(inner))) {
        add({first, second});
      }
    }
  }
  return found;
}

SaveScan SaveDiscovery::scan(const SaveTarget& target, const std::filesystem::path& dataRoot) {
  SaveScan result{.target = target};
  const std::filesystem::path driveC = target.prefix / "drive_c";
  // Without a reachable drive_c the scan comes back with only its target filled in, and no error
  // is raised.
  if (SaveFiles::reach(driveC, dataRoot) != SaveFiles::Reach::folder) return result;
  const SaveNames names = SaveNameRules::names(target);
  std::vector<SaveLocation> found;
  const std::string users = SaveFiles::nameOnDisk("users", driveC);
  for (const auto& user : SaveFiles::subfolders(driveC / users, dataRoot)) {
    for (const auto& root : roots(user)) {
      std::vector<std::string> components = {users, user};
      components.insert(components.end(), root.components.begin(), root.components.end());
      bool leadsOut = false;
      const auto onDisk = walkRoot(driveC, components, dataRoot, leadsOut);
      if (!onDisk) {
        if (leadsOut) {
          // The label uses the Windows names of the root, not the spelling on disk, because it is
          // meant to be read and not opened.
          std::vector<std::string> label = {"users", user};
          label.insert(label.end(), root.components.begin(), root.components.end());
          const std::string text = joined(label, " \u203a ");
          if (std::find(result.outside.begin(), result.outside.end(), text) ==
              result.outside.end()) {
            result.outside.push_back(text);
          }
        }
        continue;
      }
      std::filesystem::path folder = driveC;
      for (const auto& piece : *onDisk) folder /= piece;
      if (root.kind == SaveLocation::Kind::documents) {
        std::set<std::string> skipping = documentsNoise();
        // My Games is left out of this pass because it gets its own below. Searched here, it would
        // count as a first-level folder and its games would be recorded as plain documents.
        skipping.insert("mygames");
        auto matched = match(folder, *onDisk, root.kind, names, skipping);
        found.insert(found.end(), matched.begin(), matched.end());
        if (const auto myGames = SaveFiles::child("My Games", folder)) {
          std::vector<std::string> inner = *onDisk;
          inner.push_back(*myGames);
          // Checked along the whole path from drive_c, since My Games may itself be a link that
          // walkRoot hasn't looked at.
          if (SaveFiles::reach(inner, driveC, dataRoot) == SaveFiles::Reach::folder) {
            auto games = match(folder / *myGames, inner, SaveLocation::Kind::myGames, names,
                               documentsNoise());
            found.insert(found.end(), games.begin(), games.end());
          }
        }
      } else {
        // Saved Games shares the Documents list; the longer AppData list applies only to the
        // AppData roots.
        const auto& skipping = root.kind == SaveLocation::Kind::savedGames ? documentsNoise()
                                                                           : appDataNoise();
        auto matched = match(folder, *onDisk, root.kind, names, skipping);
        found.insert(found.end(), matched.begin(), matched.end());
      }
    }
  }
  // Steam saves are found by app ID alone, so this works even when no name matches.
  if (target.steamAppID && *target.steamAppID > 0) {
    std::vector<std::string> userdata = SaveDiscovery::steamUserdataPath();
    bool leadsOut = false;
    if (const auto onDisk = walkRoot(driveC, userdata, dataRoot, leadsOut)) {
      std::filesystem::path folder = driveC;
      for (const auto& piece : *onDisk) folder /= piece;
      const std::string app = std::to_string(*target.steamAppID);
      for (const auto& account : SaveFiles::subfolders(folder, dataRoot)) {
        // Only numeric account names other than "0" are taken, which leaves out anything else
        // lying in userdata.
        if (account == "0" || !allDigits(account)) continue;
        const auto appFolder = folder / account / app;
        // Has to be a real folder: a link in its place is passed over, even one that stays inside
        // the data root.
        if (SaveFiles::entry(appFolder) != SaveFiles::Entry::folder) continue;
        std::vector<std::string> path = *onDisk;
        path.push_back(account);
        path.push_back(app);
        found.push_back(SaveLocation{.kind = SaveLocation::Kind::steamUserdata,
                                     .relativePath = joined(path, "/")});
        // Steam keeps remotecache.vdf beside a game's cloud files, so its presence is taken as the
        // sign of Steam Cloud. The file isn't read.
        if (SaveFiles::entry(appFolder / "remotecache.vdf") == SaveFiles::Entry::file) {
          result.steamCloud = true;
        }
      }
    }
  }
  // Nested folders go before measuring, or the files of an inner folder would be counted twice.
  measureFound(droppingNested(std::move(found)), target.prefix, dataRoot, result);
  return result;
}

// Takes two passes because sharing can only be judged once every game has been scanned. The marks
// go into a second list, so each comparison sees the unmarked scans, and results keep the order of
// the targets.
std::vector<SaveScan> SaveDiscovery::scan(const std::vector<SaveTarget>& targets,
                                          const std::filesystem::path& dataRoot) {
  std::vector<SaveScan> scans;
  scans.reserve(targets.size());
  for (const auto& target : targets) scans.push_back(scan(target, dataRoot));
  std::vector<SaveScan> marked;
  marked.reserve(scans.size());
  for (std::size_t i = 0; i < scans.size(); ++i) marked.push_back(markShared(scans[i], i, scans));
  return marked;
}

// Adds to each location the titles of other games in the same bottle whose folders overlap it. The
// index leaves out the scan itself, which would otherwise overlap with all its own locations.
SaveScan SaveDiscovery::markShared(const SaveScan& scan, std::size_t index,
                                   const std::vector<SaveScan>& among) {
  SaveScan result = scan;
  for (auto& location : result.locations) {
    std::set<std::string> titles;
    for (std::size_t i = 0; i < among.size(); ++i) {
      if (i == index || !(among[i].target.bottle == scan.target.bottle)) continue;
      const auto overlapping = [&](const SaveLocation& other) { return other.overlaps(location); };
      // Folders another game left out of its backup count too, because a restore here would still
      // touch them.
      if (std::any_of(among[i].locations.begin(), among[i].locations.end(), overlapping) ||
          std::any_of(among[i].leftOut.begin(), among[i].leftOut.end(), overlapping)) {
        titles.insert(among[i].target.title);
      }
    }
    if (titles.empty()) continue;
    // Titles already on the location are merged in, and the set keeps them sorted and without
    // repeats. A location with no overlap keeps its old value.
    if (location.sharedWith) titles.insert(location.sharedWith->begin(), location.sharedWith->end());
    location.sharedWith = std::vector<std::string>(titles.begin(), titles.end());
  }
  return result;
}

// Finds saves that no game accounts for. With no names to go by, it takes each subfolder of My
// Games and Saved Games that isn't on a skip list, and leaves AppData alone, where a folder's
// place doesn't show that it holds saves. Links that lead out aren't reported.
SaveScan SaveDiscovery::environmentScan(const std::filesystem::path& prefix,
                                        const BottleID& bottle, const std::string& title,
                                        const std::vector<std::string>& covered,
                                        const std::filesystem::path& dataRoot) {
  SaveScan result{.target = SaveTarget{.game = GameID{SaveTargets::environmentID(bottle)},
                                       .title = title,
                                       .bottle = bottle,
                                       .prefix = prefix}};
  const std::filesystem::path driveC = prefix / "drive_c";
  if (SaveFiles::reach(driveC, dataRoot) != SaveFiles::Reach::folder) return result;
  std::vector<std::string> coveredLower;
  // Covered paths are lowercased once up front, since overlapsLower compares exact text and
  // Windows names ignore case.
  for (const auto& path : covered) coveredLower.push_back(Unicode::lowercased(path));
  std::vector<SaveLocation> found;
  const std::string users = SaveFiles::nameOnDisk("users", driveC);
  using K = SaveLocation::Kind;
  for (const auto& user : SaveFiles::subfolders(driveC / users, dataRoot)) {
    const std::pair<K, std::vector<std::string>> places[] = {
        {K::myGames, {"Documents", "My Games"}},
        {K::myGames, {"My Documents", "My Games"}},
        {K::savedGames, {"Saved Games"}}};
    for (const auto& [kind, components] : places) {
      std::vector<std::string> path = {users, user};
      path.insert(path.end(), components.begin(), components.end());
      bool leadsOut = false;
      const auto onDisk = walkRoot(driveC, path, dataRoot, leadsOut);
      if (!onDisk) continue;
      std::filesystem::path folder = driveC;
      for (const auto& piece : *onDisk) folder /= piece;
      for (const auto& name : SaveFiles::subfolders(folder, std::nullopt)) {
        const std::string key = SaveNames::key(name);
        if (documentsNoise().contains(key) || SaveFiles::skippedFolders().contains(key)) continue;
        std::vector<std::string> full = *onDisk;
        full.push_back(name);
        const std::string relative = joined(full, "/");
        const std::string lower = Unicode::lowercased(relative);
        // An overlap in either direction leaves the folder out. If "Foo/Slots" is covered, "Foo"
        // is skipped as a whole, not backed up without Slots.
        if (std::any_of(coveredLower.begin(), coveredLower.end(),
                        [&](const std::string& each) { return overlapsLower(lower, each); })) {
          continue;
        }
        found.push_back(SaveLocation{.kind = kind, .relativePath = relative});
      }
    }
  }
  measureFound(droppingNested(std::move(found)), prefix, dataRoot, result);
  return result;
}

// Keeps the outermost of nested folders and one of those that differ only in case. The result is
// ordered by lowercased path.
std::vector<SaveLocation> SaveDiscovery::droppingNested(std::vector<SaveLocation> locations) {
  std::vector<std::pair<std::string, SaveLocation>> sorted;
  for (auto& location : locations) {
    // The path is lowercased into a new string before the pair's constructor moves the location,
    // so reading and moving it in one call is fine.
    sorted.emplace_back(Unicode::lowercased(location.relativePath), std::move(location));
  }
  // A folder's path is a prefix of its subfolders' paths and so sorts before them, which lets one
  // pass forward be enough. Being stable, the sort keeps the first found of two paths that are
  // equal in lower case.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> keptLower;
  std::vector<SaveLocation> kept;
  for (auto& entry : sorted) {
    const std::string& lower = entry.first;
    // Every kept path is checked, not just the last: a space sorts before a slash, so "foo", "foo
    // 2", "foo/slots" is a possible order and "foo/slots" doesn't directly follow its parent.
    if (std::any_of(keptLower.begin(), keptLower.end(), [&](const std::string& each) {
          return lower == each || insideLower(lower, each);
        })) {
      continue;
    }
    keptLower.push_back(lower);
    kept.push_back(std::move(entry.second));
  }
  return kept;
}

}  // namespace ombrel
