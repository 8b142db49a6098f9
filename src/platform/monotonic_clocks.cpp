/*
 * Turns a kernel clock's seconds and nanoseconds into one count, which now() wraps in its clock's
 * own time_point, so spans of the two clocks can't mix.
 */
#include "platform/monotonic_clocks.h"

#include <time.h>

namespace ombrel {

namespace {

std::chrono::nanoseconds read(clockid_t clock) {
  timespec time{};
  ::clock_gettime(clock, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace

ContinuousClock::time_point ContinuousClock::now() noexcept {
  return time_point(read(CLOCK_BOOTTIME));
}

SuspendingClock::time_point SuspendingClock::now() noexcept {
  return time_point(read(CLOCK_MONOTONIC));
}

}  // namespace ombrel
