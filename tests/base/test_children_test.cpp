// The children the test support starts end with their test program however it ends, and keep
// none of its streams: ctest waits for those to close, so a child that kept them would turn a
// test program that ended early into a "Timeout" at the time limit, and run on after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/child_wait.h"
#include "support/file_holder.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// A child of childEndsWithin below: it writes its pid to OMBREL_TEST_PID_FILE and waits to be
// killed.
OMBREL_CHILD_PROCESS(testChildThatWaits) {
  const char* file = std::getenv("OMBREL_TEST_PID_FILE");
  if (file == nullptr) return 2;
  testing::writeFile(std::string(file) + ".part", std::to_string(::getpid()));
  std::filesystem::rename(std::string(file) + ".part", file);
  for (;;) ::pause();
}

// A stand-in test program: it starts a child by every way the support gives, writes each one's
// pid and what started it to its standard output, then "ready", and waits to be killed.
OMBREL_CHILD_PROCESS(startsEveryKindOfTestChild) {
  std::vector<std::string> told;
  auto tell = [&](const std::string& kind, pid_t pid) {
    told.push_back(kind + " " + std::to_string(pid));
  };
  // Kept for good: the process ends only by the test's kill.
  auto* spawned = new testing::SpawnedChild(testing::Spawn{.arguments = {"/bin/sleep", "300"}});
  tell("SpawnedChild", spawned->pid());
  auto* errors = new testing::ChildOutput("The sleep");
  auto* started = new Process(Process::start({.executable = "/bin/sleep",
                                              .arguments = {"300"},
                                              .standardError = errors->fd(),
                                              .lifetime = ChildLifetime::endsWithApp}));
  tell("Process ending with the app", started->pid());
  auto* standIn = new Process(Process::start(
      testing::diesWithThisThread({.executable = "/bin/sleep", .arguments = {"300"}})));
  tell("diesWithThisThread", standIn->pid());
  const testing::TempDir folder;
  testing::writeFile(folder / "held", "");
  auto* holder = new testing::FileHolder(folder / "held");
  tell("FileHolder", holder->pid());
  auto* bus = new testing::PrivateBus();
  if (bus->unavailable()) {
    std::fprintf(stderr, "No private bus: %s\n", bus->unavailable()->c_str());
    return 2;
  }
  tell("PrivateBus's dbus-daemon", bus->daemonPid());
  // childEndsWithin blocks until its child ends: it waits on a thread of its own.
  const std::filesystem::path pidFile = folder / "child.pid";
  std::thread([pidFile] {
    testing::childEndsWithin("testChildThatWaits", std::chrono::hours(1),
                             {{"OMBREL_TEST_PID_FILE", pidFile.string()}});
  }).detach();
  // A bound only a child that never starts reaches.
  const auto limit = std::chrono::steady_clock::now() + 120s;
  while (!std::filesystem::exists(pidFile)) {
    if (std::chrono::steady_clock::now() > limit) return 4;
    std::this_thread::sleep_for(10ms);
  }
  tell("childEndsWithin", std::stoi(testing::readFile(pidFile)));
  std::string text;
  for (const std::string& line : told) text += line + "\n";
  text += "ready\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return 3;
  for (;;) ::pause();
}

TEST(TestChildren, EndWithAKilledTestProgramAndKeepNoneOfItsStreams) {
  // The stand-in's standard output and error are one pipe, as ctest gives a test program.
  int streams[2];
  ASSERT_EQ(::pipe2(streams, O_CLOEXEC), 0);
  FileHandle reading(streams[0]);
  std::optional<testing::SpawnedChild> standIn;
  {
    FileHandle writing(streams[1]);
    standIn.emplace(testing::Spawn{
        .arguments = {testing::thisProgram().string(),
                      testing::childArguments("startsEveryKindOfTestChild")[0]},
        .descriptors = {{writing.fd(), STDOUT_FILENO}, {writing.fd(), STDERR_FILENO}}});
  }
  const std::optional<std::string> told = testing::readWithin(reading.fd(), 120s, '\n');
  std::string all = told.value_or("");
  while (told && !all.ends_with("ready\n")) {
    const std::optional<std::string> more = testing::readWithin(reading.fd(), 120s, '\n');
    if (!more || more->empty()) break;
    all += *more;
  }
  ASSERT_TRUE(all.ends_with("ready\n")) << "the stand-in never told its children:\n" << all;

  struct Child {
    std::string kind;
    pid_t pid;
    FileHandle ended;
  };
  std::vector<Child> children;
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line) && line != "ready";) {
    const std::size_t space = line.rfind(' ');
    const pid_t pid = std::stoi(line.substr(space + 1));
    children.push_back(
        {line.substr(0, space), pid, FileHandle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))});
    ASSERT_TRUE(children.back().ended) << children.back().kind << " had ended already";
  }
  ASSERT_EQ(children.size(), 6u) << all;

  ASSERT_EQ(::kill(standIn->pid(), SIGKILL), 0);
  // Bounds only a child that runs on reaches; each of them ends within moments.
  const std::optional<std::string> after = testing::readWithin(reading.fd(), 60s);
  EXPECT_TRUE(after.has_value())
      << "a child of the killed stand-in still held its standard output or error a minute later";
  for (Child& child : children) {
    pollfd gone{child.ended.fd(), POLLIN, 0};
    const bool ended = ::poll(&gone, 1, 60'000) == 1;
    EXPECT_TRUE(ended) << child.kind << " (" << child.pid
                       << ") ran on a minute after its test program was killed";
    if (!ended) ::syscall(SYS_pidfd_send_signal, child.ended.fd(), SIGKILL, nullptr, 0);
  }
  EXPECT_TRUE(standIn->endsWithin(60s)) << "the stand-in ran on after SIGKILL";
}

}  // namespace
}  // namespace ombrel
