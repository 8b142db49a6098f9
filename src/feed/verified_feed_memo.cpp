/*
 * Turns the state's install records and the feed files on disk into verified answers: installed
 * items, the current index, the compatibility list, the profile pack and the engine releases. Each
 * record's index text is parsed under the key ring into a receipt, and the other answers filter
 * those receipts by the disabled flag and, except in items(), by the revocation floor. Results are
 * cached under keys made of what they depend on, such as state_->changes(), the ring, the floor
 * and file stamps. Pack and list files are hashed again when read, so a recorded install alone
 * does not vouch for the bytes on disk.
 */
#include "feed/verified_feed_memo.h"

#include <algorithm>
#include <set>

#include "base/whole_file.h"
#include "engine/readiness_version.h"
#include "engine/runtime_memo.h"
#include "feed/feed_index_text.h"
#include "feed/sha256.h"
#include "service/feed_config.h"

namespace ombrel {

namespace {

constexpr std::uint64_t maxCompatBytes = 4'000'000;
constexpr std::uint64_t maxPackBytes = 2'000'000;
constexpr std::uint64_t maxStoredTextBytes = 350'000;

// The result points into `page` and is valid only as long as that page is; computeReceipts copies
// the item for this reason. Null when no entry has the path.
const FeedItem* itemWithPath(const FeedIndex& page, const std::string& path) {
  for (const FeedItem& item : page.engines) {
    if (item.path == path) return &item;
  }
  for (const FeedItem& item : page.profiles) {
    if (item.path == path) return &item;
  }
  if (page.compat && page.compat->path == path) return &*page.compat;
  return nullptr;
}

// Highest revision first; equal revisions keep their order.
std::vector<InstalledFeedItem> byRevision(std::vector<InstalledFeedItem> pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.item.revision.value_or(0) > b.item.revision.value_or(0);
  });
  return pairs;
}

// Hashes the very bytes it returns. A file that can't be read and one that was altered look the
// same to the callers, which then try the next lower revision.
std::optional<std::string> vouchedBytes(const std::filesystem::path& file, std::uint64_t cap,
                                        const std::string& sha256) {
  std::optional<std::string> bytes = readWholeFileText(file, cap);
  if (!bytes || sha256Hex(*bytes) != sha256) return std::nullopt;
  return bytes;
}

}  // namespace

VerifiedFeedMemo::Trust VerifiedFeedMemo::builtInTrust() {
  KeyRing ring;
  ring.keys = FeedConfig::releaseKeyData();
  ring.statuses = FeedConfig::releaseStatuses();
  ring.kids = KeyRing::kidRange;
  return {std::move(ring), 0};
}

VerifiedFeedMemo::Generation VerifiedFeedMemo::defaultGeneration() {
  // Wrapped in a function so that the generation is read anew for each cache key and not once at
  // construction.
  return [] { return RuntimeMemo::generation(); };
}

std::int64_t VerifiedFeedMemo::defaultAppBuild() { return FeedConfig::appBuild(); }

VerifiedFeedMemo::VerifiedFeedMemo(std::shared_ptr<FeedState> state, RuntimeFolder folder,
                                   TrustSource trust, Generation forgotten, std::int64_t appBuild,
                                   MonotonicClock clock)
    : state_(std::move(state)),
      folder_(std::move(folder)),
      trust_(std::move(trust)),
      forgotten_(std::move(forgotten)),
      appBuild_(appBuild),
      clock_(std::move(clock)) {}

// Remembers the verdict on each index text for one ring at a time, including nullopt for a text
// that was refused, so a bad text isn't parsed on every pass. Parsing runs outside the lock; two
// threads may parse the same text, and the later result simply replaces the equal earlier one.
std::optional<FeedIndex> VerifiedFeedMemo::page(const std::string& text,
                                                const KeyRing& ring) const {
  {
    std::scoped_lock lock(checkedMutex_);
    if (checkedRing_ == ring) {
      if (auto found = checkedPages_.find(text); found != checkedPages_.end()) return found->second;
    }
  }
  std::optional<FeedIndex> read = parseFeedIndex(text, ring, KeyAcceptance::lenient);
  std::scoped_lock lock(checkedMutex_);
  // Tested again because another thread may have changed the ring during the parse. Verdicts
  // reached under different rings must not share the map, so a new ring empties it.
  if (checkedRing_ != ring) {
    checkedRing_ = ring;
    checkedPages_.clear();
  }
  checkedPages_[text] = read;
  return read;
}

