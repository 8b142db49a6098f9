/*
 * Counts minutes through a chain of single waits: each callback ticks, then posts the next wait
 * from a fresh reading of the wall clock.
 */
#include "ui/kit/minute_clock.h"

#include <algorithm>

#include "base/main_queue.h"

namespace ombrel {

MinuteClock::MinuteClock(std::shared_ptr<MainQueue> queue, WallClock now, QObject* parent)
    : QObject(parent), queue_(std::move(queue)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
  scheduleNext();
}

// The waiting tick runs on the main thread, where this goes, so its stop is seen in time.
MinuteClock::~MinuteClock() { stop_.request_stop(); }

Shared<MinuteClock>& MinuteClock::shared() {
  static Shared<MinuteClock> holder([] { return std::make_shared<MinuteClock>(); });
  return holder;
}

std::chrono::nanoseconds MinuteClock::delay(std::chrono::system_clock::time_point after) {
  using namespace std::chrono;
  // A moment exactly on a boundary aims for the following one: 12:00:59.900 waits 350 ms, while
  // 12:01:00 waits 60.25 s.
  const auto boundary = floor<minutes>(after) + minutes(1);
  return std::max(duration_cast<nanoseconds>(boundary - after), nanoseconds::zero()) +
         milliseconds(250);
}

void MinuteClock::tick() {
  ++minute_;
  emit ticked(minute_);
}

void MinuteClock::scheduleNext() {
  if (!queue_) return;
  // The stop token ties the posted callback, which holds a bare this, to the clock's lifetime.
  queue_->postAfter(delay(now_()), stop_.get_token(), [this] {
    tick();
    scheduleNext();
  });
}

}  // namespace ombrel
