#include "feed/feed_services.h"

#include "base/log.h"
#include "compat/catalog_feed.h"
#include "feed/feed_state_store.h"
#include "service/feed_config.h"

namespace ombrel {

std::vector<InstalledFeedItem> MemoFeedRuntime::engineItems() const {
  const VerifiedFeedMemo::Trust trust = memo_->trust();
  std::vector<InstalledFeedItem> engines;
  for (const InstalledFeedItem& pair : memo_->installed(trust.ring, trust.floor)) {
    if (pair.item.path.starts_with("engines/")) engines.push_back(pair);
  }
  return engines;
}

std::optional<FeedIndex> MemoFeedRuntime::verifiedIndex() const {
  const VerifiedFeedMemo::Trust trust = memo_->trust();
  return memo_->verifiedIndex(trust.ring, trust.floor);
}

void FeedServices::install() {
  // The feed state on disk replaces the engine's in-memory stand-in first: the memo reads it.
  if (!std::dynamic_pointer_cast<FeedStateStore>(FeedState::shared())) FeedStateStore::install();
  auto memo = std::make_shared<const VerifiedFeedMemo>(FeedState::shared(), RuntimeFolder::live());
  FeedMemo::sharedHolder().set(memo);
  FeedRuntime::sharedHolder().set(
      std::make_shared<const MemoFeedRuntime>(memo, FeedConfig::appBuild()));
  CatalogFeed::sharedHolder().set(std::make_shared<const VerifiedCatalogFeed>(memo));
  if (FeedConfig::baseURL().empty()) {
    Log::info("feed", "feed.no-host", {{"problems", FeedConfig::problems()}});
  }
}

}  // namespace ombrel
