// A body that must run in a process of its own runs in a fresh copy of the test program: the
// test's other threads and the locks they hold don't follow it there as they would a fork.
#include "support/fresh_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/child_wait.h"
#include "support/test_support.h"

extern char** environ;

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// A thread of the test that holds a lock until asked to let it go.
class HoldingThread {
 public:
  HoldingThread() {
    thread_ = std::thread([this] {
      std::unique_lock own(held);
      {
        std::scoped_lock guard(signal_);
        holding_ = true;
      }
      changed_.notify_all();
      std::unique_lock wait(signal_);
      changed_.wait(wait, [this] { return letGo_; });
    });
    std::unique_lock wait(signal_);
    changed_.wait(wait, [this] { return holding_; });
  }
  ~HoldingThread() {
    letGo();
    thread_.join();
  }
  void letGo() {
    {
      std::scoped_lock guard(signal_);
      letGo_ = true;
    }
    changed_.notify_all();
  }

  // Held by the thread from its start until letGo().
  std::mutex held;

 private:
  std::mutex signal_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool letGo_ = false;
  std::thread thread_;
};

TEST(FreshRun, ABodyTakesALockAnotherThreadOfTheTestHeldAtTheCall) {
  // A forked child would find the lock held for good: the thread that holds it isn't there.
  HoldingThread other;
  const std::optional<std::string> answer = testing::answerFromFreshProcess(
      [&]() -> std::string {
        other.letGo();
        std::scoped_lock taken(other.held);
        return "taken";
      },
      {.limit = 60s});
  EXPECT_EQ(answer, "taken");
}

TEST(FreshRun, EachBodyRunsOnceInACopyOfItsOwnAndEarlierCallsGiveBackWhatTheyGaveHere) {
  const std::string here = std::to_string(::getpid());
  const std::optional<std::string> first =
      testing::answerFromFreshProcess([] { return std::to_string(::getpid()); });
  ASSERT_TRUE(first);
  EXPECT_NE(*first, here) << "the body ran in the test's own process";
  // In the second copy the first call gives back the first copy's answer without running again
  // (which would answer that copy's own process instead).
  const std::optional<std::string> second = testing::answerFromFreshProcess(
      [&] { return *first + " then " + std::to_string(::getpid()); });
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->starts_with(*first + " then ")) << *second;
  EXPECT_NE(*second, *first + " then " + *first);
  EXPECT_NE(*second, *first + " then " + here);
}

TEST(FreshRun, EveryThreadOfTheCopySeesTheMountsOfItsBody) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "drive");
  // Started before the call, as a fixture's store writer is; it looks when asked.
  std::mutex lock;
  std::condition_variable changed;
  bool asked = false;
  bool done = false;
  dev_t seen = 0;
  std::thread looker([&] {
    std::unique_lock wait(lock);
    changed.wait(wait, [&] { return asked; });
    struct stat info {};
    ::stat((dir / "drive").c_str(), &info);
    seen = info.st_dev;
    done = true;
    changed.notify_all();
  });
  const std::optional<std::string> answer = testing::answerFromFreshProcess(
      [&]() -> std::string {
        if (std::string why = testing::bodyMountSpace(); !why.empty()) return "skip: " + why;
        if (::mount("none", (dir / "drive").c_str(), "tmpfs", 0, "size=1m") != 0) {
          if (testing::mountSpacesAreGivenHere())
            ADD_FAILURE() << "no tmpfs could be mounted, though this machine gives root mounts";
          return "skip: no tmpfs could be mounted";
        }
        struct stat mine {};
        struct stat outer {};
        ::stat((dir / "drive").c_str(), &mine);
        ::stat(dir.path().c_str(), &outer);
        std::unique_lock wait(lock);
        asked = true;
        changed.notify_all();
        changed.wait(wait, [&] { return done; });
        if (mine.st_dev == outer.st_dev) return "the body saw no mount";
        return seen == mine.st_dev ? "" : "the other thread saw the folder under the mount";
      },
      {.limit = 60s, .ownMountSpace = true});
  {
    std::scoped_lock guard(lock);
    asked = true;
    done = true;
  }
  changed.notify_all();
  looker.join();
  ASSERT_TRUE(answer);
  if (answer->starts_with("skip: ")) GTEST_SKIP() << answer->substr(6);
  EXPECT_EQ(*answer, "");
  struct stat here {};
  struct stat outer {};
  ::stat((dir / "drive").c_str(), &here);
  ::stat(dir.path().c_str(), &outer);
  EXPECT_EQ(here.st_dev, outer.st_dev) << "the copy's mount reached the test's own process";
}

// Tests of the mechanism that must fail: each runs only when a test below asks for it by name.
TEST(FreshRunSubjects, DISABLED_ABodyThatFails) {
  testing::inFreshProcess([] { ADD_FAILURE() << "the body's own words"; });
}

TEST(FreshRunSubjects, DISABLED_ABodyThatHangs) {
  testing::inFreshProcess([] { ::pause(); }, {.limit = 3s});
}

TEST(FreshRunSubjects, DISABLED_ABodyThatThrows) {
  testing::inFreshProcess([] { throw std::runtime_error("the body's exception"); });
}

// Runs the subject in a program of its own, which ends within the bound; its status and output.
std::pair<int, std::string> runSubject(const std::string& name) {
  testing::TempDir folder;
  std::vector<std::string> environment;
  for (char** each = environ; *each != nullptr; ++each)
    if (!std::string_view(*each).starts_with("GTEST_") &&
        !std::string_view(*each).starts_with("TMPDIR="))
      environment.emplace_back(*each);
  environment.push_back("TMPDIR=" + folder.path().string());
  const std::filesystem::path outputFile = folder / "output";
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  testing::SpawnedChild subject(
      testing::Spawn{.arguments = {testing::thisProgram().string(),
                                   "--gtest_filter=FreshRunSubjects.DISABLED_" + name,
                                   "--gtest_also_run_disabled_tests"},
                     .environment = environment,
                     .descriptors = {{output, 1}, {output, 2}}});
  ::close(output);
  const std::optional<int> status = subject.endsWithin(120s);
  std::ifstream in(outputFile);
  std::ostringstream text;
  text << in.rdbuf();
  if (!status) return {-1, "the subject ran past 120 s; it printed:\n" + text.str()};
  // What the copies left in the temporary folder goes with them.
  std::error_code error;
  for (const auto& left : std::filesystem::directory_iterator(folder.path(), error))
    if (left.path().filename() != "output")
      text << "\nleft behind: " << left.path().filename().string();
  return {*status, text.str()};
}

TEST(FreshRun, ACopysFailureFailsTheTestByNameWithWhatItSaid) {
  struct Case {
    const char* subject;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"ABodyThatFails",
       {"FreshRunSubjects.DISABLED_ABodyThatFails for its call 1 failed there",
        "the body's own words"}},
      {"ABodyThatHangs",
       {"FreshRunSubjects.DISABLED_ABodyThatHangs for its call 1 ran past its 3000 ms and was "
        "ended"}},
      {"ABodyThatThrows", {"threw: the body's exception"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    const auto [status, output] = runSubject(c.subject);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    for (const std::string& words : c.said)
      EXPECT_NE(output.find(words), std::string::npos) << output;
    EXPECT_EQ(output.find("left behind"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace ombrel
