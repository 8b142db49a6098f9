// What the verified feed on disk says, worked out again only when something it rests on has
// changed: the key ring or the feed floor, the feed state (its change counter), the runtime
// memo's generation, or a stamp of a file it read. Signature checks and file digests are
// costly, so each answer sits in a cache of its own under a key made of all of these.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamp.h"
#include "compat/catalog_feed.h"
#include "compat/compat_db.h"
#include "core/profile_pack.h"
#include "engine/engine_release.h"
#include "engine/feed_index.h"
#include "engine/feed_memo.h"
#include "engine/feed_state.h"
#include "engine/runtime_folder.h"
#include "service/key_ring.h"

namespace ombrel {

// The ring that verifies the feed and the floor below which pages of compromised keys
// still count.
struct FeedTrust {
  KeyRing ring;
  std::int64_t floor = 0;
  bool operator==(const FeedTrust&) const = default;
};

// One installed record with the page read from its own index text and that page's item
// of the record's path.
struct FeedMemoReceipt {
  FeedState::Record record;
  std::optional<FeedIndex> page;
  std::optional<FeedItem> item;
  bool operator==(const FeedMemoReceipt&) const = default;
};

// A file the feed vouches for: the local copy of a signed item.
struct VouchedFile {
  std::int64_t revision = 0;
  std::string sha256;
  std::optional<FileStamp> stamp;
  bool operator==(const VouchedFile&) const = default;
};

// The keys the memo's answers are kept under.
namespace FeedMemoKeys {

struct ReceiptsKey {
  std::int64_t generation = 0;
  KeyRing ring;
  bool operator==(const ReceiptsKey&) const = default;
};
struct InstalledKey {
  ReceiptsKey receipts;
  std::int64_t floor = 0;
  bool operator==(const InstalledKey&) const = default;
};
struct IndexKey {
  KeyRing ring;
  std::int64_t floor = 0;
  std::optional<FileStamp> index;
  FolderListing::Stamps history;
  bool operator==(const IndexKey&) const = default;
};
struct FilesKey {
  std::vector<VouchedFile> files;
  std::string tag;
  bool operator==(const FilesKey&) const = default;
};
struct ReleasesKey {
  InstalledKey installed;
  std::int64_t forgotten = 0;
  IndexKey index;
  FolderListing::Stamps engines;
  std::vector<EngineRelease> baseline;
  bool operator==(const ReleasesKey&) const = default;
};

struct FactsKey {
  std::int64_t generation = 0;
  std::int64_t forgotten = 0;
  KeyRing ring;
  std::int64_t floor = 0;
  std::vector<EngineRelease> baseline;
  bool operator==(const FactsKey&) const = default;
};

}  // namespace FeedMemoKeys

// What the engine pane and the update checks read of the feed at once.
struct EngineFacts {
  std::vector<EngineRelease> releases;
  std::vector<InstalledFeedItem> installed;
  // The verified index's experimental engines that are not withdrawn, in its order.
  std::vector<FeedItem> experiments;
  // When the newest installed profile pack was installed.
  std::optional<Date> tuningUpdated;
  std::optional<std::string> pinnedOwnVersion;
  bool operator==(const EngineFacts&) const = default;
};

class VerifiedFeedMemo final : public FeedMemo {
 public:
  using Trust = FeedTrust;
  using TrustSource = std::function<Trust()>;
  using Generation = std::function<std::int64_t()>;
  using Receipt = FeedMemoReceipt;
  using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

  using Counts = StampedCache<int, int>::Stats;

  // The feed's built-in release ring (FeedConfig) and floor 0.
  static Trust builtInTrust();

  VerifiedFeedMemo(
      std::shared_ptr<FeedState> state, RuntimeFolder folder, TrustSource trust = builtInTrust,
      Generation forgotten = defaultGeneration(), std::int64_t appBuild = defaultAppBuild(),
      MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });

