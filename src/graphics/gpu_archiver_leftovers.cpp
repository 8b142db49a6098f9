/*
 * Collects the names of archiver folders that appeared while programs ran and deletes those
 * folders once they are idle. A caller takes folderNames() before a run and hands that set to
 * remember() or removeNew() afterwards; newFolders() works out the difference. remember() only
 * adds names to the record, while removeNew() and removeStale() go through sweep(), which tries
 * recorded and new names alike and writes back those it couldn't delete. The record file is the
 * state shared between runs, and recordLock() guards its changes within this process.
 */
#include "graphics/gpu_archiver_leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/own_folders.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/whole_file.h"
#include "graphics/shader_cache.h"
#include "platform/atomic_write.h"

namespace ombrel::MetalArchiverLeftovers {

namespace fs = std::filesystem;

namespace {

// Far more than any real record of folder names.
constexpr std::uint64_t maxRecordBytes = 4 * 1024 * 1024;

// Guards the record file: remember() and every sweep read, change and write it under it.
std::mutex& recordLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The record lies directly in the data root: written and removed through its held folder.
void writeRecord(const fs::path& record, const std::set<std::string>& names) {
  std::error_code ignored;
  // No names means no file, which readRecord() reads back as an empty set.
  if (names.empty()) {
    Paths::removeFileAt(record, ignored);
    return;
  }
  const nlohmann::json json = {{"folders", std::vector<std::string>(names.begin(), names.end())}};
  try {
    Paths::writeFileAt(record, json.dump());
  } catch (const std::exception&) {
    // The previous record stays.
  }
}

// Gives the birth time, not the change time. A file system may leave it out even when statx
// succeeds, so the returned mask has to be checked before the field is used.
std::optional<Clock::time_point> creationDate(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_BTIME) == 0) {
    return std::nullopt;
  }
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(info.stx_btime.tv_sec) +
      std::chrono::nanoseconds(info.stx_btime.tv_nsec)));
}

// Walks the folder: true as soon as anything in it is in use, or can't be examined.
bool walkInUse(const fs::path& path, int depth, std::size_t& count,
               const std::set<OpenFiles::FileID>& open, double cutoff) {
  struct stat info {};
  // lstat examines a link itself, so the walk never leaves the folder through one.
  if (::lstat(path.c_str(), &info) != 0) return true;
  // The count is shared by the whole recursion and includes the top folder: the 200,000th item is
  // still examined, the next one ends the walk as in use.
  if (++count > maxEntries) return true;
  if (open.contains(
          {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)})) {
    return true;
  }
  // Directories are tested too, so a recently added or deleted entry shows through its parent's
  // time. A time in the future also counts as recent.
  const double modified =
      static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  if (modified > cutoff) return true;
  if (!S_ISDIR(info.st_mode)) return false;
  // The top folder has depth 0, so folders down to depth 31 are listed and one at depth 32 makes
  // the whole tree count as in use. A plain file at depth 32 has already returned above.
  if (depth > maxDepth) return true;
  std::error_code error;
  fs::directory_iterator it(path, error);  // by-path: the system's folders
  if (error) return true;
  // by-path: the system's folders
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return true;
    if (walkInUse(it->path(), depth + 1, count, open, cutoff)) return true;
  }
  // A failed increment turns the iterator into the end one, so the loop stops without reaching its
  // own check; without this an unread remainder would pass as idle.
  return error.operator bool();
}

// Tests both kinds of lock, since Linux keeps fcntl record locks and flock locks apart and one
// doesn't show the other. A link fails to open under O_NOFOLLOW and so counts as held.
bool lockHeld(const fs::path& lock) {
  const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return true;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  // A length of 0 reaches to the end of the file, so a lock on any byte is found.
  query.l_len = 0;
  bool held = true;
  // F_GETLK takes no lock: it sets the type to F_UNLCK when nothing conflicts, or describes the
  // conflicting lock. flock has no such query, so it is tried without waiting and released at
  // once.
  if (::fcntl(fd, F_GETLK, &query) != 0 || query.l_type == F_UNLCK) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::flock(fd, LOCK_UN);
      held = false;
    }
  }
  ::close(fd);
  return held;
}

std::vector<std::string> sweep(const std::set<std::string>& extra, const fs::path& root,
                               const fs::path& record, Clock::time_point now) {
  std::scoped_lock lock(recordLock());
  // Leaves before the record is read or rewritten, so the notes survive while the root is absent.
  if (!isOwnFolder(root)) return {};
  std::set<std::string> candidates = readRecord(record);
  candidates.insert(extra.begin(), extra.end());
  std::optional<std::set<OpenFiles::FileID>> open;
  std::set<std::string> kept;
  std::vector<std::string> removed;
  for (const std::string& name : candidates) {
    // Names that fail here or no longer have an own folder enter neither list, which drops them
    // from the record.
    if (!isArchiverFolderName(name)) continue;
    const fs::path folder = root / name;
    if (!isOwnFolder(folder)) continue;
    // Listed at most once per sweep, and only when a folder really needs checking; the candidates
    // after it share the same snapshot.
    if (!open) open = OpenFiles::all();
    if (isInUse(folder, open, now)) {
      kept.insert(name);
      continue;
    }
    std::error_code error;
    fs::remove_all(folder, error);  // by-path: the system's folders
    if (error) {
      // A folder that was only partly deleted stays noted, so a later sweep tries it again.
      kept.insert(name);
    } else {
      removed.push_back(name);
    }
  }
  writeRecord(record, kept);
  if (!removed.empty()) {
    Log::info("shaders", "gpuarchiver.removed",
              {{"folders", static_cast<std::int64_t>(removed.size())},
               {"kept", static_cast<std::int64_t>(kept.size())}});
  }
  return removed;
}

}  // namespace

