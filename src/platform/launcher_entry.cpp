/*
 * Turns a fraction into an Update signal carrying the app's URI and a property map. No progress is
 * remembered, so each signal says anew whether the bar is visible. The shared holder supplies an
 * entry on the session bus.
 */
#include "platform/launcher_entry.h"

#include <algorithm>
#include <cmath>

namespace ombrel {

UnityLauncherEntry::UnityLauncherEntry(std::shared_ptr<DBusConnection> bus, std::string desktopID)
    : bus_(std::move(bus)), appURI_("application://" + desktopID + ".desktop") {}

void UnityLauncherEntry::show(std::optional<double> fraction) {
  if (!bus_) return;
  std::map<std::string, DBusValue> properties;
  // std::clamp would pass NaN through, so a fraction that isn't finite hides the bar instead; 1.4
  // is sent as 1.0.
  if (fraction && std::isfinite(*fraction)) {
    properties["progress"] = std::clamp(*fraction, 0.0, 1.0);
    properties["progress-visible"] = true;
  } else {
    properties["progress-visible"] = false;
  }
  bus_->emitSignal(objectPath, interface, "Update", {appURI_, properties});
}

Shared<LauncherProgress>& LauncherProgress::sharedHolder() {
  static Shared<LauncherProgress> holder([] {
    return std::make_shared<UnityLauncherEntry>(DBusConnection::open(DBusConnection::Bus::session),
                                                "ombrel");
  });
  return holder;
}

std::shared_ptr<LauncherProgress> LauncherProgress::shared() { return sharedHolder().get(); }

}  // namespace ombrel
