#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/file_handle.h"
#include "platform/process_info.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {

// A lifetime shows as its name in test output, not as raw bytes.
[[maybe_unused]] static void PrintTo(ChildLifetime lifetime, std::ostream* out) {
  *out << (lifetime == ChildLifetime::independent ? "Independent" : "EndsWithApp");
}

namespace {

namespace fs = std::filesystem;

// A pipe whose read end collects what a child prints.
class Capture {
 public:
  Capture() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    read_ = FileHandle(fds[0]);
    write_ = FileHandle(fds[1]);
  }
  int writeEnd() const { return write_.fd(); }
  // Everything written until the writers are gone; call after start().
  std::string all() {
    write_.reset();
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(read_.fd(), buffer, sizeof buffer)) > 0) text.append(buffer, got);
    return text;
  }
  // One line, for handshakes with a child that keeps running.
  std::string line() {
    std::string text;
    char c;
    while (::read(read_.fd(), &c, 1) == 1 && c != '\n') text += c;
    return text;
  }

 private:
  FileHandle read_;
  FileHandle write_;
};

Process::Options shell(const std::string& script, std::vector<std::string> extra = {}) {
  Process::Options options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", script, "sh"};
  options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
  return options;
}

std::string runCapturing(Process::Options options) {
  Capture capture;
  options.standardOutput = capture.writeEnd();
  options.standardError = capture.writeEnd();
  Process process = Process::start(options);
  std::string text = capture.all();
  EXPECT_EQ(process.wait(), ExitStatus::exited(0)) << text;
  return text;
}

// Every start behaves the same whether or not the program ends with the app.
class ProcessStart : public ::testing::TestWithParam<ChildLifetime> {
 protected:
  Process::Options lived(Process::Options options) const {
    options.lifetime = GetParam();
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Lifetimes, ProcessStart,
                         ::testing::Values(ChildLifetime::independent, ChildLifetime::endsWithApp),
                         [](const auto& tested) {
                           return tested.param == ChildLifetime::independent ? "Independent"
                                                                             : "EndsWithApp";
                         });

TEST_P(ProcessStart, ReportsExitCodesAndSignalsApart) {
  struct Case {
    const char* script;
    ExitStatus expected;
  };
  for (const Case& c :
       {Case{"exit 0", ExitStatus::exited(0)}, Case{"exit 3", ExitStatus::exited(3)},
        Case{"exit 15", ExitStatus::exited(15)},
        Case{"kill -TERM $$", ExitStatus::signalled(SIGTERM)},
        Case{"kill -KILL $$", ExitStatus::signalled(SIGKILL)}}) {
    Process process = Process::start(lived(shell(c.script)));
    ExitStatus status = process.wait();
    EXPECT_EQ(status, c.expected) << c.script;
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.exitStatus(), c.expected);
  }
  EXPECT_EQ(ExitStatus::signalled(15).rawValue(), ExitStatus::exited(15).rawValue());
  EXPECT_NE(ExitStatus::signalled(15), ExitStatus::exited(15));
}

TEST_P(ProcessStart, PassesArgumentsUntouchedByAnyShell) {
  EXPECT_EQ(runCapturing(lived(shell("printf '%s|' \"$@\"", {"a", "b c", "", "$HOME", "'\";"}))),
            "a|b c||$HOME|'\";|");
}

TEST_P(ProcessStart, GivenEnvironmentIsTheWholeEnvironment) {
  testing::ScopedEnv leak("OMBREL_TEST_SECRET", "inherited");
  Process::Options options;
  options.executable = "/usr/bin/env";
  options.environment = std::map<std::string, std::string>{{"WINEPREFIX", "/x y"}, {"B", "2"}};
  EXPECT_EQ(runCapturing(lived(options)), "B=2\nWINEPREFIX=/x y\n");

  options.environment.reset();
  EXPECT_NE(runCapturing(lived(options)).find("OMBREL_TEST_SECRET=inherited\n"), std::string::npos);
}

