#include "launch/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>

#include "base/log.h"
#include "base/own_folders.h"
#include "base/path_text.h"
#include "base/paths.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "platform/own_file.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

struct HeldKeys {
  // Guards keys.
  std::mutex lock;
  std::set<std::string> keys;
};

HeldKeys& heldKeys() {
  static auto* held = new HeldKeys();
  return *held;
}

bool holdsKey(const std::string& key) {
  HeldKeys& held = heldKeys();
  std::scoped_lock guard(held.lock);
  return held.keys.contains(key);
}

}  // namespace

fs::path InstanceLock::defaultURL() { return Paths::file(".instance.lock"); }

std::string InstanceLock::key(const fs::path& url) {
  fs::path standard = Paths::standardised(url);
  std::string folder = canonicalPath(standard.parent_path());
  std::error_code error;
  if (fs::exists(standard.parent_path(), error)) return folder + standard.filename().string();
  return standard.string();
}

InstanceLock::Outcome InstanceLock::acquire(const fs::path& url) {
  try {
    makeFolders(url.parent_path(), fs::perms::owner_all);
  } catch (const std::exception&) {
    // open() decides.
  }
  // Through its held folder: a link in the folder's place or at the lock is refused.
  std::error_code opened;
  std::optional<FileHandle> file = Paths::openFileAt(
      url, {.access = OwnFile::Access::readWrite, .create = true}, opened);
  if (!file) {
    const int error = opened.value();
    // Something other than a plain file of ours is at the lock's place; a link says ELOOP.
    if (error == EPERM || error == EINVAL || error == EISDIR)
      Log::error("instance", "lock refused", {{"reason", "not a plain file"}});
    // A file bound in the lock's place is another file system's, never the app's to write.
    if (error == EXDEV) Log::error("instance", "lock refused", {{"reason", "a mount point"}});
    return Unavailable{error};
  }
  int fd = file->release();
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_nlink != 1) {
    ::close(fd);
    Log::error("instance", "lock refused", {{"reason", "not a plain file"}});
    return Unavailable{EPERM};
  }
  int error = FileLocking::shared()->tryExclusive(fd);
  if (error != 0) {
    ::close(fd);
    if (error == EWOULDBLOCK) return HeldByAnotherCopy{ownerPID(url)};
    return Unavailable{error};
  }
  if (::ftruncate(fd, 0) == 0) {
    std::string text = std::to_string(::getpid()) + "\n";
    (void)::pwrite(fd, text.data(), text.size(), 0);
  }
  std::string lockKey = key(url);
  {
    HeldKeys& held = heldKeys();
    std::scoped_lock guard(held.lock);
    held.keys.insert(lockKey);
  }
  Log::info("instance", "lock taken");
  return Acquired{std::shared_ptr<InstanceLock>(new InstanceLock(url, fd, lockKey))};
}

InstanceLock::~InstanceLock() {
  {
    HeldKeys& held = heldKeys();
    std::scoped_lock guard(held.lock);
    held.keys.erase(key_);
  }
  ::flock(descriptor_, LOCK_UN);
  ::close(descriptor_);
}

std::optional<pid_t> InstanceLock::ownerPID(const fs::path& url) {
  // A FIFO, a link or another user's file in the lock's place holds no pid of ours.
  std::error_code error;
  const std::optional<std::string> read = OwnFile::readText(url, 4096, error);
  if (!read) return std::nullopt;
  const std::string& text = *read;
  std::size_t start = text.find_first_not_of(" \t\n\r\v\f");
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = text.find_last_not_of(" \t\n\r\v\f");
  std::string_view number = std::string_view(text).substr(start, end - start + 1);
  if (number.front() == '+') {
    number.remove_prefix(1);
    if (number.empty() || number.front() == '-' || number.front() == '+') return std::nullopt;
  }
  pid_t pid = 0;
  auto [stop, failure] = std::from_chars(number.data(), number.data() + number.size(), pid);
  if (failure != std::errc() || stop != number.data() + number.size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

bool InstanceLock::isHeldByAnotherCopy(const fs::path& url) {
  if (holdsKey(key(url))) return false;
  // Never waits on what sits in the file's place (a FIFO would block the open).
  int fd = ::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(fd);
    return false;
  }
  int error = FileLocking::shared()->tryExclusive(fd);
  if (error == 0) ::flock(fd, LOCK_UN);
  ::close(fd);
  return error == EWOULDBLOCK;
}

}  // namespace ombrel
