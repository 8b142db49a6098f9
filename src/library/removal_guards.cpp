/*
 * Decides whether a folder may go to the trash and whether something still running stands in the
 * way. mayTrash() first wants a path that resolves in place, then takes one of three branches: a
 * whole bottle, a folder inside the data root, or one elsewhere on the host. The last two also
 * have to stay clear of the places other entries use. isWindowsSystemFolder() judges folders
 * inside a bottle, isProtectedHostFolder() those on the host with the help of HostFacts; from
 * both, true means hands off. runningRefusal() works apart from these, on a plan and a process
 * snapshot.
 */
#include "library/removal_guards.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/path_text.h"
#include "base/unicode.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "library/removal_plan.h"
#include "platform/user_folders.h"

namespace ombrel::Removal {

namespace {

constexpr std::array kStandardHomeFolders{"desktop", "documents",    "downloads",
                                          "library", "applications", "movies",
                                          "music",   "pictures",     "public"};

std::filesystem::path realOrStandard(const std::filesystem::path& url) {
  std::error_code error;
  auto real = std::filesystem::canonical(url, error);
  if (!error) return real;
  return url.lexically_normal();
}

std::vector<std::string> lowerParts(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string text = part.string();
    // Drops the root and the empty part after a trailing slash: "/Home/Me/" gives home and me, and
    // "/" gives nothing.
    if (text.empty() || text == "/") continue;
    parts.push_back(Unicode::lowercased(text));
  }
  return parts;
}

// "/a/b" written in the octal escapes of /proc/self/mountinfo.
std::string unescapeMountPath(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash counts as an escape only with three octal digits behind it: "My\040Games"
    // becomes "My Games", since octal 40 is 32, the space. Anything else is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits(text.substr(i + 1, 3));
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        result.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    result.push_back(text[i]);
  }
  return result;
}

std::vector<std::filesystem::path> mountPoints(std::istream& mounts) {
  std::vector<std::filesystem::path> points;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    // The fifth field is the mount point. Splitting at blanks works because blanks in a path are
    // still escaped here, so unescaping has to come after; shorter lines are skipped.
    if (fields >> id >> parent >> device >> root >> point)
      points.emplace_back(unescapeMountPath(point));
  }
  return points;
}

std::vector<std::filesystem::path> liveMountPoints() {
  std::ifstream mounts("/proc/self/mountinfo");
  return mountPoints(mounts);
}

// XDG_*_DIR lines of user-dirs.dirs: "$HOME/Name" or an absolute path, in double quotes.
std::vector<std::filesystem::path> userFolders(std::istream& file,
                                               const std::filesystem::path& home) {
  std::vector<std::filesystem::path> folders;
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with("XDG_")) continue;
    const auto equals = line.find("=\"");
    if (equals == std::string::npos || line.back() != '"') continue;
    // In XDG_MUSIC_DIR="$HOME/Music" the = is at 13 and the size is 27, so 11 characters from 15
    // on are taken: $HOME/Music without its quotes.
    std::string value = line.substr(equals + 2, line.size() - equals - 3);
    if (value.starts_with("$HOME/")) {
      folders.push_back(home / value.substr(6));
    } else if (value.starts_with("/")) {
      folders.emplace_back(value);
    }
  }
  return folders;
}

std::vector<std::filesystem::path> liveUserFolders(const std::filesystem::path& home) {
  std::filesystem::path config = home / ".config";
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
    config = value;
  }
  std::ifstream file(config / "user-dirs.dirs");
  return userFolders(file, home);
}

bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
  return comparisonPath(a) == comparisonPath(b);
}

}  // namespace

std::vector<std::filesystem::path> mountPointsIn(std::string_view mountinfo) {
  std::istringstream text{std::string(mountinfo)};
  return mountPoints(text);
}

std::vector<std::filesystem::path> userFoldersIn(std::string_view userDirs,
                                                 const std::filesystem::path& home) {
  std::istringstream text{std::string(userDirs)};
  return userFolders(text, home);
}

