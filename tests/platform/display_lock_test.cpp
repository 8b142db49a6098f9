// The display locks the tests' X relay takes, in a folder of the test's own: a lock whose owner
// still runs is left alone, one whose owner has ended is taken again, and a value removes only
// the lock it took.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/process_end.h"
#include "support/test_support.h"
#include "support/x_counting_relay.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::string ownerLine(pid_t pid) {
  const std::string number = std::to_string(pid);
  return std::string(10 - number.size(), ' ') + number + "\n";
}

// The pid of a program that has ended and been reaped; none when it came back in use at once.
std::optional<pid_t> endedPid() {
  Process ended = Process::start({.executable = "/bin/true"});
  const pid_t pid = ended.pid();
  if (!testing::endsWithin(ended, std::chrono::seconds(30))) return std::nullopt;
  if (::kill(pid, 0) == 0 || errno != ESRCH) return std::nullopt;
  return pid;
}

TEST(DisplayLock, IsTakenWhenFreeOrItsOwnerEndedAndLeftAloneWhileItsOwnerRuns) {
  const std::optional<pid_t> ended = endedPid();
  if (!ended) GTEST_SKIP() << "the ended program's pid was taken again at once";
  struct Case {
    const char* name;
    // What the lock holds before the take; none for no lock.
    std::optional<std::string> before;
    bool taken;
  };
  const Case cases[] = {
      {"no lock", std::nullopt, true},
      {"an owner that ended", ownerLine(*ended), true},
      {"an owner that ended, written without the padding", std::to_string(*ended), true},
      {"an owner that runs", ownerLine(::getppid()), false},
      {"this process", ownerLine(::getpid()), false},
      {"a lock its taker is still writing", std::string(), false},
      {"a lock that names no process", "not a pid\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir folder;
    const fs::path path = folder / ".X750-lock";
    if (c.before) testing::writeFile(path, *c.before);
    {
      testing::DisplayLock lock(path);
      EXPECT_EQ(lock.held(), c.taken);
      EXPECT_EQ(testing::readFile(path), c.taken ? ownerLine(::getpid()) : *c.before);
      // No file of the take's own stays beside the lock.
      EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(fs::exists(path), !c.taken) << "the lock was to go with its value, and only then";
  }
}

TEST(DisplayLock, AValueRemovesOnlyTheLockItTook) {
  testing::TempDir folder;
  const fs::path path = folder / ".X751-lock";
  {
    testing::DisplayLock lock(path);
    ASSERT_TRUE(lock.held());
    // As a taker that found this one's owner ended would put its own in place.
    const fs::path other = folder / "other";
    testing::writeFile(other, ownerLine(::getppid()));
    fs::rename(other, path);
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(testing::readFile(path), ownerLine(::getppid()));
}

}  // namespace
}  // namespace ombrel
