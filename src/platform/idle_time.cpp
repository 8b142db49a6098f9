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

namespace {

struct ProfilesName {
  const char* service;
  const char* path;
};
// The daemon's newer name first, then the one older releases (Debian 12's) use.
constexpr ProfilesName profilesNames[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}};

bool isPowerSaver(const DBusValue& profile) { return dbusText(profile) == "power-saver"; }

}  // namespace

bool isLowPowerModeEnabled(const std::shared_ptr<DBusConnection>& given) {
  std::shared_ptr<DBusConnection> bus = given ? given : DBusConnection::open(DBusConnection::Bus::system);
  if (!bus) return false;
  for (const ProfilesName& name : profilesNames) {
    if (!bus->hasOwner(name.service)) continue;
    std::optional<DBusValue> profile = bus->property(name.service, name.path, name.service, "ActiveProfile");
    return profile && isPowerSaver(*profile);
  }
  return false;
}

PowerProfilesWatch::PowerProfilesWatch(std::shared_ptr<DBusConnection> bus) : bus_(std::move(bus)) {}

PowerProfilesWatch::~PowerProfilesWatch() { stop(); }

void PowerProfilesWatch::start(Handler handler) {
  stop();
  {
    std::scoped_lock lock(lock_);
    handler_ = std::move(handler);
  }
  starter_ = std::jthread([this] {
    if (!bus_) bus_ = DBusConnection::open(DBusConnection::Bus::system);
    bool on = false;
    if (bus_) {
      // Subscribed before the first read, so a change in between is not missed.
      for (const ProfilesName& name : profilesNames) {
        subscriptions_.push_back(bus_->watchProperties(
            name.service, name.path, name.service,
            [this](const std::map<std::string, DBusValue>& values) {
              const auto profile = values.find("ActiveProfile");
              if (profile == values.end()) return;
              std::scoped_lock lock(lock_);
              if (handler_) handler_(isPowerSaver(profile->second));
            }));
      }
      on = isLowPowerModeEnabled(bus_);
    }
    std::scoped_lock lock(lock_);
    if (handler_) handler_(on);
  });
}

void PowerProfilesWatch::stop() {
  {
    std::scoped_lock lock(lock_);
    handler_ = nullptr;
  }
  if (starter_.joinable()) starter_.join();
  subscriptions_.clear();
}

}  // namespace ombrel
