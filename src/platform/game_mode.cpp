#include "platform/game_mode.h"

#include <unistd.h>

#include <memory>

#include "platform/dbus.h"
#include "platform/desktop_session.h"

namespace ombrel::GameMode {

namespace {

constexpr const char* libraryName = "libgamemodeauto.so.0";
constexpr const char* service = "com.feralinteractive.GameMode";
constexpr const char* object = "/com/feralinteractive/GameMode";

// A "…ByPID" request: the caller's pid, then the game's; the daemon answers one integer.
std::optional<std::int32_t> byPID(DBusConnection& bus, const char* member, pid_t game) {
  if (game <= 0) return std::nullopt;
  const std::optional<std::vector<DBusValue>> answer = bus.callTyped(
      service, object, service, member, {std::int32_t(::getpid()), std::int32_t(game)});
  if (!answer || answer->empty()) return std::nullopt;
  if (const auto* value = std::get_if<std::int32_t>(&answer->front())) return *value;
  return std::nullopt;
}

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

std::optional<std::int32_t> registerGame(DBusConnection& bus, pid_t game) {
  return byPID(bus, "RegisterGameByPID", game);
}

std::optional<std::int32_t> unregisterGame(DBusConnection& bus, pid_t game) {
  return byPID(bus, "UnregisterGameByPID", game);
}

Availability availability() {
  return Availability{.reachable = reachable(),
                      .library = preloadLibrary().has_value(),
                      .library32Bit = has32BitLibrary()};
}

}  // namespace ombrel::GameMode
