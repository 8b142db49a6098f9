#include "engine/feed_runtime.h"

#include <mutex>

#include "engine/readiness.h"

namespace ombrel {

namespace {

struct SharedState {
  // Guards current.
  std::mutex lock;
  std::shared_ptr<const FeedRuntime> current;
};

SharedState& sharedState() {
  static auto* state = new SharedState{{}, std::make_shared<const FixedFeedRuntime>()};
  return *state;
}

}  // namespace

bool FeedRuntime::isUsable(const FeedItem& item, const FeedState::Record& record) const {
  if (record.disabled || record.health.failedHere || item.isWithdrawn()) return false;
  if (const auto index = verifiedIndex()) {
    for (const FeedItem& listed : index->engines) {
      if (listed.version == item.version) {
        if (listed.isWithdrawn()) return false;
        break;
      }
    }
  }
  return item.isSupported(appBuild(), Readiness::currentMacOS());
}

std::shared_ptr<const FeedRuntime> FeedRuntime::shared() {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  return state.current;
}

void FeedRuntime::setShared(std::shared_ptr<const FeedRuntime> runtime) {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  state.current = runtime ? std::move(runtime) : std::make_shared<const FixedFeedRuntime>();
}

}  // namespace ombrel
