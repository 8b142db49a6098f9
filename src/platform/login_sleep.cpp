/*
 * Passes the boolean of each sleep announcement to one handler, either from a logind signal
 * subscription or from a test's direct call. What start stores is replaced or cleared under lock_;
 * the logind source ends subscriptions, and the fake one calls its handler, with that lock
 * released.
 */
#include "platform/login_sleep.h"

#include <utility>
#include <variant>
#include <vector>

namespace ombrel {

LogindSleepSource::LogindSleepSource(std::shared_ptr<DBusConnection> bus, bool systemBus)
    : bus_(bus ? std::move(bus)
               : (systemBus ? DBusConnection::open(DBusConnection::Bus::system) : nullptr)) {}

LogindSleepSource::~LogindSleepSource() { stop(); }

void LogindSleepSource::start(Handler handler) {
  if (!bus_) return;
  // Subscribed even when logind is not running yet: the watch follows its name's owner.
  auto subscription = bus_->watchSignal(
      service, path, interface, member,
      [handler = std::move(handler)](const std::vector<DBusValue>& arguments) {
        if (arguments.empty()) return;
        if (const bool* willSleep = std::get_if<bool>(&arguments.front())) handler(*willSleep);
      });
  std::unique_ptr<DBusConnection::Subscription> previous;
  {
    std::scoped_lock lock(lock_);
    // The replaced subscription outlives the locked block and ends with the function, so waiting
    // for its last report doesn't hold lock_.
    previous = std::exchange(subscription_, std::move(subscription));
  }
}

void LogindSleepSource::stop() {
  std::unique_ptr<DBusConnection::Subscription> previous;
  {
    std::scoped_lock lock(lock_);
    previous = std::move(subscription_);
  }
  // Dropped outside the lock: ending a subscription waits for a report under way.
}

void FakeSleepSource::start(Handler handler) {
  std::scoped_lock lock(lock_);
  handler_ = std::move(handler);
}

void FakeSleepSource::stop() {
  std::scoped_lock lock(lock_);
  handler_ = nullptr;
}

void FakeSleepSource::announce(bool willSleep) {
  // Called through a copy, so the handler may itself call start or stop, which take lock_ and
  // would deadlock if it were still held.
  Handler handler;
  {
    std::scoped_lock lock(lock_);
    handler = handler_;
  }
  if (handler) handler(willSleep);
}

bool FakeSleepSource::started() const {
  std::scoped_lock lock(lock_);
  return static_cast<bool>(handler_);
}

}  // namespace ombrel
