/*
 * Tells how long the user has been idle and whether the power-saver profile is active, and watches
 * that profile. start() does the bus work on its own thread: it subscribes, reads the current
 * state and reports it to the handler. stop() silences the handler, joins the thread and drops the
 * subscriptions.
 */
#include "platform/idle_time.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

#include "platform/power_profiles.h"
#include "platform/system_facts.h"

namespace ombrel {

// Gives 0 when the idle time can't be read, the same as for input just now.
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
  return SystemFacts::activePowerProfile(*bus) == PowerProfiles::powerSaver;
}

PowerProfilesWatch::PowerProfilesWatch(std::shared_ptr<DBusConnection> bus) : bus_(std::move(bus)) {}

PowerProfilesWatch::~PowerProfilesWatch() { stop(); }

void PowerProfilesWatch::start(Handler handler) {
  // Ends an earlier watch first, so its subscriptions can't call the new handler.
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
      for (const PowerProfiles::Name& name : PowerProfiles::names) {
        subscriptions_.push_back(bus_->watchProperties(
            name.service, name.object, name.service,
            [this](const std::map<std::string, DBusValue>& values) {
              const auto profile = values.find("ActiveProfile");
              if (profile == values.end()) return;
              // The handler runs under the lock, so once stop() has cleared it no call is still in
              // progress.
              std::scoped_lock lock(lock_);
              if (handler_) handler_(dbusText(profile->second) == PowerProfiles::powerSaver);
            }));
      }
      on = isLowPowerModeEnabled(bus_);
    }
    std::scoped_lock lock(lock_);
    // Without a bus this still reports once, with false.
    if (handler_) handler_(on);
  });
}

void PowerProfilesWatch::stop() {
  {
    std::scoped_lock lock(lock_);
    handler_ = nullptr;
  }
  // Joined outside the lock, which the thread takes for its report, and before the clear, as the
  // thread adds to subscriptions_.
  if (starter_.joinable()) starter_.join();
  subscriptions_.clear();
}

}  // namespace ombrel
