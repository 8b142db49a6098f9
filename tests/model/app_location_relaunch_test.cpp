// The relaunch made ready when it is asked for, as the quit's watch and its last resort run it:
// the new copy gets this process's arguments and nothing else of it, and one that can't start
// brings the running copy back with the notice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/app_location.h"
#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ombrel {
namespace {

constexpr const char* prefixVariable = "OMBREL_TEST_PREFIX";
constexpr const char* seenVariable = "OMBREL_TEST_SEEN";
// A descriptor the child leaves open across the exec, as a part that forgot close-on-exec.
constexpr int leftOpen = 47;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A relaunch asked for with `argv`, run with this process's own state as a quit cut short
// leaves it: a descriptor without close-on-exec, a blocked signal, the last resort's alarm.
int relaunchNowFromACutQuit(const std::vector<std::string>& argv) {
  const char* prefix = std::getenv(prefixVariable);
  if (prefix == nullptr) return 2;
  AppLocation::keepArguments(argv);
  if (!AppLocation::relaunch(prefix)) return 3;
  if (::dup2(::open("/dev/null", O_RDONLY), leftOpen) != leftOpen) return 4;
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  ::alarm(1);
  AppLocation::relaunchNow();
  return 127;
}

OMBREL_CHILD_PROCESS(appLocationRelaunchNow) {
  return relaunchNowFromACutQuit({"ombrel", "ombrel:game/1", "a b; echo x"});
}

// The new copy is grep, which answers the check and then ends well only where its own status
// shows no signal blocked (a shell can't say: it sets its mask itself).
OMBREL_CHILD_PROCESS(appLocationRelaunchNowUnblocked) {
  return relaunchNowFromACutQuit({"ombrel", "-q", "^SigBlk:\t0*$", "/proc/self/status"});
}

// The child: a relaunch of a copy that failed its check; the running copy (this program, as
// the child below) starts again.
OMBREL_CHILD_PROCESS(appLocationRelaunchNowFallsBack) {
  const char* prefix = std::getenv(prefixVariable);
  if (prefix == nullptr) return 2;
  AppLocation::keepArguments({"ombrel", "--ombrel-child=appLocationRelaunchNoticeSeen"});
  if (AppLocation::relaunch(prefix)) return 3;
  AppLocation::relaunchNow();
  return 127;
}

// The running copy started again: it keeps the notice it was given.
OMBREL_CHILD_PROCESS(appLocationRelaunchNoticeSeen) {
  const char* seen = std::getenv(seenVariable);
  const char* notice = std::getenv(AppLocation::relaunchNoticeVariable);
  if (seen == nullptr) return 2;
  std::ofstream(fs::path(seen) / "notice") << (notice ? notice : "none");
  return 0;
}

// Runs the test program as the child, its standard error kept in `errors`; its status.
std::optional<ExitStatus> runChild(const char* name, const fs::path& prefix, const fs::path& seen,
                                   const fs::path& errors) {
  std::map<std::string, std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  environment[prefixVariable] = prefix.string();
  environment[seenVariable] = seen.string();
  // A notice the process itself was started with is not passed on.
  environment[AppLocation::relaunchNoticeVariable] = "/an/earlier/copy";
  const FileHandle kept(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  Process child = Process::start({.executable = testing::thisProgram(),
                                  .arguments = testing::childArguments(name),
                                  .environment = environment,
                                  .standardError = kept.fd(),
                                  .lifetime = ChildLifetime::endsWithApp});
  return testing::endsWithin(child, std::chrono::seconds(60));
}

TEST(AppLocationRelaunchNow, TheNewCopyGetsTheArgumentsAndNothingElseOfTheProcess) {
  testing::TempDir scratch;
  const fs::path prefix = scratch / "Ombrel";
  const fs::path seen = scratch / "seen";
  fs::create_directories(prefix / "bin");
  fs::create_directories(seen);
  // It answers the check; started in the process's place it says what it got, then outlives
  // the alarm the old process had set.
  std::ofstream(prefix / "bin" / "ombrel") << R"(#!/bin/sh
if [ "$1" = --version ]; then echo 'Ombrel 9.9'; exit 0; fi
seen="$OMBREL_TEST_SEEN"
printf '%s|' "$0" "$@" > "$seen/arguments"
if [ -e /proc/$$/fd/47 ]; then echo crossed; else echo closed; fi > "$seen/descriptor"
printf '%s' "${OMBREL_RELAUNCH_FAILED-none}" > "$seen/notice"
sleep 2
: > "$seen/ended"
)";
  fs::permissions(prefix / "bin" / "ombrel", fs::perms::owner_all);
  const std::optional<ExitStatus> ended =
      runChild("appLocationRelaunchNow", prefix, seen, scratch / "errors");
  ASSERT_TRUE(ended) << "the new copy still ran after a minute";
  EXPECT_EQ(*ended, ExitStatus::exited(0)) << read(scratch / "errors");
  EXPECT_EQ(read(seen / "arguments"),
            (prefix / "bin" / "ombrel").string() + "|ombrel:game/1|a b; echo x|")
      << "each argument arrives whole, none read by a shell";
  EXPECT_EQ(read(seen / "descriptor"), "closed\n") << "a descriptor crossed the exec";
  EXPECT_TRUE(fs::exists(seen / "ended")) << "the old process's alarm ended the new copy";
  EXPECT_EQ(read(seen / "notice"), "none");
}

TEST(AppLocationRelaunchNow, NoSignalTheOldProcessBlockedIsBlockedInTheNewCopy) {
  testing::TempDir scratch;
  const fs::path prefix = scratch / "Ombrel";
  fs::create_directories(prefix / "bin");
  fs::create_symlink("/usr/bin/grep", prefix / "bin" / "ombrel");
  const std::optional<ExitStatus> ended =
      runChild("appLocationRelaunchNowUnblocked", prefix, scratch.path(), scratch / "errors");
  ASSERT_TRUE(ended) << "the new copy still ran after a minute";
  EXPECT_EQ(*ended, ExitStatus::exited(0)) << "a blocked signal crossed the exec\n"
                                           << read(scratch / "errors");
}

TEST(AppLocationRelaunchNow, ACopyThatFailedItsCheckBringsTheRunningOneBackWithTheNotice) {
  testing::TempDir scratch;
  const fs::path broken = scratch / "Broken";
  const fs::path seen = scratch / "seen";
  fs::create_directories(broken / "bin");
  fs::create_directories(seen);
  const std::optional<ExitStatus> ended =
      runChild("appLocationRelaunchNowFallsBack", broken, seen, scratch / "errors");
  ASSERT_TRUE(ended) << "the running copy started again still ran after a minute";
  EXPECT_EQ(*ended, ExitStatus::exited(0)) << read(scratch / "errors");
  EXPECT_EQ(read(seen / "notice"), (broken / "bin" / "ombrel").string());
}

}  // namespace
}  // namespace ombrel
