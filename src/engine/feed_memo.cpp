/*
 * Answers feed questions for the engine choice by asking the shared runtime and state again on
 * each request, and turns that view into the list of known releases.
 */
#include "engine/feed_memo.h"

#include "engine/engine_release.h"
#include "engine/feed_runtime.h"
#include "engine/readiness_version.h"

namespace ombrel {

std::vector<EngineRelease> FeedMemo::releases(const std::vector<EngineRelease>& baseline) const {
  // Both calls are virtual, so a subclass that supplies its own view or folder changes the result
  // without overriding this method.
  return EngineRelease::collect(baseline, view(), runtimes());
}

Shared<const FeedMemo>& FeedMemo::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const FeedMemo>([] { return std::make_shared<const DirectFeedMemo>(); });
  return *holder;
}

std::shared_ptr<const FeedMemo> FeedMemo::shared() { return sharedHolder().get(); }

FeedMemo::View DirectFeedMemo::view() const {
  const auto runtime = FeedRuntime::shared();
  // The fields are read one after another under no common lock, so a change made in between can
  // show in some of them only.
  View view;
  view.installed = runtime->engineItems();
  view.index = runtime->verifiedIndex();
  view.receipts = view.installed;
  view.records = FeedState::shared()->current().records;
  view.appBuild = runtime->appBuild();
  view.system = ReadinessVersion::currentMacOS();
  return view;
}

}  // namespace ombrel
