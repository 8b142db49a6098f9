#include "launch/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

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

constexpr std::string_view quittingLine = "quitting\n";

// A descriptor of the kept lock's file that is never closed, so that a mark made as the
// process ends never reaches a file that took its number; and where its mark goes.
std::atomic<int> keptDescriptor{-1};
std::atomic<off_t> keptPidLine{0};
// Set once a quit went ahead, whether or not a lock was kept.
std::atomic<bool> quitting{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the mark is made in signal handlers");

// The file's text, for its two lines; none when it is not a plain file of ours.
std::optional<std::string> lockText(const fs::path& url) {
  // A FIFO, a link or another user's file in the lock's place holds nothing of ours.
  std::error_code error;
  return OwnFile::readText(url, 4096, error);
}

std::optional<pid_t> pidIn(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  std::size_t start = text.find_first_not_of(" \t\r\v\f");
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = text.find_last_not_of(" \t\r\v\f");
  std::string_view number = text.substr(start, end - start + 1);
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

bool saysQuitting(std::string_view text) {
  const std::size_t line = text.find('\n');
  return line != std::string_view::npos && text.substr(line + 1) == quittingLine;
}

InstanceLock::HeldByAnotherCopy heldBy(const fs::path& url) {
  const std::optional<std::string> text = lockText(url);
  if (!text) return {};
  return {.pid = pidIn(*text), .quitting = saysQuitting(*text)};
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
    if (error == EWOULDBLOCK) return heldBy(url);
    return Unavailable{error};
  }
  // A mark a copy that held it before left is wiped with its pid.
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)::pwrite(fd, text.data(), text.size(), 0);
  std::string lockKey = key(url);
  {
    HeldKeys& held = heldKeys();
    std::scoped_lock guard(held.lock);
    held.keys.insert(lockKey);
  }
  Log::info("instance", "lock taken");
  return Acquired{std::shared_ptr<InstanceLock>(
      new InstanceLock(url, fd, lockKey, static_cast<off_t>(text.size())))};
}

InstanceLock::Outcome InstanceLock::acquireOnceQuit(const fs::path& url,
                                                    std::chrono::milliseconds within) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + within;
  for (;;) {
    Outcome outcome = acquire(url);
    const auto* held = std::get_if<HeldByAnotherCopy>(&outcome);
    if (!held || !held->quitting || Clock::now() >= deadline) return outcome;
    // A lock gives no word when it is let go; a quit takes seconds, so a look every 20 ms
    // costs nothing and loses none of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void InstanceLock::markQuitting() const noexcept {
  const int saved = errno;
  [[maybe_unused]] const ssize_t written =
      ::pwrite(descriptor_, quittingLine.data(), quittingLine.size(), pidLine_);
  errno = saved;
}

void InstanceLock::keepForLife(const InstanceLock& lock) {
  const int kept = ::fcntl(lock.descriptor_, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) return;
  // No mark is under way before the quit, so the one it replaces (a test's) can go.
  const int before = keptDescriptor.exchange(-1);
  if (before >= 0) ::close(before);
  keptPidLine.store(lock.pidLine_);
  keptDescriptor.store(kept);
}

void InstanceLock::markThisCopyQuitting() noexcept {
  quitting.store(true);
  const int fd = keptDescriptor.load();
  if (fd < 0) return;
  const int saved = errno;
  [[maybe_unused]] const ssize_t written =
      ::pwrite(fd, quittingLine.data(), quittingLine.size(), keptPidLine.load());
  errno = saved;
}

bool InstanceLock::thisCopyQuits() noexcept { return quitting.load(); }

void InstanceLock::forgetQuittingForTesting() noexcept { quitting.store(false); }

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
  const std::optional<std::string> text = lockText(url);
  if (!text) return std::nullopt;
  return pidIn(*text);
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