std::vector<VerifiedFeedMemo::Receipt> VerifiedFeedMemo::computeReceipts(
    const KeyRing& ring) const {
  const FeedState::State document = state_->current();
  std::vector<Receipt> receipts;
  std::set<std::string, std::less<>> texts;
  for (const auto& [path, record] : document.records) {
    // A record whose index is refused still gets a receipt, with neither page nor item; each
    // reader of the receipts has to skip it.
    Receipt receipt{record, page(record.index, ring), std::nullopt};
    texts.insert(record.index);
    if (receipt.page) {
      if (const FeedItem* item = itemWithPath(*receipt.page, record.path)) receipt.item = *item;
    }
    receipts.push_back(std::move(receipt));
  }
  // page() takes this mutex itself, so it is locked only after the loop. Texts that no record
  // holds any more are then dropped, which keeps the map from growing with every index ever
  // installed.
  std::scoped_lock lock(checkedMutex_);
  std::erase_if(checkedPages_, [&](const auto& entry) { return !texts.contains(entry.first); });
  return receipts;
}

std::vector<VerifiedFeedMemo::Receipt> VerifiedFeedMemo::receipts(const KeyRing& ring) const {
  // The key is built before computeReceipts reads the state. A change landing in between leaves
  // newer records under the older key, never older records under the newer one.
  return receiptsCache_.value(ReceiptsKey{state_->changes(), ring},
                              [&] { return computeReceipts(ring); });
}

// Takes no floor and so makes no revocation check: an item from a revoked page appears here but
// not in installed().
std::vector<InstalledFeedItem> VerifiedFeedMemo::items(const KeyRing& ring) const {
  return itemsCache_.value(ReceiptsKey{state_->changes(), ring}, [&] {
    std::vector<InstalledFeedItem> pairs;
    for (const Receipt& receipt : receipts(ring)) {
      if (receipt.record.disabled || !receipt.item) continue;
      pairs.push_back({*receipt.item, receipt.record});
    }
    return pairs;
  });
}

std::vector<InstalledFeedItem> VerifiedFeedMemo::installed(const KeyRing& ring,
                                                           std::int64_t floor) const {
  // The floor is part of the key because isRevokedPage depends on it, while the receipts below are
  // shared between floors.
  return installedCache_.value(InstalledKey{{state_->changes(), ring}, floor}, [&] {
    std::vector<InstalledFeedItem> pairs;
    for (const Receipt& receipt : receipts(ring)) {
      if (receipt.record.disabled || !receipt.item || !receipt.page) continue;
      if (isRevokedPage(*receipt.page, ring, floor)) continue;
      pairs.push_back({*receipt.item, receipt.record});
    }
    return pairs;
  });
}

// The stamps cover index.fix1 and the history pages, so files that change on disk without a state
// change still lead to a new key.
FeedMemoKeys::IndexKey VerifiedFeedMemo::indexKey(const KeyRing& ring, std::int64_t floor) const {
  return IndexKey{ring, floor, FileStamp::of(feeds() / "index.fix1"),
                  historyListing_.stamps(feeds() / "feeds" / "v1" / "history")};
}

// Gives nullopt when index.fix1 can't be read, doesn't verify under the ring or is revoked by the
// floor; callers must manage without an index.
std::optional<FeedIndex> VerifiedFeedMemo::verifiedIndex(const KeyRing& ring,
                                                         std::int64_t floor) const {
  return indexCache_.value(indexKey(ring, floor), [&]() -> std::optional<FeedIndex> {
    const std::optional<std::string> text =
        readWholeFileText(feeds() / "index.fix1", maxStoredTextBytes);
    if (!text) return std::nullopt;
    const std::optional<FeedIndex> index = parseFeedIndex(*text, ring, KeyAcceptance::lenient);
    if (!index || isRevokedPage(*index, ring, floor)) return std::nullopt;
    const std::filesystem::path root = feeds();
    // A link size of 5000 allows 5001 bytes. A negative size counts as 0 and allows one byte,
    // where a plain cast would allow an enormous read.
    return mergingHistory(*index, ring, floor, [&](const FeedItem::Source& link) {
      // One byte past the link's size is enough to see that the page doesn't match.
      return readWholeFileText(
          root / link.path, static_cast<std::uint64_t>(std::max<std::int64_t>(link.size, 0)) + 1);
    });
  });
}

// Names and stamps the files without reading them, so a cache key costs no hashing. The order of
// `pairs` is kept, and an item without a revision is looked up as 0.json.
std::vector<VouchedFile> VerifiedFeedMemo::vouched(const std::vector<InstalledFeedItem>& pairs,
                                                   std::string_view folder) const {
  std::vector<VouchedFile> files;
  for (const InstalledFeedItem& pair : pairs) {
    const std::int64_t revision = pair.item.revision.value_or(0);
    files.push_back({revision, pair.item.sha256,
                     FileStamp::of(feeds() / folder / (std::to_string(revision) + ".json"))});
  }
  return files;
}

