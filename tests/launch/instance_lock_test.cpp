/*
 * Checks the one-copy lock on real files and against a real second process. A lock this process
 * holds does not count as another copy's, so the test program starts itself again with a role in
 * its environment; the child registers a test for that role before the tests run and answers over
 * a pipe. Other tests put links, a bound file, a FIFO or a directory at the lock's path and check
 * that taking the lock, probing it and reading its owner refuse them without waiting. The
 * fixture's temporary data root keeps the lock file apart from a real one.
 */
#include "launch/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "bottles/session_plan_service.h"
#include "engine/instance_lock_check.h"
#include "launch/launch_services.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The other process of these tests is this test program again, running one of the
// InstanceLockRole tests below: it prints one line beginning "RESULT ".
std::string runRole(const std::string& role, const std::map<std::string, std::string>& values) {
  // The child inherits these variables from this process's environment, so the objects have to
  // outlive the start below; the vector keeps them until the function returns.
  std::vector<std::unique_ptr<testing::ScopedEnv>> environment;
  environment.push_back(std::make_unique<testing::ScopedEnv>("OMBREL_TEST_ROLE", role));
  for (const auto& [name, value] : values) {
    environment.push_back(std::make_unique<testing::ScopedEnv>(name, value));
  }
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  // /proc/self/exe is the running test program itself, and the filter leaves just the role's test
  // to run in the child.
  Process child = Process::start({.executable = "/proc/self/exe",
                                  .arguments = {"--gtest_filter=InstanceLockRole.*"},
                                  .standardOutput = pipe[1],
                                  .lifetime = ChildLifetime::endsWithApp});
  ::close(pipe[1]);
  // With this process's copy of the write end closed above, read returns 0 once the child's side
  // is gone. Were it still open, the loop below would never end.
  std::string output;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = ::read(pipe[0], buffer, sizeof buffer)) > 0) output.append(buffer, count);
  ::close(pipe[0]);
  // Waited for after the pipe is drained: a child that fills the pipe blocks in its write and
  // would not exit if nobody read.
  child.wait();
  // The test framework prints to the same stream, so the line is searched for. "RESULT " is 7
  // characters: with it at 100 and the line's end at 126, the 126 - 100 - 7 = 19 characters from
  // 107 on are "acquired probe free".
  std::size_t at = output.find("RESULT ");
  if (at == std::string::npos) return "no result: " + output;
  return output.substr(at + 7, output.find('\n', at) - at - 7);
}

// The other process's part, registered only in that process (so ctest never lists it).
void secondCopy() {
  fs::path url = std::getenv("OMBREL_TEST_LOCK");
  // Probed before acquire, so the answer is about the other process and not about a lock this one
  // has just taken.
  bool held = InstanceLock::isHeldByAnotherCopy(url);
  InstanceLock::Outcome outcome = InstanceLock::acquire(url);
  std::string text;
  if (auto* other = std::get_if<InstanceLock::HeldByAnotherCopy>(&outcome)) {
    // A holder whose pid can't be read shows as "?", which keeps the line's shape.
    text = "held " + (other->pid ? std::to_string(*other->pid) : std::string("?"));
  } else if (std::holds_alternative<InstanceLock::Acquired>(outcome)) {
    text = "acquired";
  } else {
    text = "unavailable";
  }
  std::printf("RESULT %s probe %s\n", text.c_str(), held ? "held" : "free");
}

// Written out by hand because the role is known only at run time. A role it doesn't know prints no
// RESULT line, and runRole then hands back "no result" with the child's whole output.
class RoleTest : public ::testing::Test {
 public:
  explicit RoleTest(std::string role) : role_(std::move(role)) {}
  void TestBody() override {
    if (role_ == "second-copy") secondCopy();
  }

 private:
  std::string role_;
};

// The initialiser runs before the tests do, which is when a test may still be registered. In an
// ordinary run the variable is unset and nothing is added.
[[maybe_unused]] const bool kRoleRegistered = [] {
  const char* role = std::getenv("OMBREL_TEST_ROLE");
  if (!role) return false;
  // Copied into the lambda, since the framework calls the factory later, when it is about to run
  // the test.
  std::string name = role;
  ::testing::RegisterTest("InstanceLockRole", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [name]() -> ::testing::Test* { return new RoleTest(name); });
  return true;
}();

class InstanceLockTest : public ::testing::Test {
 protected:
  // Has to stand before url: members are built in this order, and the default path lies under the
  // data root set here.
  testing::TempDataRoot root;
  fs::path url = InstanceLock::defaultURL();
};