std::shared_ptr<const HostFacts> HostFacts::live() {
  auto facts = std::make_shared<HostFacts>();
  facts->home = UserFolders::shared()->home();
  facts->userFolders = liveUserFolders(facts->home);
  facts->mountPoints = liveMountPoints();
  facts->temporaryFolders = {"/tmp"};
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
    facts->temporaryFolders.emplace_back(tmp);
  }
  facts->user = ::getuid();
  facts->owner = [](const std::filesystem::path& path) -> std::optional<uid_t> {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_uid;
  };
  return facts;
}

Shared<const HostFacts>& HostFacts::sharedHolder() {
  static Shared<const HostFacts> holder([] { return HostFacts::live(); });
  return holder;
}

// Case is folded, so two folders that differ only in case compare as one place. A trailing slash,
// which a path that does not exist may keep, is cut so that it makes no difference.
std::string comparisonPath(const std::filesystem::path& url) {
  std::string text = realOrStandard(url).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return Unicode::lowercased(text);
}

// Checks that no link leads the path into, out of or about the data root. With the root at /data
// and /data/bottles/a linking to /mnt/x, written is bottles/a and actual has no value, so the
// answer is false; a link to /data/bottles/b fails because the two differ. A path that does not
// exist fails too.
bool resolvesInPlace(const std::filesystem::path& url) {
  std::error_code error;
  const auto real = std::filesystem::canonical(url, error);
  if (error) return false;
  const auto root = Paths::dataRoot();
  const auto written = relativePath(url.lexically_normal(), root);
  // The real path is compared against the data root's real path only.
  const auto rootReal = std::filesystem::weakly_canonical(root, error);
  const auto actual = relativePath(real, error ? root : rootReal);
  // Wholly outside the root a link is allowed, since isProtectedHostFolder() judges the resolved
  // path itself.
  if (!written && !actual) return true;
  if (written.has_value() != actual.has_value()) return false;
  return Unicode::equalIgnoringCase(*written, *actual);
}

bool isProtectedHostFolder(const std::filesystem::path& url) {
  const auto real = realOrStandard(url);
  const auto parts = lowerParts(real);
  if (parts.size() <= 1) return true;
  if (parts.size() == 2 && (parts[0] == "volumes" || parts[0] == "private")) return true;
  const auto facts = HostFacts::sharedHolder().get();
  const auto home = lowerParts(realOrStandard(facts->home));
  if (parts == home) return true;
  // Direct children of home only: with home at /home/me, /home/me/Documents and /home/me/.wine are
  // protected, while /home/me/Documents/Game is not by this rule.
  if (parts.size() == home.size() + 1 && std::equal(home.begin(), home.end(), parts.begin())) {
    const std::string& last = parts.back();
    if (std::find(kStandardHomeFolders.begin(), kStandardHomeFolders.end(), last) !=
        kStandardHomeFolders.end()) {
      return true;
    }
    if (last.starts_with(".")) return true;
  }
  const auto isAny = [&](const std::vector<std::filesystem::path>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const auto& folder) {
      // Equality, not containment: a mount point /mnt/disk is protected itself, while
      // /mnt/disk/Game gets past this check.
      return lowerParts(realOrStandard(folder)) == parts;
    });
  };
  if (isAny(facts->userFolders) || isAny(facts->mountPoints) || isAny(facts->temporaryFolders)) {
    return true;
  }
  if (facts->owner) {
    const auto owner = facts->owner(real);
    if (owner && *owner != facts->user) return true;
  }
  return false;
}

