/*
 * Gathers the shared state, runtime and memo into one value; the three are fetched separately.
 */
#include "engine/feed_sources.h"

#include "engine/feed_memo.h"
#include "engine/feed_runtime.h"
#include "engine/feed_state.h"

namespace ombrel {

FeedSources FeedSources::fromShared() {
  return FeedSources{FeedState::shared(), FeedRuntime::shared(), FeedMemo::shared()};
}

}  // namespace ombrel
