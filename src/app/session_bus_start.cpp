#include "app/session_bus_start.h"

#include <QDBusConnection>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/log.h"
#include "platform/dbus.h"

namespace ombrel::SessionBusStart {

namespace {

constexpr const char* addressVariable = "DBUS_SESSION_BUS_ADDRESS";
// The greeting's bound again, for every question after it together.
constexpr std::chrono::milliseconds questionsLimit{2000};

std::atomic<bool> hostFound{false};

// Qt keeps the first session connection it makes for the life of the process. Made once
// against an address that fails at once, every later use of Qt's finds no bus and goes on; the
// variable is put back for the programs the app starts, which judge the bus themselves.
void keepToolkitOff() {
  const char* given = std::getenv(addressVariable);
  const std::optional<std::string> kept = given ? std::optional<std::string>(given) : std::nullopt;
  ::setenv(addressVariable, "unix:path=/dev/null", 1);
  (void)QDBusConnection::sessionBus();
  if (kept) {
    ::setenv(addressVariable, kept->c_str(), 1);
  } else {
    ::unsetenv(addressVariable);
  }
}

// What the toolkit would use the bus for.
struct Offers {
  // The accessibility bus's launcher, with accessibility turned on: Qt's bridge connects.
  bool accessibility = false;
  // A host for tray items: Qt puts the app's item there.
  bool tray = false;
  // A global menu's registrar: Qt puts the menu bar there.
  bool menus = false;
};

// The questions Qt's bridge, tray and menu bar ask, each answered within what is left of the
// bound; none when the bus stopped answering.
class Questions {
 public:
  explicit Questions(std::shared_ptr<DBusConnection> bus)
      : bus_(std::move(bus)), deadline_(std::chrono::steady_clock::now() + questionsLimit) {}

  bool silent() const { return silent_; }

  bool owned(const std::string& name) {
    const auto values = ask("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameHasOwner", {name});
    return values && !values->empty() && std::holds_alternative<bool>(values->front()) &&
           std::get<bool>(values->front());
  }

  bool flag(const std::string& service, const std::string& path, const std::string& interface,
            const std::string& name) {
    const auto values =
        ask(service, path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
    return values && !values->empty() && std::holds_alternative<bool>(values->front()) &&
           std::get<bool>(values->front());
  }

 private:
  std::optional<std::vector<DBusValue>> ask(const std::string& service, const std::string& path,
                                            const std::string& interface, const std::string& member,
                                            const std::vector<DBusArgument>& arguments) {
    if (silent_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline_ - std::chrono::steady_clock::now());
    const DBusConnection::Reply reply = bus_->callWithin(
        service, path, interface, member, arguments, std::max(left, std::chrono::microseconds(1)));
    if (reply.error == "org.freedesktop.DBus.Error.NoReply") silent_ = true;
    return reply.values;
  }

  std::shared_ptr<DBusConnection> bus_;
  std::chrono::steady_clock::time_point deadline_;
  bool silent_ = false;
};

std::optional<Offers> askOffers() {
  std::shared_ptr<DBusConnection> bus = DBusConnection::open(DBusConnection::Bus::session);
  // It answered the start's greeting a moment ago: no answer now is a bus that stopped.
  if (!bus) return std::nullopt;
  Questions questions(bus);
  Offers offers;
  // As Qt's bridge decides: the launcher's name owned, and accessibility on (or forced on).
  if (questions.owned("org.a11y.Bus")) {
    const bool forced = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr;
    offers.accessibility =
        forced ||
        questions.flag("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "ScreenReaderEnabled") ||
        questions.flag("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled");
  }
  // As Qt's tray decides between the bus's tray and the X one.
  offers.tray = questions.owned("org.kde.StatusNotifierWatcher") &&
                questions.flag("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                               "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered");
  offers.menus = questions.owned("com.canonical.AppMenu.Registrar");
  if (questions.silent()) return std::nullopt;
  return offers;
}

}  // namespace

void ask() {
  const DBusConnection::Answer answer = DBusConnection::askAtStart(DBusConnection::Bus::session);
  if (answer == DBusConnection::Answer::silent) {
    keepToolkitOff();
    Log::error("app", "session-bus.silent",
               {{"reason", "accepted the connection and did not answer its greeting within 2 s"},
                {"without", "the session bus, and the toolkit's accessibility bridge with it"}});
    return;
  }
  // No bus to reach: Qt finds none at once either.
  if (answer != DBusConnection::Answer::answered) return;
  const std::optional<Offers> offers = askOffers();
  if (!offers) {
    const char* address = std::getenv(addressVariable);
    DBusConnection::leaveOut(DBusConnection::Bus::session, address ? address : "");
    keepToolkitOff();
    Log::error("app", "session-bus.silent",
               {{"reason", "answered its greeting and then did not answer within 2 s"},
                {"without", "the session bus, and the toolkit's accessibility bridge with it"}});
    return;
  }
  hostFound = offers->tray;
  if (offers->accessibility || offers->tray || offers->menus) {
    Log::info("app", "session-bus.toolkit",
              {{"accessibility", offers->accessibility},
               {"tray", offers->tray},
               {"menus", offers->menus}});
    return;
  }
  // Qt would wait on the bus only to find none of them.
  keepToolkitOff();
  Log::info("app", "session-bus.toolkit-off",
            {{"reason", "the bus offers no accessibility, tray host or global menu"}});
}

bool statusNotifierHost() { return hostFound; }

}  // namespace ombrel::SessionBusStart
