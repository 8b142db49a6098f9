#include "platform/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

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

// PR_SET_PDEATHSIG fires when the *thread* that forked the child ends, not the process, so
// every child that must end with the app is forked by this one thread, which lives as long
// as the process does.
class Spawner {
 public:
  // The spawner of this process; a child forked from the app gets one of its own, since
  // the thread was not copied into it.
  static Spawner& current() {
    static std::mutex creation;
    static Spawner* spawner = nullptr;
    static pid_t owner = 0;
    std::scoped_lock lock(creation);
    if (spawner == nullptr || owner != ::getpid()) {
      // Never destroyed: the thread waits on it until the process ends.
      spawner = new Spawner;
      owner = ::getpid();
      std::thread([spawner = spawner] { spawner->serve(); }).detach();
    }
    return *spawner;
  }

  // Runs the task on the spawner's thread and returns once it has run. The task must not
  // throw.
  void run(const std::function<void()>& task) {
    Job job{task};
    {
      std::scoped_lock lock(lock_);
      pending_.push_back(&job);
    }
    changed_.notify_all();
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return job.done; });
  }

 private:
  struct Job {
    const std::function<void()>& task;
    bool done = false;
  };

  void serve() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [&] { return !pending_.empty(); });
        job = pending_.front();
        pending_.pop_front();
      }
      job->task();
      {
        std::scoped_lock lock(lock_);
        job->done = true;
      }
      changed_.notify_all();
    }
  }

  // Guards pending_ and the done flags of the jobs in it.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Job*> pending_;
};

