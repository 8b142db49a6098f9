#include "ui/kit/minute_clock.h"

#include <chrono>
#include <memory>

namespace ombrel {

MinuteClock::MinuteClock(bool running, QObject* parent) : QObject(parent), running_(running) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &MinuteClock::tick);
  if (running_) scheduleNext();
}

Shared<MinuteClock>& MinuteClock::shared() {
  static Shared<MinuteClock> holder([] { return std::make_shared<MinuteClock>(true); });
  return holder;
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
