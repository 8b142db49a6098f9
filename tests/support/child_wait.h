// Programs a test starts at once with posix_spawn (nothing of this process runs in the child
// between its fork and its exec, so it can't wait on a lock another thread held), and waits on
// them and their pipes that always end within a bound.
//
// Each child ends with the test program however that ends (a crash, ctest's kill): it starts
// through util-linux's setpriv, which gives it the parent-death signal posix_spawn can't. The
// kernel sends that signal once the thread that started the child ends, so a child is started
// from a thread that outlives it (the test's own, or one that waits for it).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::testing {

struct Spawn {
  // The program (a path) first, then its arguments.
  std::vector<std::string> arguments;
  // The child's whole environment; this process's own when absent.
  std::optional<std::vector<std::string>> environment{};
  // Descriptors of this process handed to the child as the numbers given; standard input,
  // output and error not handed are the null device, and the child gets no other descriptor.
  std::vector<std::pair<int, int>> descriptors{};
  // A session of its own (which is also a group of its own), else a process group of its own.
  bool ownSession = false;
};

class SpawnedChild {
 public:
  // Throws std::runtime_error saying why when the program can't be started.
  explicit SpawnedChild(const Spawn& spawn);
  ~SpawnedChild();
  SpawnedChild(const SpawnedChild&) = delete;
  SpawnedChild& operator=(const SpawnedChild&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once it has ended within limit; none while it runs on.
  std::optional<int> endsWithin(std::chrono::milliseconds limit);
  // Once it has stopped (SIGSTOP) within limit; false when it didn't.
  bool stopsWithin(std::chrono::milliseconds limit);
  // Kills its process group and reaps it; false when it hadn't ended within limit even so.
  bool kill(std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool ended() const { return status_.has_value(); }

 private:
  pid_t pid_ = -1;
  int ended_ = -1;  // pidfd
  std::optional<int> status_;
};

// What the pipe gave within limit, up to its end (or, when `until` is given, up to and
// including the first such character); none when the limit passed first.
std::optional<std::string> readWithin(int fd, std::chrono::milliseconds limit,
                                      std::optional<char> until = std::nullopt);

// "exited with status 3" / "was ended by signal 9 (Killed)".
std::string describeWaitStatus(int status);

}  // namespace ombrel::testing
