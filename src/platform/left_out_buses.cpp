/*
 * Rewrites bus addresses in the environment meant for a child process; the app's own variables are
 * only read. When a bus is left out, forChild takes a full copy of the environment and apply
 * overwrites that bus's variable in it.
 */
#include "platform/left_out_buses.h"

#include <cstring>

#include "platform/dbus.h"

extern char** environ;

namespace ombrel::LeftOutBuses {

namespace {

Environment ownEnvironment() {
  Environment variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr) continue;
    // Split at the first equals sign, so "A=b=c" becomes A with "b=c"; when a name is repeated,
    // emplace keeps the first.
    variables.emplace(std::string(*entry, static_cast<std::size_t>(equals - *entry)), equals + 1);
  }
  return variables;
}

}  // namespace

void apply(Environment& environment) {
  if (DBusConnection::isLeftOut(DBusConnection::Bus::session))
    environment["DBUS_SESSION_BUS_ADDRESS"] = deadAddress;
  if (DBusConnection::isLeftOut(DBusConnection::Bus::system))
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = deadAddress;
}

std::optional<Environment> forChild(const std::optional<Environment>& given) {
  const bool anyLeftOut = DBusConnection::isLeftOut(DBusConnection::Bus::session) ||
                          DBusConnection::isLeftOut(DBusConnection::Bus::system);
  if (!anyLeftOut) return given;
  Environment environment = given ? *given : ownEnvironment();
  apply(environment);
  return environment;
}

}  // namespace ombrel::LeftOutBuses
