#include "platform/displays.h"

namespace ombrel {

Shared<const Displays>& Displays::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const Displays>([] { return std::make_shared<const HeadlessDisplays>(); });
  return *holder;
}

std::shared_ptr<const Displays> Displays::shared() { return sharedHolder().get(); }

}  // namespace ombrel