// Takes the folder names below drive_c, in any case; none at all means drive_c itself. The checks
// go from the top down, and the early returns on short paths are what make the later indexes
// valid: parts[1] is read once there are two parts, parts[2] once there are three.
bool isWindowsSystemFolder(const std::vector<std::string>& given) {
  std::vector<std::string> parts;
  for (const auto& part : given) {
    if (!part.empty()) parts.push_back(Unicode::lowercased(part));
  }
  if (parts.empty()) return true;
  static const std::set<std::string> topLevel{
      "program files", "program files (x86)", "programdata", "users",
      "games",         "gog games",           "windows"};
  // A single name that is not listed, such as a game installed right under drive_c, is left free.
  if (parts.size() == 1) return topLevel.count(parts[0]) > 0;
  // Wine's own system: nothing under it belongs to one game.
  if (parts[0] == "windows") return true;
  // Folders every program shares, and Wine's own programs: removing one, or anything in it,
  // would take other programs' files with it.
  static const std::set<std::string> sharedProgramFolders{
      "common files",         "internet explorer", "windows media player",
      "windows nt",           "windows defender",  "windows mail",
      "windows photo viewer", "windows sidebar",   "windows portable devices",
      "windowspowershell"};
  if (parts[0].starts_with("program files") && sharedProgramFolders.contains(parts[1])) return true;
  // Runtimes and clients that installers drop once for every program that needs them: a game's
  // removal plan that reaches into one would break the other games using it.
  static const std::set<std::string> redistributableFolders{"microsoft.net", "dotnet", "steam",
                                                            "microsoft", "windows kits"};
  if (parts[0].starts_with("program files") && redistributableFolders.contains(parts[1]))
    return true;
  if (parts[0] == "programdata" && parts[1] == "package cache") return true;
  if (parts[0] == "programdata" && parts[1] == "microsoft" &&
      (parts.size() == 2 || parts[2] == "windows"))
    return true;
  if (parts[0] != "users") return false;
  if (parts.size() == 2) return true;
  // A user's temporary folders, Start Menu and the Microsoft folders of AppData, at any depth.
  const bool appData = parts[2] == "appdata";
  if (parts[2] == "temp" || parts[2] == "start menu") return true;
  if (parts.size() >= 4 && parts[2] == "local settings" && parts[3] == "temp") return true;
  if (parts.size() >= 4 && parts[2] == "application data" && parts[3] == "microsoft") return true;
  // Here parts[3] is local, roaming or the like: users, me, appdata, roaming, microsoft is
  // covered, and so is all below its windows folder, but not another folder beside windows.
  if (appData && parts.size() >= 5 && parts[4] == "microsoft" &&
      (parts.size() == 5 || parts[5] == "windows"))
    return true;
  if (appData && parts.size() >= 5 && parts[3] == "local" && parts[4] == "temp") return true;
  // Per-user programs each have their own folder in it, but it is shared.
  if (appData && parts.size() == 5 && parts[3] == "local" && parts[4] == "programs") return true;
  if (appData && parts.size() >= 6 && parts[3] == "local" && parts[4] == "programs" &&
      parts[5] == "common")
    return true;
  static const std::set<std::string> userFolders{
      "desktop", "documents",        "my documents",   "downloads", "music", "pictures",
      "videos",  "saved games",      "favorites",      "contacts",  "links", "searches",
      "appdata", "application data", "local settings", "temp"};
  // Only the shared folder itself: "saved games" in a profile is refused, a game's folder inside
  // it is not.
  if (parts.size() == 3) return userFolders.count(parts[2]) > 0;
  if (parts.size() == 4 && parts[2] == "appdata") {
    return parts[3] == "local" || parts[3] == "roaming" || parts[3] == "locallow";
  }
  if (parts.size() == 4 && parts[2] == "application data") return parts[3] == "microsoft";
  // My Games holds every game's saves, side by side.
  if (parts.size() == 4 && (parts[2] == "documents" || parts[2] == "my documents")) {
    return parts[3] == "my games";
  }
  return false;
}

