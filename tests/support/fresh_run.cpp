#include "support/fresh_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/child_wait.h"

extern char** environ;

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCallVariable = "OMBREL_FRESH_RUN";
// What the copy printed beyond this comes back cut to its end.
constexpr std::size_t kOutputShown = 64 * 1024;

// The call a fresh copy of a test was started for.
struct FreshCall {
  std::string test;
  std::size_t index = 0;
  // What the calls before it gave in the test's process.
  std::vector<std::optional<std::string>> answers;
  fs::path answerPath;
  bool ownMountSpace = false;
  std::string mountSpaceError;
  bool ownPidSpace = false;
  std::string pidSpaceError;
};

std::vector<std::string>& startEnvironment() {
  static std::vector<std::string> variables;
  return variables;
}

std::optional<FreshCall>& freshCall() {
  static std::optional<FreshCall> call;
  return call;
}

struct Counts {
  bool counted = false;
  std::size_t calls = 0;
  std::vector<std::optional<std::string>> answers;
  bool inBody = false;
};

Counts& counts() {
  static Counts each;
  return each;
}

class FreshRunCounter final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    counts().calls = 0;
    counts().answers.clear();
  }
};

std::string fullName(const ::testing::TestInfo& test) {
  return std::string(test.test_suite_name()) + "." + test.name();
}

std::string enterMountSpace() {
  // Root makes its own mount namespace; anyone else first needs a user namespace for it, which
  // only a process of one thread may enter.
  const int spaces = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
  if (::unshare(spaces) != 0) return "this machine gives no mount namespace of one's own";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "the mounts of a namespace of one's own could not be made private";
  return "";
}

