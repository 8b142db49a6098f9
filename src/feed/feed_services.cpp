/*
 * Puts one verified memo behind the engine's feed runtime and the catalog's feed, so both read the
 * same object. Each runtime read asks the memo for its trust again, so no ring or floor is held
 * here between calls.
 */
#include "feed/feed_services.h"

#include "base/log.h"
#include "compat/catalog_feed.h"
#include "engine/engine_delta.h"
#include "feed/feed_index_text.h"
#include "feed/feed_runtime_trust.h"
#include "feed/feed_state_store.h"
#include "service/feed_config.h"

namespace ombrel {

// Ring and floor come from a single trust() call, so one answer never mixes two states of the
// trust. An item at "engines/x" is kept, one at "packs/x" is left out.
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
  auto memo = std::make_shared<const VerifiedFeedMemo>(FeedState::shared(), RuntimeFolder::live(),
                                                       &FeedRuntimeTrust::trust);
  // A delta's base proves itself by the signed index it was installed from.
  EngineDelta::setIndexVerifier([](std::string_view text) -> std::optional<FeedIndex> {
    // Read inside the callback rather than captured, so each delta base is judged by the trust in
    // force at that moment.
    const FeedTrust trust = FeedRuntimeTrust::trust();
    std::optional<FeedIndex> index = parseFeedIndex(text, trust.ring, KeyAcceptance::lenient);
    // An index that parses but counts as revoked under this ring and floor ends like an unreadable
    // one, with no index.
    if (!index || isRevokedPage(*index, trust.ring, trust.floor)) return std::nullopt;
    return index;
  });
  FeedMemo::sharedHolder().set(memo);
  FeedRuntime::sharedHolder().set(
      std::make_shared<const MemoFeedRuntime>(memo, FeedConfig::appBuild()));
  CatalogFeed::sharedHolder().set(std::make_shared<const VerifiedCatalogFeed>(memo));
  if (FeedConfig::baseURL().empty()) {
    Log::info("feed", "feed.no-host", {{"problems", FeedConfig::problems()}});
  }
}

}  // namespace ombrel
