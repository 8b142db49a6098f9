// The verified feed as the rest of the app asks about it: the feed engines installed here,
// the verified index, and whether an installed engine may be used. The feed implements it
// over its key ring and memo; until then nothing is installed from the feed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "engine/feed_state.h"
#include "platform/shared.h"

namespace ombrel {

class FeedRuntime {
 public:
  virtual ~FeedRuntime() = default;

  // The installed feed items whose receipts verify with the current key ring, with their
  // records, in receipt order; disabled records left out.
  virtual std::vector<InstalledFeedItem> engineItems() const = 0;
  // The stored index with its history pages, verified with the current key ring.
  virtual std::optional<FeedIndex> verifiedIndex() const = 0;
  // The app's build number, which items' minimumApp is compared with.
  virtual std::int64_t appBuild() const = 0;

  // Whether an installed feed engine may be used: not disabled, not failed here, not
  // withdrawn by itself or by the verified index's first item of its version, and suited to
  // this app and system.
  bool isUsable(const FeedItem& item, const FeedState::Record& record) const;

  static std::shared_ptr<const FeedRuntime> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const FeedRuntime>& sharedHolder();
};

// Fixed answers: the empty feed by default, or what a test sets.
class FixedFeedRuntime final : public FeedRuntime {
 public:
  std::vector<InstalledFeedItem> engineItems() const override { return items; }
  std::optional<FeedIndex> verifiedIndex() const override { return index; }
  std::int64_t appBuild() const override { return build; }

  std::vector<InstalledFeedItem> items;
  std::optional<FeedIndex> index;
  std::int64_t build = 0;
};

}  // namespace ombrel
