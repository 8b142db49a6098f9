/*
 * Records which programs and shortcuts lie on a bottle's C drive, as paths relative to that drive.
 * One bounded breadth-first walk does the traversal; the program and shortcut walks give it their
 * own filters and collect what it visits. A snapshot takes the programs of the whole drive first
 * and then the shortcuts below each place where Windows keeps them. A walk that reaches its entry
 * limit stops silently, so a snapshot of a very large drive can be partial.
 */
#include "library/adding/install_snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <system_error>

#include "base/unicode.h"

namespace ombrel::AddGame {

namespace fs = std::filesystem;

namespace {

// Compares letter case exactly, so callers lower the text first.
bool endsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> sortedNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // by-path: Wine's tree inside a bottle
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // A directory listing has no fixed order. Sorting makes the walk repeatable, including which
  // entries are reached before the limit.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string joined(const Components& components) {
  std::string text;
  for (const std::string& part : components) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return text;
}

void walk(const fs::path& start, const WalkLimits& limits,
          const std::function<bool(const Components&)>& enter,
          const std::function<void(const Components&, const WalkInfo&)>& visit) {
  std::deque<Components> queue{Components{}};
  std::size_t counted = 0;
  while (!queue.empty()) {
    const Components folder = std::move(queue.front());
    queue.pop_front();
    fs::path here = start;
    for (const std::string& part : folder) here /= part;
    for (const std::string& name : sortedNames(here)) {
      // Counts each name, even one skipped below, and ends the whole walk rather than this folder:
      // with a limit of 3 the fourth name stops it.
      if (++counted > limits.entries) return;
      struct stat info {};
      // Links aren't followed, and the type check below then drops them, so the walk can't run in
      // circles or leave its start through a link inside it.
      if (::lstat((here / name).c_str(), &info) != 0) continue;
      const bool isDirectory = S_ISDIR(info.st_mode);
      if (!isDirectory && !S_ISREG(info.st_mode)) continue;
      Components components = folder;
      components.push_back(name);
      visit(components, WalkInfo{isDirectory, {info.st_mtim.tv_sec, info.st_mtim.tv_nsec}});
      // The entry was visited already, so a folder that isn't entered is still reported. With a
      // depth of 1, "a" is entered and "a/b" is visited but not entered.
      if (isDirectory && components.size() <= limits.depth && (!enter || enter(components))) {
        queue.push_back(std::move(components));
      }
    }
  }
}

fs::path driveC(const Bottle& bottle) { return bottle.prefix() / "drive_c"; }

void walkExecutables(const fs::path& drive, std::map<std::string, FileTime>& exes,
                     const WalkLimits& limits) {
  walk(
      drive, limits,
      [](const Components& components) {
        // Skips the Windows folder only at the top of the drive, but a Temp folder at any depth
        // below users.
        if (components.size() == 1 && Unicode::lowercased(components[0]) == "windows") return false;
        if (Unicode::lowercased(components.front()) == "users" &&
            Unicode::lowercased(components.back()) == "temp") {
          return false;
        }
        return true;
      },
      [&](const Components& components, const WalkInfo& info) {
        if (!info.isDirectory && endsWith(Unicode::lowercased(components.back()), ".exe")) {
          // The key keeps the letter case found on disk; only the test of the extension ignores
          // it.
          exes[joined(components)] = info.modified;
        }
      });
}

// The roots needn't exist: a walk that starts at a missing folder finds no names and adds nothing.
std::vector<Components> shortcutRoots(const fs::path& drive) {
  std::vector<Components> roots = {{"ProgramData", "Microsoft", "Windows", "Start Menu"}};
  for (const std::string& user : sortedNames(drive / "users")) {
    if (user.starts_with(".")) continue;
    roots.push_back({"users", user, "Desktop"});
    roots.push_back({"users", user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu"});
  }
  return roots;
}

void walkShortcuts(const fs::path& drive, const Components& root, std::set<std::string>& shortcuts,
                   const WalkLimits& limits) {
  fs::path start = drive;
  for (const std::string& part : root) start /= part;
  walk(start, limits, {}, [&](const Components& components, const WalkInfo& info) {
    if (info.isDirectory) return;
    const std::string name = Unicode::lowercased(components.back());
    if (!endsWith(name, ".lnk") && !endsWith(name, ".url")) return;
    // The walk's paths start at the root, so the root is put in front: Foo.lnk below
    // users/x/Desktop is stored as users/x/Desktop/Foo.lnk. Without this, equal names from two
    // roots would fall together.
    Components full = root;
    full.insert(full.end(), components.begin(), components.end());
    shortcuts.insert(joined(full));
  });
}

Snapshot Snapshot::take(const Bottle& bottle) { return take(driveC(bottle)); }

Snapshot Snapshot::take(const fs::path& drive, const Limits& limits) {
  Snapshot snapshot;
  walkExecutables(drive, snapshot.exes, limits.programs);
  for (const Components& root : shortcutRoots(drive)) {
    // Each root gets the full shortcut limits, since a walk starts its count anew.
    walkShortcuts(drive, root, snapshot.shortcuts, limits.shortcuts);
  }
  return snapshot;
}

}  // namespace ombrel::AddGame
