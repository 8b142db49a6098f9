/*
 * Each call opens its own X connection, walks the RandR CRTCs and closes it again, so no state is
 * kept between calls. Any step that fails leaves the list as it stands, empty or without the CRTC
 * concerned.
 */
#include "platform/online_displays.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>

#include "platform/randr_mode.h"

namespace ombrel {

std::vector<OnlineDisplay> onlineDisplays() {
  std::vector<OnlineDisplay> result;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return result;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return result;
  int eventBase = 0;
  int errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase)) {
    const Window root = DefaultRootWindow(display);
    // Takes the configuration the server already holds, without the slow probing of the outputs.
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
      const RROutput primary = XRRGetOutputPrimary(display, root);
      for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        if (crtc->mode != None && crtc->noutput > 0) {
          OnlineDisplay item;
          item.id = static_cast<std::uint32_t>(resources->crtcs[i]);
          // One primary output among those sharing the CRTC is enough; when no primary is set, no
          // display is main.
          for (int o = 0; o < crtc->noutput; ++o) {
            if (crtc->outputs[o] == primary) item.isMain = true;
          }
          item.x = crtc->x;
          item.y = crtc->y;
          item.width = crtc->width;
          item.height = crtc->height;
          item.pixelWidth = crtc->width;
          item.pixelHeight = crtc->height;
          // The CRTC names its mode only by id; without a match refreshHz stays 0.
          for (int m = 0; m < resources->nmode; ++m)
            if (resources->modes[m].id == crtc->mode) item.refreshHz = modeRate(resources->modes[m]);
          result.push_back(item);
        }
        XRRFreeCrtcInfo(crtc);
      }
      XRRFreeScreenResources(resources);
    }
  }
  XCloseDisplay(display);
  return result;
}

}  // namespace ombrel
