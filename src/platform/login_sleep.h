// The machine going to sleep and waking, as logind announces it with PrepareForSleep on the
// system bus. Without a system bus (as in containers) nothing is ever announced.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dbus.h"

namespace ombrel {

class SleepSource {
 public:
  // True before the machine sleeps, false after it woke.
  using Handler = std::function<void(bool willSleep)>;

  virtual ~SleepSource() = default;
  // Reports every announcement from now on, on the source's own thread; replaces the handler
  // of an earlier start.
  virtual void start(Handler handler) = 0;
  // No report begins after it returns.
  virtual void stop() = 0;
};

class LogindSleepSource final : public SleepSource {
 public:
  static constexpr const char* service = "org.freedesktop.login1";
  static constexpr const char* path = "/org/freedesktop/login1";
  static constexpr const char* interface = "org.freedesktop.login1.Manager";
  static constexpr const char* member = "PrepareForSleep";

  // The system bus when none is given; a bus that can't be reached never announces.
  explicit LogindSleepSource(std::shared_ptr<DBusConnection> bus = nullptr, bool systemBus = true);
  ~LogindSleepSource() override;

  void start(Handler handler) override;
  void stop() override;

 private:
  std::shared_ptr<DBusConnection> bus_;
  // Guards subscription_.
  std::mutex lock_;
  std::unique_ptr<DBusConnection::Subscription> subscription_;
};

// Reports what a test announces.
class FakeSleepSource final : public SleepSource {
 public:
  void start(Handler handler) override;
  void stop() override;
  // Reports to the started handler, on the calling thread.
  void announce(bool willSleep);
  bool started() const;

 private:
  // Guards handler_.
  mutable std::mutex lock_;
  Handler handler_;
};

}  // namespace ombrel