  // Every installed record with its page and item, in the records' order.
  std::vector<Receipt> receipts(const KeyRing& ring) const;
  // The enabled records whose page lists their item.
  std::vector<InstalledFeedItem> items(const KeyRing& ring) const;
  // Those of them whose page no compromised key signed after the floor.
  std::vector<InstalledFeedItem> installed(const KeyRing& ring, std::int64_t floor) const;
  // The stored index, verified leniently, not revoked, merged with its stored history pages.
  std::optional<FeedIndex> verifiedIndex(const KeyRing& ring, std::int64_t floor) const;
  // The newest installed compatibility snapshot above the built-in list's revision whose
  // digest still matches its item, else the built-in list; with the key it was chosen under.
  CatalogFeed::Compat compat(const KeyRing& ring, std::int64_t floor,
                             std::shared_ptr<const CompatDB> builtIn) const;
  // The newest installed profile pack that no one withdrew, whose digest matches and which
  // decodes for this build in the language.
  CatalogFeed::Pack profilePack(const KeyRing& ring, std::int64_t floor,
                                std::string_view language) const;

  // The engine's view, under the trust of the moment.
  View view() const override;
  RuntimeFolder runtimes() const override { return folder_; }
  std::vector<EngineRelease> releases(const std::vector<EngineRelease>& baseline) const override;
  std::vector<EngineRelease> releases(const KeyRing& ring, std::int64_t floor,
                                      const std::vector<EngineRelease>& baseline) const;
  // Worked out at most once in ten seconds for an unchanged key.
  EngineFacts engineFacts(const KeyRing& ring, std::int64_t floor,
                          const std::vector<EngineRelease>& baseline) const;
  Counts releasesCacheCounts() const;

  Trust trust() const { return trust_(); }

  static Generation defaultGeneration();
  static std::int64_t defaultAppBuild();

 private:
  using ReceiptsKey = FeedMemoKeys::ReceiptsKey;
  using InstalledKey = FeedMemoKeys::InstalledKey;
  using IndexKey = FeedMemoKeys::IndexKey;
  using FilesKey = FeedMemoKeys::FilesKey;
  using ReleasesKey = FeedMemoKeys::ReleasesKey;
  using FactsKey = FeedMemoKeys::FactsKey;

  View viewUnder(const KeyRing& ring, std::int64_t floor) const;
  std::optional<FeedIndex> page(const std::string& text, const KeyRing& ring) const;
  std::vector<Receipt> computeReceipts(const KeyRing& ring) const;
  IndexKey indexKey(const KeyRing& ring, std::int64_t floor) const;
  std::vector<VouchedFile> vouched(const std::vector<InstalledFeedItem>& pairs,
                                   std::string_view folder) const;
  std::filesystem::path feeds() const { return state_->root(); }

  std::shared_ptr<FeedState> state_;
  RuntimeFolder folder_;
  TrustSource trust_;
  Generation forgotten_;
  std::int64_t appBuild_;
  MonotonicClock clock_;

  mutable StampedCache<ReceiptsKey, std::vector<Receipt>> receiptsCache_;
  mutable StampedCache<ReceiptsKey, std::vector<InstalledFeedItem>> itemsCache_;
  mutable StampedCache<InstalledKey, std::vector<InstalledFeedItem>> installedCache_;
  mutable StampedCache<IndexKey, std::optional<FeedIndex>> indexCache_;
  mutable StampedCache<FilesKey, std::shared_ptr<const CompatDB>> compatCache_;
  mutable StampedCache<FilesKey, std::optional<ProfilePack>> packCache_;
  mutable StampedCache<ReleasesKey, std::vector<EngineRelease>> releasesCache_;
  mutable FolderListing historyListing_;
  mutable FolderListing enginesListing_;

  // Guards checkedRing_ and checkedPages_: the pages read under the current ring, by text.
  mutable std::mutex checkedMutex_;
  mutable std::optional<KeyRing> checkedRing_;
  mutable std::map<std::string, std::optional<FeedIndex>, std::less<>> checkedPages_;

  struct HeldFacts {
    FactsKey key;
    std::chrono::steady_clock::time_point madeAt;
    EngineFacts facts;
  };
  // Guards facts_.
  mutable std::mutex factsMutex_;
  mutable std::optional<HeldFacts> facts_;
};

// The catalog's view of the feed: the memo's pack and compatibility list under the memo's
// trust of the moment.
class VerifiedCatalogFeed final : public CatalogFeed {
 public:
  explicit VerifiedCatalogFeed(std::shared_ptr<const VerifiedFeedMemo> memo)
      : memo_(std::move(memo)) {}
  Pack pack(std::string_view language) const override;
  Compat compat(std::shared_ptr<const CompatDB> fallback) const override;

 private:
  std::shared_ptr<const VerifiedFeedMemo> memo_;
};

}  // namespace ombrel
