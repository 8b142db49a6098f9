/*
 * Asks logind for an inhibitor lock and hands the descriptor to the caller, keeping no record of
 * it here. One implementation works over a connection it is given; the other opens the system bus
 * on its first take() and passes every call on to one of the first kind.
 */
#include "platform/sleep_inhibitor.h"

#include <mutex>

#include "platform/dbus.h"

namespace ombrel {
namespace {

constexpr const char* logindService = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";

class LogindInhibitor final : public SleepInhibitor {
 public:
  explicit LogindInhibitor(std::shared_ptr<DBusConnection> bus) : bus_(std::move(bus)) {}

  std::optional<FileHandle> take(What what, const std::string& who,
                                 const std::string& why) override {
    if (!bus_) return std::nullopt;
    const char* kinds = what == What::system ? "sleep" : "sleep:idle";
    // With "block" logind refuses the sleep while the lock is held; its other mode, "delay", only
    // postpones it for a limited time.
    auto fd = bus_->callForDescriptor(logindService, logindPath, logindManager, "Inhibit",
                                      {kinds, who, why, "block"});
    if (!fd) return std::nullopt;
    return FileHandle(*fd);
  }

 private:
  std::shared_ptr<DBusConnection> bus_;
};

class SystemInhibitor final : public SleepInhibitor {
 public:
  std::optional<FileHandle> take(What what, const std::string& who,
                                 const std::string& why) override {
    // Concurrent first callers wait here until inner_ is set, so the read below needs no lock. A
    // null connection is kept as well: inner_ still exists, and each later take() returns nullopt
    // without connecting again.
    std::call_once(opened_, [this] {
      inner_ = std::make_unique<LogindInhibitor>(DBusConnection::open(DBusConnection::Bus::system));
    });
    return inner_->take(what, who, why);
  }

 private:
  std::once_flag opened_;
  std::unique_ptr<LogindInhibitor> inner_;
};

}  // namespace

std::shared_ptr<SleepInhibitor> SleepInhibitor::logind(std::shared_ptr<DBusConnection> bus) {
  return std::make_shared<LogindInhibitor>(std::move(bus));
}

std::shared_ptr<SleepInhibitor> SleepInhibitor::system() {
  return std::make_shared<SystemInhibitor>();
}

}  // namespace ombrel
