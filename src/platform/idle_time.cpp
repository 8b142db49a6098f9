#include "platform/idle_time.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

namespace ombrel {

double secondsSinceLastInput() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return 0;
  Display* connection = XOpenDisplay(nullptr);
  if (!connection) return 0;
  double seconds = 0;
  int eventBase = 0;
  int errorBase = 0;
  if (XScreenSaverQueryExtension(connection, &eventBase, &errorBase)) {
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
      if (XScreenSaverQueryInfo(connection, DefaultRootWindow(connection), info)) {
        seconds = static_cast<double>(info->idle) / 1000.0;
      }
      XFree(info);
    }
  }
  XCloseDisplay(connection);
  return seconds;
}

bool isLowPowerModeEnabled(const std::shared_ptr<DBusConnection>& given) {
  std::shared_ptr<DBusConnection> bus = given ? given : DBusConnection::open(DBusConnection::Bus::system);
  if (!bus) return false;
  // The daemon's newer name first, then the one older releases (Debian 12's) use.
  const struct {
    const char* service;
    const char* path;
  } names[] = {{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
               {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}};
  for (const auto& name : names) {
    if (!bus->hasOwner(name.service)) continue;
    std::optional<DBusValue> profile = bus->property(name.service, name.path, name.service, "ActiveProfile");
    return profile && dbusText(*profile) == "power-saver";
  }
  return false;
}

}  // namespace ombrel
