// The one owner of the feeds folder's state.json: read once at start (falling back to its
// backup, damaged bytes kept aside), handed out as copies, and changed only by commits that
// write the whole document before it becomes the state in memory. The files hold install
// receipts, so they are the owner's only (0600, in a 0700 folder).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/feed_index.h"
#include "engine/feed_state.h"
#include "platform/atomic_write.h"
#include "platform/file_handle.h"

namespace ombrel {

class FeedStateStore final : public FeedState {
 public:
  struct Seams {
    // The time for quarantine copy names; the system clock when empty.
    std::function<std::chrono::system_clock::time_point()> now;
    // Called before each file step (the folder's creation counts as a create step of the
    // folder); a non-zero errno makes the step fail with it.
    std::function<int(AtomicWrite::Step, const std::filesystem::path&)> failStep;
    // Runs each time the feeds folder has been held for a change, before anything in it is
    // touched: where a test swaps the folder's name for a link, which no step may go through.
    std::function<void()> held;
  };

  // Reads state.json under `root` (the feeds folder). Never fails.
  explicit FeedStateStore(std::filesystem::path root, Seams seams = {});

  static std::filesystem::path stateURL(const std::filesystem::path& root) {
    return root / "state.json";
  }
  static std::filesystem::path backupURL(const std::filesystem::path& root) {
    return root / "state.json.bak";
  }
  static std::filesystem::path indexURL(const std::filesystem::path& root) {
    return root / "index.fix1";
  }
  static constexpr std::string_view quarantinePrefix = "state-unreadable-";

  State current() const override;
  std::filesystem::path root() const override { return root_; }
  // Successful writes of state.json by this instance.
  std::int64_t written() const { return written_.load(); }
  // Every change is on disk once no commit is underway: true once none is, within the time.
  bool settled(std::chrono::milliseconds within) const;

  // Forgets the failure counts and the pause when `build` differs from the recorded one.
  // Throws the write's failure.
  void forgetFailures(const std::string& build);
  // Stores a newly accepted index: refuses a lower sequence number (FeedFailure sequence),
  // commits seq, kid, the entity tag and the date, then writes index.fix1. When that write
  // fails the entity tag is dropped again, so the next check asks for the whole index.
  void storeIndex(const FeedIndex& index, const std::optional<std::string>& etag,
                  const Date& checkedAt);
  // The current document without any record's receipt, for the diagnostics export.
  std::optional<std::string> diagnosticCopy() const;

  // The process's store over the data root's feeds folder, set into FeedState's holder.
  static void install();

 protected:
  void commit(const Change& change) override;

 private:
  void load();
  void loadState();
  // Raises seq (and kid) to what index.fix1 claims when that is larger.
  void raiseToStoredIndex();
  void quarantine(const FileHandle& folder, const std::string& bytes);
  std::string stamp() const;
  // A fresh name for a copy of what couldn't be read.
  std::string asideName() const;
  // The feeds folder as the app's own; none when it is missing or refused.
  std::optional<FileHandle> heldFolder() const;
  // Makes and holds the feeds folder, or throws.
  FileHandle createFolder() const;
  AtomicWrite::Options options(AtomicWrite::Existing existing = AtomicWrite::Existing::replace) const;

  std::filesystem::path root_;
  Seams seams_;
  // Guards state_ (and the files); held for a whole commit.
  mutable std::timed_mutex lock_;
  State state_;
  std::map<std::string, std::string> unknown_;
  // Guards unreadRecords_; taken after lock_, only inside a commit.
  mutable std::mutex unreadLock_;
  std::map<std::string, std::string> unreadRecords_;
  std::atomic<bool> keepsBackup_{false};
  // state.json is there but couldn't be read: it is moved aside before the first write, so
  // nothing it held is overwritten.
  std::atomic<bool> movesAside_{false};
  std::atomic<std::int64_t> written_{0};
};

}  // namespace ombrel