// Picks the newest installed list that is intact, readable and newer than the built-in one, else
// the built-in one. `builtIn` must not be null, as its revision is read before anything else.
CatalogFeed::Compat VerifiedFeedMemo::compat(const KeyRing& ring, std::int64_t floor,
                                             std::shared_ptr<const CompatDB> builtIn) const {
  std::vector<InstalledFeedItem> lists;
  // Built on the installed items, so a page the floor has revoked vouches for no list.
  for (const InstalledFeedItem& pair : installed(ring, floor)) {
    if (pair.item.path.starts_with("feeds/v1/compat/")) lists.push_back(pair);
  }
  const std::vector<VouchedFile> files = vouched(byRevision(std::move(lists)), "compat");
  const FilesKey key{files, std::to_string(builtIn->revision)};
  // Returned beside the list as its key. It names every candidate file with digest and stamp, for
  // example "compat/12.json#" followed by the digest, whichever of them is used in the end.
  CatalogFeed::CompatKey published{{}, builtIn->revision};
  for (const VouchedFile& file : files) {
    published.files.emplace_back("compat/" + std::to_string(file.revision) + ".json#" + file.sha256,
                                 file.stamp);
  }
  std::shared_ptr<const CompatDB> db =
      compatCache_.value(key, [&]() -> std::shared_ptr<const CompatDB> {
        for (const VouchedFile& file : files) {
          const std::optional<std::string> bytes =
              vouchedBytes(feeds() / "compat" / (std::to_string(file.revision) + ".json"),
                           maxCompatBytes, file.sha256);
          if (!bytes) continue;
          std::optional<CompatDB> read = CompatDB::fromData(*bytes);
          // Must be strictly newer: with built-in revision 20, a file holding 20 is passed over
          // and one holding 21 is taken.
          if (read && read->revision > builtIn->revision) {
            return std::make_shared<const CompatDB>(std::move(*read));
          }
        }
        return builtIn;
      });
  return {std::move(db), std::move(published)};
}

CatalogFeed::Pack VerifiedFeedMemo::profilePack(const KeyRing& ring, std::int64_t floor,
                                                std::string_view language) const {
  // The page stored with a pack shows its status at install time; the current index may have
  // withdrawn it since. Either one is enough to drop the pack, while a pack the index doesn't
  // list, or a missing index, leaves it in.
  const std::optional<FeedIndex> index = verifiedIndex(ring, floor);
  std::vector<InstalledFeedItem> packs;
  for (const InstalledFeedItem& pair : installed(ring, floor)) {
    if (!pair.item.path.starts_with("catalog/") || pair.item.isWithdrawn()) continue;
    bool withdrawn = false;
    if (index) {
      for (const FeedItem& listed : index->profiles) {
        if (listed.path == pair.item.path) {
          withdrawn = listed.isWithdrawn();
          break;
        }
      }
    }
    if (!withdrawn) packs.push_back(pair);
  }
  const std::vector<VouchedFile> files = vouched(byRevision(std::move(packs)), "profiles");
  CatalogFeed::PackKey published{{}, std::string(language)};
  for (const VouchedFile& file : files) {
    published.files.emplace_back(
        "profiles/" + std::to_string(file.revision) + ".json#" + file.sha256, file.stamp);
  }
  // The language belongs to the key because the pack is read for one language, so the same files
  // can give different packs.
  std::optional<ProfilePack> pack =
      packCache_.value(FilesKey{files, std::string(language)}, [&]() -> std::optional<ProfilePack> {
        for (const VouchedFile& file : files) {
          const std::optional<std::string> bytes =
              vouchedBytes(feeds() / "profiles" / (std::to_string(file.revision) + ".json"),
                           maxPackBytes, file.sha256);
          if (!bytes) continue;
          // A pack the reader refuses, like one with the wrong digest, gives way to the next lower
          // revision. Nullopt is left for when none can be used.
          try {
            return ProfilePack::fromData(*bytes, language, appBuild_);
          } catch (const ProfilePack::Invalid&) {
          }
        }
        return std::nullopt;
      });
  return {std::move(pack), std::move(published)};
}

FeedMemo::View VerifiedFeedMemo::view() const {
  // Asked once, so that ring and floor come from the same answer.
  const Trust current = trust_();
  return viewUnder(current.ring, current.floor);
}

