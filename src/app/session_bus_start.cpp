#include "app/session_bus_start.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <atomic>
#include <cstdlib>
#include <functional>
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
// Each question's own bound; all of them together have the start's.
constexpr std::chrono::milliseconds questionLimit{2000};

std::atomic<bool> hostFound{false};

// Runs `first` with the session bus's address one that fails at once. The variable is put back:
// the programs the app starts get the real address while the app keeps the bus, and a dead one
// once it leaves the bus out. Before any thread but the start watch, which reads no variable.
void withDeadAddress(const std::function<void()>& first) {
  const char* given = std::getenv(addressVariable);
  const std::optional<std::string> kept = given ? std::optional<std::string>(given) : std::nullopt;
  ::setenv(addressVariable, "unix:path=/dev/null", 1);
  first();
  if (kept) {
    ::setenv(addressVariable, kept->c_str(), 1);
  } else {
    ::unsetenv(addressVariable);
  }
}

// SDL, which the controllers use, connects to the session bus and then the system bus through
// libdbus as it starts, on the interface thread with libdbus's own 25 s, and needs neither for
// controllers. Its first try is its last: made against an address that fails at once, it stays
// off every bus. libdbus keeps the session address it first reads; it is made to let go of it
// again, so the toolkit reads the real one.
void keepSdlOff() {
  withDeadAddress([] { SDL_InitSubSystem(0); });
  // The toolkit's own library, loaded with it.
  using Shutdown = void (*)();
  if (auto shutdown = reinterpret_cast<Shutdown>(::dlsym(RTLD_DEFAULT, "dbus_shutdown")))
    shutdown();
}

// Qt keeps the first session connection it makes for the life of the process. Made once
// against an address that fails at once, every later use of Qt's finds no bus and goes on.
void keepToolkitOff() {
  withDeadAddress([] { (void)QDBusConnection::sessionBus(); });
}

// What the toolkit would use the bus for.
struct Offers {
  // The accessibility bus's launcher, with accessibility turned on: Qt's bridge connects.
  bool accessibility = false;
  // A host behind the tray watcher's name, for the app's own item.
  bool tray = false;
  // A global menu's registrar: Qt puts the menu bar there.
  bool menus = false;
  // What a service left unanswered: the toolkit stays off the bus, which the app keeps.
  std::optional<std::string> unanswered;
};

// The questions Qt's bridge and menu bar ask, and the tray's, on the start's one connection;
// none once the bus has left one unanswered, which leaves it out.
class Questions {
 public:
  explicit Questions(DBusConnection& bus) : bus_(bus) {}

  // What a service left unanswered, when one did: the toolkit would wait on it with no bound.
  const std::optional<std::string>& unanswered() const { return unanswered_; }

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
    if (DBusConnection::isLeftOut(DBusConnection::Bus::session)) return std::nullopt;
    const DBusConnection::Reply reply =
        bus_.callWithin(service, path, interface, member, arguments, questionLimit);
    // A service's silence costs its own answer and the toolkit's use of the bus, which would
    // wait on it; the bus daemon's own silence has left the bus out by now.
    if (reply.error == "org.freedesktop.DBus.Error.NoReply" && !unanswered_ &&
        !DBusConnection::isLeftOut(DBusConnection::Bus::session))
      unanswered_ = member + " of " + service;
    return reply.values;
  }

  DBusConnection& bus_;
  std::optional<std::string> unanswered_;
};

Offers askOffers(DBusConnection& bus) {
  Questions questions(bus);
  Offers offers;
  // The tray first, as tray items decide between the bus's tray and the X one: the app's own
  // item uses the answer whatever the toolkit is given, and a service silent after it (which
  // spends the start's bound) costs only what the toolkit would have used, as it then stays off.
  const bool watcher = questions.owned("org.kde.StatusNotifierWatcher");
  offers.tray =
      watcher && questions.flag("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered");
  // As Qt's bridge decides: the launcher's name owned, and accessibility on (or forced on).
  if (questions.owned("org.a11y.Bus")) {
    const bool forced = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr;
    offers.accessibility =
        forced ||
        questions.flag("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "ScreenReaderEnabled") ||
        questions.flag("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled");
  }
  offers.menus = questions.owned("com.canonical.AppMenu.Registrar");
  offers.unanswered = questions.unanswered();
  return offers;
}

void logLeftOut(DBusConnection::Bus bus, const std::string& reason) {
  Log::error("app",
             bus == DBusConnection::Bus::session ? "session-bus.silent" : "system-bus.silent",
             {{"reason", reason}});
}

}  // namespace

void ask() {
  DBusConnection::onLeftOut(logLeftOut);
  keepSdlOff();
  std::optional<Offers> offers;
  if (std::shared_ptr<DBusConnection> bus = DBusConnection::open(DBusConnection::Bus::session))
    offers = askOffers(*bus);
  if (DBusConnection::isLeftOut(DBusConnection::Bus::session)) {
    keepToolkitOff();
    Log::info("app", "session-bus.toolkit-off",
              {{"reason", "the session bus is left out, and the accessibility bridge with it"}});
    return;
  }
  // No bus to reach: Qt finds none at once either.
  if (!offers) return;
  // The app's own item asks the watcher nothing on the interface thread, and waits on nothing
  // of it anywhere.
  hostFound = offers->tray;
  if (offers->unanswered) {
    keepToolkitOff();
    Log::info("app", "session-bus.toolkit-off",
              {{"reason", "the bus answers, and a service on it left " + *offers->unanswered +
                              " unanswered, which the toolkit would wait on"}});
    return;
  }
  if (offers->accessibility || offers->menus) {
    // Qt's menu bar would ask the bus for a global menu on the interface thread, as the window
    // is made; the start has the answer.
    if (!offers->menus) QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    Log::info("app", "session-bus.toolkit",
              {{"accessibility", offers->accessibility},
               {"tray", offers->tray},
               {"menus", offers->menus}});
    return;
  }
  // Qt would wait on the bus only to find none of them.
  keepToolkitOff();
  Log::info("app", "session-bus.toolkit-off",
            {{"reason", "the bus offers no accessibility or global menu"}, {"tray", offers->tray}});
}

bool statusNotifierHost() { return hostFound; }

}  // namespace ombrel::SessionBusStart
