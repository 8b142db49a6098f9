#include "platform/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

ExitStatus decode(int status) {
  if (WIFSIGNALED(status)) return ExitStatus::signalled(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

}  // namespace

struct Process::State {
  pid_t pid = -1;
  // Guards ended: once the child is reaped its pid may belong to another process, so no
  // signal is sent after that.
  std::mutex mutex;
  std::optional<ExitStatus> ended;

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
  check(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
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
  std::scoped_lock lock(state_->mutex);
  state_->reapIfEnded();
  if (state_->ended) return;
  // Nobody waits for it any more; collect it when it ends so it leaves no zombie.
  std::thread([pid = state_->pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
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
  if (!state_->ended) ::kill(state_->pid, SIGTERM);
}

void Process::kill() {
  std::scoped_lock lock(state_->mutex);
  state_->reapIfEnded();
  if (!state_->ended) ::kill(state_->pid, SIGKILL);
}

}  // namespace ombrel