TEST_F(InstanceLockTest, TakesTheLockAndWritesItsPid) {
  EXPECT_EQ(url, root / ".instance.lock");
  InstanceLock::Outcome outcome = InstanceLock::acquire(url);
  auto* acquired = std::get_if<InstanceLock::Acquired>(&outcome);
  ASSERT_NE(acquired, nullptr);
  EXPECT_EQ(testing::readFile(url), std::to_string(::getpid()) + "\n");
  // Read and write for the owner and nothing for others, that is 0600.
  EXPECT_EQ(fs::status(url).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(testing::loggedEvents("instance", "lock taken").size(), 1u);
  // This process's own lock is no other copy's.
  EXPECT_FALSE(InstanceLock::isHeldByAnotherCopy(url));
  EXPECT_FALSE(FlockInstanceLockCheck(url).heldElsewhere());
  EXPECT_EQ(InstanceLock::ownerPID(url), ::getpid());

  // A second process finds it held, by this process.
  EXPECT_EQ(runRole("second-copy", {{"OMBREL_TEST_LOCK", url.string()}}),
            "held " + std::to_string(::getpid()) + " probe held");

  // Released: the file and its text stay, and the lock can be taken again.
  acquired->lock.reset();
  // The pid left behind does not mean the lock is held: the text is the same as before, yet the
  // second process now acquires it.
  EXPECT_EQ(testing::readFile(url), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(runRole("second-copy", {{"OMBREL_TEST_LOCK", url.string()}}), "acquired probe free");
  EXPECT_TRUE(std::holds_alternative<InstanceLock::Acquired>(InstanceLock::acquire(url)));
}

TEST_F(InstanceLockTest, OwnerPidReading) {
  // Blanks around the number and one plus sign are accepted. Zero, negatives, two signs and a
  // second number are not, and 9999999999 is beyond the 2147483647 that a 32-bit pid_t can hold.
  const std::vector<std::pair<std::string, std::optional<pid_t>>> cases = {
      {"", std::nullopt},           {"abc\n", std::nullopt}, {"0\n", std::nullopt},
      {"-3\n", std::nullopt},       {" 42 \n", 42},          {"+7", 7},
      {"9999999999", std::nullopt}, {"12 13", std::nullopt}, {"+-1", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    testing::writeFile(url, text);
    EXPECT_EQ(InstanceLock::ownerPID(url), expected) << "'" << text << "'";
  }
  EXPECT_EQ(InstanceLock::ownerPID(root / "missing"), std::nullopt);
}

TEST_F(InstanceLockTest, RefusesLinksInThePlaceOfTheFile) {
  testing::writeFile(root / "real", "");
  // A hard link opens like a file of its own, and what gives it away is its link count, 2 here. A
  // symbolic link, tried next, is answered with ELOOP instead of EPERM.
  fs::create_hard_link(root / "real", url);
  InstanceLock::Outcome outcome = InstanceLock::acquire(url);
  ASSERT_TRUE(std::holds_alternative<InstanceLock::Unavailable>(outcome));
  EXPECT_EQ(std::get<InstanceLock::Unavailable>(outcome).error, EPERM);
  auto refused = testing::loggedEvents("instance", "lock refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["reason"], "not a plain file");

  fs::remove(url);
  fs::create_symlink(root / "real", url);
  outcome = InstanceLock::acquire(url);
  ASSERT_TRUE(std::holds_alternative<InstanceLock::Unavailable>(outcome));
  EXPECT_EQ(std::get<InstanceLock::Unavailable>(outcome).error, ELOOP);
  EXPECT_FALSE(InstanceLock::isHeldByAnotherCopy(url));
}

// A file of the player's bound at the lock's place is never truncated to the app's pid.
TEST_F(InstanceLockTest, RefusesAFileBoundInThePlaceOfTheFile) {
  // The file must exist already, since a file can be bound only onto something that is there.
  testing::writeFile(url, "");
  testing::TempDir elsewhere;
  testing::writeFile(elsewhere / "notes.txt", "the player's");
  // The answer comes back as text: empty when the refusal was the expected one, otherwise what
  // differed. No answer at all means that the mount could not be set up, and the test is skipped.
  const std::optional<std::string> answer =
      testing::inMountSpace({.mounts = {{.from = elsewhere / "notes.txt", .onto = url}}}, [&] {
        const InstanceLock::Outcome outcome = InstanceLock::acquire(url);
        const auto* refused = std::get_if<InstanceLock::Unavailable>(&outcome);
        if (refused == nullptr) return std::string("not refused");
        if (refused->error != EXDEV) return "refused with " + std::to_string(refused->error);
        // What the lock did is there only in the copy of the test it ran in.
        EXPECT_EQ(testing::readFile(elsewhere / "notes.txt"), "the player's");
        const auto told = testing::loggedEvents("instance", "lock refused");
        if (told.size() != 1) return "the log told " + std::to_string(told.size()) + " refusals";
        EXPECT_EQ(told[0]["reason"], "a mount point");
        return std::string();
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

TEST_F(InstanceLockTest, TheProbeCreatesNothing) {
  EXPECT_FALSE(InstanceLock::isHeldByAnotherCopy(url));
  // Opening with O_CREAT would leave an empty lock file behind just from asking.
  EXPECT_FALSE(fs::exists(url));
}

TEST_F(InstanceLockTest, OtherLockErrorsLeaveItUnavailable) {
  // Fails with an error that does not mean "held", so acquire must not report another copy.
  struct Refusing final : FileLocking {
    int tryExclusive(int) override { return ENOLCK; }
  };
  // The lambda bounds the override's life to this one acquire.
  InstanceLock::Outcome outcome = [&] {
    auto scope = FileLocking::sharedHolder().override(std::make_shared<Refusing>());
    return InstanceLock::acquire(url);
  }();
  ASSERT_TRUE(std::holds_alternative<InstanceLock::Unavailable>(outcome));
  EXPECT_EQ(std::get<InstanceLock::Unavailable>(outcome).error, ENOLCK);
}

TEST_F(InstanceLockTest, AFifoOrOtherNonFileInThePlaceNeverBlocksTheProbe) {
  ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0);
  // Opening a FIFO for reading waits for a writer unless O_NONBLOCK is given, so the probe runs on
  // a thread of its own and gets ten seconds.
  auto probe =
      std::async(std::launch::async, [&] { return InstanceLock::isHeldByAnotherCopy(url); });
  if (probe.wait_for(10s) != std::future_status::ready) {
    // Let the stuck open go, so the test can end.
    int writer = ::open(url.c_str(), O_WRONLY | O_NONBLOCK);
    // A future from std::async waits for its thread when destroyed, so a stuck probe must be let
    // go before the test returns. The writer stays open until the probe is through.
    probe.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "the probe waited on the FIFO";
  }
  EXPECT_FALSE(probe.get());
  fs::remove(url);
  fs::create_directory(url);
  EXPECT_FALSE(InstanceLock::isHeldByAnotherCopy(url));
}

TEST_F(InstanceLockTest, TheOwnerIsReadOnlyFromAPlainFileAndNeverWaitsOnAFifo) {
  ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0);
  auto owner = std::async(std::launch::async, [&] { return InstanceLock::ownerPID(url); });
  if (owner.wait_for(10s) != std::future_status::ready) {
    // Let the stuck open go, and the read after it end, so the test can end.
    int writer = ::open(url.c_str(), O_WRONLY | O_NONBLOCK);
    // Closed before the wait, unlike in the probe's test: a reader that got past its open sees the
    // end of the file only when no writer is left.
    if (writer >= 0) ::close(writer);
    owner.wait();
    FAIL() << "reading the owner waited on the FIFO";
  }
  EXPECT_EQ(owner.get(), std::nullopt);
  fs::remove(url);
  // A link in the file's place is not the lock file, whatever it leads to.
  const fs::path elsewhere = root / "elsewhere";
  // The text would read as pid 42, so nullopt below shows that the link was not followed.
  std::ofstream(elsewhere) << "42\n";
  fs::create_symlink(elsewhere, url);
  EXPECT_EQ(InstanceLock::ownerPID(url), std::nullopt);
  fs::remove(url);
  fs::create_directory(url);
  EXPECT_EQ(InstanceLock::ownerPID(url), std::nullopt);
}

TEST_F(InstanceLockTest, TheReadinessCheckAsksTheRealLockOnceLaunchingIsInstalled) {
  if (!fs::exists("/usr/bin/flock")) GTEST_SKIP() << "util-linux's flock is not installed";
  // Set to null before install, so the check asked below can't be one left from earlier.
  auto check = InstanceLockCheck::sharedHolder().override(nullptr);
  auto sessions = SessionPlanService::sharedHolder().override(nullptr);
  LaunchServices::install();
  EXPECT_FALSE(InstanceLockCheck::shared()->heldElsewhere());

  // Another copy: a process that holds the lock file's flock.
  testing::writeFile(url, "1\n");
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // The shell starts only once flock has the lock, so its "held" on the pipe is the signal that
  // the lock is taken, without sleeping or polling.
  Process other = Process::start(
      {.executable = "/usr/bin/flock",
       .arguments = {"-x", url.string(), "/bin/sh", "-c", "echo held; exec sleep 30"},
       .standardOutput = pipe[1],
       .lifetime = ChildLifetime::endsWithApp});
  ::close(pipe[1]);
  char buffer[8] = {};
  // Waits for that signal. If flock fails instead, the pipe ends, read returns 0 and this check
  // fails.
  EXPECT_GT(::read(pipe[0], buffer, sizeof buffer), 0);
  ::close(pipe[0]);
  EXPECT_TRUE(InstanceLockCheck::shared()->heldElsewhere());
  other.kill();
  other.wait();
}

}  // namespace
}  // namespace ombrel
