/*
 * Decides whether an installed feed engine may run, and hands out the shared runtime, which has an
 * empty feed until another is set.
 */
#include "engine/feed_runtime.h"

#include "engine/readiness_version.h"

namespace ombrel {

bool FeedRuntime::isUsable(const FeedItem& item, const FeedState::Record& record) const {
  if (record.disabled || record.health.failedHere || item.isWithdrawn()) return false;
  if (const auto index = verifiedIndex()) {
    for (const FeedItem& listed : index->engines) {
      // The first entry of the version settles it: if that one is available and a later one of the
      // same version is withdrawn, the engine stays usable.
      if (listed.version == item.version) {
        if (listed.isWithdrawn()) return false;
        break;
      }
    }
  }
  return item.isSupported(appBuild(), ReadinessVersion::currentMacOS());
}

Shared<const FeedRuntime>& FeedRuntime::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const FeedRuntime>([] { return std::make_shared<const FixedFeedRuntime>(); });
  return *holder;
}

std::shared_ptr<const FeedRuntime> FeedRuntime::shared() { return sharedHolder().get(); }

}  // namespace ombrel
