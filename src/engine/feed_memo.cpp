#include "engine/feed_memo.h"

#include <mutex>

#include "engine/engine_release.h"
#include "engine/feed_runtime.h"
#include "engine/readiness.h"

namespace ombrel {

namespace {

struct SharedState {
  // Guards current.
  std::mutex lock;
  std::shared_ptr<const FeedMemo> current;
};

SharedState& sharedState() {
  static auto* state = new SharedState{{}, std::make_shared<const DirectFeedMemo>()};
  return *state;
}

}  // namespace

std::vector<EngineRelease> FeedMemo::releases(const std::vector<EngineRelease>& baseline) const {
  return EngineRelease::collect(baseline, view(), runtimes());
}

std::shared_ptr<const FeedMemo> FeedMemo::shared() {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  return state.current;
}

void FeedMemo::setShared(std::shared_ptr<const FeedMemo> memo) {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  state.current = memo ? std::move(memo) : std::make_shared<const DirectFeedMemo>();
}

FeedMemo::View DirectFeedMemo::view() const {
  const auto runtime = FeedRuntime::shared();
  View view;
  view.installed = runtime->engineItems();
  view.index = runtime->verifiedIndex();
  view.receipts = view.installed;
  view.records = FeedState::shared()->current().records;
  view.appBuild = runtime->appBuild();
  view.system = Readiness::currentMacOS();
  return view;
}

}  // namespace ombrel
