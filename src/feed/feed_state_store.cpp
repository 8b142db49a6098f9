#include "feed/feed_state_store.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/app_removing.h"
#include "base/blanks.h"
#include "base/data_folders.h"
#include "base/json_store.h"
#include "base/log.h"
#include "base/uuid.h"
#include "engine/feed_failure.h"
#include "engine/runtime_memo.h"
#include "feed/feed_state_file.h"
#include "feed/feed_trust.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Far above any state the feed writes; a larger file counts as unreadable.
constexpr std::uint64_t maxStateBytes = 16 * 1024 * 1024;

// The stored index is never larger than the feed check lets an index be.
constexpr std::uint64_t maxIndexBytes = 350'000;

void markRestored(const fs::path& path) { JSONStoreState::shared()->addRestored(path); }

constexpr std::string_view stateName = "state.json";
constexpr std::string_view backupName = "state.json.bak";
constexpr std::string_view indexName = "index.fix1";

bool existsAt(const FileHandle& folder, std::string_view name) {
  struct stat info {};
  return ::fstatat(folder.fd(), std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

FeedStateStore::FeedStateStore(fs::path root, Seams seams)
    : root_(std::move(root)), seams_(std::move(seams)) {
  load();
}

void FeedStateStore::load() {
  loadState();
  raiseToStoredIndex();
}

void FeedStateStore::raiseToStoredIndex() {
  // The index on disk was accepted once, so no older one may follow it, even when the state
  // that held its sequence number is gone. Its signature isn't checked here: the number is
  // worth as much as the state file's own, and the check still verifies what it uses.
  std::error_code error;
  const std::optional<FileHandle> folder = heldFolder();
  if (!folder) return;
  const std::optional<std::string> text =
      OwnFile::readTextAt(*folder, indexName, maxIndexBytes, error);
  if (!text) return;
  const std::optional<std::pair<std::int64_t, std::int64_t>> claimed =
      FeedKeyTrust::claimedKey(std::string(trimmedOf(*text, " \t\r\n")));
  if (!claimed || claimed->second <= state_.seq) return;
  state_.kid = claimed->first;
  state_.seq = claimed->second;
}

void FeedStateStore::loadState() {
  const fs::path stateFile = stateURL(root_);
  // Read through the held folder, so what is read and what a damaged file is copied beside
  // are the same folder's.
  const std::optional<FileHandle> folder = heldFolder();
  if (!folder) {
    state_ = FeedStateFile::fresh();
    return;
  }
  std::error_code readError;
  std::optional<std::string> bytes =
      OwnFile::readTextAt(*folder, stateName, maxStateBytes, readError);
  auto fromBackup = [&]() -> std::optional<FeedStateFile::Decoded> {
    std::error_code ignored;
    std::optional<std::string> backup =
        OwnFile::readTextAt(*folder, backupName, maxStateBytes, ignored);
    if (!backup) return std::nullopt;
    return FeedStateFile::decode(*backup);
  };
  auto take = [&](FeedStateFile::Decoded decoded) {
    state_ = std::move(decoded.state);
    unknown_ = std::move(decoded.unknown);
    unreadRecords_ = std::move(decoded.unreadRecords);
    if (!unreadRecords_.empty()) {
      Log::error("feed", "state.records-unread",
                 {{"count", static_cast<std::int64_t>(unreadRecords_.size())}});
    }
  };
  if (!bytes) {
    if (existsAt(*folder, stateName)) {
      movesAside_ = true;
      if (auto backup = fromBackup()) {
        Log::error("feed", "state.restored-from-backup", {{"reason", "unreadable"}});
        markRestored(stateFile);
        take(std::move(*backup));
        return;
      }
      Log::error("feed", "state.unreadable",
                 {{"backup", false}, {"reason", "unreadable"}, {"error", readError.message()}});
    }
    state_ = FeedStateFile::fresh();
    return;
  }
  if (auto decoded = FeedStateFile::decode(*bytes)) {
    take(std::move(*decoded));
    keepsBackup_ = true;
    return;
  }
  quarantine(*folder, *bytes);
  if (auto backup = fromBackup()) {
    Log::error("feed", "state.restored-from-backup", {{"reason", "damaged"}});
    markRestored(stateFile);
    take(std::move(*backup));
    return;
  }
  Log::error("feed", "state.unreadable", {{"backup", false}});
  state_ = FeedStateFile::fresh();
}

std::string FeedStateStore::stamp() const {
  const auto now = seams_.now ? seams_.now() : std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:%Y%m%d-%H%M%S}", local);
}

AtomicWrite::Options FeedStateStore::options(AtomicWrite::Existing existing) const {
  AtomicWrite::Options result;
  result.access = AtomicWrite::Access::ownerOnly;
  result.existing = existing;
  result.failStep = seams_.failStep;
  return result;
}

void FeedStateStore::quarantine(const FileHandle& folder, const std::string& bytes) {
  std::error_code error;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(folder)) {
    if (!entry.name.starts_with(quarantinePrefix)) continue;
    if (OwnFile::readTextAt(folder, entry.name, maxStateBytes, error) == bytes) return;
  }
  const std::string name = asideName();
  try {
    AtomicWrite::writeAt(folder, name, bytes, options(AtomicWrite::Existing::refuse));
  } catch (const std::exception&) {
    // Without the copy the damaged file itself is what keeps its bytes: the first save moves it
    // aside, and goes no further when it can't.
    movesAside_ = true;
  }
  Log::error("feed", "state.damaged", {{"copy", name}});
}

