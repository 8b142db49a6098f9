// The relaunch after an installed update or a move, from both places the process ends once it
// was asked for: the app's last step past main, and the quit's watch or its last resort, which
// run the one made ready when it was asked. The new copy starts as a start from the desktop
// would, with no argument (a link the old copy was started with is never opened again) and
// nothing else of the old process; a copy that can't start brings the running one back the
// same way, with the notice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/app_location.h"
#include "platform/process.h"
#include "support/app_copies.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ombrel {
namespace {

constexpr const char* prefixVariable = "OMBREL_TEST_PREFIX";
constexpr const char* runningVariable = "OMBREL_TEST_RUNNING";
constexpr const char* seenVariable = "OMBREL_TEST_SEEN";
constexpr const char* pathVariable = "OMBREL_TEST_PATH";
constexpr const char* copyVariable = "OMBREL_TEST_COPY";

// The links a copy started from a game's shortcut or a web page is given.
const std::vector<std::string> links = {"ombrel://play?game=steam:30", "a b; echo x"};

enum class Path { lastStep, cutQuit };
enum class Copy { answers, failsItsCheck, missing, goneAfterItsCheck };

const char* pathName(Path path) { return path == Path::lastStep ? "TheLastStep" : "ACutQuit"; }

const char* copyName(Copy copy) {
  switch (copy) {
    case Copy::answers:
      return "ACopyThatAnswers";
    case Copy::failsItsCheck:
      return "ACopyThatFailsItsCheck";
    case Copy::missing:
      return "AMissingCopy";
    case Copy::goneAfterItsCheck:
      return "ACopyGoneAfterItsCheck";
  }
  return "";
}

void PrintTo(Path path, std::ostream* out) { *out << pathName(path); }
void PrintTo(Copy copy, std::ostream* out) { *out << copyName(copy); }

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process as a quit cut short may leave it: every descriptor it holds open across an exec
// (3 and 47 among them), as where a part forgot close-on-exec; a quit signal blocked; the last
// resort's alarm pending.
bool leaveTheProcessAsACutQuitLeavesIt() {
  const int null = ::open("/dev/null", O_RDONLY);
  if (null < 0) return false;
  for (const int fd : {3, 47})
    if (::fcntl(fd, F_GETFD) < 0 && ::dup2(null, fd) != fd) return false;
  std::vector<int> held;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
    held.push_back(std::atoi(entry.path().filename().c_str()));
  if (error) return false;
  for (const int fd : held) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  ::alarm(2);
  return true;
}

// The old process: asks for the relaunch of the copy its variables name, the running copy's
// program being the stand-in they name, and ends where the path says.
OMBREL_CHILD_PROCESS(appLocationRelaunchAsked) {
  const char* prefix = std::getenv(prefixVariable);
  const char* running = std::getenv(runningVariable);
  const char* path = std::getenv(pathVariable);
  const char* copy = std::getenv(copyVariable);
  if (prefix == nullptr || running == nullptr || path == nullptr || copy == nullptr) return 2;
  const bool answers = std::string(copy) == copyName(Copy::answers) ||
                       std::string(copy) == copyName(Copy::goneAfterItsCheck);
  if (AppLocation::relaunchFallingBackTo(prefix, running) != answers) return 3;
  if (std::string(copy) == copyName(Copy::goneAfterItsCheck))
    fs::remove(fs::path(prefix) / AppLocation::programFile);
  if (!leaveTheProcessAsACutQuitLeavesIt()) return 4;
  if (std::string(path) == pathName(Path::lastStep)) {
    AppLocation::relaunchIfRequested();
  } else {
    AppLocation::relaunchNow();
  }
  return 127;
}

// A stand-in for a copy's program. Started in the old process's place it writes down who it is
// and what it got, outlives the alarm the old process had set, and ends as grep says whether
// any signal is blocked in it: bash hands the mask it was given on to what it execs (dash
// clears it).
void writeStandIn(const fs::path& program, const std::string& who, int versionStatus) {
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "#!/bin/bash\n"
                         << "[ \"$1\" = --version ] && { echo 'Ombrel 9.9'; exit " << versionStatus
                         << "; }\n"
                         << "seen=\"$OMBREL_TEST_SEEN\"\n"
                         << "echo '" << who << "' > \"$seen/started\"\n"
                         << R"(printf '%s\n' "$#" "$@" > "$seen/arguments"
/usr/bin/find /proc/$$/fd -mindepth 1 -printf '%f %l\n' > "$seen/descriptors"
printf '%s' "${OMBREL_RELAUNCH_FAILED-none}" > "$seen/notice"
sleep 3
: > "$seen/ended"
exec /usr/bin/grep -q '^SigBlk:[[:space:]]*0*$' /proc/self/status
)";
  fs::permissions(program, fs::perms::owner_all);
}

