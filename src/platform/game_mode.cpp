#include "platform/game_mode.h"

#include <memory>

#include "platform/dbus.h"

namespace ombrel::GameMode {

std::optional<std::string> preloadLibrary(const std::filesystem::path& root) {
  static constexpr const char* name = "libgamemodeauto.so.0";
  static constexpr const char* folders[] = {"usr/lib/x86_64-linux-gnu", "usr/lib64", "usr/lib",
                                            "usr/local/lib"};
  std::error_code error;
  for (const char* folder : folders)
    if (std::filesystem::exists(root / folder / name, error)) return std::string(name);
  return std::nullopt;
}

bool reachable(const std::filesystem::path& root) {
  static constexpr const char* service = "com.feralinteractive.GameMode";
  const std::shared_ptr<DBusConnection> bus = DBusConnection::open(DBusConnection::Bus::session);
  if (!bus) return false;
  if (bus->hasOwner(service)) return true;
  std::error_code error;
  for (const char* folder : {"usr/share/dbus-1/services", "usr/local/share/dbus-1/services"})
    if (std::filesystem::exists(root / folder / (std::string(service) + ".service"), error))
      return true;
  return false;
}

}  // namespace ombrel::GameMode
