// Time for deadlines and polling sleeps, behind an interface so tests can run it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>

namespace ombrel {

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;

  virtual ~Clock() = default;

  // Time since an arbitrary origin on a clock that does not advance while the machine
  // sleeps, so a deadline of ten minutes means ten minutes of the machine being awake.
  virtual Duration now() const = 0;

  // Waits for the duration, or less when stop is requested.
  virtual void sleep(Duration duration, std::stop_token stop = {}) = 0;

  // The live clock.
  static Clock& system();
  // The live clock that keeps counting while the machine sleeps, for waits that must end
  // on time after a suspend (settling before a second look).
  static Clock& continuous();
};

// CLOCK_MONOTONIC, which Linux stops during suspend; sleeps wait on the steady clock.
class MonotonicClock final : public Clock {
 public:
  Duration now() const override;
  void sleep(Duration duration, std::stop_token stop = {}) override;
};

// CLOCK_BOOTTIME (ContinuousClock), which counts the time the machine spends suspended too;
// a sleep ends once that much of it has passed.
class ContinuousSleepClock final : public Clock {
 public:
  Duration now() const override;
  void sleep(Duration duration, std::stop_token stop = {}) override;
};

// A clock that only moves when told to. sleep() never waits: it moves the time on by the
// duration and then runs onSleep, where a test can block until the world has caught up.
class FakeClock final : public Clock {
 public:
  Duration now() const override { return Duration(now_.load()); }
  void sleep(Duration duration, std::stop_token stop = {}) override;
  void advance(Duration duration) { now_ += duration.count(); }

  // Set before the clock is shared; called on the sleeping thread.
  std::function<void(Duration)> onSleep;

 private:
  std::atomic<Duration::rep> now_{0};
};

}  // namespace ombrel
