/*
 * Checks that the two real clocks never report a sleep as shorter than asked and end one early
 * when stopped, and that the fake clock moves only by its own sleeps and advances.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

TEST(MonotonicClock, NeverGoesBackAndWakesEarlyOnStop) {
  Clock& clock = Clock::system();
  auto first = clock.now();
  clock.sleep(1ms);
  EXPECT_GE(clock.now() - first, 1ms);

  // The stop may come before or during the sleep, and either must end it. A missed stop would hold
  // the test for an hour.
  std::stop_source stop;
  std::thread stopper([&] { stop.request_stop(); });
  clock.sleep(1h, stop.get_token());
  stopper.join();
  EXPECT_TRUE(stop.stop_requested());
}

// The time since boot, suspends included: between two readings of CLOCK_BOOTTIME.
TEST(ContinuousSleepClock, ReadsTheBootClockAndWakesEarlyOnStop) {
  Clock& clock = Clock::continuous();
  auto boot = [] {
    timespec time{};
    ::clock_gettime(CLOCK_BOOTTIME, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
  };
  // The reading is taken between two direct ones, so it must lie within them whatever the delay.
  const auto before = boot();
  const auto reading = clock.now();
  const auto after = boot();
  EXPECT_GE(reading, before);
  EXPECT_LE(reading, after);

  const auto first = clock.now();
  clock.sleep(20ms);
  EXPECT_GE(clock.now() - first, 20ms);

  std::stop_source stop;
  std::thread stopper([&] { stop.request_stop(); });
  clock.sleep(1h, stop.get_token());
  stopper.join();
  EXPECT_TRUE(stop.stop_requested());
}

TEST(FakeClock, MovesOnlyWhenToldAndReportsEverySleep) {
  FakeClock clock;
  std::vector<Clock::Duration> slept;
  clock.onSleep = [&](Clock::Duration duration) { slept.push_back(duration); };
  EXPECT_EQ(clock.now(), 0ns);
  clock.sleep(100ms);
  clock.advance(2s);
  clock.sleep(50ms);
  // 100 ms + 2 s + 50 ms. Only the two sleeps are reported, not the advance.
  EXPECT_EQ(clock.now(), 2150ms);
  EXPECT_EQ(slept, (std::vector<Clock::Duration>{100ms, 50ms}));
}

}  // namespace
}  // namespace ombrel
