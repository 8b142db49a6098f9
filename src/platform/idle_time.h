// Seconds since the player last used the keyboard or mouse, and whether the machine is in a
// low-power mode, for the updates that wait until the player is away or power allows.
#pragma once

#include <memory>

#include "platform/dbus.h"

namespace ombrel {

// From the X server's screen-saver extension; 0 when there is no display or it can't tell,
// so work that waits for an idle player keeps waiting.
double secondsSinceLastInput();

// Whether power-profiles-daemon's active profile is "power-saver"; false without it. The
// system bus when none is given.
bool isLowPowerModeEnabled(const std::shared_ptr<DBusConnection>& bus = nullptr);

}  // namespace ombrel
