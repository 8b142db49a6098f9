#include "ui/kit/motion_clock.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace ombrel {

namespace {

MotionClock*& current() {
  static MotionClock* clock = nullptr;
  return clock;
}

}  // namespace

MotionClock::MotionClock() : QAnimationDriver(nullptr) {}

MotionClock& MotionClock::installed() {
  MotionClock*& clock = current();
  if (clock == nullptr) {
    clock = new MotionClock();
    clock->install();
  }
  return *clock;
}

bool MotionClock::isInstalled() { return current() != nullptr; }

void MotionClock::takeOut() {
  MotionClock*& clock = current();
  if (clock == nullptr) return;
  clock->uninstall();
  delete std::exchange(clock, nullptr);
}

void MotionClock::advance(std::chrono::milliseconds by) {
  // Animations that were started join the timer through two turns of the event loop.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  while (by.count() > 0) {
    const std::chrono::milliseconds step = std::min(by, frame);
    now_ += step;
    by -= step;
    if (isRunning()) QAnimationDriver::advance();
    QCoreApplication::processEvents();
  }
}

// Qt asks for the time since the driver last started.
qint64 MotionClock::elapsed() const { return (now_ - startedAt_).count(); }

void MotionClock::start() {
  startedAt_ = now_;
  QAnimationDriver::start();
}

void MotionClock::stop() { QAnimationDriver::stop(); }

}  // namespace ombrel
