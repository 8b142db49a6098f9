#include <cstdio>

#include "base/brand.h"
#include "graphics/graphics_services.h"
#include "launch/launch_services.h"

int main() {
  // The graphics configuration behind the bottles' services, set in where the app is put
  // together.
  ombrel::GraphicsServices::install();
  // Launching's record of sessions, which bottles ask about their running session.
  ombrel::LaunchServices::install();
  std::printf("%s: the application window is not built yet; the libraries and tests are.\n",
              ombrel::Brand::name);
  return 0;
}
