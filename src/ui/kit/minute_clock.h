// A counter raised just after every full minute of the wall clock, so that views showing
// relative times draw again each minute. Stands in for the play-session services' clock
// until they land; main thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include "platform/shared.h"

namespace ombrel {

class MinuteClock : public QObject {
  Q_OBJECT

 public:
  explicit MinuteClock(bool running = true, QObject* parent = nullptr);

  // The one clock of the app, made running on first use.
  static Shared<MinuteClock>& shared();

  long long minute() const { return minute_; }
  // Raises the counter and tells the views; the timer calls it, tests may too.
  void tick();

 signals:
  void ticked(long long minute);

 private:
  void scheduleNext();

  long long minute_ = 0;
  QTimer timer_;
  bool running_;
};

}  // namespace ombrel
