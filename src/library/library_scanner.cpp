#include "library/library_scanner.h"

#include <sys/stat.h>

#include "base/log.h"
#include "core/paths.h"
#include "platform/removable_drives.h"

namespace ombrel {

namespace {

constexpr double kRetryAfter = 300;

std::set<std::string> mountedVolumes() {
  std::set<std::string> names;
  for (const auto& root : RemovableDrives::shared().get()->roots()) {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(root, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      names.insert(it->path().filename().string());
    }
  }
  return names;
}

}  // namespace

LibraryScanner::LibraryScanner(std::shared_ptr<LibraryStore> store, LibraryHeal::Resolve resolve,
                               Seams seams)
    : store_(std::move(store)), resolve_(std::move(resolve)), seams_(std::move(seams)) {}

LibraryScanner::LibraryScanner(std::shared_ptr<LibraryStore> store, LibraryHeal::Resolve resolve)
    : LibraryScanner(std::move(store), std::move(resolve), Seams{}) {}

LibraryScanner::Stamp LibraryScanner::fileStamp() const {
  Stamp stamp;
  struct stat status {};
  if (::stat(store_->url().c_str(), &status) == 0) {
    stamp.modified = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
    stamp.size = static_cast<std::int64_t>(status.st_size);
  }
  stamp.revision = store_->revision();
  return stamp;
}

std::int64_t LibraryScanner::loads() const {
  std::scoped_lock lock(lock_);
  return loads_;
}

LibraryMerge::DiskFacts LibraryScanner::facts(
    const std::vector<TuningProfile>& profiles,
    const std::map<std::int64_t, std::string>& steamOffline) const {
  return LibraryMerge::diskFacts(
      file_, profiles,
      {.bottles = seams_.bottles.empty() ? Paths::bottles() : seams_.bottles,
       .steamOffline = steamOffline,
       .checkVolumes = true,
       .stamp = seams_.stamp,
       .exists = {}});
}

LibraryScanner::Sources LibraryScanner::scan(
    const std::vector<DiscoveredGame>& discovered,
    const std::map<std::int64_t, std::string>& steamOffline,
    const std::vector<TuningProfile>& profiles, const Date& now) {
  std::scoped_lock lock(lock_);
  const Stamp current = fileStamp();
  if (!stamp_ || *stamp_ != current) {
    file_ = store_->load();
    ++loads_;
    stamp_ = current;
  }
  const LibraryFile merged = LibraryMerge::merge(file_, discovered, profiles, now);
  if (merged != file_) {
    LibraryFile result;
    {
      std::scoped_lock updating(store_->updatingLock());
      const LibraryFile fresh = store_->load();
      result = LibraryMerge::merge(fresh, discovered, profiles, now);
      if (result != fresh) store_->schedule(result);
    }
    file_ = std::move(result);
    stamp_ = fileStamp();
  }
  LibraryMerge::DiskFacts disk = facts(profiles, steamOffline);
  if (followLocked(disk.missing, now)) disk = facts(profiles, steamOffline);
  return {file_, discovered, std::move(disk)};
}

bool LibraryScanner::followMovedGames(const std::set<GameID>& missing, const Date& now) {
  std::scoped_lock lock(lock_);
  return followLocked(missing, now);
}

bool LibraryScanner::followLocked(const std::set<GameID>& missing, const Date& now) {
  std::erase_if(healTried_, [&](const auto& item) { return !missing.count(item.first); });
  if (missing.empty()) return false;
  const std::set<std::string> volumes = seams_.volumes ? seams_.volumes() : mountedVolumes();
  std::set<GameID> selected;
  for (const auto& id : missing) {
    const auto tried = healTried_.find(id);
    if (healTried_.empty() || tried == healTried_.end() || tried->second.volumes != volumes ||
        now.secondsSince(tried->second.at) >= kRetryAfter) {
      selected.insert(id);
    }
  }
  if (selected.empty()) return false;
  for (const auto& id : selected) healTried_[id] = HealTry{volumes, now};
  const auto moves = LibraryHeal::moves(file_, selected, resolve_);
  if (moves.empty()) return false;
  {
    std::scoped_lock updating(store_->updatingLock());
    LibraryFile fresh = store_->load();
    LibraryFile changed = fresh;
    LibraryHeal::apply(moves, changed);
    if (changed != fresh) store_->schedule(changed);
    file_ = std::move(changed);
  }
  stamp_ = fileStamp();
  for (const auto& move : moves) {
    healTried_.erase(move.id);
    Log::info("library", "followed-moved-game", {{"game", move.id.rawValue}});
  }
  return true;
}

}  // namespace ombrel