// Once in a pid namespace of its own (as its first process) and a mount namespace of its own:
// the namespace's /proc in the machine's place, so that /proc/<pid> names the pids it sees.
std::string enterPidSpace() {
  if (::getpid() != 1) return "the copy was started in no pid namespace of its own";
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    return "the copy's pid namespace could not have a /proc of its own";
  return "";
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shown(std::string output) {
  if (output.size() > kOutputShown) output = "[...]" + output.substr(output.size() - kOutputShown);
  if (output.empty()) return "(it printed nothing)";
  return output;
}

[[noreturn]] void endCopy(int answerFd, const std::optional<std::string>& answer) {
  // 'a' and the answer, or 'x' for none (the body threw).
  std::string record = answer ? "a" + *answer : std::string("x");
  std::size_t written = 0;
  while (written < record.size()) {
    const ssize_t count = ::write(answerFd, record.data() + written, record.size() - written);
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  ::close(answerFd);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(written == record.size() && !::testing::Test::HasFailure() ? 0 : 1);
}

// In the copy, at the call it was started for.
[[noreturn]] void runHere(const FreshCall& call, const std::function<std::string()>& body) {
  const int answerFd =
      ::open(call.answerPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (answerFd < 0) {
    std::fprintf(stderr, "The fresh copy could not open its answer file %s.\n",
                 call.answerPath.c_str());
    std::fflush(nullptr);
    ::_exit(3);
  }
  counts().inBody = true;
  std::optional<std::string> answer;
  try {
    answer = body();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "The body run in a fresh copy of the test threw: " << error.what();
  } catch (...) {
    ADD_FAILURE() << "The body run in a fresh copy of the test threw something else than an "
                     "exception.";
  }
  endCopy(answerFd, answer);
}

class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (fs::temp_directory_path() / "ombrel-fresh-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("Could not make a folder for a fresh copy of the test.");
    path_ = fs::canonical(pattern);
    // Passable for a copy that becomes another user.
    ::chmod(path_.c_str(), 0711);
  }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<std::string> startCopy(const std::string& test, const FreshProcess& options) {
  Counts& state = counts();
  const std::size_t index = state.calls;
  const std::string which =
      "The fresh copy of " + test + " for its call " + std::to_string(index + 1);
  RunFolder run;
  const fs::path callFile = run.path() / "call.json";
  nlohmann::json answers = nlohmann::json::array();
  for (const std::optional<std::string>& answer : state.answers)
    answers.push_back(answer ? nlohmann::json(*answer) : nlohmann::json(nullptr));
  std::ofstream(callFile) << nlohmann::json{{"test", test},
                                            {"index", index},
                                            {"answers", answers},
                                            {"answerPath", (run.path() / "answer").string()},
                                            {"ownMountSpace",
                                             options.ownMountSpace || options.ownPidSpace},
                                            {"ownPidSpace", options.ownPidSpace},
                                            {"parent", static_cast<long>(::getpid())}}
                                 .dump();
  const fs::path outputFile = run.path() / "output";
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) throw std::runtime_error(which + " has no file for its output.");

  std::vector<std::string> environment;
  for (const std::string& variable : startEnvironment()) {
    if (variable.starts_with("GTEST_") || variable.starts_with(std::string(kCallVariable) + "=") ||
        variable.starts_with("TMPDIR="))
      continue;
    environment.push_back(variable);
  }
  environment.push_back(std::string(kCallVariable) + "=" + callFile.string());
  // Its temporary folders and scratch home go with the run's folder, in a folder anyone may
  // write to as /tmp, for a copy that becomes another user.
  const fs::path temporary = run.path() / "tmp";
  fs::create_directory(temporary);
  fs::permissions(temporary, static_cast<fs::perms>(01777));
  environment.push_back("TMPDIR=" + temporary.string());

  std::optional<int> status;
  bool endedAfterLimit = true;
  std::string startError;
  const auto startAndWait = [&] {
    try {
      SpawnedChild copy(Spawn{
          .arguments = {thisProgram().string(), "--gtest_filter=" + test, "--gtest_repeat=1",
                        "--gtest_brief=1", "--gtest_also_run_disabled_tests", "--gtest_color=no"},
          .environment = environment,
          .descriptors = {{output, 1}, {output, 2}}});
      ::close(output);
      status = copy.endsWithin(options.limit);
      if (!status) endedAfterLimit = copy.kill();
    } catch (const std::runtime_error& error) {
      ::close(output);
      startError = error.what();
    }
  };
  if (options.ownPidSpace) {
    // The next child of a thread that leaves for a pid namespace of its own is that
    // namespace's first process; this thread makes no other. It waits for the copy, which ends
    // once its parent, this thread, does. A refusal leaves the copy in the test's namespace,
    // where it tells its body so.
    std::thread([&] {
      (void)::unshare(CLONE_NEWPID);
      startAndWait();
    }).join();
  } else {
    startAndWait();
  }
  if (!startError.empty()) throw std::runtime_error(which + " could not start: " + startError);
  const std::string printed = shown(readAll(outputFile));
  if (!status) {
    ADD_FAILURE() << which << " ran past its " << options.limit.count() << " ms"
                  << (endedAfterLimit ? " and was ended" : " and would not end")
                  << ". It printed:\n"
                  << printed;
    return std::nullopt;
  }
  const fs::path answerFile = run.path() / "answer";
  std::error_code error;
  if (!fs::exists(answerFile, error)) {
    ADD_FAILURE() << which << " " << describeWaitStatus(*status)
                  << " without reaching that call. It printed:\n"
                  << printed;
    return std::nullopt;
  }
  const std::string record = readAll(answerFile);
  std::optional<std::string> answer;
  if (!record.empty() && record[0] == 'a') answer = record.substr(1);
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    ADD_FAILURE() << which << " failed there: it " << describeWaitStatus(*status)
                  << ". It printed:\n"
                  << printed;
  } else if (!answer) {
    ADD_FAILURE() << which << " gave no answer. It printed:\n" << printed;
  }
  return answer;
}

}  // namespace

void startFreshRun() {
  const char* callFile = std::getenv(kCallVariable);
  if (callFile != nullptr) {
    FreshCall call;
    try {
      const nlohmann::json read = nlohmann::json::parse(readAll(callFile));
      call.test = read.at("test").get<std::string>();
      call.index = read.at("index").get<std::size_t>();
      for (const nlohmann::json& answer : read.at("answers"))
        call.answers.push_back(answer.is_null() ? std::nullopt
                                                : std::optional(answer.get<std::string>()));
      call.answerPath = read.at("answerPath").get<std::string>();
      call.ownMountSpace = read.at("ownMountSpace").get<bool>();
      call.ownPidSpace = read.at("ownPidSpace").get<bool>();
      // It ends with the test's process, however that ends.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The first process of a pid namespace sees its parent, outside it, as 0.
      const pid_t parent = ::getppid();
      const bool firstOfItsOwn = call.ownPidSpace && ::getpid() == 1 && parent == 0;
      if (!firstOfItsOwn && parent != static_cast<pid_t>(read.at("parent").get<long>()))
        ::_exit(4);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "A fresh copy of a test could not read its call %s: %s\n", callFile,
                   error.what());
      ::_exit(3);
    }
    if (call.ownMountSpace) call.mountSpaceError = enterMountSpace();
    if (call.ownPidSpace)
      call.pidSpaceError = !call.mountSpaceError.empty() ? call.mountSpaceError : enterPidSpace();
    freshCall() = std::move(call);
    ::unsetenv(kCallVariable);
  }
  for (char** each = environ; *each != nullptr; ++each) startEnvironment().emplace_back(*each);
}

