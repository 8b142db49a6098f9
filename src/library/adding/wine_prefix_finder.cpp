/*
 * Searches a folder level by level for Wine prefixes and offers hints for where to start. The
 * search first checks the start and gathers the paths and device and inode pairs to stay out of,
 * then hands them to a walk that serves for one run. The walk records a folder that is a prefix,
 * looks in fixed places inside an app bundle, and queues the children of other folders for the
 * next level. What it found and whether a limit cut it short gather in the walk and are moved out
 * at the end, also after a cancellation.
 */
#include "library/adding/wine_prefix_finder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/collation.h"
#include "base/hashing.h"
#include "base/scan_fence.h"
#include "base/unicode.h"
#include "platform/file_handle.h"
#include "platform/user_folders.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace WinePrefixFinder {

// Values follow the member order depth, folders, prefixes, names, so moving a member in the struct
// means moving its value here.
const Limits Limits::standard{6, 4000, 200, 5000};

namespace {

// Uses lstat, so a symbolic link reports itself and not its target; that is how the two checks
// below refuse links. A failed call gives nothing, which they treat as a no.
std::optional<struct stat> linkStat(const std::string& path) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) return std::nullopt;
  return facts;
}

bool isRealFolder(const std::string& path) {
  const auto facts = linkStat(path);
  return facts && S_ISDIR(facts->st_mode);
}

bool isRegularFile(const std::string& path) {
  const auto facts = linkStat(path);
  return facts && S_ISREG(facts->st_mode);
}

