#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/monotonic_clocks.h"

namespace ombrel {

// Never destroyed: shared stores made later (the library's writer among them) still read the
// clock while the statics end at exit.
Clock& Clock::system() {
  static auto* clock = new MonotonicClock;
  return *clock;
}

Clock& Clock::continuous() {
  static auto* clock = new ContinuousSleepClock;
  return *clock;
}

Clock::Duration MonotonicClock::now() const {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

void MonotonicClock::sleep(Duration duration, std::stop_token stop) {
  if (!stop.stop_possible()) {
    std::this_thread::sleep_for(duration);
    return;
  }
  std::mutex mutex;
  std::condition_variable_any wakeUp;
  std::unique_lock lock(mutex);
  wakeUp.wait_for(lock, stop, duration, [] { return false; });
}

Clock::Duration ContinuousSleepClock::now() const {
  return ContinuousClock::now().time_since_epoch();
}

void ContinuousSleepClock::sleep(Duration duration, std::stop_token stop) {
  // Waits run on the steady clock, which stops in a suspend: wait in short slices and
  // measure what is left on the continuous clock after each.
  constexpr Duration slice = std::chrono::milliseconds(250);
  const auto deadline = ContinuousClock::now() + duration;
  std::mutex mutex;
  std::condition_variable_any wakeUp;
  std::unique_lock lock(mutex);
  while (!stop.stop_requested()) {
    const Duration left = deadline - ContinuousClock::now();
    if (left <= Duration::zero()) return;
    wakeUp.wait_for(lock, stop, std::min(left, slice), [] { return false; });
  }
}

void FakeClock::sleep(Duration duration, std::stop_token) {
  advance(duration);
  if (onSleep) onSleep(duration);
}

}  // namespace ombrel