// True only when every check passes. The list in others must leave out the entry being removed:
// its own install folder would match the comparison at the end, and in a whole-bottle removal its
// bottle would count as still in use.
bool mayTrash(const std::filesystem::path& folder, bool wholeBottle, const BottleID& bottle,
              const std::vector<LibraryEntry>& others) {
  if (!resolvesInPlace(folder)) return false;
  if (wholeBottle) {
    // A whole bottle goes only by its own folder, and only when no other entry lives in it; the
    // checks below are for single folders.
    if (!samePlace(folder, Paths::bottles() / bottle.rawValue())) return false;
    return std::none_of(others.begin(), others.end(),
                        [&](const LibraryEntry& entry) { return entry.bottle == bottle; });
  }
  const auto parts = lowerParts(realOrStandard(folder));
  if (std::find(parts.begin(), parts.end(), "steamapps") != parts.end()) return false;
  const auto root = Paths::dataRoot();
  if (const auto inside = relativePath(folder, root)) {
    std::vector<std::string> relative;
    for (const auto& part : std::filesystem::path(*inside)) {
      if (!part.empty()) relative.push_back(part.string());
    }
    // Three parts reach drive_c, and the fourth is the first that can be a game:
    // bottles/b1/drive_c/Foo has four. For bottles/b1/drive_c/Games/Foo the parts from index 3,
    // Games and Foo, go to isWindowsSystemFolder().
    if (relative.size() < 4) return false;
    if (!Unicode::equalIgnoringCase(relative[0], "bottles") ||
        !Unicode::equalIgnoringCase(relative[2], "drive_c") ||
        !Unicode::equalIgnoringCase(relative[1], bottle.rawValue())) {
      return false;
    }
    // Where store() is set, single folders are refused; only the whole-bottle branch above can let
    // such a bottle go.
    if (bottle.store()) return false;
    if (isWindowsSystemFolder({relative.begin() + 3, relative.end()})) return false;
  } else {
    // Besides protected folders this refuses the data root and a folder that contains it, which
    // would take the bottles along.
    if (isProtectedHostFolder(folder) || samePlace(folder, root) || relativePath(root, folder)) {
      return false;
    }
  }
  const std::string self = comparisonPath(folder);
  for (const auto& entry : others) {
    std::vector<std::filesystem::path> places;
    if (entry.installDir) places.push_back(entry.installDir->url(entry.bottle, Paths::bottles()));
    if (const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value)) {
      places.push_back(direct->exe.url(entry.bottle, Paths::bottles()));
    }
    for (const auto& place : places) {
      // Overlap counts both ways. Another game's exe at /g/a/bin/x.exe blocks removing /g/a, and
      // another game installed in /g/a blocks removing /g/a/dlc.
      if (comparisonPath(place) == self || relativePath(place, folder) ||
          relativePath(folder, place)) {
        return false;
      }
    }
  }
  return true;
}

// Works on the written path alone, without the disk, and case counts. Only a direct child of
// Paths::games() passes: foo does, foo/bar and the games folder itself do not.
bool isPerGameFolder(const std::filesystem::path& url) {
  const auto path = url.lexically_normal();
  std::filesystem::path trimmed = path;
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  const std::string name = trimmed.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  return trimmed.parent_path() == Paths::games().lexically_normal();
}

std::optional<OmbrelError> runningRefusal(const RemovalPlan& plan,
                                          const Processes::Snapshot& running) {
  std::set<std::string> names;
  for (const auto& name : plan.processNames) names.insert(Unicode::lowercased(name));
  bool runs = running.games.count(plan.game.rawValue) > 0;
  if (!runs && !names.empty()) {
    for (const auto& program : running.programs) {
      if (!names.count(
              Unicode::lowercased(std::filesystem::path(program.exe).filename().string()))) {
        continue;
      }
      // The same program name in two known, different bottles is not taken for this game. When
      // either bottle is unknown the name alone is enough, so doubt ends in a refusal.
      if (!plan.bottle || !program.bottle || *program.bottle == *plan.bottle) {
        runs = true;
        break;
      }
    }
  }
  if (runs) {
    return OmbrelError(localized("Quit %@ first. It can’t be removed while it’s running.",
                                 "A removal refused: the game's title", {plan.title}));
  }
  // Asked after the game itself, whose own processes could also make the bottle busy, so that the
  // player gets the more exact message.
  if (plan.idleBottle) {
    bool busy = running.busyBottles.count(*plan.idleBottle) > 0;
    for (const auto& program : running.programs) {
      if (program.bottle == plan.idleBottle) busy = true;
    }
    if (busy)
      return OmbrelError(localized("Quit everything running in %@’s environment first.",
                                   "A removal refused: the game's title", {plan.title}));
  }
  return std::nullopt;
}

}  // namespace ombrel::Removal
