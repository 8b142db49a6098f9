/*
 * Keeps the newest library in memory ahead of library.json and saves it from a thread of its own.
 * An edit takes updating_, gets the current snapshot, changes a copy and hands it to schedule(),
 * which makes it pending and sets startDelay_ for the writer. The writer and flush() both save
 * through write() under writing_. A snapshot stays pending until a save has succeeded, so readers
 * do not fall back to the file while it is behind. stateLock_ is taken inside updating_ or
 * writing_, not the other way round.
 */
#include "library/library_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/log.h"
#include "base/own_folders.h"
#include "core/paths.h"
#include "platform/file_handle.h"
#include "platform/mount_bounds.h"

namespace ombrel {

namespace {

constexpr auto kLongestRetry = std::chrono::seconds(300);

void clearLeftovers(const std::filesystem::path& file) {
  // What saves killed in an earlier run left (the file's temporaries and its backup's) goes at
  // the start, even when this run never saves.
  std::error_code error;
  const std::optional<FileHandle> folder =
      Paths::heldFolder(file.parent_path(), OwnFile::Create::no, error);
  if (!folder) return;
  const std::string name = file.filename().string();
  AtomicWrite::removeLeftoversAt(*folder, name);
  AtomicWrite::removeLeftoversAt(*folder, name + ".bak");
}

}  // namespace

LibraryStore::LibraryStore(std::filesystem::path url, Options options)
    : json_(std::move(url), std::move(options.state), std::move(options.seams)),
      interval_(options.interval),
      clock_(options.clock != nullptr ? *options.clock : Clock::system()) {
  // Runs before the writer starts, so none of this store's own saves can have a temporary in the
  // folder yet.
  clearLeftovers(json_.url());
  writer_ = std::jthread([this](std::stop_token stop) { writerLoop(stop); });
}

LibraryStore::~LibraryStore() {
  writer_.request_stop();
  {
    std::scoped_lock lock(stateLock_);
    wake_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
}

Shared<LibraryStore>& LibraryStore::sharedHolder() {
  // The lambda runs once, however many threads come here first, so the hook that drops the store
  // with its data root is registered just once.
  static Shared<LibraryStore>& holder = []() -> Shared<LibraryStore>& {
    static Shared<LibraryStore> made(
        [] { return std::make_shared<LibraryStore>(Paths::libraryFile()); });
    // The store is made over one data root's library file.
    Paths::forgetWithTheDataRoot([] { made.dropDefault(); });
    return made;
  }();
  return holder;
}

std::shared_ptr<LibraryStore> LibraryStore::shared() { return sharedHolder().get(); }

LibraryFile LibraryStore::load() const { return *current(); }

std::shared_ptr<const LibraryFile> LibraryStore::current() const {
  {
    std::scoped_lock lock(stateLock_);
    // Pending goes before the disk: until a save succeeds the file is older than the last edit,
    // and an edit built on it would lose that change.
    if (state_.pending) return state_.pending;
  }
  if (std::optional<Preloaded> preloaded = takePreloaded()) {
    auto file = std::make_shared<const LibraryFile>(std::move(preloaded->file));
    if (preloaded->clean) remember(file, *preloaded->identity);
    return file;
  }
  return read();
}

std::shared_ptr<const LibraryFile> LibraryStore::read() const {
  // Edits read the library before they change it; at thousands of games reading the same
  // file again costs more than the edit.
  const std::optional<FileIdentity> before = identity();
  if (before && before->exists) {
    std::scoped_lock lock(lastReadLock_);
    if (lastRead_ && lastRead_->identity == *before) return lastRead_->file;
  }
  fileReads_ += 1;
  std::optional<LibraryFile::Loaded> loaded = LibraryFile::load(json_);
  // No library could be loaded: an empty one is returned but not remembered, so the next call
  // tries the disk again.
  if (!loaded) return std::make_shared<const LibraryFile>();
  auto file = std::make_shared<const LibraryFile>(std::move(loaded->file));
  // The identity is taken before and after the read; only when both agree are these contents kept
  // under it. Otherwise the result is still returned, just not remembered.
  if (before && before->exists && loaded->dropped.empty() && identity() == before)
    remember(file, *before);
  return file;
}

void LibraryStore::remember(std::shared_ptr<const LibraryFile> file,
                            const FileIdentity& identity) const {
  std::scoped_lock lock(lastReadLock_);
  lastRead_ = LastRead{.file = std::move(file), .identity = identity};
}

std::optional<LibraryStore::FileIdentity> LibraryStore::identity() const {
  struct stat status {};
  if (::stat(url().c_str(), &status) != 0) {
    // A missing file is a known state and compares equal to itself; any other stat failure gives
    // nullopt, on which nothing is cached.
    if (errno == ENOENT || errno == ENOTDIR) return FileIdentity{};
    return std::nullopt;
  }
  const auto nanoseconds = [](const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return FileIdentity{.exists = true,
                      .device = static_cast<std::uint64_t>(status.st_dev),
                      .inode = static_cast<std::uint64_t>(status.st_ino),
                      .size = static_cast<std::int64_t>(status.st_size),
                      .modifiedNanoseconds = nanoseconds(status.st_mtim),
                      .changedNanoseconds = nanoseconds(status.st_ctim)};
}

void LibraryStore::preload() {
  std::scoped_lock lock(preloadLock_);
  if (preload_.valid()) return;
  try {
    preload_ = std::async(std::launch::async, [this] {
      Preloaded read;
      const std::optional<FileIdentity> before = identity();
      fileReads_ += 1;
      if (auto loaded = LibraryFile::load(json_)) {
        read.file = std::move(loaded->file);
        read.clean = loaded->dropped.empty() && before && before->exists;
      }
      // A file restored, set aside or replaced meanwhile is read again when it is needed.
      if (before && identity() == before) read.identity = before;
      return read;
    });
  } catch (const std::system_error&) {
    // No thread to spare: the first load() reads the file itself.
  }
}

std::optional<LibraryStore::Preloaded> LibraryStore::takePreloaded() const {
  std::future<Preloaded> preload;
  {
    std::scoped_lock lock(preloadLock_);
    if (!preload_.valid()) return std::nullopt;
    // Moved out so that one caller gets the reading; others find no valid future and read the file
    // themselves. The wait in get() comes after the lock is released, so it holds up nobody who
    // needs preloadLock_.
    preload = std::move(preload_);
  }
  Preloaded read = preload.get();
  if (!read.identity || identity() != read.identity) return std::nullopt;
  return read;
}

LibraryFile LibraryStore::update(const std::function<void(LibraryFile&)>& change) {
  return *edit(change).file;
}

LibraryStore::Edit LibraryStore::edit(const std::function<void(LibraryFile&)>& change) {
  std::scoped_lock lock(updating_);
  std::shared_ptr<const LibraryFile> loaded = current();
  // Snapshots are shared with readers, so the change runs on a copy; if it throws, nothing was
  // scheduled and the pending library stands.
  LibraryFile copy = *loaded;
  change(copy);
  if (copy == *loaded) return Edit{.file = std::move(loaded), .changed = false};
  auto changed = std::make_shared<const LibraryFile>(std::move(copy));
  schedule(changed);
  return Edit{.file = std::move(changed), .changed = true};
}

void LibraryStore::schedule(LibraryFile file) {
  schedule(std::make_shared<const LibraryFile>(std::move(file)));
}

void LibraryStore::schedule(std::shared_ptr<const LibraryFile> file) {
  std::scoped_lock lock(stateLock_);
  state_.pending = std::move(file);
  state_.revision += 1;
  // A run already promised picks up the newest pending library by itself, so ten edits during one
  // wait share one write.
  if (state_.scheduled) return;
  state_.scheduled = true;
  std::chrono::nanoseconds delay{0};
  if (state_.lastWrite) {
    const auto due = *state_.lastWrite + interval_;
    const auto now = clock_.now();
    // With a 1 s interval, a last write at 10.0 s and an edit at 10.3 s, the writer waits 0.7 s.
    // Before the first write there is no wait.
    if (due > now) delay = due - now;
  }
  startDelay_ = delay;
  wake_.notify_all();
}

void LibraryStore::write() {
  std::shared_ptr<const LibraryFile> pending;
  std::int64_t revision = 0;
  {
    std::scoped_lock lock(stateLock_);
    if (!state_.pending) return;
    pending = state_.pending;
    revision = state_.revision;
  }
  try {
    // Saved without stateLock_, so edits and readers go on meanwhile; the snapshot is const and
    // cannot change under the save.
    json_.save(*pending, [](const LibraryFile& file) { return nlohmann::json(file); });
  } catch (...) {
    std::scoped_lock lock(stateLock_);
    state_.failures += 1;
    state_.error = std::current_exception();
    throw;
  }
  std::scoped_lock lock(stateLock_);
  // If revision 7 was saved while an edit made 8, the pending library is the newer one and must
  // stay for the next write.
  if (state_.revision == revision) state_.pending.reset();
  state_.lastWrite = clock_.now();
  state_.failures = 0;
  state_.error = nullptr;
}

// Does not touch scheduled: a writer run already due still wakes, finds nothing pending and only
// then turns idle.
void LibraryStore::flush() {
  std::scoped_lock lock(writing_);
  write();
}

std::chrono::nanoseconds LibraryStore::retryDelay(std::chrono::nanoseconds interval,
                                                  std::int64_t failures) {
  if (failures <= 0) return interval;
  // One failure gives power 0, so the first retry waits the plain interval. At 1 s, four failures
  // give 8 s, nine give 256 s, and ten would give 512 s and are cut to 300 s.
  const int power = static_cast<int>(std::min<std::int64_t>(failures, 17) - 1);
  // 2^16 seconds would already pass the cap; compare in doubles to stay clear of overflow.
  const double seconds =
      std::chrono::duration<double>(interval).count() * static_cast<double>(1LL << power);
  if (seconds >= std::chrono::duration<double>(kLongestRetry).count()) return kLongestRetry;
  // Reached only below the cap, so the integer product cannot overflow.
  return std::min<std::chrono::nanoseconds>(interval * (1LL << power), kLongestRetry);
}

void LibraryStore::writerLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::chrono::nanoseconds delay{0};
    {
      std::unique_lock lock(stateLock_);
      wake_.wait(lock, stop, [&] { return startDelay_.has_value(); });
      if (stop.stop_requested()) return;
      delay = *startDelay_;
      startDelay_.reset();
    }
    while (!stop.stop_requested()) {
      if (delay > std::chrono::nanoseconds::zero()) clock_.sleep(delay, stop);
      if (stop.stop_requested()) return;
      std::optional<std::string> failure;
      {
        std::scoped_lock lock(writing_);
        try {
          write();
        } catch (const std::exception& error) {
          failure = error.what();
        }
      }
      if (failure) Log::error("library", "library.save-failed", {{"error", *failure}});
      std::scoped_lock lock(stateLock_);
      if (!state_.pending) {
        // Cleared in the same locked step that saw nothing pending. With a gap between the two, an
        // edit could find scheduled still set, start no run and stay unwritten.
        state_.scheduled = false;
        break;
      }
      delay = retryDelay(interval_, state_.failures);
      // A change that came in while the last write ran waits only the rest of the interval.
      if (state_.failures == 0 && state_.lastWrite) {
        const auto due = *state_.lastWrite + interval_;
        const auto now = clock_.now();
        delay = due > now ? due - now : std::chrono::nanoseconds::zero();
      }
    }
  }
}

std::int64_t LibraryStore::revision() const {
  std::scoped_lock lock(stateLock_);
  // Counts schedule() calls, not writes; an edit that changed nothing leaves it alone.
  return state_.revision;
}

bool LibraryStore::idle() const {
  std::scoped_lock lock(stateLock_);
  return !state_.scheduled;
}

bool LibraryStore::hasFailedSave() const {
  std::scoped_lock lock(stateLock_);
  return state_.pending != nullptr && state_.failures > 0;
}

std::exception_ptr LibraryStore::saveFailure() const {
  std::scoped_lock lock(stateLock_);
  return state_.pending != nullptr && state_.failures > 0 ? state_.error : nullptr;
}

void removeFromYourGames(LibraryFile& file, std::string_view id) {
  const std::string current = file.canonicalID(id);
  std::erase_if(file.entries,
                [&](const LibraryEntry& entry) { return entry.id.rawValue == current; });
  const auto found = file.personal.find(current);
  if (found == file.personal.end() || !found->second.inYourGames) return;
  // The flag goes first so that isDefault() judges the record without it; a record with nothing
  // else to keep is erased.
  found->second.inYourGames = false;
  if (found->second.isDefault()) file.personal.erase(found);
}

}  // namespace ombrel