// The descriptors a stand-in held, by number, leaving out the one its shell reads it from.
std::set<int> heldDescriptors(const std::string& listing, const fs::path& program) {
  const std::string script = fs::canonical(program).string();
  std::set<int> held;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || line.substr(space + 1) == script) continue;
    held.insert(std::atoi(line.substr(0, space).c_str()));
  }
  return held;
}

class AppLocationRelaunchTest : public ::testing::TestWithParam<std::tuple<Path, Copy>> {
 protected:
  testing::TempDataRoot root;
  testing::TempDir scratch;
};

INSTANTIATE_TEST_SUITE_P(PathsAndCopies, AppLocationRelaunchTest,
                         ::testing::Combine(::testing::Values(Path::lastStep, Path::cutQuit),
                                            ::testing::Values(Copy::answers, Copy::failsItsCheck,
                                                              Copy::missing,
                                                              Copy::goneAfterItsCheck)),
                         [](const ::testing::TestParamInfo<std::tuple<Path, Copy>>& named) {
                           return std::string(pathName(std::get<0>(named.param))) + "With" +
                                  copyName(std::get<1>(named.param));
                         });

TEST_P(AppLocationRelaunchTest, StartsOneCopyWithNoArgumentAndNothingElseOfTheOldProcess) {
  const auto [path, copy] = GetParam();
  const fs::path prefix = scratch / "Ombrel";
  const fs::path program = prefix / AppLocation::programFile;
  const fs::path running = scratch / "Running" / AppLocation::programFile;
  const fs::path seen = scratch / "seen";
  fs::create_directories(prefix / "bin");
  fs::create_directories(seen);
  if (copy != Copy::missing)
    writeStandIn(program, "the new copy", copy == Copy::failsItsCheck ? 3 : 0);
  writeStandIn(running, "the running copy", 0);

  std::map<std::string, std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  environment[prefixVariable] = prefix.string();
  environment[runningVariable] = running.string();
  environment[seenVariable] = seen.string();
  environment[pathVariable] = pathName(path);
  environment[copyVariable] = copyName(copy);
  // A notice the old process was itself started with is not passed on.
  environment[AppLocation::relaunchNoticeVariable] = "/an/earlier/copy";
  std::vector<std::string> arguments = testing::childArguments("appLocationRelaunchAsked");
  arguments.insert(arguments.end(), links.begin(), links.end());
  testing::ChildOutput errors("the process that asked for the relaunch");
  Process child = Process::start({.executable = testing::thisProgram(),
                                  .arguments = arguments,
                                  .environment = environment,
                                  .standardError = errors.fd(),
                                  .lifetime = ChildLifetime::endsWithApp});
  // A bound only a hang reaches.
  const std::optional<ExitStatus> ended = testing::endsWithin(child, std::chrono::seconds(60));
  ASSERT_TRUE(ended) << "the copy started in the old process's place still ran after a minute";

  const bool theNewCopy = copy == Copy::answers;
  EXPECT_EQ(read(seen / "started"), theNewCopy ? "the new copy\n" : "the running copy\n") << errors;
  EXPECT_EQ(read(seen / "arguments"), "0\n") << "a link of the old start reached the copy";
  const std::string listing = read(seen / "descriptors");
  EXPECT_EQ(heldDescriptors(listing, theNewCopy ? program : running), (std::set<int>{0, 1, 2}))
      << "a descriptor of the old process crossed the exec:\n"
      << listing;
  EXPECT_EQ(read(seen / "notice"), theNewCopy ? "none" : program.string());
  EXPECT_TRUE(fs::exists(seen / "ended")) << "the old process's alarm ended the copy";
  EXPECT_EQ(*ended, ExitStatus::exited(0)) << "a signal the old process blocked is blocked in "
                                              "the copy, or it ended otherwise\n"
                                           << errors;
}

}  // namespace
}  // namespace ombrel
