/*
 * Looks after the folder of installed engines: lists them, locks the folder against other changes,
 * swaps a new engine in and mends what an interrupted swap left. place() moves the present engine
 * aside under a name made of a prefix, its version and a random UUID, moves the new one in and
 * then deletes the backup. recoverLeftovers() reads such names back through oldVersion() and
 * restores a backup whose version is gone. Neither takes the lock itself, so a caller that may
 * meet other changes takes lock() or tryLock() first. RuntimeMemo is invalidated once the folder
 * may have changed.
 */
#include "engine/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/data_folders.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "core/identifiers.h"
#include "core/paths.h"
#include "engine/runtime_memo.h"
#include "platform/file_dates.h"
#include "platform/file_lock.h"
#include "platform/folder_copy.h"
#include "platform/folders.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "platform/running_programs.h"
#include "platform/trash.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself, so a link whose target is gone still counts as present.
bool existsWithoutFollowing(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string upperCased(std::string text) {
  // The cast to unsigned char is needed because toupper() is undefined for negative values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string newUUIDText() { return upperCased(UUID::random().lowercasedText()); }

// 8-4-4-4-12 hexadecimal digits of either case.
bool isUUIDText(std::string_view text) {
  if (text.size() != 36) return false;
  // The dashes stand at 8, 13, 18 and 23; each other position has to be a hexadecimal digit.
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
      return false;
    }
  }
  return true;
}

// The lock file, opened in the held folder without following a link at its name.
int openLockFile(const RuntimeFolder& runtimes) {
  std::error_code error;
  std::optional<FileHandle> folder =
      DataFolders::openPath(runtimes.url, OwnFile::Create::no, error);
  std::optional<FileHandle> file;
  if (folder)
    file = OwnFile::openAt(*folder, RuntimeFolder::lockFileName,
                           {.access = OwnFile::Access::readWrite,
                            .create = true,
                            .foreign = OwnFile::Foreign::replace},
                           error);
  if (!file) {
    // Failure is told as open() tells it, by -1 and errno, since lock() builds its message from
    // errno. EIO stands in when no code was given, so the message never reports success.
    errno = error.value() != 0 ? error.value() : EIO;
    return -1;
  }
  // Ownership of the descriptor passes to the caller, which wraps it in a Lock.
  return file->release();
}

OmbrelError swapError() {
  return OmbrelError("Couldn’t put the new engine in place.", IssueCode::engineUpdateFailed);
}

}  // namespace

