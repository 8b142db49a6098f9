/*
 * Checks that a sleep lasts at least its duration by the clock's own reading, and that a stop
 * request, whether made before or during the wait, or a negative duration lets a sleep return
 * early.
 */
#include "platform/continuous_clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

TEST(ContinuousTimerClock, SleepsAtLeastTheDurationOnItsOwnClock) {
  ContinuousTimerClock clock;
  const auto start = clock.now();
  clock.sleep(30ms);
  EXPECT_GE(clock.now() - start, 30ms);
}

TEST(ContinuousTimerClock, AStopEndsALongWait) {
  ContinuousTimerClock clock;
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  // An hour: only the stop can end it within the test's run.
  clock.sleep(3600s, stop.get_token());
  stopper.join();
  EXPECT_TRUE(stop.stop_requested());
}

TEST(ContinuousTimerClock, AStoppedOrEmptyWaitReturnsAtOnce) {
  ContinuousTimerClock clock;
  std::stop_source stop;
  stop.request_stop();
  clock.sleep(3600s, stop.get_token());
  // No token is passed here, so the negative duration alone has to end this wait.
  clock.sleep(-5s);
  SUCCEED();
}

}  // namespace
}  // namespace ombrel
