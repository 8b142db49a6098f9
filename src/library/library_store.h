// The one owner of library.json: every change is a read-modify-write under the update lock;
// the file is written in the background by one writer thread that coalesces changes, keeps
// at least `interval` between writes and backs off after failures without giving up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/json_store.h"
#include "core/library_file.h"
#include "platform/clock.h"
#include "platform/shared.h"

namespace ombrel {

class LibraryStore {
 public:
  struct Options {
    std::chrono::nanoseconds interval = std::chrono::seconds(1);
    // The live monotonic clock when null; must outlive the store.
    Clock* clock = nullptr;
    std::shared_ptr<JSONStoreState> state = JSONStoreState::shared();
    JSONStore::Seams seams = {};
  };

  explicit LibraryStore(std::filesystem::path url, Options options);
  explicit LibraryStore(std::filesystem::path url) : LibraryStore(std::move(url), Options{}) {}
  // Stops the writer; what is still pending is not written (the app flushes at quit).
  ~LibraryStore();
  LibraryStore(const LibraryStore&) = delete;
  LibraryStore& operator=(const LibraryStore&) = delete;

  // Over Paths::libraryFile() with a 1-second interval, made on first use.
  static std::shared_ptr<LibraryStore> shared();
  static Shared<LibraryStore>& sharedHolder();

  const std::filesystem::path& url() const { return json_.url(); }

  // The pending library, else library.json as read now, else an empty library. Never throws.
  // A file still the one last read cleanly (same inode, size and times) is not read again.
  LibraryFile load() const;
  // The same library without a copy: it never changes once handed out.
  std::shared_ptr<const LibraryFile> current() const;
  // Starts reading library.json on a thread of its own, so that start-up can do other work
  // meanwhile. The first load() waits for that reading and takes it when the file is still
  // the one that was read; otherwise it reads the file again.
  void preload();
  // Runs `change` on a copy under the update lock and schedules the copy when it differs.
  // `change` must not call the store.
  LibraryFile update(const std::function<void(LibraryFile&)>& change);
  struct Edit {
    // The library after the change: the one the change was run on when it changed nothing.
    std::shared_ptr<const LibraryFile> file;
    bool changed = false;
  };
  // update() without the copies: the change runs on the one copy that then becomes pending.
  Edit edit(const std::function<void(LibraryFile&)>& change);
  // Hands a changed library to the writer; the caller holds updatingLock().
  void schedule(LibraryFile file);
  void schedule(std::shared_ptr<const LibraryFile> file);
  // Serialises read-modify-writes of the library (update() and the scanner's own ones).
  std::mutex& updatingLock() { return updating_; }
  // Writes the pending library now; throws the write's error and keeps it pending.
  void flush();

  std::int64_t revision() const;
  // No write is waiting or running: the writer has seen that nothing is left.
  bool idle() const;
  // A library is pending and its last write failed.
  bool hasFailedSave() const;
  // That write's error while it is so; null otherwise.
  std::exception_ptr saveFailure() const;
  // How many times library.json was read, the read-ahead included.
  std::int64_t fileReads() const { return fileReads_; }

  // The delay before the next try after `failures` failed writes in a row (0: the interval).
  static std::chrono::nanoseconds retryDelay(std::chrono::nanoseconds interval,
                                             std::int64_t failures);

 private:
  struct State {
    std::shared_ptr<const LibraryFile> pending;
    std::optional<Clock::Duration> lastWrite;
    bool scheduled = false;
    std::int64_t revision = 0;
    std::int64_t failures = 0;
    std::exception_ptr error;
  };

  // What tells one file on disk from another: an atomic save always makes a new one.
  struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
  };
  struct Preloaded {
    LibraryFile file;
    // Absent when the file changed while it was read.
    std::optional<FileIdentity> identity;
    // Read whole: nothing dropped, so reading it again would log and keep nothing more.
    bool clean = false;
  };
  struct LastRead {
    std::shared_ptr<const LibraryFile> file;
    FileIdentity identity;
  };

  std::optional<FileIdentity> identity() const;
  std::optional<Preloaded> takePreloaded() const;
  // The file as read from disk, kept while it is still the one there.
  std::shared_ptr<const LibraryFile> read() const;
  void remember(std::shared_ptr<const LibraryFile> file, const FileIdentity& identity) const;
  void write();
  void writerLoop(std::stop_token stop);

  JSONStore json_;
  std::chrono::nanoseconds interval_;
  Clock& clock_;
  // Held around every write of the file.
  std::mutex writing_;
  // Held around every read-modify-write of the library.
  std::mutex updating_;
  // Guards state_ and startDelay_; held for short moments only, never during file work.
  mutable std::mutex stateLock_;
  std::condition_variable_any wake_;
  State state_;
  // Set by schedule() when a writer run should start after this delay.
  std::optional<std::chrono::nanoseconds> startDelay_;
  std::jthread writer_;
  // Guards lastRead_, the last clean read of library.json and the file it came from.
  mutable std::mutex lastReadLock_;
  mutable std::optional<LastRead> lastRead_;
  mutable std::atomic<std::int64_t> fileReads_{0};
  mutable std::mutex preloadLock_;
  // Last, so that a reading still running ends before the rest of the store goes.
  mutable std::future<Preloaded> preload_;
};

// Removes the game's entries and takes it out of the player's own games without a
// tombstone; its personal choices stay when artwork remains.
void removeFromYourGames(LibraryFile& file, std::string_view id);

}  // namespace ombrel
