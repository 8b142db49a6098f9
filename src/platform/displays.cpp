/*
 * Answers screen size and mode from a list of displays that `source_` returns afresh on each call.
 * main() chooses the display both answers rest on, so they mean the same one as long as the list
 * doesn't change between calls.
 */
#include "platform/displays.h"

namespace ombrel {

Shared<const Displays>& Displays::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const Displays>([] { return std::make_shared<const HeadlessDisplays>(); });
  return *holder;
}

std::shared_ptr<const Displays> Displays::shared() { return sharedHolder().get(); }

std::optional<OnlineDisplay> XRandRDisplays::main() const {
  const std::vector<OnlineDisplay> displays = source_ ? source_() : std::vector<OnlineDisplay>{};
  if (displays.empty()) return std::nullopt;
  for (const OnlineDisplay& display : displays)
    if (display.isMain) return display;
  // With no display marked main, the first stands in.
  return displays.front();
}

std::optional<Displays::Screen> XRandRDisplays::firstScreen() const {
  const std::optional<OnlineDisplay> display = main();
  // Written as !(x > 0), the test also turns a NaN size away.
  if (!display || !(display->width > 0) || !(display->height > 0)) return std::nullopt;
  return Screen{.width = display->width, .height = display->height, .topInset = 0};
}

std::optional<Displays::Mode> XRandRDisplays::mainDisplayMode() const {
  const std::optional<OnlineDisplay> display = main();
  if (!display || display->pixelWidth <= 0 || display->pixelHeight <= 0) return std::nullopt;
  return Mode{.width = display->pixelWidth, .height = display->pixelHeight};
}

}  // namespace ombrel
