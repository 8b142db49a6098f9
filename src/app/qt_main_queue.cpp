/*
 * Carries work to the thread of one QObject, the context, held through a pointer that turns null
 * when it is destroyed. A delayed call goes through post first, so its timer and notifier are made
 * on that thread, and the notifier's signal then runs the work. Each such wait owns one descriptor
 * until it fires or the notifier goes.
 */
#include "app/qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QThread>
#include <memory>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ombrel {

QtMainQueue::QtMainQueue(QObject* context)
    : context_(context != nullptr ? context : QCoreApplication::instance()) {}

void QtMainQueue::post(std::function<void()> work) {
  // A queued call is safe from any thread and keeps the order of posting.
  QObject* context = context_.data();
  if (context == nullptr) return;
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(std::chrono::nanoseconds delay, std::stop_token stop,
                            std::function<void()> work) {
  // A stop is looked at when the wait ends: it skips the work but doesn't shorten the wait.
  auto unlessStopped = [stop = std::move(stop), work = std::move(work)] {
    if (!stop.stop_requested()) work();
  };
  // A timerfd set to zero is disarmed and would never fire.
  if (delay <= std::chrono::nanoseconds::zero()) return post(std::move(unlessStopped));
  post([this, delay, run = std::move(unlessStopped)]() mutable {
    QObject* context = context_.data();
    if (context == nullptr) return;
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
      // No timer left to the process: a monotonic timer still ends, later after a suspend.
      QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), context,
                         std::move(run));
      return;
    }
    itimerspec due{};
    // 2.5 s becomes 2 s and 500'000'000 ns, as tv_nsec must stay below one second.
    due.it_value.tv_sec = static_cast<time_t>(delay.count() / 1'000'000'000);
    due.it_value.tv_nsec = static_cast<long>(delay.count() % 1'000'000'000);
    ::timerfd_settime(fd, 0, &due, nullptr);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context);
    // Shared by both handlers: the notifier is destroyed after it fires, when the number may
    // already belong to another descriptor.
    auto closed = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, fd, closed, run = std::move(run)]() mutable {
                       notifier->setEnabled(false);
                       notifier->deleteLater();
                       ::close(fd);
                       *closed = true;
                       run();
                     });
    // A context that goes first takes the notifier with it; the descriptor goes too.
    QObject::connect(notifier, &QObject::destroyed, [fd, closed] {
      if (!*closed) ::close(fd);
    });
  });
}

bool QtMainQueue::isMain() const {
  QObject* context = context_.data();
  // With the context gone, any thread counts as main.
  if (context == nullptr) return true;
  return QThread::currentThread() == context->thread();
}

}  // namespace ombrel