std::string FeedStateStore::asideName() const {
  return std::string(quarantinePrefix) + stamp() + "-" +
         UUID::random().lowercasedText().substr(0, 8) + ".json";
}

FeedState::State FeedStateStore::current() const {
  std::scoped_lock lock(lock_);
  return state_;
}

bool FeedStateStore::settled(std::chrono::milliseconds within) const {
  std::unique_lock lock(lock_, std::defer_lock);
  return lock.try_lock_for(within);
}

std::optional<FileHandle> FeedStateStore::heldFolder() const {
  std::error_code ignored;
  return DataFolders::openPath(root_, OwnFile::Create::no, ignored);
}

FileHandle FeedStateStore::createFolder() const {
  // The data root is on its way to the Trash; the change is refused rather than made there.
  if (AppRemoving::underway())
    throw fs::filesystem_error("The app is being removed", root_,
                               std::make_error_code(std::errc::operation_canceled));
  if (seams_.failStep) {
    if (int code = seams_.failStep(AtomicWrite::Step::create, root_)) {
      throw fs::filesystem_error("Couldn't create the feeds folder", root_,
                                 std::error_code(code, std::generic_category()));
    }
  }
  // A link or another user's folder in the feeds folder's place is refused, never followed;
  // each folder made gets 0700, and the feeds folder itself is kept at 0700 whoever made it.
  std::error_code error;
  std::optional<FileHandle> folder = DataFolders::openPath(root_, OwnFile::Create::yes, error);
  if (!folder) throw fs::filesystem_error("The feeds folder is not the app's own", root_, error);
  if (!OwnFile::setMode(*folder, 0700, error))
    throw fs::filesystem_error("Couldn't protect the feeds folder", root_, error);
  if (seams_.held) seams_.held();
  return std::move(*folder);
}

void FeedStateStore::commit(const Change& change) {
  std::scoped_lock lock(lock_);
  State copy = state_;
  change(copy);
  std::string bytes;
  {
    std::scoped_lock unread(unreadLock_);
    bytes = FeedStateFile::encode(copy, unknown_, unreadRecords_);
  }
  // Every step below goes through this one handle: a feeds folder swapped for a link meanwhile
  // is never written into.
  const FileHandle folder = createFolder();
  const fs::path stateFile = stateURL(root_);
  if (movesAside_) {
    // Never write over a file that may still hold what couldn't be read.
    const std::string name = asideName();
    int failed = seams_.failStep ? seams_.failStep(AtomicWrite::Step::rename, root_ / name) : 0;
    if (failed == 0 && ::renameat(folder.fd(), stateName.data(), folder.fd(), name.c_str()) != 0)
      failed = errno;
    if (failed != 0 && existsAt(folder, stateName)) {
      throw fs::filesystem_error("Couldn't move the unreadable feed state aside", stateFile,
                                 std::error_code(failed, std::generic_category()));
    }
    if (failed == 0) Log::error("feed", "state.moved-aside", {{"copy", name}});
    movesAside_ = false;
  }
  if (keepsBackup_.exchange(false)) {
    std::error_code ignored;
    OwnFile::removeAt(folder, backupName, ignored);
    if (auto previous = OwnFile::readTextAt(folder, stateName, maxStateBytes, ignored)) {
      try {
        AtomicWrite::writeAt(folder, backupName, *previous, options());
      } catch (const std::exception&) {
        // A missing backup only costs the fallback of a later start.
      }
    }
  }
  AtomicWrite::writeAt(folder, stateName, bytes, options());
  {
    std::scoped_lock unread(unreadLock_);
    std::erase_if(unreadRecords_, [&](const auto& entry) { return copy.records.contains(entry.first); });
  }
  ++written_;
  state_ = std::move(copy);
}

void FeedStateStore::forgetFailures(const std::string& build) {
  if (current().failuresBuild == build) return;
  change(true, [&](State& state) {
    state.failures.clear();
    state.pausedUntil.reset();
    state.failuresBuild = build;
  });
}

void FeedStateStore::storeIndex(const FeedIndex& index, const std::optional<std::string>& etag,
                                const Date& checkedAt) {
  if (index.seq < current().seq) throw FeedFailureError(FeedFailure::sequence);
  change(true, [&](State& state) {
    state.seq = index.seq;
    state.kid = index.kid;
    state.etag = etag;
    state.checkedAt = checkedAt;
  });
  try {
    AtomicWrite::writeAt(createFolder(), indexName, index.text, options());
  } catch (...) {
    // An entity tag for an index we don't hold would make the server answer 304 for ever.
    if (etag) update("index-etag", false, [](State& state) { state.etag.reset(); });
    throw;
  }
  RuntimeMemo::invalidate();
}

std::optional<std::string> FeedStateStore::diagnosticCopy() const {
  State copy = current();
  for (auto& [key, record] : copy.records) record.receipt.reset();
  try {
    return FeedStateFile::encode(copy);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void FeedStateStore::install() {
  sharedHolder().set(std::make_shared<FeedStateStore>(DataFolders::path(DataFolder::feeds)));
}

}  // namespace ombrel
