#include "app/qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ombrel {

QtMainQueue::QtMainQueue(QObject* context)
    : context_(context != nullptr ? context : QCoreApplication::instance()) {}

void QtMainQueue::post(std::function<void()> work) {
  // A queued call is safe from any thread and keeps the order of posting.
  QObject* context = context_.data();
  if (context == nullptr) return;
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

bool QtMainQueue::isMain() const {
  QObject* context = context_.data();
  if (context == nullptr) return true;
  return QThread::currentThread() == context->thread();
}

}  // namespace ombrel
