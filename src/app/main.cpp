#include <cstdio>

#include "base/brand.h"
#include "compat/compat_services.h"
#include "graphics/graphics_services.h"
#include "launch/launch_services.h"

int main() {
  // The graphics configuration behind the bottles' services, set in where the app is put
  // together.
  ombrel::GraphicsServices::install();
  // Launching's record of sessions, which bottles ask about their running session.
  ombrel::LaunchServices::install();
  // The catalog store, the compatibility database and the DirectX 11 arguments of the probe.
  ombrel::CompatServices::install();
  std::printf("%s: the application window is not built yet; the libraries and tests are.\n",
              ombrel::Brand::name);
  return 0;
}
