#include "platform/game_mode.h"

#include <memory>

#include "platform/dbus.h"
#include "platform/desktop_session.h"

namespace ombrel::GameMode {

namespace {

constexpr const char* libraryName = "libgamemodeauto.so.0";

bool foundIn(const std::filesystem::path& root, std::initializer_list<const char*> folders) {
  std::error_code error;
  for (const char* folder : folders)
    if (std::filesystem::exists(root / folder / libraryName, error)) return true;
  return false;
}

}  // namespace

std::optional<std::string> preloadLibrary(const std::filesystem::path& root) {
  if (foundIn(root, {"usr/lib/x86_64-linux-gnu", "usr/lib64", "usr/lib", "usr/local/lib"}))
    return std::string(libraryName);
  return std::nullopt;
}

bool has32BitLibrary(const std::filesystem::path& root) {
  return foundIn(root, {"usr/lib/i386-linux-gnu", "usr/lib32"});
}

bool reachable(DBusConnection& bus) {
  static constexpr const char* service = "com.feralinteractive.GameMode";
  // A service file on disk counts only when this bus reads it: a bus of its own (a sandbox,
  // a test's) may start nothing of the system's.
  return bus.hasOwner(service) || bus.canStart(service);
}

bool reachable(const std::map<std::string, std::string>& environment) {
  const auto address = environment.find("DBUS_SESSION_BUS_ADDRESS");
  if (address == environment.end() || address->second.empty()) return false;
  const std::shared_ptr<DBusConnection> bus = DBusConnection::openAddress(address->second);
  return bus && reachable(*bus);
}

bool reachable() { return reachable(DesktopSession::variables()); }

Availability availability() {
  return Availability{.reachable = reachable(),
                      .library = preloadLibrary().has_value(),
                      .library32Bit = has32BitLibrary()};
}

}  // namespace ombrel::GameMode
