// The single-instance lock: an exclusive flock on ".instance.lock" in the data root, held
// for the app's whole life, so only one copy works on a data folder. A second copy that
// finds it held brings the running copy to the front and quits; the readiness check asks
// whether another copy holds it. The file holds the holder's pid on its first line and, once
// the holder has begun to quit, "quitting" on the second: a copy started then waits for it to
// end rather than hand its links to a copy that is going.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/instance_lock_check.h"

namespace ombrel {

class InstanceLock {
 public:
  struct Acquired {
    std::shared_ptr<InstanceLock> lock;
  };
  struct HeldByAnotherCopy {
    // The pid written in the file, when it can be read.
    std::optional<pid_t> pid;
    // The file says the holder has begun to quit.
    bool quitting = false;
  };
  struct Unavailable {
    int error = 0;
  };
  using Outcome = std::variant<Acquired, HeldByAnotherCopy, Unavailable>;

  // The data root's ".instance.lock".
  static std::filesystem::path defaultURL();

  // Creates the file (0600, its folder 0700) and takes the lock without waiting; writes this
  // process's pid into it. A file that is a link, not a plain file with one link, or a mount
  // point (a file bound in its place) is refused.
  static Outcome acquire(const std::filesystem::path& url);
  // The same, but where the holder says it is quitting, tried again until it has let go or
  // `within` has passed: the outcome of the last try. One whose file no longer says so (a
  // copy that took the lock since) is not waited for.
  static Outcome acquireOnceQuit(const std::filesystem::path& url,
                                 std::chrono::milliseconds within);
  // Another process holds the lock; never creates the file or leaves a lock behind, and a
  // lock this process holds is not another copy's.
  static bool isHeldByAnotherCopy(const std::filesystem::path& url);
  // The positive decimal pid written on the file's first line.
  static std::optional<pid_t> ownerPID(const std::filesystem::path& url);

  // Writes "quitting" under the pid. Signal-safe.
  void markQuitting() const noexcept;
  // The lock this process holds to its end, which markThisCopyQuitting() marks; a later
  // one kept takes its place.
  static void keepForLife(const InstanceLock& lock);
  // This copy goes: marks the kept lock's file (nothing to mark without one) and, from then
  // on, thisCopyQuits() answers true. Signal-safe, and safe at any point of the process's end.
  static void markThisCopyQuitting() noexcept;
  // Whether markThisCopyQuitting() ran in this process. Signal-safe.
  static bool thisCopyQuits() noexcept;
  // For tests that quit in a process that goes on: it is no longer going.
  static void forgetQuittingForTesting() noexcept;

  // The lock file's key: its folder's real path, "/", its name.
  static std::string key(const std::filesystem::path& url);

  // Releases the lock; the file and its text stay.
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  const std::filesystem::path& url() const { return url_; }
  int descriptor() const { return descriptor_; }

 private:
  InstanceLock(std::filesystem::path url, int descriptor, std::string key, off_t pidLine)
      : url_(std::move(url)), descriptor_(descriptor), key_(std::move(key)), pidLine_(pidLine) {}

  std::filesystem::path url_;
  int descriptor_;
  std::string key_;
  // Where the line after the pid starts.
  off_t pidLine_;
};

// The readiness check's question, answered by the lock file.
class FlockInstanceLockCheck final : public InstanceLockCheck {
 public:
  explicit FlockInstanceLockCheck(std::filesystem::path url = InstanceLock::defaultURL())
      : url_(std::move(url)) {}
  bool heldElsewhere() const override { return InstanceLock::isHeldByAnotherCopy(url_); }

 private:
  std::filesystem::path url_;
};

}  // namespace ombrel