void countFreshRuns() {
  counts().counted = true;
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRunCounter);
}

namespace {

// Inside a body: "" when the copy has the namespace of `kind` it was asked for, else why not;
// where the machine gives one, a copy without one has failed too.
std::string bodySpace(bool FreshCall::*asked, std::string FreshCall::*error, const char* kind,
                      bool (*givenHere)()) {
  const std::optional<FreshCall>& call = freshCall();
  std::string why;
  if (!call || !counts().inBody) {
    why = "this is no body run in a fresh copy of the test";
  } else if (!((*call).*asked)) {
    why = std::string("the fresh copy was not asked for a ") + kind + " namespace";
  } else {
    why = (*call).*error;
  }
  if (!why.empty() && givenHere())
    ADD_FAILURE() << "The body has no " << kind << " namespace of its own (" << why
                  << "), though this machine gives one to root: its test would be skipped.";
  return why;
}

}  // namespace

std::string bodyMountSpace() {
  return bodySpace(&FreshCall::ownMountSpace, &FreshCall::mountSpaceError, "mount",
                   &mountSpacesAreGivenHere);
}

std::string bodyPidSpace() {
  return bodySpace(&FreshCall::ownPidSpace, &FreshCall::pidSpaceError, "pid",
                   &pidSpacesAreGivenHere);
}

std::string nextPidWillBe(pid_t pid) {
  if (pid < 2) return "no process but the first may have pid " + std::to_string(pid);
  // The kernel gives the number after the last one it handed out, when that one is free.
  const int file = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  if (file < 0) return std::string("ns_last_pid can't be opened: ") + std::strerror(errno);
  const std::string last = std::to_string(pid - 1);
  const bool written = ::write(file, last.data(), last.size()) == static_cast<ssize_t>(last.size());
  const int error = errno;
  ::close(file);
  if (!written) return std::string("ns_last_pid can't be written: ") + std::strerror(error);
  return "";
}

namespace {

// Whether util-linux's unshare, as root, runs the command given after it; once per question.
bool unshareRuns(std::vector<std::string> arguments) {
  if (::geteuid() != 0) return false;
  const fs::path unshare = "/usr/bin/unshare";
  if (::access(unshare.c_str(), X_OK) != 0) return false;
  arguments.insert(arguments.begin(), unshare.string());
  try {
    SpawnedChild tried(Spawn{.arguments = arguments});
    // A bound only a hung start reaches.
    const std::optional<int> status = tried.endsWithin(std::chrono::seconds(60));
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

bool pidSpacesAreGivenHere() {
  static const bool given =
      unshareRuns({"--pid", "--fork", "--mount", "--mount-proc", "/bin/sh", "-c",
                   "test \"$$\" = 1 && test -d /proc/1 && echo 99 > /proc/sys/kernel/ns_last_pid"});
  return given;
}

bool mountSpacesAreGivenHere() {
  static const bool given = [] {
    RunFolder folder;
    return unshareRuns({"--mount", "--propagation", "private", "/bin/sh", "-c",
                        "mount -t tmpfs -o size=1m none \"$0\"", folder.path().string()});
  }();
  return given;
}

std::optional<std::string> answerFromFreshProcess(const std::function<std::string()>& body,
                                                  const FreshProcess& options) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr)
    throw std::logic_error("A fresh copy of a test was asked for outside a test.");
  Counts& state = counts();
  if (!state.counted)
    throw std::logic_error("This test program's main doesn't count the calls for fresh copies.");
  if (state.inBody)
    throw std::logic_error("A body run in a fresh copy of a test can't ask for another.");
  const std::string name = fullName(*test);
  const std::size_t index = state.calls;
  if (const std::optional<FreshCall>& call = freshCall(); call && call->test == name) {
    ++state.calls;
    if (index < call->answers.size()) return call->answers[index];
    runHere(*call, body);
  }
  std::optional<std::string> answer = startCopy(name, options);
  ++state.calls;
  state.answers.push_back(answer);
  return answer;
}

void inFreshProcess(const std::function<void()>& body, const FreshProcess& options) {
  answerFromFreshProcess(
      [&]() -> std::string {
        body();
        return "";
      },
      options);
}

}  // namespace ombrel::testing
