// The signed feed behind the interfaces the engine and the catalog read: the verified memo as
// the feed memo, the feed runtime over it, and the catalog's view of its pack and
// compatibility list. install() sets them into the shared holders where the app is
// assembled; tests hand the same classes in, or override a holder for a scope.
#pragma once

#include <memory>
#include <vector>

#include "engine/feed_runtime.h"
#include "feed/verified_feed_memo.h"

namespace ombrel {

// The feed runtime as the engine reads it: the memo's installed items and verified index
// under the memo's trust of the moment.
class MemoFeedRuntime final : public FeedRuntime {
 public:
  explicit MemoFeedRuntime(std::shared_ptr<const VerifiedFeedMemo> memo, std::int64_t build)
      : memo_(std::move(memo)), build_(build) {}
  std::vector<InstalledFeedItem> engineItems() const override;
  std::optional<FeedIndex> verifiedIndex() const override;
  std::int64_t appBuild() const override { return build_; }

 private:
  std::shared_ptr<const VerifiedFeedMemo> memo_;
  std::int64_t build_;
};

namespace FeedServices {

// Sets the feed state store of the data root's feeds folder, then the memo (over it and the
// live runtimes folder, verifying with the registered trust, the built-in ring until then), the runtime and the catalog
// feed in. A build without a download host logs once that the feed fetches nothing.
void install();

}  // namespace FeedServices

}  // namespace ombrel
