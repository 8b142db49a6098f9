// What XRandR's mode records say that its own library doesn't work out.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace ombrel {

// The mode's refresh rate in hertz; 0 when its timings give none.
double modeRate(const XRRModeInfo& mode);

}  // namespace ombrel
