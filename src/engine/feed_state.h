// The feed's persisted state as the engine runtime uses it: the install records of feed
// items with their engines' health, and the engine choice last recorded. The feed owns the
// document and its file; this is the interface it implements, with an in-memory stand-in.
#pragma once

#include <cstdint>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "engine/engine_health.h"
#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "platform/shared.h"

namespace ombrel {

class FeedState {
 public:
  // One item installed from the feed.
  struct Record {
    // The signed index text that listed the item when it was installed.
    std::string index;
    std::string path;
    Date installedAt;
    std::optional<std::string> receipt;
    bool disabled = false;
    EngineHealth health;

    bool operator==(const Record&) const = default;
  };

  // The document.
  struct State {
    std::int64_t seq = 0;
    std::int64_t kid = 0;
    std::optional<std::string> etag;
    std::optional<Date> checkedAt;
    std::optional<Date> pausedUntil;
    std::vector<std::uint8_t> salt;
    // By feed path.
    std::map<std::string, Record> records;
    std::map<std::string, std::int64_t> failures;
    // The engine version the engine choice last recorded.
    std::optional<std::string> chosenVersion;
    // A version whose folder holds the player's own build.
    std::optional<std::string> pinnedOwnVersion;
    std::optional<std::string> failuresBuild;

    bool operator==(const State&) const = default;
  };

  using Change = std::function<void(State&)>;

  virtual ~FeedState() = default;

  // A copy of the document.
  virtual State current() const = 0;

  // The feeds folder: the state's own files, the stored index and its history pages, the
  // compatibility snapshots and the profile packs.
  virtual std::filesystem::path root() const;
  // Grows with every committed change, so memos can key on it.
  std::int64_t changes() const { return changes_.load(); }

  // Records the item as installed under its path, replacing any record there: the index text
  // is the item's own, else the index's; not disabled, health zero. Throws the store's
  // failure, and the record is then not kept.
  void markInstalled(const FeedItem& item, const FeedIndex& index,
                     const std::optional<std::string>& receipt, const Date& at);

  // Commits the change, then moves the engine memo's generation when invalidating. A write
  // that fails is logged as "state.save-failed" under the label and handed back (nullptr
  // on success); callers may ignore it.
  std::exception_ptr update(std::string_view label, bool invalidating, const Change& change);
  // The same commit; a failed write is thrown and nothing is logged.
  void change(bool invalidating, const Change& change);

  // The state the app uses; an in-memory one until the feed's store installs itself.
  static std::shared_ptr<FeedState> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<FeedState>& sharedHolder();

 protected:
  // Applies the change to a copy, stores it, and only then makes it the current document;
  // throws the store's failure and leaves the document as it was.
  virtual void commit(const Change& change) = 0;

 private:
  void committed() { ++changes_; }

  std::atomic<std::int64_t> changes_{0};
};

// Keeps the document in memory only.
class InMemoryFeedState final : public FeedState {
 public:
  explicit InMemoryFeedState(State initial = {}, std::filesystem::path root = {})
      : state_(std::move(initial)), root_(std::move(root)) {}

  State current() const override;
  // The given folder, or the data root's one when none was given.
  std::filesystem::path root() const override;

  // Makes every later commit fail with this error; nullptr lets them succeed again.
  void failWrites(std::exception_ptr error);
  // Successful commits so far.
  int writes() const;

 protected:
  void commit(const Change& change) override;

 private:
  // Guards state_, failure_ and writes_; held for a whole commit.
  mutable std::mutex lock_;
  State state_;
  std::filesystem::path root_;
  std::exception_ptr failure_;
  int writes_ = 0;
};

// An installed feed item with its record.
struct InstalledFeedItem {
  FeedItem item;
  FeedState::Record record;

  bool operator==(const InstalledFeedItem&) const = default;
};

}  // namespace ombrel
