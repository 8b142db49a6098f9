// The displays that show a picture now, one per active XRandR CRTC (outputs that mirror each
// other share one CRTC, so a mirror is never listed twice). Points and pixels are the same
// on X11. Without a display (no X server, DISPLAY unset) the list is empty.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrel {

struct OnlineDisplay {
  std::uint32_t id = 0;
  bool isMain = false;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  // The display this one mirrors; 0 for none.
  std::uint32_t mirrors = 0;
  // The current mode's rate in hertz; 0 when it can't be worked out.
  double refreshHz = 0;

  bool operator==(const OnlineDisplay&) const = default;
};

std::vector<OnlineDisplay> onlineDisplays();

}  // namespace ombrel
