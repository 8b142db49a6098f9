// A counter raised just after every full minute of the wall clock, so that views showing
// relative times draw again each minute. Each wait is worked out afresh from the wall clock
// and waited for on the continuous clock, so a suspend that passes a minute ends with one
// tick right after the wake; main thread only.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/shared.h"

namespace ombrel {

class MainQueue;

class MinuteClock : public QObject {
  Q_OBJECT

 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  // Without a queue the clock ticks only when told (tests and scenes).
  explicit MinuteClock(std::shared_ptr<MainQueue> queue = nullptr, WallClock now = {},
                       QObject* parent = nullptr);
  ~MinuteClock() override;

  // The one clock of the app; the app sets a ticking one in.
  static Shared<MinuteClock>& shared();

  // From a moment to the next tick: a quarter of a second past the next minute boundary.
  static std::chrono::nanoseconds delay(std::chrono::system_clock::time_point after);

  long long minute() const { return minute_; }
  // Raises the counter and tells the views.
  void tick();

 signals:
  void ticked(long long minute);

 private:
  void scheduleNext();

  long long minute_ = 0;
  std::shared_ptr<MainQueue> queue_;
  WallClock now_;
  std::stop_source stop_;
};

}  // namespace ombrel