// The moved-from lock is left at -1, so its destructor closes nothing and the lock has one owner.
RuntimeFolder::Lock::Lock(Lock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RuntimeFolder::Lock& RuntimeFolder::Lock::operator=(Lock&& other) noexcept {
  // Without this test, assigning a lock to itself would drop it.
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RuntimeFolder::Lock::~Lock() { release(); }

void RuntimeFolder::Lock::release() {
  if (fd_ < 0) return;
  // Closing the only descriptor of this open also drops the flock.
  ::close(std::exchange(fd_, -1));
}

RuntimeFolder::RuntimeFolder(fs::path url_, Move move_, Trash trash_,
                             EnginesRunning enginesRunning_)
    : url(std::move(url_)),
      move(std::move(move_)),
      trash(std::move(trash_)),
      enginesRunning(std::move(enginesRunning_)) {}

RuntimeFolder::RuntimeFolder()
    : RuntimeFolder(Paths::runtimes(), &RuntimeFolder::defaultMove, &RuntimeFolder::moveToTrash,
                    &RuntimeFolder::defaultEnginesRunning) {}

RuntimeFolder RuntimeFolder::live() { return RuntimeFolder(); }

void RuntimeFolder::defaultMove(const fs::path& from, const fs::path& to) {
  // Both ends through their held folders: a link put in place of either folder is refused.
  const auto fail = [&](std::error_code error) {
    throw fs::filesystem_error("Could not move the item", from, to, error);
  };
  std::error_code error;
  const std::optional<FileHandle> source =
      Paths::ownFolder(from.parent_path(), OwnFile::Create::no, error);
  if (!source) fail(error);
  const std::optional<FileHandle> destination =
      Paths::ownFolder(to.parent_path(), OwnFile::Create::no, error);
  if (!destination) fail(error);
  const std::string fromName = from.filename().string();
  const std::string toName = to.filename().string();
  // Like a file manager's move: never over something already there.
  struct stat info {};
  // Needed because a rename may replace a file or an empty folder without an error. Links aren't
  // followed, so a dangling one also counts as something there.
  if (::fstatat(destination->fd(), toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    fail(std::make_error_code(std::errc::file_exists));
  if (::renameat(source->fd(), fromName.c_str(), destination->fd(), toName.c_str()) == 0) return;
  // EXDEV means the two folders are on different file systems, where a rename can't work; any
  // other error ends the move.
  if (errno != EXDEV) fail(std::error_code(errno, std::generic_category()));
  // Another volume: copied through the held folders, then removed where it was.
  const std::optional<FileHandle> moving = OwnFile::openFolderAt(*source, fromName, error);
  if (!moving) fail(error);
  const FolderCopy::Stop never;
  // The source is removed only after the copy has reported 0, so a failed copy leaves the engine
  // where it was.
  if (const std::int32_t copied =
          FolderCopy::copyOpenFolderAt(moving->fd(), destination->fd(), toName, never);
      copied != 0)
    fail(std::error_code(copied, std::generic_category()));
  if (!OwnFile::removeAt(*source, fromName, error)) fail(error);
}

void RuntimeFolder::moveToTrash(const fs::path& item, const EntryIdentity& listed) {
  // From the runtimes folder held through its row: a link or a mount in its place is refused,
  // and the Trash moves only the entry the listing found.
  std::error_code error;
  const fs::path url = item.lexically_normal();
  // A path with a trailing slash has no file name: "engines/1.2/" becomes "engines/1.2", so that
  // the parent and the name below come out right.
  const fs::path plain = url.has_filename() ? url : url.parent_path();
  const std::optional<FileHandle> folder =
      Paths::ownFolder(plain.parent_path(), OwnFile::Create::no, error);
  if (!folder) throw fs::filesystem_error("Could not move to the trash", plain, error);
  ombrel::Trash::shared()->moveToTrash(*folder, plain.filename().string(), listed, plain);
}

bool RuntimeFolder::defaultEnginesRunning(const fs::path& engine) { return processesUse(engine); }

std::vector<RuntimeFolder::Installed> RuntimeFolder::installed() const {
  std::vector<Installed> engines;
  std::error_code error;
  const std::optional<FileHandle> folder = DataFolders::openPath(url, OwnFile::Create::no, error);
  // A folder that can't be opened gives an empty list and not an error.
  if (!folder) return engines;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*folder)) {
    const std::string& name = entry.name;
    if (name.empty() || name.front() == '.' || entry.kind != OwnFile::FolderEntry::Kind::folder)
      continue;
    const fs::path path = url / name;
    std::error_code fileError;
    // The manifest makes a folder an engine; a folder without one isn't listed.
    if (!fs::is_regular_file(RuntimeManifest::file(path), fileError)) continue;
    auto created = creationTime(path);
    // An unknown creation time becomes distantPast, which puts the engine last. The identity is
    // noted here so that moveToTrash() can later be held to the very entry that was listed.
    engines.push_back(Installed{name, path, created ? Date::fromTimePoint(*created) : distantPast,
                                EntryIdentity::at(*folder, name)});
  }
  // Newest first. Equal dates fall back to the version as text, which keeps the order fixed
  // whatever order the folder was read in; as text, "9" comes before "10".
  std::sort(engines.begin(), engines.end(), [](const Installed& a, const Installed& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.version > b.version;
  });
  return engines;
}

std::vector<std::string> RuntimeFolder::installedVersions() {
  std::vector<std::string> versions;
  for (const Installed& engine : live().installed()) versions.push_back(engine.version);
  return versions;
}

RuntimeFolder::Lock RuntimeFolder::lock(std::stop_token stop, Clock& clock) const {
  int fd = openLockFile(*this);
  if (fd < 0) {
    throw OmbrelError(
        "Couldn’t open the engine folder (" + std::string(std::strerror(errno)) + ").",
        IssueCode::engineUpdateFailed);
  }
  // Owns the descriptor from here on, so each way out of the loop closes it, except the return
  // that hands the lock over.
  Lock held(fd);
  std::shared_ptr<FileLocking> locking = FileLocking::shared();
  while (true) {
    // Tries without blocking and sleeps in between, so that a stop can end the wait. A lock that
    // is free at the first try is returned even if a stop was already requested.
    int error = locking->tryExclusive(fd);
    if (error == 0) return held;
    // EWOULDBLOCK means another holder and EINTR an interrupted call; both are worth another try.
    if (error != EWOULDBLOCK && error != EINTR) {
      // Going on unlocked could let an install, a delta, a prune and a recovery run at
      // once and lose an engine.
      held.release();
      throw OmbrelError("Couldn’t lock the engine folder (" + std::string(std::strerror(error)) +
                            "), so the engine wasn’t changed.",
                        IssueCode::engineUpdateFailed);
    }
    clock.sleep(lockPollInterval, stop);
    if (stop.stop_requested()) {
      held.release();
      throw CancellationError();
    }
  }
}

std::optional<RuntimeFolder::Lock> RuntimeFolder::tryLock() const {
  int fd = openLockFile(*this);
  if (fd < 0) return std::nullopt;
  Lock held(fd);
  // Another holder and a real locking error both give nullopt; a caller that needs the reason uses
  // lock().
  if (FileLocking::shared()->tryExclusive(fd) != 0) return std::nullopt;
  return held;
}

void RuntimeFolder::recoverLeftovers() const {
  std::error_code error;
  const std::optional<FileHandle> folder = DataFolders::openPath(url, OwnFile::Create::no, error);
  if (!folder) {
    // A folder that doesn't exist has nothing to recover and isn't worth an error in the log.
    if (error != std::errc::no_such_file_or_directory)
      Log::error("engine", "leftover.folder-refused", {{"error", error.message()}});
    RuntimeMemo::invalidate();
    return;
  }
  // The names are gathered before anything is moved or removed, so the changes can't disturb the
  // listing. Sorting fixes the outcome for two backups of one version: the first in name order is
  // restored, and the second then finds the version present and is removed.
  std::vector<std::string> names;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*folder)) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  // Asks the folder anew each time, so a version restored earlier in the loop counts.
  auto present = [&](const std::string& name) {
    struct stat info {};
    return ::fstatat(folder->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  };
  for (const std::string& name : names) {
    fs::path entry = url / name;
    // An incoming entry never became an engine, so it is dropped and not completed.
    if (name.starts_with(incomingPrefix)) {
      std::error_code ignored;
      OwnFile::removeAt(*folder, name, ignored);
      Log::info("engine", "leftover.removed", {{"name", name}});
    } else if (std::optional<std::string> version = oldVersion(name)) {
      fs::path target = url / *version;
      // A missing version means the swap ended between its two moves, and the backup is the only
      // copy left. If the version is there, just the backup's removal was outstanding.
      if (!present(*version)) {
        try {
          move(entry, target);
          Log::info("engine", "leftover.restored", {{"version", *version}});
        } catch (...) {
          // One failed restore is logged and the loop goes on with the other entries.
          Log::error("engine", "leftover.restore-failed", {{"version", *version}});
        }
      } else {
        std::error_code ignored;
        OwnFile::removeAt(*folder, name, ignored);
        Log::info("engine", "leftover.removed", {{"name", name}});
      }
    }
  }
  RuntimeMemo::invalidate();
}

void RuntimeFolder::place(const fs::path& incoming, const fs::path& target) const {
  // Without the in-use test the target might be running; nothing is moved.
  if (!enginesRunning) throw swapError();
  if (enginesRunning(target)) throw engineInUseError();
  // Both names are entries of this folder: it is held so the backup is removed there and only
  // there, whatever has taken the folder's path since.
  std::error_code refused;
  const std::optional<FileHandle> folder = DataFolders::openPath(url, OwnFile::Create::no, refused);
  // The target has to be a direct entry of this folder under a plain name, because the backup is
  // made, restored and removed by name in here.
  if (!folder || Paths::standardised(target.parent_path()) != Paths::standardised(url) ||
      !Paths::isComponent(target.filename().string())) {
    RuntimeMemo::invalidate();
    throw swapError();
  }
  std::optional<std::string> backup;
  if (existsWithoutFollowing(target)) {
    // For a target named "1.2" this gives the prefix, "1.2", "-" and 36 characters of UUID, the
    // form oldVersion() takes apart. The UUID keeps a backup from meeting an older one of the same
    // version.
    const std::string aside =
        std::string(oldPrefix) + target.filename().string() + "-" + newUUIDText();
    try {
      move(target, url / aside);
    } catch (...) {
      RuntimeMemo::invalidate();
      throw swapError();
    }
    // Set only after the move has worked, so the way back below never looks for a backup that
    // wasn't made.
    backup = aside;
  }
  try {
    // Between the two moves nothing is at target. If the process ends here, recoverLeftovers()
    // finds the backup without its version and restores it.
    move(incoming, target);
  } catch (...) {
    // Puts the former engine back. The caller gets the swap error even when this works, as the new
    // engine isn't in place.
    if (backup) {
      try {
        move(url / *backup, target);
      } catch (...) {
        // The next recovery puts the backup back: nothing is at target.
      }
    }
    RuntimeMemo::invalidate();
    throw swapError();
  }
  if (backup) {
    std::error_code ignored;
    // The new engine is already in place, so a failed removal isn't reported; the next recovery
    // finds the version present and removes the backup.
    OwnFile::removeAt(*folder, *backup, ignored);
  }
  RuntimeMemo::invalidate();
}

std::optional<std::string> RuntimeFolder::oldVersion(std::string_view name) {
  if (!name.starts_with(oldPrefix)) return std::nullopt;
  std::string_view rest = name.substr(oldPrefix.size());
  // Read from the end, because a version may hold dashes itself: "1.2-rc-" and a UUID give
  // "1.2-rc". The dash and the UUID take 37 characters, so a longer rest leaves at least one for
  // the version.
  if (rest.size() <= 37) return std::nullopt;
  if (!isUUIDText(rest.substr(rest.size() - 36))) return std::nullopt;
  std::string_view before = rest.substr(0, rest.size() - 36);
  if (before.back() != '-') return std::nullopt;
  std::string_view version = before.substr(0, before.size() - 1);
  if (version.empty() || version.front() == '.') return std::nullopt;
  return std::string(version);
}

bool RuntimeFolder::processesUse(const fs::path& engine) {
  char resolved[PATH_MAX];
  // An engine whose path can't be resolved counts as not in use. Links are resolved because the
  // comparison below is plain text.
  if (::realpath(engine.c_str(), resolved) == nullptr) return false;
  // The closing slash keeps the engine "1.2" from matching a program under "1.20".
  std::string prefix = std::string(resolved) + "/";
  std::optional<std::vector<pid_t>> ids = RunningPrograms::processIDs();
  // Without a process list nothing can be ruled out.
  if (!ids || ids->empty()) return true;
  for (pid_t pid : *ids) {
    std::optional<fs::path> program = RunningPrograms::executable(pid);
    // A process whose program can't be told is passed over and doesn't count as a use.
    if (program && program->native().starts_with(prefix)) return true;
  }
  return false;
}

OmbrelError RuntimeFolder::engineInUseError() {
  return OmbrelError("Quit the games and stores using this engine first.",
                     IssueCode::quitBeforeRepair);
}

bool RuntimeFolder::isVersionName(std::string_view version) {
  // Without "/" and a leading "." the name stays a single visible entry, so ".." is refused as
  // well.
  return !version.empty() && version.find('/') == std::string_view::npos &&
         version.find('\0') == std::string_view::npos && !version.starts_with(".");
}

bool RuntimeFolder::isInstalled(std::string_view version) {
  const std::optional<fs::path> engine = engineURL(version);
  std::error_code error;
  // Goes by the manifest and not by the folder, so a folder without one doesn't count as
  // installed.
  return engine && fs::exists(RuntimeManifest::file(*engine), error);
}

std::optional<fs::path> RuntimeFolder::engineURL(std::string_view version) {
  return Paths::runtime(version);
}

}  // namespace ombrel
