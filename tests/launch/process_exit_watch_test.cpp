/*
 * Tests the watch that reports ended processes, using real child processes that are killed or run
 * to their end. Reports travel through a queue the test drains itself, so it decides when a
 * callback may run and can change or destroy the watch while a report is still waiting. Most tests
 * share a fixture that collects reported pids; one uses its own queue that runs work piece by
 * piece. Where nothing must arrive, a test first sleeps for a moment, so that an unwanted report
 * has time to be posted before the drain.
 */
#include "launch/process_exit_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "support/process_end.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// Sixty seconds outlasts the waits in these tests, so a sleeper's end comes from kill() and not
// from running out.
Process sleeper() {
  return Process::start(
      {.executable = "/bin/sleep", .arguments = {"60"}, .lifetime = ChildLifetime::endsWithApp});
}

class ExitWatchTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
  // Filled by the callback and read by the test without a lock, which relies on callbacks running
  // inside drain() on the test's own thread.
  std::vector<pid_t> reported;
  // Optional so that a test can destroy or replace the watch midway. Declared last, it is
  // destroyed before the queue and the vector its callback writes to.
  std::optional<ProcessExitWatch> watch{std::in_place, queue,
                                        [this](pid_t pid) { reported.push_back(pid); }};

  // Drains the queue until `count` reports arrived or the time is up.
  void awaitReports(std::size_t count, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (reported.size() < count && std::chrono::steady_clock::now() < deadline) {
      // Short waits let the loop look at the deadline again even if no work comes. On running out
      // of time it just returns, so callers check `reported` afterwards.
      queue->waitForWork(50ms);
      queue->drain();
    }
  }
};

TEST_F(ExitWatchTest, AKilledChildIsReportedExactlyOnce) {
  Process child = sleeper();
  Process other = sleeper();
  // The child is handed over three times across the two calls, yet must count as one watch and
  // give one report.
  watch->watch(std::vector<pid_t>{child.pid(), other.pid(), child.pid()});
  watch->watch(std::set<pid_t>{child.pid()});
  EXPECT_EQ(watch->watchedPIDs(), (std::set<pid_t>{child.pid(), other.pid()}));
  queue->drain();
  EXPECT_TRUE(reported.empty());

  child.kill();
  awaitReports(1);
  // The child has not been waited for yet: its end alone brings the report, not its collection.
  EXPECT_EQ(reported, std::vector<pid_t>{child.pid()});
  EXPECT_EQ(watch->watchedPIDs(), std::set<pid_t>{other.pid()});
  // Nothing more comes, also once the child is collected.
  child.wait();
  std::this_thread::sleep_for(300ms);
  queue->drain();
  EXPECT_EQ(reported.size(), 1u);

  // Handed again after its report, the pid is watched afresh and, being gone, reported
  // again.
  watch->watch(std::vector<pid_t>{child.pid()});
  // The count is a total, not an increase: 2 means one report beyond the first.
  awaitReports(2);
  EXPECT_EQ(reported, (std::vector<pid_t>{child.pid(), child.pid()}));
  other.kill();
  other.wait();
}

// Runs posted work one piece at a time, so a test can tell apart reports posted at
// different moments.
class StepQueue final : public MainQueue {
 public:
  void post(std::function<void()> work) override {
    std::scoped_lock guard(lock_);
    work_.push_back(std::move(work));
  }
  // The exit watch posts no timed work.
  void postAfter(std::chrono::nanoseconds, std::stop_token, std::function<void()>) override {
    ADD_FAILURE() << "the exit watch posted timed work";
  }
  std::size_t pending() {
    std::scoped_lock guard(lock_);
    return work_.size();
  }
  void runFirst(std::size_t count) {
    for (std::size_t done = 0; done < count; ++done) {
      std::function<void()> next;
      {
        std::scoped_lock guard(lock_);
        if (work_.empty()) return;
        // Taken out under the lock but run after it is released, so the work may itself post to
        // this queue; std::mutex can't be locked twice by one thread.
        next = std::move(work_.front());
        work_.pop_front();
      }
      next();
    }
  }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> work_;
};

// A report posted for an earlier watch of a pid says nothing about a later watch of it.
TEST(ExitWatchReports, AStaleReportNeverCountsForALaterWatchOfThePid) {
  auto queue = std::make_shared<StepQueue>();
  std::vector<pid_t> reported;
  ProcessExitWatch watch(queue, [&](pid_t pid) { reported.push_back(pid); });
  Process child = sleeper();
  child.kill();
  // Ended but not collected: its pid stays its own.
  while (ProcessExitWatch::isAlive(child.pid())) std::this_thread::sleep_for(1ms);
  watch.watch(std::vector<pid_t>{child.pid()});
  std::this_thread::sleep_for(300ms);
  // Work runs in the order it was posted, so this count marks off the first watch's reports from
  // those the second watch adds behind them.
  const std::size_t stale = queue->pending();
  ASSERT_GE(stale, 1u);
  // The argument names the pids to keep, so an empty set drops them all.
  watch.stopWatching({});
  watch.watch(std::vector<pid_t>{child.pid()});
  queue->runFirst(stale);
  EXPECT_TRUE(reported.empty()) << "the dropped watch's report counted for the new one";
  EXPECT_EQ(watch.watchedPIDs(), std::set<pid_t>{child.pid()});
  std::this_thread::sleep_for(300ms);
  queue->runFirst(queue->pending());
  EXPECT_EQ(reported, std::vector<pid_t>{child.pid()});
  child.wait();
}

