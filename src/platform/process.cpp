#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/left_out_buses.h"

extern char** environ;

namespace ombrel {

namespace {

// From linux/ioprio.h, which not every distribution's headers carry.
constexpr int kIOPrioWhoProcess = 1;
constexpr int kIOPrioClassIdle = 3;
constexpr int kIOPrioClassShift = 13;

struct Scheduling {
  int nice = 0;
  bool idle = false;  // SCHED_IDLE and the idle I/O class
};

std::optional<Scheduling> scheduling(std::optional<QualityOfService> qos) {
  if (!qos) return std::nullopt;
  switch (*qos) {
    case QualityOfService::userInteractive:
    case QualityOfService::userInitiated:
      return std::nullopt;
    case QualityOfService::utility:
      return Scheduling{10, false};
    case QualityOfService::background:
      return Scheduling{19, true};
  }
  return std::nullopt;
}

// Applies to the calling thread only; a child started from it inherits the settings
// before it runs a single instruction of the new program. Each step is best effort.
void applyToThisThread(const Scheduling& wanted) {
  auto thread = static_cast<id_t>(gettid());
  errno = 0;
  int current = getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && wanted.nice > current) setpriority(PRIO_PROCESS, thread, wanted.nice);
  if (wanted.idle) {
    sched_param parameters{};
    parameters.sched_priority = 0;
    sched_setscheduler(0, SCHED_IDLE, &parameters);
    syscall(SYS_ioprio_set, kIOPrioWhoProcess, 0, kIOPrioClassIdle << kIOPrioClassShift);
  }
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

void check(int error, const char* what) {
  if (error != 0) throw std::system_error(error, std::generic_category(), what);
}

void routeStream(posix_spawn_file_actions_t* actions, int source, int target, int nullFlags) {
  if (source >= 0) {
    check(posix_spawn_file_actions_adddup2(actions, source, target), "posix_spawn setup");
  } else {
    check(posix_spawn_file_actions_addopen(actions, target, "/dev/null", nullFlags, 0),
          "posix_spawn setup");
  }
}

// Everything the program needs between fork and exec, prepared beforehand: the forked
// processes only make system calls, since another thread of the app may hold any lock at
// the moment of the fork.
struct ChildSetup {
  const char* executable = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int standardOutput = -1;
  int standardError = -1;
  const char* directory = nullptr;
  int directoryFolder = -1;
  std::optional<Scheduling> scheduling;
  // The watcher, the program's parent.
  pid_t parent = 0;
  // Close-on-exec; the program writes its errno here when it can't become the program.
  int errorPipe = -1;
};

[[noreturn]] void failInChild(int errorPipe, int error) {
  while (::write(errorPipe, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

void routeInChild(const ChildSetup& setup, int source, int target, int nullFlags) {
  if (source == target) {
    // dup2 onto itself would keep close-on-exec.
    int flags = ::fcntl(source, F_GETFD);
    if (flags < 0 || ::fcntl(source, F_SETFD, flags & ~FD_CLOEXEC) < 0) {
      failInChild(setup.errorPipe, errno);
    }
    return;
  }
  int fd = source;
  if (fd < 0) {
    // by-path: the system's folders
    fd = ::open("/dev/null", nullFlags);
    if (fd < 0) failInChild(setup.errorPipe, errno);
  }
  if (::dup2(fd, target) < 0) failInChild(setup.errorPipe, errno);
  if (source < 0 && fd != target) ::close(fd);
}

void closeAbove(int first, int last) {
  if (first > last) return;
  if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
  for (int fd = first; fd <= last && fd < 65536; ++fd) ::close(fd);
}

// Closes every descriptor but those given, which must be in ascending order.
void closeAllBut(std::initializer_list<int> kept) {
  int from = 0;
  for (int fd : kept) {
    closeAbove(from, fd - 1);
    from = fd + 1;
  }
  closeAbove(from, std::numeric_limits<int>::max());
}

[[noreturn]] void becomeProgram(const ChildSetup& setup) {
  // A group of its own, which whatever the program starts joins unless it leaves it.
  if (::setpgid(0, 0) != 0) failInChild(setup.errorPipe, errno);
  // Ends the program should its watcher be killed.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failInChild(setup.errorPipe, errno);
  // The watcher ended before the line above; nobody would ever end this program.
  if (::getppid() != setup.parent) ::_exit(127);

  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (setup.scheduling) applyToThisThread(*setup.scheduling);
  routeInChild(setup, -1, STDIN_FILENO, O_RDONLY);
  routeInChild(setup, setup.standardOutput, STDOUT_FILENO, O_WRONLY);
  routeInChild(setup, setup.standardError, STDERR_FILENO, O_WRONLY);
  if (setup.directoryFolder >= 0) {
    if (::fchdir(setup.directoryFolder) != 0) failInChild(setup.errorPipe, errno);
  } else if (setup.directory != nullptr && ::chdir(setup.directory) != 0) {
    failInChild(setup.errorPipe, errno);
  }
  // Descriptors that a library opened without close-on-exec stay with the app.
  closeAllBut({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, setup.errorPipe});
  ::execve(setup.executable, setup.argv, setup.envp);
  failInChild(setup.errorPipe, errno);
}

bool writeWhole(int fd, const void* data, std::size_t size) {
  const char* from = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = ::write(fd, from, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    from += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// How many bytes of `size` arrived before the end of the stream.
std::size_t readWhole(int fd, void* data, std::size_t size) {
  char* into = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t done = ::read(fd, into + got, size - got);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    got += static_cast<std::size_t>(done);
  }
  return got;
}

// What the watcher tells the app once the program was started: its pid, and the error that
// kept it from starting (0 when it runs). The program's wait status follows once it ended.
struct Started {
  pid_t pid = -1;
  int error = 0;
};

// The commands the app sends its watcher.
constexpr char kTerminate = 'T';
constexpr char kKill = 'K';

std::optional<pid_t> number(const char* text, const char* end) {
  pid_t value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop == text) return std::nullopt;
  return value;
}

// The processes whose parent is `parent`, at most `most` of them into `found`; how many.
// Read from /proc with system calls only and no memory taken.
std::size_t childrenOf(pid_t parent, pid_t* found, std::size_t most) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  std::size_t count = 0;
  alignas(dirent64) char entries[8192];
  for (;;) {
    const ssize_t size = ::getdents64(proc, entries, sizeof entries);
    if (size <= 0) break;
    for (ssize_t at = 0; at < size && count < most;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      const std::size_t length = ::strnlen(name, 16);
      const std::optional<pid_t> pid = number(name, name + length);
      if (!pid || length >= 16) continue;
      char path[32];
      std::memcpy(path, name, length);
      std::memcpy(path + length, "/stat", 6);
      const int file = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
      if (file < 0) continue;
      char stat[1024];
      const std::size_t got = readWhole(file, stat, sizeof stat);
      ::close(file);
      // "pid (name) state ppid …"; the name may hold any byte, so its last ")" ends it.
      const char* close = nullptr;
      for (std::size_t i = got; i-- > 0;) {
        if (stat[i] == ')') {
          close = stat + i;
          break;
        }
      }
      if (close == nullptr || close + 4 >= stat + got) continue;
      const char* ppid = close + 4;
      const char* ppidEnd = static_cast<const char*>(std::memchr(ppid, ' ', stat + got - ppid));
      if (number(ppid, ppidEnd != nullptr ? ppidEnd : stat + got) == parent) found[count++] = *pid;
    }
    if (count >= most) break;
  }
  ::close(proc);
  return count;
}

// Kills and collects every process in the watcher's care: the program's group, then each
// child, over and over, since a killed child hands its own children to the watcher, until
// none is left. The program's status goes into `status` when it is collected here.
void endEverything(pid_t program, bool& collected, int& status) {
  if (!collected) ::kill(-program, SIGKILL);
  const pid_t self = ::getpid();
  for (;;) {
    pid_t children[256];
    const std::size_t count = childrenOf(self, children, std::size(children));
    for (std::size_t i = 0; i < count; ++i) ::kill(children[i], SIGKILL);
    int ended = 0;
    const pid_t reaped = ::waitpid(-1, &ended, 0);
    if (reaped < 0 && errno == EINTR) continue;
    if (reaped < 0) return;  // ECHILD: nothing is left
    if (reaped == program && !collected) {
      collected = true;
      status = ended;
    }
  }
}

// The watcher: the parent of the program and the reaper of everything it starts, which
// comes to it whenever a parent of it ends first, whatever session or group it took. It
// ends all of it once the program has ended, once the app closes its end of `control` (the
// program's handle went) or once the app has ended however it ended, and tells the app on
// `report` how the program ended. It only makes system calls: it was forked from an app
// with other threads. Its signals stay blocked, so only SIGKILL ends it sooner.
[[noreturn]] void watchProgram(ChildSetup setup, int control, int report) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  sigset_t childEnded;
  sigemptyset(&childEnded);
  sigaddset(&childEnded, SIGCHLD);
  const int ends = ::signalfd(-1, &childEnded, SFD_CLOEXEC);
  int errors[2];
  if (ends < 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
    const Started failed{-1, errno};
    writeWhole(report, &failed, sizeof failed);
    ::_exit(0);
  }
  if (errors[1] <= STDERR_FILENO) {
    // Standard streams the app closed would take the pipe's place in the program.
    const int moved = ::fcntl(errors[1], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(errors[1]);
    errors[1] = moved;
  }
  setup.errorPipe = errors[1];
  setup.parent = ::getpid();
  const pid_t program = ::fork();
  if (program == 0) becomeProgram(setup);
  if (program < 0) {
    const Started failed{-1, errno};
    writeWhole(report, &failed, sizeof failed);
    ::_exit(0);
  }
  // Whichever of the two calls comes first makes the program's group.
  ::setpgid(program, program);
  ::close(errors[1]);
  // Nothing of the app's stays open here.
  int kept[] = {control, report, ends, errors[0]};
  std::sort(std::begin(kept), std::end(kept));
  closeAllBut({kept[0], kept[1], kept[2], kept[3]});
  int childError = 0;
  const bool failed = readWhole(errors[0], &childError, sizeof childError) > 0;
  ::close(errors[0]);
  const Started started{program, failed ? childError : 0};
  bool collected = false;
  int status = 0;
  if (failed) {
    endEverything(program, collected, status);
    writeWhole(report, &started, sizeof started);
    ::_exit(0);
  }
  writeWhole(report, &started, sizeof started);
  while (!collected) {
    pollfd waits[2] = {{control, POLLIN, 0}, {ends, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waits[1].revents != 0) {
      signalfd_siginfo told{};
      (void)readWhole(ends, &told, sizeof told);
      int ended = 0;
      for (pid_t reaped; (reaped = ::waitpid(-1, &ended, WNOHANG)) > 0;) {
        if (reaped == program) {
          collected = true;
          status = ended;
        }
      }
    }
    if (collected) break;
    if (waits[0].revents != 0) {
      char command = 0;
      const ssize_t got = ::read(control, &command, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the handle or the app is gone
      ::kill(-program, command == kKill ? SIGKILL : SIGTERM);
    }
  }
  endEverything(program, collected, status);
  if (collected) writeWhole(report, &status, sizeof status);
  ::_exit(0);
}

struct EndingWithApp {
  pid_t pid = -1;
  pid_t watcher = -1;
  // The app's end of the watcher's commands; closing it ends everything in its care.
  int control = -1;
  // The watcher's report of the program's end.
  int report = -1;
};

// Forks the watcher, which starts the program; returns both, or throws the error that kept
// the program from starting.
EndingWithApp startEndingWithApp(const ChildSetup& setup, const std::string& shownName) {
  int control[2];
  if (::pipe2(control, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(control[0]);
    ::close(control[1]);
    throw std::system_error(error, std::generic_category(), "pipe");
  }
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // No handler of the app may run in the watcher or the program before it has reset them.
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::close(control[1]);
    ::close(report[0]);
    watchProgram(setup, control[0], report[1]);
  }
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(control[0]);
  ::close(report[1]);
  Started started;
  const bool told = watcher > 0 && readWhole(report[0], &started, sizeof started) == sizeof started;
  if (!told || started.error != 0 || started.pid <= 0) {
    ::close(control[1]);
    ::close(report[0]);
    if (watcher > 0) {
      while (::waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    const int error = watcher < 0 ? forkError : told && started.error != 0 ? started.error : ECHILD;
    throw std::system_error(error, std::generic_category(), "Couldn’t start " + shownName);
  }
  return {started.pid, watcher, control[1], report[0]};
}

ExitStatus decode(int status) {
  if (WIFSIGNALED(status)) return ExitStatus::signalled(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

}  // namespace

struct Process::State {
  pid_t pid = -1;
  // For a program that ends with the app: its watcher, the pipe of commands that keeps the
  // watcher waiting and the watcher's report; -1 otherwise.
  pid_t watcher = -1;
  int control = -1;
  int report = -1;
  // Guards ended and control: once the child is reaped its pid may belong to another
  // process, so no signal is sent after that.
  std::mutex mutex;
  std::optional<ExitStatus> ended;

  ~State() {
    endGroup();
    if (report >= 0) ::close(report);
  }

  // Signals the program; one that ends with the app has its group signalled by its watcher,
  // which knows whether the program's pid is still its own. Call with mutex held.
  void signal(int number) const {
    if (ended) return;
    if (watcher <= 0) {
      ::kill(pid, number);
    } else if (control >= 0) {
      const char command = number == SIGKILL ? kKill : kTerminate;
      writeWhole(control, &command, 1);
    }
  }

  // Call with mutex held.
  void reapIfEnded() {
    if (ended) return;
    if (watcher > 0) {
      // The watcher writes the program's status once it and everything it started is gone.
      pollfd told{report, POLLIN, 0};
      if (::poll(&told, 1, 0) <= 0) return;
      int status = 0;
      // No status: the watcher was killed, and the program with it.
      ended = readWhole(report, &status, sizeof status) == sizeof status ? decode(status)
                                                                         : ExitStatus::exited(-1);
      endGroup();
      return;
    }
    int status = 0;
    pid_t result;
    do {
      result = waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid) {
      ended = decode(status);
    } else if (result < 0) {
      // ECHILD: reaped elsewhere; there is no status to report.
      ended = ExitStatus::exited(-1);
    }
  }

  // Lets the watcher end everything in its care, and collects the watcher once it has.
  void endGroup() {
    if (control < 0) return;
    ::close(control);
    control = -1;
    std::thread([watcher = watcher] {
      while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
};

Process Process::start(const Options& options) {
  std::string executable = std::filesystem::absolute(options.executable).string();

  std::vector<std::string> argumentTexts;
  argumentTexts.reserve(options.arguments.size() + 1);
  argumentTexts.push_back(executable);
  argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // A bus the app left out is left out by what it starts too, whatever environment it gets.
  const std::optional<std::map<std::string, std::string>> environment =
      LeftOutBuses::forChild(options.environment);
  std::vector<std::string> environmentTexts;
  std::vector<char*> envp;
  if (environment) {
    for (const auto& [name, value] : *environment) {
      environmentTexts.push_back(name + "=" + value);
    }
    for (auto& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);
  }

  if (options.lifetime == ChildLifetime::endsWithApp) {
    std::string directory = options.directory ? options.directory->string() : std::string();
    ChildSetup setup;
    setup.executable = executable.c_str();
    setup.argv = argv.data();
    setup.envp = environment ? envp.data() : environ;
    setup.standardOutput = options.standardOutput;
    setup.standardError = options.standardError;
    setup.directory = options.directory ? directory.c_str() : nullptr;
    setup.directoryFolder = options.directoryFolder;
    setup.scheduling = scheduling(options.qos);
    const EndingWithApp started = startEndingWithApp(setup, options.executable.string());
    auto state = std::make_unique<State>();
    state->pid = started.pid;
    state->watcher = started.watcher;
    state->control = started.control;
    state->report = started.report;
    return Process(std::move(state));
  }

  SpawnActions actions;
  check(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        "posix_spawn setup");
  routeStream(actions.get(), options.standardOutput, STDOUT_FILENO, O_WRONLY);
  routeStream(actions.get(), options.standardError, STDERR_FILENO, O_WRONLY);
  if (options.directoryFolder >= 0) {
    check(posix_spawn_file_actions_addfchdir_np(actions.get(), options.directoryFolder),
          "posix_spawn setup");
  } else if (options.directory) {
    check(posix_spawn_file_actions_addchdir_np(actions.get(), options.directory->c_str()),
          "posix_spawn setup");
  }
  // Descriptors that a library opened without close-on-exec stay with us.
  check(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1),
        "posix_spawn setup");

  SpawnAttributes attributes;
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t allSignals;
  sigfillset(&allSignals);
  sigdelset(&allSignals, SIGKILL);
  sigdelset(&allSignals, SIGSTOP);
  check(posix_spawnattr_setsigmask(attributes.get(), &noSignals), "posix_spawn setup");
  check(posix_spawnattr_setsigdefault(attributes.get(), &allSignals), "posix_spawn setup");
  // A session of its own: the terminal's or the app's session ending (a quit, a hang-up)
  // never reaches a program that goes on by itself, such as a game.
  check(posix_spawnattr_setflags(attributes.get(),
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID),
        "posix_spawn setup");

  pid_t pid = -1;
  auto spawn = [&] {
    return posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(),
                       environment ? envp.data() : environ);
  };
  int error = 0;
  if (auto wanted = scheduling(options.qos)) {
    // A lowered priority can't be raised again, so it is taken by a thread that exists
    // only to start this one program.
    std::thread starter([&] {
      applyToThisThread(*wanted);
      error = spawn();
    });
    starter.join();
  } else {
    error = spawn();
  }
  if (error != 0) {
    throw std::system_error(error, std::generic_category(),
                            "Couldn’t start " + options.executable.string());
  }
  auto state = std::make_unique<State>();
  state->pid = pid;
  return Process(std::move(state));
}

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Process gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

Process::~Process() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->reapIfEnded();
  if (state_->ended) return;
  // Work of the app's own has no one left to use it: its watcher ends it with all it started.
  if (state_->watcher > 0) {
    state_->endGroup();
    return;
  }
  lock.unlock();
  // Nobody waits for it any more; collect it when it ends so it leaves no zombie.
  std::thread([state = std::shared_ptr<State>(std::move(state_))] {
    while (waitpid(state->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

pid_t Process::pid() const { return state_->pid; }

bool Process::isRunning() { return !exitStatus(); }

std::optional<ExitStatus> Process::exitStatus() {
  std::scoped_lock lock(state_->mutex);
  state_->reapIfEnded();
  return state_->ended;
}

ExitStatus Process::wait() {
  if (state_->watcher > 0) {
    // The report stays open as long as the handle does, so it is waited on unlocked.
    pollfd told{state_->report, POLLIN, 0};
    while (::poll(&told, 1, -1) < 0 && errno == EINTR) {
    }
  } else {
    // Wait without reaping, so the pid stays ours for signals sent meanwhile.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
  }
  std::scoped_lock lock(state_->mutex);
  state_->reapIfEnded();
  return *state_->ended;
}

void Process::terminate() {
  std::scoped_lock lock(state_->mutex);
  state_->reapIfEnded();
  state_->signal(SIGTERM);
}

void Process::kill() {
  std::scoped_lock lock(state_->mutex);
  state_->reapIfEnded();
  state_->signal(SIGKILL);
}

void runThisThreadAs(QualityOfService qos) {
  if (auto wanted = scheduling(qos)) applyToThisThread(*wanted);
}

}  // namespace ombrel
