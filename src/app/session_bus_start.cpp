#include "app/session_bus_start.h"

#include <QDBusConnection>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/log.h"
#include "platform/dbus.h"

namespace ombrel::SessionBusStart {

namespace {

constexpr const char* addressVariable = "DBUS_SESSION_BUS_ADDRESS";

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

}  // namespace

void ask() {
  if (DBusConnection::askAtStart(DBusConnection::Bus::session) != DBusConnection::Answer::silent)
    return;
  keepToolkitOff();
  Log::error("app", "session-bus.silent",
             {{"reason", "accepted the connection and did not answer its greeting within 2 s"},
              {"without", "the session bus, and the toolkit's accessibility bridge with it"}});
}

}  // namespace ombrel::SessionBusStart
