/*
 * Reads the refresh rates of one output from the X server, over a connection opened and closed
 * within the call. refreshRates picks an output, looks up each of its mode ids in the screen's
 * resources through modeInfo, and turns the timings into hertz with rate. A missing display,
 * extension or output gives an empty list, and what Xlib handed out is freed on the way back.
 */
#include "platform/display_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>

namespace ombrel {

namespace {

// The totals include blanking: a 148500000 Hz dot clock over 2200 x 1125 gives 60.
double rate(const XRRModeInfo& mode) {
  const double pixels = static_cast<double>(mode.hTotal) * static_cast<double>(mode.vTotal);
  if (pixels <= 0) return 0;
  return static_cast<double>(mode.dotClock) / pixels;
}

// The result points into `resources`, so it must be read before XRRFreeScreenResources.
const XRRModeInfo* modeInfo(const XRRScreenResources* resources, RRMode id) {
  for (int i = 0; i < resources->nmode; ++i) {
    if (resources->modes[i].id == id) return &resources->modes[i];
  }
  return nullptr;
}

}  // namespace

Shared<const DisplayModes>& DisplayModes::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const DisplayModes>([] { return std::make_shared<const XRandRDisplayModes>(); });
  return *holder;
}

std::shared_ptr<const DisplayModes> DisplayModes::shared() { return sharedHolder().get(); }

std::vector<double> XRandRDisplayModes::refreshRates() const {
  std::vector<double> rates;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return rates;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return rates;
  int eventBase = 0;
  int errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase)) {
    const Window root = DefaultRootWindow(display);
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
      RROutput chosen = XRRGetOutputPrimary(display, root);
      XRROutputInfo* output =
          chosen != None ? XRRGetOutputInfo(display, resources, chosen) : nullptr;
      // Runs only when there is no primary output to read; a candidate that is kept is freed later
      // as `output`.
      for (int i = 0; output == nullptr && i < resources->noutput; ++i) {
        XRROutputInfo* candidate = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (candidate != nullptr && candidate->connection == RR_Connected) {
          output = candidate;
        } else if (candidate != nullptr) {
          XRRFreeOutputInfo(candidate);
        }
      }
      if (output != nullptr) {
        for (int i = 0; i < output->nmode; ++i) {
          if (const XRRModeInfo* mode = modeInfo(resources, output->modes[i]))
            rates.push_back(rate(*mode));
        }
        // An output that is switched off has no crtc, so the last rate is then just a listed mode,
        // not the current one.
        if (output->crtc != None) {
          if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
            if (const XRRModeInfo* mode = modeInfo(resources, crtc->mode))
              rates.push_back(rate(*mode));
            XRRFreeCrtcInfo(crtc);
          }
        }
        XRRFreeOutputInfo(output);
      }
      XRRFreeScreenResources(resources);
    }
  }
  XCloseDisplay(display);
  return rates;
}

}  // namespace ombrel
