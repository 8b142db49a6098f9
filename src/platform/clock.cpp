#include "platform/clock.h"

#include <time.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ombrel {

Clock& Clock::system() {
  static MonotonicClock clock;
  return clock;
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

void FakeClock::sleep(Duration duration, std::stop_token) {
  advance(duration);
  if (onSleep) onSleep(duration);
}

}  // namespace ombrel
