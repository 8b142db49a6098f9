#include "support/child_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ombrel::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Sets the child's parent-death signal, which posix_spawn can't, and execs the program.
constexpr const char* kLauncher = "/usr/bin/setpriv";

int millisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// The descriptor is readable (or has hung up) before the deadline.
bool readableBy(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd wanted{fd, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, millisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace

SpawnedChild::SpawnedChild(const Spawn& spawn) {
  if (spawn.arguments.empty()) throw std::runtime_error("A child was asked for with no program.");
  if (::access(kLauncher, X_OK) != 0)
    throw std::runtime_error(std::string(kLauncher) +
                             " is not installed (Debian package util-linux): a child of the "
                             "test could outlive it.");
  std::vector<std::string> arguments = {kLauncher, "--pdeathsig", "KILL", "--"};
  arguments.insert(arguments.end(), spawn.arguments.begin(), spawn.arguments.end());
  std::vector<std::string> environment;
  if (spawn.environment) {
    environment = *spawn.environment;
  } else {
    for (char** each = environ; *each != nullptr; ++each) environment.emplace_back(*each);
  }
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);

  // Each descriptor handed over is first copied above any number the child is given, so one
  // dup2 never overwrites the source of another; the copies close at the exec.
  std::vector<int> copies;
  auto closeCopies = [&] {
    for (int copy : copies) ::close(copy);
  };
  int highest = 2;
  for (const auto& [from, to] : spawn.descriptors) highest = std::max(highest, to);
  for (const auto& [from, to] : spawn.descriptors) {
    const int copy = ::fcntl(from, F_DUPFD_CLOEXEC, highest + 1);
    if (copy < 0) {
      closeCopies();
      throw std::runtime_error("A descriptor for a child could not be copied.");
    }
    copies.push_back(copy);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  bool standard[3] = {false, false, false};
  for (std::size_t i = 0; i < spawn.descriptors.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, copies[i], spawn.descriptors[i].second);
    if (spawn.descriptors[i].second <= 2) standard[spawn.descriptors[i].second] = true;
  }
  // A standard descriptor left closed would be the next file the child opens.
  for (int fd = 0; fd <= 2; ++fd)
    if (!standard[fd])
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Signals this process blocks or ignores are the child's own business again.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (spawn.ownSession) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  const int failed = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  closeCopies();
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error("Could not start " + spawn.arguments[0] + ": " +
                             std::strerror(failed) + ".");
  }
  ended_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

SpawnedChild::~SpawnedChild() {
  if (pid_ > 0 && !status_) kill();
  if (ended_ >= 0) ::close(ended_);
}

std::optional<int> SpawnedChild::endsWithin(std::chrono::milliseconds limit) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  if (ended_ >= 0) {
    if (!readableBy(ended_, deadline)) return std::nullopt;
  }
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, ended_ >= 0 ? 0 : WNOHANG);
    if (got == pid_) {
      status_ = status;
      return status_;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Someone else reaped it: it ended, with a status nobody can tell now.
      status_ = -1;
      return status_;
    }
    // Without a pidfd (an old kernel) the wait is a look every few milliseconds.
    if (millisecondsLeft(deadline) == 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool SpawnedChild::stopsWithin(std::chrono::milliseconds limit) {
  if (pid_ <= 0 || status_) return false;
  // The kernel has no descriptor that wakes on a stop: a look every millisecond until it shows.
  const auto deadline = Clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG) == 0 &&
        info.si_pid == pid_)
      return true;
    if (millisecondsLeft(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool SpawnedChild::kill(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return true;
  if (status_) return true;
  // The group first (the child leads it), then the child itself should it have left it.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  return endsWithin(limit).has_value();
}

std::optional<std::string> readWithin(int fd, std::chrono::milliseconds limit,
                                      std::optional<char> until) {
  const auto deadline = Clock::now() + limit;
  std::string got;
  char buffer[4096];
  for (;;) {
    if (!readableBy(fd, deadline)) return std::nullopt;
    const ssize_t count = ::read(fd, buffer, until ? 1 : sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(count));
    if (until && got.back() == *until) return got;
  }
}

std::string describeWaitStatus(int status) {
  if (status == -1) return "ended, its status reaped elsewhere";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = ::strsignal(WTERMSIG(status));
    return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           (name ? name : "unknown") + ")";
  }
  return "ended with wait status " + std::to_string(status);
}

}  // namespace ombrel::testing