FeedMemo::View VerifiedFeedMemo::viewUnder(const KeyRing& ring, std::int64_t floor) const {
  View view;
  view.installed = installed(ring, floor);
  view.index = verifiedIndex(ring, floor);
  for (const Receipt& receipt : receipts(ring)) {
    if (receipt.record.disabled || !receipt.page || isRevokedPage(*receipt.page, ring, floor)) {
      continue;
    }
    // Every engine on the page is listed with the record, not just the installed one: a page with
    // three engines adds three entries sharing one record.
    for (const FeedItem& engine : receipt.page->engines) {
      view.receipts.push_back({engine, receipt.record});
    }
  }
  view.records = state_->current().records;
  view.appBuild = appBuild_;
  view.system = ReadinessVersion::currentMacOS();
  return view;
}

std::vector<EngineRelease> VerifiedFeedMemo::releases(
    const std::vector<EngineRelease>& baseline) const {
  const Trust current = trust_();
  return releases(current.ring, current.floor, baseline);
}

std::vector<EngineRelease> VerifiedFeedMemo::releases(
    const KeyRing& ring, std::int64_t floor, const std::vector<EngineRelease>& baseline) const {
  // Holds what the collected releases are built from: the state, ring and floor, the index files,
  // the runtime.json files under the engines folder and the baseline. An input added to collect
  // has to be added here too, or stale releases would be returned.
  ReleasesKey key{InstalledKey{{state_->changes(), ring}, floor}, forgotten_(),
                  indexKey(ring, floor), enginesListing_.stamps(folder_.url, "runtime.json"),
                  baseline};
  return releasesCache_.value(
      key, [&] { return EngineRelease::collect(baseline, viewUnder(ring, floor), folder_); });
}

// Keeps only the latest answer, and its key has no file stamps, so a repeated call touches no
// files. The price is that a change on disk alone may go unseen for up to ten seconds; a new state
// count, generation, ring, floor or baseline is noticed at once.
EngineFacts VerifiedFeedMemo::engineFacts(const KeyRing& ring, std::int64_t floor,
                                          const std::vector<EngineRelease>& baseline) const {
  const FactsKey key{state_->changes(), forgotten_(), ring, floor, baseline};
  // Taken before the work, so the time spent building counts towards the ten seconds.
  const auto now = clock_();
  {
    std::scoped_lock lock(factsMutex_);
    if (facts_ && facts_->key == key && now - facts_->madeAt < std::chrono::seconds(10)) {
      return facts_->facts;
    }
  }
  // Built without the lock, so a slow build doesn't block other callers. Two of them may build at
  // the same time, and the last to finish is the one kept.
  EngineFacts facts;
  facts.installed = installed(ring, floor);
  facts.releases = releases(ring, floor, baseline);
  if (const std::optional<FeedIndex> index = verifiedIndex(ring, floor)) {
    for (const FeedItem& engine : index->engines) {
      if (engine.kind == "experimental" && !engine.isWithdrawn())
        facts.experiments.push_back(engine);
    }
  }
  // Points into facts.installed, so that vector must not change until the date has been copied
  // out.
  const InstalledFeedItem* newest = nullptr;
  for (const InstalledFeedItem& pair : facts.installed) {
    if (!pair.item.path.starts_with("catalog/")) continue;
    // The first catalog item is taken whatever its revision; a later one replaces it only with a
    // higher revision, so equal ones keep the first.
    if (!newest || pair.item.revision.value_or(0) > newest->item.revision.value_or(0))
      newest = &pair;
  }
  if (newest) facts.tuningUpdated = newest->record.installedAt;
  facts.pinnedOwnVersion = state_->current().pinnedOwnVersion;
  std::scoped_lock lock(factsMutex_);
  facts_ = HeldFacts{key, now, facts};
  return facts;
}

VerifiedFeedMemo::Counts VerifiedFeedMemo::releasesCacheCounts() const {
  const auto stats = releasesCache_.stats();
  return {stats.hits, stats.misses};
}

CatalogFeed::Pack VerifiedCatalogFeed::pack(std::string_view language) const {
  // One trust answer supplies both ring and floor, as in view(), so the pack isn't judged by a mix
  // of two.
  const VerifiedFeedMemo::Trust trust = memo_->trust();
  return memo_->profilePack(trust.ring, trust.floor, language);
}

CatalogFeed::Compat VerifiedCatalogFeed::compat(std::shared_ptr<const CompatDB> fallback) const {
  const VerifiedFeedMemo::Trust trust = memo_->trust();
  return memo_->compat(trust.ring, trust.floor, std::move(fallback));
}

}  // namespace ombrel