TEST_P(ProcessStart, RunsInTheGivenFolder) {
  testing::TempDir dir;
  Process::Options options;
  options.executable = "/bin/pwd";
  options.directory = dir.path();
  EXPECT_EQ(runCapturing(lived(options)), dir.path().string() + "\n");

  options.directory = dir / "missing";
  EXPECT_THROW(Process::start(lived(options)), std::system_error);
}

// Started in a held folder, the program works there, whatever has taken the folder's name.
TEST_P(ProcessStart, RunsInTheHeldFolderWhateverTookItsName) {
  testing::TempDir dir;
  testing::TempDir players;
  fs::create_directories(dir / "held");
  const FileHandle held(::open((dir / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(held);
  fs::rename(dir / "held", dir / "moved");
  fs::create_directory_symlink(players.path(), dir / "held");
  Process::Options options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", "echo made > made && pwd -P"};
  options.directory = dir / "held";
  options.directoryFolder = held.fd();
  EXPECT_EQ(runCapturing(lived(options)), (dir / "moved").string() + "\n");
  EXPECT_TRUE(fs::exists(dir / "moved" / "made"));
  EXPECT_TRUE(fs::is_empty(players.path()));
}

TEST(Process, RelativeExecutableIsFoundFromOurFolderNotTheChildsOne) {
  testing::TempDir dir;
  fs::path cwd = fs::current_path();
  fs::current_path("/bin");
  Process::Options options;
  options.executable = "sh";
  options.arguments = {"-c", "exit 4"};
  options.directory = dir.path();
  ExitStatus status = Process::start(options).wait();
  fs::current_path(cwd);
  EXPECT_EQ(status, ExitStatus::exited(4));
}

TEST_P(ProcessStart, ProgramsThatCannotStartFailWithTheSystemsError) {
  testing::TempDir dir;
  testing::writeFile(dir / "not-executable", "#!/bin/sh\n");
  for (fs::path path : {dir / "missing", dir / "not-executable", dir.path()}) {
    Process::Options options;
    options.executable = path;
    try {
      Process::start(lived(options));
      ADD_FAILURE() << path << " started";
    } catch (const std::system_error& error) {
      EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
  }
}

TEST_P(ProcessStart, BothStreamsShareOneDescriptorAndNothingElseLeaks) {
  // Opened without close-on-exec, as a careless library might.
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  std::string script =
      "echo out; echo err >&2; read line && echo stdin:$line; "
      "[ -e /proc/$$/fd/" +
      std::to_string(stray) + " ] && echo leaked; true";
  EXPECT_EQ(runCapturing(lived(shell(script))), "out\nerr\n");
  ::close(stray);

  // Without descriptors, both streams go to the null device.
  EXPECT_EQ(Process::start(lived(shell("echo lost; echo lost >&2"))).wait(), ExitStatus::exited(0));
}

TEST_P(ProcessStart, SignalsTheParentIgnoresAreDefaultAgainInTheChild) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &previous);
  Process process = Process::start(lived({.executable = "/bin/sleep", .arguments = {"5"}}));
  sigaction(SIGTERM, &previous, nullptr);
  process.terminate();
  EXPECT_EQ(process.wait(), ExitStatus::signalled(SIGTERM));
}

TEST(Process, TerminateCanBeIgnoredButKillCannot) {
  Capture capture;
  Process::Options options = shell("trap '' TERM; echo ready; exec sleep 30");
  options.standardOutput = capture.writeEnd();
  Process process = Process::start(options);
  ASSERT_EQ(capture.line(), "ready");
  process.terminate();
  EXPECT_TRUE(process.isRunning());
  process.kill();
  EXPECT_EQ(process.wait(), ExitStatus::signalled(SIGKILL));
  // Once it has ended, signals go nowhere (its pid may already be someone else's).
  process.terminate();
  process.kill();
  EXPECT_EQ(process.exitStatus(), ExitStatus::signalled(SIGKILL));
}

// Fields 19 (nice) and 41 (policy) of /proc/<pid>/stat.
std::pair<int, int> niceAndPolicy(pid_t pid) {
  std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  // Field 3 is the first after the command name.
  return {std::stoi(values.at(19 - 3)), std::stoi(values.at(41 - 3))};
}

int ioClass(pid_t pid) {
  constexpr int kWhoProcess = 1;
  long priority = syscall(SYS_ioprio_get, kWhoProcess, pid);
  return priority < 0 ? -1 : static_cast<int>(priority >> 13);
}

TEST_P(ProcessStart, QualityOfServiceSetsNicenessPolicyAndIOClassOfTheChildOnly) {
  auto [ownNice, ownPolicy] = niceAndPolicy(getpid());
  struct Case {
    std::optional<QualityOfService> qos;
    int nice;
    int policy;
    bool idleIO;
  };
  for (const Case& c : {Case{std::nullopt, ownNice, ownPolicy, false},
                        Case{QualityOfService::userInitiated, ownNice, ownPolicy, false},
                        Case{QualityOfService::utility, std::max(ownNice, 10), ownPolicy, false},
                        Case{QualityOfService::background, 19, SCHED_IDLE, true}}) {
    Process process =
        Process::start(lived({.executable = "/bin/sleep", .arguments = {"30"}, .qos = c.qos}));
    auto [nice, policy] = niceAndPolicy(process.pid());
    EXPECT_EQ(nice, c.nice);
    EXPECT_EQ(policy, c.policy);
    EXPECT_EQ(ioClass(process.pid()) == 3, c.idleIO);
    process.kill();
    process.wait();
  }
  EXPECT_EQ(niceAndPolicy(getpid()), std::pair(ownNice, ownPolicy));
  EXPECT_NE(ioClass(getpid()), 3);
}

TEST(Process, DroppedHandleStillGetsItsProgramReaped) {
  pid_t pid;
  {
    Process process = Process::start({.executable = "/bin/sleep", .arguments = {"30"}});
    pid = process.pid();
  }
  ::kill(pid, SIGKILL);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !fs::exists("/proc/" + std::to_string(pid));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "left as a zombie";
}

TEST(Process, SignalsFromAnotherThreadReachAProgramBeingWaitedFor) {
  Process process = Process::start({.executable = "/bin/sleep", .arguments = {"30"}});
  std::optional<ExitStatus> status;
  std::thread waiter([&] { status = process.wait(); });
  process.terminate();
  waiter.join();
  EXPECT_EQ(status, ExitStatus::signalled(SIGTERM));
}

// Whether the process ends within the time: gone, or a zombie of a parent that doesn't
// collect it.
bool endsWithin(pid_t pid, std::chrono::milliseconds patience) {
  for (auto waited = std::chrono::milliseconds(0); waited <= patience;
       waited += std::chrono::milliseconds(10)) {
    const std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.substr(close + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The stand-in app of AppThatStartsASleep: starts /bin/sleep with the lifetime that
// OMBREL_TEST_LIFETIME names, writes its pid to standard output and waits to be killed.
OMBREL_CHILD_PROCESS(processAppThatStartsASleep) {
  const char* named = std::getenv("OMBREL_TEST_LIFETIME");
  if (named == nullptr) return 2;
  const ChildLifetime lifetime = std::string_view(named) == "endsWithApp"
                                     ? ChildLifetime::endsWithApp
                                     : ChildLifetime::independent;
  pid_t pid = -1;
  try {
    // Kept for good: a dropped handle would leave a thread here that reaps the sleep, and
    // the test must see how the sleep ended.
    auto* sleep = new Process(
        Process::start({.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = lifetime}));
    pid = sleep->pid();
  } catch (...) {
  }
  if (::write(STDOUT_FILENO, &pid, sizeof pid) != sizeof pid) return 1;
  for (;;) ::pause();
}

// A stand-in for the app: a copy of the test program that starts /bin/sleep with the
// lifetime, reports its pid and waits to be killed. Orphans come to this process meanwhile,
// so the end of an independent sleep can be seen.
class AppThatStartsASleep {
 public:
  explicit AppThatStartsASleep(ChildLifetime lifetime) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    testing::ScopedEnv named("OMBREL_TEST_LIFETIME", lifetime == ChildLifetime::endsWithApp
                                                          ? "endsWithApp"
                                                          : "independent");
    // It ends with the test, not by a watcher of its own that would end the sleep with it.
    app_.emplace(Process::start(testing::diesWithThisThread(
        {.executable = testing::thisProgram(),
         .arguments = testing::childArguments("processAppThatStartsASleep"),
         .standardOutput = fds[1],
         .standardError = errors_.fd()})));
    ::close(fds[1]);
    pollfd told{fds[0], POLLIN, 0};
    if (::poll(&told, 1, 60'000) != 1 || ::read(fds[0], &sleep_, sizeof sleep_) != sizeof sleep_)
      sleep_ = -1;
    ::close(fds[0]);
  }
  ~AppThatStartsASleep() {
    if (app_ && app_->isRunning()) killApp();
    if (sleep_ > 0) {
      ::kill(sleep_, SIGKILL);
      ::waitpid(sleep_, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  AppThatStartsASleep(const AppThatStartsASleep&) = delete;
  AppThatStartsASleep& operator=(const AppThatStartsASleep&) = delete;

  pid_t sleep() const { return sleep_; }

  void killApp() {
    ::kill(app_->pid(), SIGKILL);
    EXPECT_TRUE(testing::endsWithin(*app_, std::chrono::seconds(60)))
        << "the stand-in app ran on after SIGKILL";
  }

  bool sleepRuns() const { return ::kill(sleep_, 0) == 0; }
  // Whether the sleep is gone within the time, whoever collected it.
  bool sleepGone(std::chrono::milliseconds patience) const { return endsWithin(sleep_, patience); }

  // How the sleep ended, within a few seconds, when it is this process's to collect; nullopt
  // while it runs.
  std::optional<ExitStatus> sleepEnd(std::chrono::milliseconds patience) {
    for (auto waited = std::chrono::milliseconds(0); waited <= patience;
         waited += std::chrono::milliseconds(10)) {
      int status = 0;
      if (::waitpid(sleep_, &status, WNOHANG) == sleep_) {
        sleep_ = -1;
        if (WIFSIGNALED(status)) return ExitStatus::signalled(WTERMSIG(status));
        return ExitStatus::exited(WEXITSTATUS(status));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

 private:
  testing::ChildOutput errors_{"The stand-in app"};
  std::optional<Process> app_;
  pid_t sleep_ = -1;
};

TEST(ProcessLifetime, AProgramThatEndsWithTheAppIsKilledWithIt) {
  AppThatStartsASleep app(ChildLifetime::endsWithApp);
  ASSERT_GT(app.sleep(), 0);
  EXPECT_TRUE(app.sleepRuns());
  app.killApp();
  // Its watcher, which outlived the app, collects it.
  EXPECT_TRUE(app.sleepGone(std::chrono::seconds(10)));
}

// The watcher itself may be killed (the out-of-memory killer, anyone's kill -9) while the app
// runs on: the program it watched must end then too, not run on with nobody left to end it.
TEST(ProcessLifetime, AProgramThatEndsWithTheAppEndsWithItsKilledWatcher) {
  Process program = Process::start({.executable = "/bin/sleep",
                                    .arguments = {"300"},
                                    .lifetime = ChildLifetime::endsWithApp});
  const FileHandle ended(static_cast<int>(::syscall(SYS_pidfd_open, program.pid(), 0)));
  ASSERT_TRUE(ended) << "no pidfd for the program";
  // Its parent is its watcher, whatever the handle knows of it.
  const std::optional<pid_t> watcher = ProcProcessInfo().parent(program.pid());
  ASSERT_TRUE(watcher && *watcher > 1 && *watcher != ::getpid()) << "no watcher found";
  ASSERT_EQ(::kill(*watcher, SIGKILL), 0);
  pollfd gone{ended.fd(), POLLIN, 0};
  // A bound only a program that runs on reaches.
  const bool endedToo = ::poll(&gone, 1, 60'000) == 1;
  if (!endedToo) ::syscall(SYS_pidfd_send_signal, ended.fd(), SIGKILL, nullptr, 0);
  EXPECT_TRUE(endedToo) << "the program ran on a minute after its watcher was killed";
}

TEST(ProcessLifetime, AnIndependentProgramOutlivesTheApp) {
  AppThatStartsASleep app(ChildLifetime::independent);
  ASSERT_GT(app.sleep(), 0);
  app.killApp();
  EXPECT_EQ(app.sleepEnd(std::chrono::milliseconds(500)), std::nullopt);
}

TEST(ProcessLifetime, AnIndependentProgramLeadsASessionOfItsOwn) {
  // The app's hang-up or its process group's signals never reach a game still playing.
  Process sleep = Process::start({.executable = "/bin/sleep", .arguments = {"30"}});
  EXPECT_EQ(::getsid(sleep.pid()), sleep.pid());
  EXPECT_EQ(::getpgid(sleep.pid()), sleep.pid());
  EXPECT_NE(::getsid(sleep.pid()), ::getsid(0));
  sleep.kill();
  sleep.wait();
}

TEST(ProcessLifetime, ProgramsEndingWithTheAppMayBeStartedFromAnyThread) {
  // The thread that asks may end at once; the program lives on until it ends itself.
  std::optional<Process> started;
  std::thread([&] {
    started.emplace(Process::start({.executable = "/bin/sh",
                                    .arguments = {"-c", "sleep 0.3; exit 5"},
                                    .lifetime = ChildLifetime::endsWithApp}));
  }).join();
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(started->wait(), ExitStatus::exited(5));
}

// A shell that starts `start` in the background, with no death signal of its own (as tar -z
// starts the copy of itself that reads the archive), writes the child's pid to `pidFile` and
// then waits for it, or exits once `goFile` is there (exiting at once would end the family
// before the test could name it). It ends with the app.
Process::Options shellStarting(const std::string& start, bool exits, const fs::path& pidFile,
                               const fs::path& goFile) {
  return {.executable = "/bin/sh",
          .arguments = {"-c", start + " & echo $! > \"$0\"; " +
                                  (exits ? "while [ ! -e \"$1\" ]; do sleep 0.02; done; exit 0"
                                         : "wait"),
                        pidFile.string(), goFile.string()},
          .lifetime = ChildLifetime::endsWithApp};
}

// The stand-in app of the family test: starts the waiting shell that OMBREL_TEST_START,
// OMBREL_TEST_PID_FILE and OMBREL_TEST_GO_FILE name and waits to be killed.
OMBREL_CHILD_PROCESS(processAppWithAFamily) {
  const char* start = std::getenv("OMBREL_TEST_START");
  const char* pidFile = std::getenv("OMBREL_TEST_PID_FILE");
  const char* goFile = std::getenv("OMBREL_TEST_GO_FILE");
  if (start == nullptr || pidFile == nullptr || goFile == nullptr) return 2;
  new Process(Process::start(shellStarting(start, false, pidFile, goFile)));
  for (;;) ::pause();
}

// How a program that ends with the app came to its end, with a child of its own running.
enum class Ending { killed, terminated, exitedByItself, handleDropped, appKilled };

struct EndingCase {
  const char* name;
  Ending ending;
};

// How the program's child runs: in the program's process group, in a session of its own (as
// wineserver makes one), or in a group of its own (GNU timeout takes one, and its own child
// runs in it).
struct ChildShape {
  const char* name;
  const char* start;
};

class ProcessFamily : public ::testing::TestWithParam<EndingCase> {
 protected:
  Process::Options shellWithAChild(const ChildShape& shape, bool exits) const {
    return shellStarting(shape.start, exits, pidFile(), goFile());
  }
  fs::path pidFile() const { return dir / "child.pid"; }
  fs::path goFile() const { return dir / "go"; }

  pid_t child() const {
    for (int i = 0; i < 1000; ++i) {
      std::string text = testing::readFile(pidFile());
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // The child and, once it has started one, its own child: GNU timeout's sleep.
  static std::vector<pid_t> family(pid_t pid, bool hasAChild) {
    std::vector<pid_t> found{pid};
    if (!hasAChild) return found;
    const fs::path children =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    for (int i = 0; i < 1000; ++i) {
      std::istringstream listed(testing::readFile(children));
      pid_t grandchild = 0;
      if (listed >> grandchild) {
        found.push_back(grandchild);
        return found;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    found.push_back(-1);
    return found;
  }

  // Whether the process ended within ten seconds; one that didn't is killed.
  static bool ends(pid_t pid) {
    if (endsWithin(pid, std::chrono::seconds(10))) return true;
    ::kill(pid, SIGKILL);
    return false;
  }

  testing::TempDir dir;
};

TEST_P(ProcessFamily, WhatAProgramThatEndsWithTheAppStartedEndsWithIt) {
  const Ending ending = GetParam().ending;
  const ChildShape shapes[] = {{"in the program's group", "sleep 300"},
                               {"in a session of its own", "setsid sleep 300"},
                               {"in a group of its own", "timeout 300 sleep 300"}};
  for (const ChildShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    fs::remove(pidFile());
    fs::remove(goFile());
    testing::ChildOutput errors("The stand-in app");
    std::optional<Process> app;
    std::optional<Process> program;
    if (ending == Ending::appKilled) {
      // A copy of the test program stands in for the app; it waits to be killed.
      testing::ScopedEnv start("OMBREL_TEST_START", shape.start);
      testing::ScopedEnv pids("OMBREL_TEST_PID_FILE", pidFile().string());
      testing::ScopedEnv go("OMBREL_TEST_GO_FILE", goFile().string());
      // It ends with the test, not by a watcher of its own that would end its program's family.
      app.emplace(Process::start(testing::diesWithThisThread(
          {.executable = testing::thisProgram(),
           .arguments = testing::childArguments("processAppWithAFamily"),
           .standardError = errors.fd()})));
    } else {
      program.emplace(Process::start(shellWithAChild(shape, ending == Ending::exitedByItself)));
    }
    const pid_t started = child();
    ASSERT_GT(started, 0) << "the shell didn't start its child";
    const std::vector<pid_t> children = family(started, shape.start[0] == 't');
    ASSERT_GT(children.back(), 0) << "timeout didn't start its sleep";
    switch (ending) {
      case Ending::killed:
        program->kill();
        EXPECT_EQ(program->wait(), ExitStatus::signalled(SIGKILL));
        break;
      case Ending::terminated:
        program->terminate();
        EXPECT_EQ(program->wait(), ExitStatus::signalled(SIGTERM));
        break;
      case Ending::exitedByItself:
        testing::writeFile(goFile(), "");
        EXPECT_EQ(program->wait(), ExitStatus::exited(0));
        break;
      case Ending::handleDropped:
        program.reset();
        break;
      case Ending::appKilled:
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(testing::endsWithin(*app, std::chrono::seconds(60)))
            << "the stand-in app ran on after SIGKILL";
        break;
    }
    for (pid_t pid : children) {
      // Once wait() has answered, nothing the program started is left.
      if (program) {
        EXPECT_NE(::kill(pid, 0), 0) << pid << " outlived the program's end";
      }
      EXPECT_TRUE(ends(pid)) << "the program's child " << pid << " outlived it";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, ProcessFamily,
                         ::testing::Values(EndingCase{"Killed", Ending::killed},
                                           EndingCase{"Terminated", Ending::terminated},
                                           EndingCase{"ExitedByItself", Ending::exitedByItself},
                                           EndingCase{"HandleDropped", Ending::handleDropped},
                                           EndingCase{"AppKilled", Ending::appKilled}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ProcessLifetime, AnIndependentProgramsChildIsLeftAlone) {
  testing::TempDir dir;
  const fs::path pidFile = dir / "child.pid";
  Process shell = Process::start({.executable = "/bin/sh",
                                  .arguments = {"-c", "sleep 300 & echo $! > \"$0\"", pidFile.string()}});
  EXPECT_EQ(shell.wait(), ExitStatus::exited(0));
  std::string text;
  for (int i = 0; i < 1000 && (text.empty() || text.back() != '\n'); ++i) {
    text = testing::readFile(pidFile);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const pid_t sleep = std::stoi(text);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(::kill(sleep, 0), 0) << "a game's own programs go on";
  ::kill(sleep, SIGKILL);
}

TEST(Process, MovedHandleKeepsTheProgram) {
  Process first = Process::start(shell("exit 7"));
  Process second = Process::start(shell("exit 8"));
  second = std::move(first);
  EXPECT_EQ(second.wait(), ExitStatus::exited(7));
}

}  // namespace
}  // namespace ombrel
