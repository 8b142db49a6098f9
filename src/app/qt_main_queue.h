// The main queue on Qt's event loop: posted work runs on the thread of the application
// object, in the order posted. Work posted once the application has gone is dropped.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "base/main_queue.h"

namespace ombrel {

class QtMainQueue final : public MainQueue {
 public:
  // `context` must live on the main thread; nullptr means the application object.
  explicit QtMainQueue(QObject* context = nullptr);

  void post(std::function<void()> work) override;
  // Waits on a timerfd of CLOCK_BOOTTIME watched by the event loop, so a wait that runs out
  // while the machine sleeps ends at wake.
  void postAfter(std::chrono::nanoseconds delay, std::stop_token stop,
                 std::function<void()> work) override;
  bool isMain() const override;

 private:
  QPointer<QObject> context_;
};

}  // namespace ombrel
