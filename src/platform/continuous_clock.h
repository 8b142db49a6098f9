// A Clock on CLOCK_BOOTTIME, which keeps counting while the machine sleeps: a wait of an hour
// that runs out during sleep ends at wake. Tests drive the same interface with FakeClock.
#pragma once

#include "platform/clock.h"

namespace ombrel {

class ContinuousTimerClock final : public Clock {
 public:
  Duration now() const override;
  // Waits on a timerfd of CLOCK_BOOTTIME; returns early when stop is requested.
  void sleep(Duration duration, std::stop_token stop = {}) override;

  static ContinuousTimerClock& live();
};

}  // namespace ombrel
