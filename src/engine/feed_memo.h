// What the app derives from the verified feed for the engine runtime: the view of installed
// feed engines, their receipts and records, and the known engine releases worked out from
// it. The feed's own memo keeps these under its keys; the stand-in here works them out
// afresh on every request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "engine/feed_state.h"
#include "engine/runtime_folder.h"
#include "platform/shared.h"
#include "platform/system_facts.h"

namespace ombrel {

struct EngineRelease;

class FeedMemo {
 public:
  // The verified feed for one key ring and trust value.
  struct View {
    // The installed feed items with their records, in receipt order.
    std::vector<InstalledFeedItem> installed;
    std::optional<FeedIndex> index;
    // The engine items listed on the index pages of verified receipts, each with the
    // receipt's record, in receipt order.
    std::vector<InstalledFeedItem> receipts;
    // A snapshot of the feed state's records.
    std::map<std::string, FeedState::Record> records;
    std::int64_t appBuild = 0;
    // The macOS version feed items are judged by; nullopt where no macOS rule applies.
    std::optional<SystemVersion> system;

    bool operator==(const View&) const = default;

    // The first receipt item of that version.
    std::optional<InstalledFeedItem> receiptItem(std::string_view version) const;
  };

  virtual ~FeedMemo() = default;

  virtual View view() const = 0;
  // The runtimes folder the releases are worked out against; the live one by default.
  virtual RuntimeFolder runtimes() const { return RuntimeFolder::live(); }
  // EngineRelease::collect over the baseline, view() and runtimes().
  virtual std::vector<EngineRelease> releases(const std::vector<EngineRelease>& baseline) const;

  std::optional<InstalledFeedItem> receiptItem(std::string_view version) const {
    return view().receiptItem(version);
  }

  static std::shared_ptr<const FeedMemo> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const FeedMemo>& sharedHolder();
};

// Asks the shared feed runtime and feed state on every request and keeps nothing; the
// installed items stand in for their receipts.
class DirectFeedMemo final : public FeedMemo {
 public:
  View view() const override;
};

// A fixed view over a given runtimes folder, for tests.
class FixedFeedMemo final : public FeedMemo {
 public:
  FixedFeedMemo(View fixed, RuntimeFolder folder)
      : fixed_(std::move(fixed)), folder_(std::move(folder)) {}
  View view() const override { return fixed_; }
  RuntimeFolder runtimes() const override { return folder_; }

 private:
  View fixed_;
  RuntimeFolder folder_;
};

}  // namespace ombrel
