/*
 * Drives a queue whose clock moves only through advance, so delays are tested without waiting.
 * Work is run by drain, which takes what is due at the queue's current time.
 */
#include "base/main_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>

namespace ombrel {
namespace {

using std::chrono::seconds;

TEST(ManualMainQueueTest, TimedWorkRunsOnceDueEarliestFirstAndNotWhenStopped) {
  ManualMainQueue queue;
  std::string ran;
  std::stop_source cancelled;
  queue.postAfter(seconds(3), {}, [&] { ran += "c"; });
  queue.postAfter(seconds(1), {}, [&] { ran += "a"; });
  queue.postAfter(seconds(1), {}, [&] { ran += "b"; });
  queue.postAfter(seconds(2), cancelled.get_token(), [&] { ran += "x"; });
  queue.post([&] { ran += "now"; });

  EXPECT_EQ(queue.drain(), 1U);
  EXPECT_EQ(ran, "now");
  // One millisecond before the first deadline nothing may run.
  queue.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(queue.drain(), 0U);

  cancelled.request_stop();
  // The clock now stands at 2.999 s: "a" and "b" are due, "x" came due but was stopped, and "c"
  // still waits for 3 s.
  queue.advance(seconds(2));
  queue.drain();
  // Same-time work keeps its posting order; stopped work is dropped when it comes due.
  EXPECT_EQ(ran, "nowab");
  EXPECT_EQ(queue.timedPending(), 1U);
  queue.advance(seconds(1));
  queue.drain();
  EXPECT_EQ(ran, "nowabc");
  EXPECT_EQ(queue.timedPending(), 0U);
}

TEST(ManualMainQueueTest, TimedWorkPostedFromTimedWorkWaitsItsOwnDelay) {
  ManualMainQueue queue;
  int ticks = 0;
  // Reposts itself, so each run sets a deadline five seconds later. The second drain at the same
  // time must therefore find nothing.
  std::function<void()> tick = [&] {
    ++ticks;
    queue.postAfter(seconds(5), {}, tick);
  };
  queue.postAfter(seconds(5), {}, tick);
  queue.postAfter(std::chrono::nanoseconds::zero(), {}, [&] { ticks += 100; });
  queue.drain();
  EXPECT_EQ(ticks, 100);
  queue.advance(seconds(5));
  queue.drain();
  queue.drain();
  EXPECT_EQ(ticks, 101);
  queue.advance(seconds(5));
  queue.drain();
  EXPECT_EQ(ticks, 102);
}

}  // namespace
}  // namespace ombrel