// Everything the child needs between fork and exec, prepared beforehand: the child only
// makes system calls, since another thread may hold any lock at the moment of the fork.
struct ChildSetup {
  const char* executable = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int standardOutput = -1;
  int standardError = -1;
  const char* directory = nullptr;
  std::optional<Scheduling> scheduling;
  pid_t parent = 0;
  // The process group to join: its watcher's.
  pid_t group = 0;
  // Close-on-exec; the child writes its errno here when it can't become the program.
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

[[noreturn]] void becomeProgram(const ChildSetup& setup) {
  // The watcher's group, which whatever the program starts joins too: tar -z, for one, forks
  // a copy of itself that reads the archive and keeps no death signal.
  if (::setpgid(0, setup.group) != 0) failInChild(setup.errorPipe, errno);
  // Ends this child when the spawner's thread ends, which is when the app ends.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failInChild(setup.errorPipe, errno);
  // The app ended before the line above; nobody would ever end this child.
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
  if (setup.directory != nullptr && ::chdir(setup.directory) != 0) {
    failInChild(setup.errorPipe, errno);
  }
  // Descriptors that a library opened without close-on-exec stay with the app.
  closeAbove(STDERR_FILENO + 1, setup.errorPipe - 1);
  closeAbove(setup.errorPipe + 1, std::numeric_limits<int>::max());
  ::execve(setup.executable, setup.argv, setup.envp);
  failInChild(setup.errorPipe, errno);
}

// The watcher of a program's group, forked before it: it leads the group the program joins,
// so the group's id can't pass to another process while it waits, and kills the whole group
// once the app closes its end of the pipe, because the program was collected, or because
// the app ended however it ended, even before the program had started. Its signals stay
// blocked, so only SIGKILL ends it sooner.
[[noreturn]] void watchGroup(int lifeRead) {
  ::setpgid(0, 0);
  if (lifeRead > 0) closeAbove(0, lifeRead - 1);
  closeAbove(lifeRead + 1, std::numeric_limits<int>::max());
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(lifeRead, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  ::kill(0, SIGKILL);
  ::_exit(0);
}

struct EndingWithApp {
  pid_t pid = -1;
  pid_t watcher = -1;
  // The app's end of the watcher's pipe; closing it ends the program's group.
  int lifeWrite = -1;
};

// Forks on the spawner's thread and execs the program there, with the watcher of its
// group; returns both, or throws the error that kept the program from starting.
EndingWithApp startEndingWithApp(ChildSetup setup, const std::string& shownName) {
  int life[2];
  if (::pipe2(life, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  int readEnd = fds[0];
  int writeEnd = fds[1];
  if (writeEnd <= STDERR_FILENO) {
    // Standard streams the app closed would take the pipe's place in the child.
    int moved = ::fcntl(writeEnd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(writeEnd);
    writeEnd = moved;
  }
  setup.errorPipe = writeEnd;
  setup.parent = ::getpid();

  pid_t pid = -1;
  pid_t watcher = -1;
  int forkError = 0;
  Spawner::current().run([&] {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // No handler of the app may run in the child before it has reset them.
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    watcher = ::fork();
    if (watcher == 0) watchGroup(life[0]);
    if (watcher < 0) {
      forkError = errno;
    } else {
      // Whichever of the two calls comes first makes the group the program joins.
      ::setpgid(watcher, watcher);
      setup.group = watcher;
      pid = ::fork();
      if (pid == 0) becomeProgram(setup);
      if (pid < 0) forkError = errno;
      else ::setpgid(pid, watcher);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  });
  ::close(life[0]);
  if (writeEnd >= 0) ::close(writeEnd);
  if (pid < 0) {
    ::close(readEnd);
    ::close(life[1]);
    if (watcher > 0) {
      while (::waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    throw std::system_error(forkError, std::generic_category(), "Couldn’t start " + shownName);
  }
  EndingWithApp started{pid, watcher, life[1]};
  int childError = 0;
  ssize_t got;
  do {
    got = ::read(readEnd, &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  ::close(readEnd);
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(started.lifeWrite);
    while (::waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(childError, std::generic_category(), "Couldn’t start " + shownName);
  }
  return started;
}

ExitStatus decode(int status) {
  if (WIFSIGNALED(status)) return ExitStatus::signalled(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

}  // namespace

struct Process::State {
  pid_t pid = -1;
  // For a program that ends with the app: the watcher of its group and the pipe that keeps
  // it waiting; -1 otherwise.
  pid_t watcher = -1;
  int lifeWrite = -1;
  // Guards ended and lifeWrite: once the child is reaped its pid may belong to another
  // process, so no signal is sent after that.
  std::mutex mutex;
  std::optional<ExitStatus> ended;

  ~State() { endGroup(); }

  // Signals the program, and for one that ends with the app everything in its group. Call
  // with mutex held: the group's id is the watcher's pid, ours until the watcher is reaped.
  void signal(int number) const {
    if (ended) return;
    ::kill(watcher > 0 ? -watcher : pid, number);
  }

  // Call with mutex held.
  void reapIfEnded() {
    if (ended) return;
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
    if (ended) endGroup();
  }

  // What the program started ends with it: the watcher kills the rest of the group.
  void endGroup() {
    if (lifeWrite < 0) return;
    ::close(lifeWrite);
    lifeWrite = -1;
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

  std::vector<std::string> environmentTexts;
  std::vector<char*> envp;
  if (options.environment) {
    for (const auto& [name, value] : *options.environment) {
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
    setup.envp = options.environment ? envp.data() : environ;
    setup.standardOutput = options.standardOutput;
    setup.standardError = options.standardError;
    setup.directory = options.directory ? directory.c_str() : nullptr;
    setup.scheduling = scheduling(options.qos);
    const EndingWithApp started = startEndingWithApp(setup, options.executable.string());
    auto state = std::make_unique<State>();
    state->pid = started.pid;
    state->watcher = started.watcher;
    state->lifeWrite = started.lifeWrite;
    return Process(std::move(state));
  }

  SpawnActions actions;
  check(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        "posix_spawn setup");
  routeStream(actions.get(), options.standardOutput, STDOUT_FILENO, O_WRONLY);
  routeStream(actions.get(), options.standardError, STDERR_FILENO, O_WRONLY);
  if (options.directory) {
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
                       options.environment ? envp.data() : environ);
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
  // Work of the app's own has no one left to use it.
  if (state_->watcher > 0) state_->signal(SIGKILL);
  lock.unlock();
  // Nobody waits for it any more; collect it when it ends so it leaves no zombie, and only
  // then let its group go.
  std::thread([state = std::shared_ptr<State>(std::move(state_))] {
    while (waitpid(state->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::scoped_lock held(state->mutex);
    state->endGroup();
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
  // Wait without reaping, so the pid stays ours for signals sent meanwhile.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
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