// Ignores trailing slashes: /srv/wine/ gives wine. The root and an empty path give "/", which
// trail later removes.
std::string lastComponent(const std::string& path) {
  if (path.empty() || path == "/") return "/";
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Works on the text alone: /Volumes/Disk gives /Volumes, /Volumes gives /, and a name without a
// slash gives an empty string.
std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A folder waiting to be examined, with the names that lead to it from the start, which become its
// trail.
struct Entry {
  std::string path;
  std::vector<std::string> names;
};

// A folder as the file system knows it, whatever path (a bind mount, another spelling)
// reaches it.
using Identity = std::pair<dev_t, ino_t>;

class Walk {
 public:
  Walk(std::string start, dev_t device, std::set<std::string> skip,
       std::set<Identity> skipIdentities, const Limits& limits)
      : start_(std::move(start)),
        fence_{start_ == "/" ? std::string() : start_},
        device_(device),
        skip_(std::move(skip)),
        skipIdentities_(std::move(skipIdentities)),
        limits_(limits) {}

  Result run(const std::function<bool()>& isCancelled) {
    std::vector<Entry> level{{start_, {}}};
    std::int64_t index = 0;
    std::int64_t examined = 0;
    while (!level.empty()) {
      std::vector<Entry> next;
      for (const Entry& entry : level) {
        // A cancelled walk returns what it has without setting partial_.
        if (isCancelled && isCancelled()) return finish();
        // Checked before a folder is examined, so partial_ is set just when a folder was still
        // waiting. A walk whose 200th prefix is its very last folder counts as complete.
        if (examined >= limits_.folders ||
            static_cast<std::int64_t>(found_.size()) >= limits_.prefixes) {
          partial_ = true;
          return finish();
        }
        ++examined;
        // A prefix is not searched further, so one nested inside it is not reported.
        if (isPrefix(entry.path)) {
          found_.push_back({fs::path(entry.path), trail(start_, entry.names)});
          continue;
        }
        if (isAppBundle(entry.path)) {
          lookInBundle(entry);
          continue;
        }
        // The start is level 0. With a depth of 6, levels 0 to 5 are listed and folders down to
        // level 6 are examined.
        if (index < limits_.depth) list(entry, next);
      }
      ++index;
      level = std::move(next);
    }
    return finish();
  }

 private:
  // Moves the found prefixes out, so a walk can't be run a second time.
  Result finish() { return Result{std::move(found_), partial_}; }

  void lookInBundle(const Entry& entry) {
    // Begins at 1 because place 0 is the bundle itself, which run has already tested as a prefix.
    for (std::size_t i = 1; i < bundlePrefixPaths.size(); ++i) {
      const auto resolved =
          fence_.resolve(fs::path(entry.path + "/" + std::string(bundlePrefixPaths[i])));
      if (!resolved || !resolved->isDirectory) continue;
      if (!isRealFolder(resolved->path.string()) || !isPrefix(resolved->path)) continue;
      // The trail is the bundle's own, without the inner folders. The return after it means one
      // prefix for a bundle, with the earlier place winning.
      found_.push_back({resolved->path, trail(start_, entry.names)});
      return;
    }
  }

  void list(const Entry& entry, std::vector<Entry>& next) {
    // Opened below the start refusing every link, so a folder swapped for a link since it
    // was looked at can't take the walk elsewhere.
    FileHandle handle = fence_.openNoLinks(entry.path);
    if (!handle) return;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(handle.fd()), ::closedir);
    if (!folder) return;
    // From here closedir closes the descriptor. Releasing it before fdopendir succeeded would leak
    // it on failure; not releasing it would close it twice.
    handle.release();
    std::vector<std::string> taken;
    std::int64_t count = 0;
    while (const dirent* item = ::readdir(folder.get())) {
      // Counts what is read, files and hidden names included, so the limit bounds the reading and
      // not just the folders kept.
      if (++count > limits_.names) {
        partial_ = true;
        break;
      }
      // Some file systems report no type, so unknown ones pass here and are settled by fstatat
      // below.
      if (item->d_type != DT_UNKNOWN && item->d_type != DT_DIR) continue;
      // Drops "." and ".." along with hidden folders; without this the walk would queue a folder
      // and its parent again.
      if (item->d_name[0] == '.') continue;
      taken.emplace_back(item->d_name);
    }
    // readdir gives no useful order; sorting makes the order in which prefixes are found follow
    // their names.
    std::stable_sort(
        taken.begin(), taken.end(),
        [this](const std::string& a, const std::string& b) { return collator_.less(a, b); });
    // An empty base for the root gives /usr, where "/" would give //usr and miss the skip set.
    const std::string base = entry.path == "/" ? std::string() : entry.path;
    for (const std::string& name : taken) {
      const std::string child = base + "/" + name;
      if (skip_.contains(child) || parentOf(child) == "/Volumes") continue;
      struct stat facts {};
      // Looks the name up relative to the open folder, so the facts belong to the folder just read
      // even if its path has changed since. The device must be the start's, which keeps the walk
      // on one volume.
      if (::fstatat(::dirfd(folder.get()), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISDIR(facts.st_mode) || facts.st_dev != device_ ||
          skipIdentities_.contains({facts.st_dev, facts.st_ino})) {
        continue;
      }
      std::vector<std::string> names = entry.names;
      names.push_back(name);
      next.push_back({child, std::move(names)});
    }
  }

  // Must stay declared before fence_, which is built from it.
  std::string start_;
  ScanFence fence_;
  dev_t device_;
  std::set<std::string> skip_;
  std::set<Identity> skipIdentities_;
  Limits limits_;
  TitleCollator collator_;
  std::vector<Prefix> found_;
  bool partial_ = false;
};

}  // namespace

std::set<std::string> skipSet(const fs::path& home) {
  const std::string base = ScanFence::normalized(home.string());
  // For a home of "/" this avoids entries such as //Library, which would match nothing.
  const std::string root = base == "/" ? std::string() : base;
  std::set<std::string> skip;
  for (const char* name :
       {"Library", "Desktop", "Documents", "Downloads", "Pictures", "Music", "Movies"}) {
    skip.insert(root + "/" + name);
  }
  // Needed when the walk starts in Library itself, since the Library entry above no longer stops
  // it there.
  for (const char* name :
       {"Containers", "Group Containers", "Mobile Documents", "CloudStorage", "Mail", "Messages",
        "Safari", "Calendars", "Reminders", "HomeKit", "Photos"}) {
    skip.insert(root + "/Library/" + name);
  }
  for (const char* path : {"/Volumes", "/Network", "/System", "/private", "/dev", "/cores"}) {
    skip.insert(path);
  }
  return skip;
}

