// Seconds since the player last used the keyboard or mouse, and whether the machine is in a
// low-power mode, for the updates that wait until the player is away or power allows.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dbus.h"

namespace ombrel {

// From the X server's screen-saver extension; 0 when there is no display or it can't tell,
// so work that waits for an idle player keeps waiting.
double secondsSinceLastInput();

// Whether power-profiles-daemon's active profile is "power-saver"; false without it. The
// system bus when none is given.
bool isLowPowerModeEnabled(const std::shared_ptr<DBusConnection>& bus = nullptr);

// Whether the power-saver profile is on: told once at start and again whenever the profile
// changes while the watch runs.
class PowerSaverWatch {
 public:
  using Handler = std::function<void(bool powerSaver)>;
  virtual ~PowerSaverWatch() = default;
  // Tells the profile now, then each change, on a thread of the watch's own.
  virtual void start(Handler handler) = 0;
  // No handler runs once this returns.
  virtual void stop() = 0;
};

// power-profiles-daemon's announcements of its ActiveProfile; the system bus when none is
// given. Without the daemon the profile reads as off and nothing more is told. The bus is
// opened and asked off the caller's thread, so an interface thread never waits on it.
class PowerProfilesWatch final : public PowerSaverWatch {
 public:
  explicit PowerProfilesWatch(std::shared_ptr<DBusConnection> bus = nullptr);
  ~PowerProfilesWatch() override;
  void start(Handler handler) override;
  void stop() override;

 private:
  // Only the starter touches these until stop() has joined it.
  std::shared_ptr<DBusConnection> bus_;
  std::vector<std::unique_ptr<DBusConnection::Subscription>> subscriptions_;
  // Guards handler_; held while it runs, so stop() waits for a running one.
  std::mutex lock_;
  Handler handler_;
  std::jthread starter_;
};

}  // namespace ombrel