std::optional<fs::path> archiverRoot() {
  std::optional<fs::path> caches = ShaderCache::userCachesFolder();
  if (!caches) return std::nullopt;
  return *caches / "com.apple.gpuarchiver";
}

fs::path recordFile() { return Paths::file("gpuarchiver-leftovers.json"); }

// Since the suffix allows neither a slash nor a dot, an accepted name joined to the root stays
// directly below it. "gpuarchiver-3fa" passes; "gpuarchiver-3FA" and a bare "gpuarchiver-" don't.
bool isArchiverFolderName(std::string_view name) {
  constexpr std::string_view prefix = "gpuarchiver-";
  if (!name.starts_with(prefix)) return false;
  const std::string_view suffix = name.substr(prefix.size());
  return !suffix.empty() && suffix.size() <= 32 &&
         suffix.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool isOwnFolder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

std::set<std::string> folderNames(const std::optional<fs::path>& root) {
  std::set<std::string> names;
  if (!root || !isOwnFolder(*root)) return names;
  std::error_code error;
  // by-path: the system's folders
  for (fs::directory_iterator it(*root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (isArchiverFolderName(name)) names.insert(name);
  }
  return names;
}

std::set<std::string> newFolders(const std::set<std::string>& before,
                                 const std::optional<Window>& window,
                                 const std::optional<fs::path>& root) {
  std::set<std::string> names;
  for (const std::string& name : folderNames(root)) {
    if (before.contains(name)) continue;
    if (window) {
      // The root can be dereferenced because folderNames() gives no names without one. With a
      // window set, a folder of unknown creation date is left out rather than claimed.
      const std::optional<Clock::time_point> created = creationDate(*root / name);
      if (!created || *created < window->from || *created > window->to) continue;
    }
    names.insert(name);
  }
  return names;
}

void remember(const std::set<std::string>& before, const std::optional<Window>& window,
              const std::optional<fs::path>& root, const fs::path& record) {
  if (!root) return;
  const std::set<std::string> found = newFolders(before, window, root);
  if (found.empty()) return;
  std::scoped_lock lock(recordLock());
  std::set<std::string> names = readRecord(record);
  names.insert(found.begin(), found.end());
  writeRecord(record, names);
}

std::vector<std::string> removeNew(const std::set<std::string>& before,
                                   const std::optional<Window>& window,
                                   const std::optional<fs::path>& root, const fs::path& record,
                                   Clock::time_point now) {
  if (!root) return {};
  // newFolders() finishes before sweep() takes the lock, so only the work on the record and the
  // deletions run under it.
  return sweep(newFolders(before, window, root), *root, record, now);
}

std::vector<std::string> removeStale(const std::optional<fs::path>& root, const fs::path& record,
                                     Clock::time_point now) {
  if (!root) return {};
  return sweep({}, *root, record, now);
}

bool isInUse(const fs::path& folder, const std::optional<std::set<OpenFiles::FileID>>& openFiles,
             Clock::time_point now) {
  const std::set<OpenFiles::FileID> open = openFiles ? *openFiles : OpenFiles::all();
  // With now at 1000 s the cutoff is 970 s: an item changed at 970.5 is in use, one changed at
  // exactly 970 is not.
  const double cutoff = std::chrono::duration<double>((now - grace).time_since_epoch()).count();
  std::size_t count = 0;
  if (walkInUse(folder, 0, count, open, cutoff)) return true;
  const fs::path lock = folder / std::string(lockFileName);
  struct stat info {};
  if (::lstat(lock.c_str(), &info) != 0) return false;
  return lockHeld(lock);
}

std::set<std::string> readRecord(const fs::path& record) {
  std::set<std::string> names;
  std::optional<std::string> bytes = readWholeFileText(record, maxRecordBytes);
  if (!bytes) return names;
  try {
    const nlohmann::json json = JSONRead::parse(*bytes);
    std::optional<std::vector<std::string>> folders =
        JSONRead::texts(JSONRead::member(json, "folders"));
    if (!folders) return names;
    for (const std::string& name : *folders) {
      // Filtered on reading as well, because these names become paths that get deleted.
      if (isArchiverFolderName(name)) names.insert(name);
    }
  } catch (const std::exception&) {
    // Drops names gathered before the exception, so a record gives its full list or none.
    names.clear();
  }
  return names;
}

}  // namespace ombrel::MetalArchiverLeftovers
