#include "ui/kit/minute_clock.h"

#include <chrono>

namespace ombrel {

MinuteClock::MinuteClock(bool running, QObject* parent) : QObject(parent), running_(running) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &MinuteClock::tick);
  if (running_) scheduleNext();
}

MinuteClock& MinuteClock::shared() {
  static auto* clock = new MinuteClock(true);
  return *clock;
}

void MinuteClock::tick() {
  ++minute_;
  emit ticked(minute_);
  if (running_) scheduleNext();
}

void MinuteClock::scheduleNext() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto next = floor<minutes>(now) + minutes(1) + milliseconds(250);
  timer_.start(static_cast<int>(duration_cast<milliseconds>(next - now).count()));
}

}  // namespace ombrel