// The skip rules are applied to children as they are listed, not to the start, so a start that is
// itself in the skip set is still walked. A start that is missing, a link or no folder gives an
// empty result.
Result find(const std::string& start, const std::vector<fs::path>& skipping, const Limits& limits,
            const std::function<bool()>& isCancelled) {
  const std::string path = start.empty() ? std::string("/") : start;
  const auto facts = linkStat(path);
  if (!facts || !S_ISDIR(facts->st_mode)) return {};
  std::set<std::string> skip = skipSet(UserFolders::shared()->home());
  std::set<Identity> skipIdentities;
  for (const fs::path& folder : skipping) {
    skip.insert(ScanFence::normalized(folder.string()));
    struct stat skipped {};
    // Follows links, unlike the other checks, so a skipped folder named through a link is known by
    // its target. If the call fails, the path alone is skipped.
    if (::stat(folder.c_str(), &skipped) == 0)
      skipIdentities.insert({skipped.st_dev, skipped.st_ino});
  }
  return Walk(path, facts->st_dev, std::move(skip), std::move(skipIdentities), limits)
      .run(isCancelled);
}

bool isPrefix(const fs::path& folder) {
  const std::string path = folder.string();
  if (!isRealFolder(path + "/drive_c")) return false;
  return isRegularFile(path + "/system.reg") || isRegularFile(path + "/user.reg");
}

bool isAppBundle(const fs::path& path) {
  const std::string extension = path.extension().string();
  return Unicode::equalIgnoringCase(extension, ".app");
}

std::vector<std::string> trail(const std::string& root, const std::vector<std::string>& names) {
  std::vector<std::string> all{lastComponent(root)};
  all.insert(all.end(), names.begin(), names.end());
  // Cuts at the first bundle: Wine, Game.app, Contents becomes Wine, Game.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (Unicode::lowercased(all[i]).ends_with(".app")) {
      all[i].resize(all[i].size() - 4);
      all.resize(i + 1);
      break;
    }
  }
  std::erase_if(all, [](const std::string& name) { return name.empty() || name == "/"; });
  // Runs after the cut, so the app's name stays last: wine, a, b, Game becomes wine, …, Game.
  if (all.size() > 3) all = {all.front(), "\u2026", all.back()};
  return all;
}

}  // namespace WinePrefixFinder

const std::vector<ImportFolderHint>& ImportFolderHint::all() {
  static const std::vector<ImportFolderHint> hints = {
      // Lutris makes a prefix for each game in its games folder.
      {"Lutris", {"Games"}},
      {"Heroic", {"Games/Heroic/Prefixes", "Games/Heroic"}},
      {"Bottles",
       {".local/share/bottles/bottles", ".var/app/com.usebottles.bottles/data/bottles/bottles"}},
      {"PlayOnLinux", {".PlayOnLinux/wineprefix"}},
  };
  return hints;
}

fs::path ImportFolderHint::startFolder(const ImportFolderHint& hint) {
  const fs::path home = UserFolders::shared()->home();
  for (const std::string& start : hint.starts) {
    std::error_code error;
    // A start that can't be checked counts as no folder, and the next one is tried.
    if (!start.empty() && fs::is_directory(home / start, error)) return home / start;
  }
  return home;
}

bool ImportFolderHint::isHeroic(const std::optional<std::string>& app, const fs::path& folder) {
  if (app && *app == "Heroic") return true;
  for (const fs::path& part : folder) {
    // Compares whole path parts: Games/Heroic/Prefixes matches, Games/heroic-old does not.
    if (Unicode::equalIgnoringCase(part.string(), "heroic")) return true;
  }
  return false;
}

}  // namespace ombrel

// Takes in the same four members that equality compares, so equal limits hash alike.
std::size_t std::hash<ombrel::WinePrefixFinder::Limits>::operator()(
    const ombrel::WinePrefixFinder::Limits& limits) const noexcept {
  return ombrel::hashing::all(limits.depth, limits.folders, limits.prefixes, limits.names);
}

std::size_t std::hash<ombrel::WinePrefixFinder::Prefix>::operator()(
    const ombrel::WinePrefixFinder::Prefix& prefix) const noexcept {
  return ombrel::hashing::all(prefix.url.native(), prefix.trail);
}
