/*
 * Divides a mode's pixel clock by the pixels scanned per refresh, blanking included.
 */
#include "platform/randr_mode.h"

namespace ombrel {

double modeRate(const XRRModeInfo& mode) {
  double lines = static_cast<double>(mode.vTotal);
  if (mode.modeFlags & RR_DoubleScan) lines *= 2;
  if (mode.modeFlags & RR_Interlace) lines /= 2;
  const double pixels = static_cast<double>(mode.hTotal) * lines;
  // Empty timings would divide by zero.
  if (pixels <= 0) return 0;
  return static_cast<double>(mode.dotClock) / pixels;
}

}  // namespace ombrel