TEST_F(ExitWatchTest, NeverWatchesLowPidsOrItself) {
  watch->watch(std::vector<pid_t>{0, 1, -5, ::getpid()});
  EXPECT_TRUE(watch->watchedPIDs().empty());
  std::this_thread::sleep_for(100ms);
  // Zero pieces of work run means that nothing was even posted, which is stricter than an empty
  // `reported`.
  EXPECT_EQ(queue->drain(), 0u);
}

TEST_F(ExitWatchTest, AnEndedProcessIsReportedLaterOnTheQueue) {
  Process ended = Process::start({.executable = "/bin/true"});
  const pid_t child = ended.pid();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (ProcessExitWatch::isAlive(child) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(ProcessExitWatch::isAlive(child)) << "/bin/true still ran after a minute";
  // A zombie now.
  watch->watch(std::vector<pid_t>{child});
  // Even for a process that is already gone, watch() must not call back from within itself; the
  // report waits for a drain.
  EXPECT_TRUE(reported.empty());
  awaitReports(1);
  EXPECT_EQ(reported, std::vector<pid_t>{child});
  std::this_thread::sleep_for(200ms);
  queue->drain();
  EXPECT_EQ(reported.size(), 1u);
  // The exit status can still be collected here, so the watch has not reaped the child in the
  // caller's place.
  EXPECT_EQ(testing::endsWithin(ended, 60s), ExitStatus::exited(0));
  EXPECT_FALSE(ProcessExitWatch::isAlive(child));
  EXPECT_FALSE(ProcessExitWatch::isAlive(0));
}

TEST_F(ExitWatchTest, DroppedPidsAreNotReported) {
  Process kept = sleeper();
  Process dropped = sleeper();
  watch->watch(std::vector<pid_t>{kept.pid(), dropped.pid()});
  watch->stopWatching({kept.pid()});
  EXPECT_EQ(watch->watchedPIDs(), std::set<pid_t>{kept.pid()});
  dropped.kill();
  dropped.wait();
  watch->stopWatching({});
  EXPECT_TRUE(watch->watchedPIDs().empty());
  // Killed only after it was dropped, unlike the other child, which ended while the watch was
  // still in use.
  kept.kill();
  kept.wait();
  std::this_thread::sleep_for(300ms);
  queue->drain();
  EXPECT_TRUE(reported.empty());
}

TEST_F(ExitWatchTest, NothingArrivesAfterTheWatchIsGone) {
  Process child = sleeper();
  watch->watch(std::vector<pid_t>{child.pid()});
  child.kill();
  child.wait();
  // Wait for the report to be posted, then destroy the watch before it is drained.
  ASSERT_TRUE(queue->waitForWork(10s));
  // A report is now waiting in the queue, which outlives the watch; draining it must not reach the
  // callback.
  watch.reset();
  queue->drain();
  EXPECT_TRUE(reported.empty());

  std::vector<pid_t> late;
  {
    ProcessExitWatch running(queue, [&](pid_t pid) { late.push_back(pid); });
    Process other = sleeper();
    running.watch(std::vector<pid_t>{other.pid()});
    // Here nothing waits for the report, so the watch may be destroyed before, while or after it
    // is posted. No outcome may reach `late`.
    other.kill();
    other.wait();
  }
  std::this_thread::sleep_for(100ms);
  queue->drain();
  EXPECT_TRUE(late.empty());
}

TEST_F(ExitWatchTest, TheCallbackMayCallBackIntoTheWatch) {
  Process first = sleeper();
  Process second = sleeper();
  // Replaces the fixture's watch. The callback drops and adds pids from inside a report, which
  // would hang if the watch held a plain mutex around the call that its own methods also take.
  watch.emplace(queue, [&](pid_t pid) {
    reported.push_back(pid);
    if (pid != first.pid()) return;
    watch->stopWatching({});
    watch->watch(std::vector<pid_t>{second.pid()});
  });
  watch->watch(std::vector<pid_t>{first.pid()});
  first.kill();
  awaitReports(1);
  EXPECT_EQ(watch->watchedPIDs(), std::set<pid_t>{second.pid()});
  second.kill();
  awaitReports(2);
  EXPECT_EQ(reported, (std::vector<pid_t>{first.pid(), second.pid()}));
  first.wait();
  second.wait();
}

}  // namespace
}  // namespace ombrel
