// The two monotonic clocks that time spans of launching and watching are measured on, as
// std::chrono clocks: the continuous one keeps counting while the machine sleeps, the
// suspending one stops. Never the wall clock.
#pragma once

#include <chrono>

namespace ombrel {

// CLOCK_BOOTTIME.
struct ContinuousClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ContinuousClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

// CLOCK_MONOTONIC, which Linux stops during suspend.
struct SuspendingClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<SuspendingClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

}  // namespace ombrel
