// The trust the verified feed is read with, for the whole process: the registered
// trusted-keys store (none at start) gives the release key ring and the feed floor; without
// one the feed's built-in ring verifies and the floor is 0. The ring is worked out again only
// after a RuntimeMemo::invalidate() or the registration of another store.
#pragma once

#include <cstdint>
#include <memory>

#include "feed/verified_feed_memo.h"
#include "service/key_ring.h"

namespace ombrel {

class TrustedKeys;

namespace FeedRuntimeTrust {

// Replaces the registered store (none: the built-in ring), then invalidates the engine memo so
// that every lookup that depends on the ring computes again; also for the same store.
void registerTrust(std::shared_ptr<TrustedKeys> trust);
KeyRing keyRing();
// The registered store's feed floor; 0 without one.
std::int64_t adoptedTrust();
// Both, as the feed memo reads them.
FeedTrust trust();
// How often the ring was worked out, for tests of its reuse.
std::int64_t ringComputations();

}  // namespace FeedRuntimeTrust

}  // namespace ombrel
