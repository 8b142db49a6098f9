// The lock's word that its holder is quitting, and the wait of a copy started meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "launch/instance_lock.h"
#include "platform/file_lock.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Another copy's hold on the file: a description of its own, so this process's tries find it
// held as another process's would.
class Holder {
 public:
  Holder(const fs::path& url, const std::string& text) {
    testing::writeFile(url, text);
    fd_ = ::open(url.c_str(), O_RDWR | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~Holder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool held() const { return held_; }
  void letGo() { ::flock(fd_, LOCK_UN); }
  void write(const std::string& text) {
    ASSERT_EQ(::ftruncate(fd_, 0), 0);
    ASSERT_EQ(::pwrite(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The real lock, with the holder's next move made at a chosen try: the wait's steps come in
// order, whatever the machine's speed.
class SteppedLocking final : public FileLocking {
 public:
  SteppedLocking(int at, std::function<void()> move) : at_(at), move_(std::move(move)) {}
  int tryExclusive(int fd) override {
    if (++tries == at_ && move_) move_();
    return real_.tryExclusive(fd);
  }
  int tries = 0;

 private:
  int at_;
  std::function<void()> move_;
  FlockFileLocking real_;
};

class InstanceLockQuitTest : public ::testing::Test {
 protected:
  testing::TempDataRoot root;
  fs::path url = root / ".instance.lock";
};

TEST_F(InstanceLockQuitTest, TheMarkGoesUnderThePidAndTheNextHolderWipesIt) {
  const std::string pid = std::to_string(::getpid());
  {
    InstanceLock::Outcome outcome = InstanceLock::acquire(url);
    auto* acquired = std::get_if<InstanceLock::Acquired>(&outcome);
    ASSERT_NE(acquired, nullptr);
    InstanceLock::Outcome before = InstanceLock::acquire(url);
    ASSERT_TRUE(std::holds_alternative<InstanceLock::HeldByAnotherCopy>(before));
    EXPECT_FALSE(std::get<InstanceLock::HeldByAnotherCopy>(before).quitting);

    acquired->lock->markQuitting();
    EXPECT_EQ(testing::readFile(url), pid + "\nquitting\n");
    EXPECT_EQ(InstanceLock::ownerPID(url), ::getpid());
    InstanceLock::Outcome after = InstanceLock::acquire(url);
    ASSERT_TRUE(std::holds_alternative<InstanceLock::HeldByAnotherCopy>(after));
    EXPECT_EQ(std::get<InstanceLock::HeldByAnotherCopy>(after).pid, ::getpid());
    EXPECT_TRUE(std::get<InstanceLock::HeldByAnotherCopy>(after).quitting);
  }
  // Let go: the one that takes it next is not quitting.
  InstanceLock::Outcome next = InstanceLock::acquire(url);
  ASSERT_TRUE(std::holds_alternative<InstanceLock::Acquired>(next));
  EXPECT_EQ(testing::readFile(url), pid + "\n");
}

TEST_F(InstanceLockQuitTest, TheLockKeptForLifeIsMarkedAndStillLetGoAtItsEnd) {
  // Nothing is marked before a lock is kept.
  InstanceLock::markThisCopyQuitting();
  {
    InstanceLock::Outcome outcome = InstanceLock::acquire(url);
    auto* acquired = std::get_if<InstanceLock::Acquired>(&outcome);
    ASSERT_NE(acquired, nullptr);
    EXPECT_EQ(testing::readFile(url), std::to_string(::getpid()) + "\n");
    InstanceLock::keepForLife(*acquired->lock);
    InstanceLock::markThisCopyQuitting();
    EXPECT_EQ(testing::readFile(url), std::to_string(::getpid()) + "\nquitting\n");
  }
  // What keeps the mark's way open holds no lock once the lock itself is let go.
  Holder other(url, "4242\n");
  EXPECT_TRUE(other.held());
}

TEST_F(InstanceLockQuitTest, OnlyTheWholeSecondLineSaysQuitting) {
  const struct {
    const char* text;
    std::optional<pid_t> pid;
    bool quitting;
  } cases[] = {
      {"42\nquitting\n", 42, true},        {"42\n", 42, false},
      {"42\nquitting", 42, false},         {"42\nquitting\nmore\n", 42, false},
      {"quitting\n", std::nullopt, false}, {"42 quitting\n", std::nullopt, false},
  };
  for (const auto& test : cases) {
    Holder holder(url, test.text);
    ASSERT_TRUE(holder.held());
    InstanceLock::Outcome outcome = InstanceLock::acquire(url);
    const auto* held = std::get_if<InstanceLock::HeldByAnotherCopy>(&outcome);
    ASSERT_NE(held, nullptr) << test.text;
    EXPECT_EQ(held->pid, test.pid) << test.text;
    EXPECT_EQ(held->quitting, test.quitting) << test.text;
    EXPECT_EQ(InstanceLock::ownerPID(url), test.pid) << test.text;
  }
}

TEST_F(InstanceLockQuitTest, ACopyStartedWhileTheHolderQuitsTakesTheLockOnceItLetsGo) {
  Holder holder(url, "4242\nquitting\n");
  ASSERT_TRUE(holder.held());
  auto locking = std::make_shared<SteppedLocking>(3, [&] { holder.letGo(); });
  auto installed = FileLocking::sharedHolder().override(locking);
  InstanceLock::Outcome outcome = InstanceLock::acquireOnceQuit(url, 1h);
  ASSERT_TRUE(std::holds_alternative<InstanceLock::Acquired>(outcome));
  EXPECT_EQ(locking->tries, 3);
  EXPECT_EQ(testing::readFile(url), std::to_string(::getpid()) + "\n");
}

TEST_F(InstanceLockQuitTest, AHolderThatIsNotQuittingIsNotWaitedFor) {
  Holder holder(url, "4242\n");
  ASSERT_TRUE(holder.held());
  auto locking = std::make_shared<SteppedLocking>(0, nullptr);
  auto installed = FileLocking::sharedHolder().override(locking);
  // A wait that should not happen is bounded: it fails by name.
  InstanceLock::Outcome outcome = InstanceLock::acquireOnceQuit(url, 10s);
  const auto* held = std::get_if<InstanceLock::HeldByAnotherCopy>(&outcome);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->pid, 4242);
  EXPECT_FALSE(held->quitting);
  EXPECT_EQ(locking->tries, 1);
}

TEST_F(InstanceLockQuitTest, TheWaitEndsWhenTheFileNoLongerSaysQuitting) {
  // A copy that took the lock in the meantime wrote its own pid: it answers a hand-over.
  Holder holder(url, "4242\nquitting\n");
  ASSERT_TRUE(holder.held());
  auto locking = std::make_shared<SteppedLocking>(2, [&] { holder.write("5151\n"); });
  auto installed = FileLocking::sharedHolder().override(locking);
  InstanceLock::Outcome outcome = InstanceLock::acquireOnceQuit(url, 10s);
  const auto* held = std::get_if<InstanceLock::HeldByAnotherCopy>(&outcome);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->pid, 5151);
  EXPECT_FALSE(held->quitting);
  EXPECT_EQ(locking->tries, 2);
}

TEST_F(InstanceLockQuitTest, AHolderThatNeverEndsIsWaitedForOnlyTheBound) {
  Holder holder(url, "4242\nquitting\n");
  ASSERT_TRUE(holder.held());
  InstanceLock::Outcome outcome = InstanceLock::acquireOnceQuit(url, 60ms);
  const auto* held = std::get_if<InstanceLock::HeldByAnotherCopy>(&outcome);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->pid, 4242);
  EXPECT_TRUE(held->quitting);
}

}  // namespace
}  // namespace ombrel
