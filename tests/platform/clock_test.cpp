#include "platform/clock.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(clock.now(), 2150ms);
  EXPECT_EQ(slept, (std::vector<Clock::Duration>{100ms, 50ms}));
}

}  // namespace
}  // namespace ombrel
