/*
 * Keeps the library file in memory between scans and repeats slow work only when something it was
 * made from has changed. A scan compares stamps and reloads if they differ, merges the discovered
 * games, works out the disk facts, looks for moved games and last decides whether the result
 * deserves a new revision number. Each stage leaves a memo for the next scan, and the generation
 * number, raised whenever the file in memory is replaced, ties the merge and result memos to one
 * state of the file. Changes to the file are made on a fresh load under the store's updating lock,
 * never on the copy in memory.
 */
#include "library/library_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <variant>

#include "base/log.h"
#include "core/paths.h"
#include "platform/file_handle.h"
#include "platform/removable_drives.h"

namespace ombrel {

namespace {

// Seconds before a search for the same missing game is repeated while the mounted drives stay the
// same.
constexpr double kRetryAfter = 300;

// Asks only whether the path leads somewhere: cheaper than a stat, which the rescans at rest
// would pay for every program of the library.
bool pathExists(const std::string& path) {
  // Links are followed, so a link whose target is gone answers false, as does a path that cannot
  // be reached for lack of rights.
  return ::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0;
}

// Answers whether paths lead somewhere, walking those inside one folder from that folder,
// held open for the answerer's life, rather than from the root each time.
class Existence {
 public:
  // The folder is opened under the name as given, before the constructor's body adds the slash.
  // O_PATH is enough because the descriptor only serves as a starting point for lookups and is
  // never read.
  explicit Existence(const std::filesystem::path& folder)
      : prefix_(folder.string()),
        folder_(prefix_.empty() ? -1 : ::open(prefix_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    // The closing slash keeps a sibling from matching: with "/a/b/" as prefix, "/a/bc/x" is not
    // taken for a path inside "/a/b".
    if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/';
  }
  bool operator()(const std::string& path) const {
    // For the prefix "/a/b/", "/a/b/c.exe" is looked up as "c.exe" from the open folder. The path
    // must be longer than the prefix, since an empty remainder would fail even though the folder
    // exists. Without an open folder the whole path is used.
    if (folder_ && path.size() > prefix_.size() && path.compare(0, prefix_.size(), prefix_) == 0)
      return ::faccessat(folder_.fd(), path.c_str() + prefix_.size(), F_OK, AT_EACCESS) == 0;
    return pathExists(path);
  }

 private:
  // Must stay declared before folder_, whose initializer reads it.
  std::string prefix_;
  FileHandle folder_;
};

// A root that cannot be listed adds no names and does not stop the others. Drives with the same
// name under two roots count once.
std::set<std::string> mountedVolumes() {
  std::set<std::string> names;
  for (const auto& root : RemovableDrives::shared().get()->roots()) {
    std::error_code error;
    // by-path: the system's folders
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

// When the file cannot be examined, time and size stay empty, so its disappearance also makes the
// stamp differ. Reads nothing that lock_ guards, so it can be called with or without the lock.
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

// Waits for a running scan to end, because a scan holds the lock throughout.
std::int64_t LibraryScanner::loads() const {
  std::scoped_lock lock(lock_);
  return loads_;
}

std::int64_t LibraryScanner::factsWorkedOut() const {
  std::scoped_lock lock(lock_);
  return factsWorkedOut_;
}

std::filesystem::path LibraryScanner::bottles() const {
  return seams_.bottles.empty() ? Paths::bottles() : seams_.bottles;
}

// Every replacement of file_ has to go through here. The generation rises even if the new file
// equals the old one, which costs one more merge and a new revision but never leaves a stale memo
// in use.
void LibraryScanner::setFile(LibraryFile file) {
  file_ = std::move(file);
  ++generation_;
}

LibraryScanner::FactsEntry LibraryScanner::FactsEntry::of(const LibraryEntry& entry) {
  return FactsEntry{.id = entry.id,
                    .origin = entry.origin,
                    .bottle = entry.bottle,
                    .launch = entry.launch,
                    .installDir = entry.installDir,
                    .firstProcess = entry.processNames.empty()
                                        ? std::nullopt
                                        : std::optional(entry.processNames.front())};
}

// Compares in place, without building a second FactsEntry. Its fields must stay in step with of(),
// and both with what the disk facts read from an entry, or changed entries would keep old facts.
bool LibraryScanner::FactsEntry::matches(const LibraryEntry& entry) const {
  const bool sameProcess = entry.processNames.empty()
                               ? !firstProcess
                               : firstProcess && *firstProcess == entry.processNames.front();
  return id == entry.id && origin == entry.origin && bottle == entry.bottle &&
         launch == entry.launch && installDir == entry.installDir && sameProcess;
}

// The facts are a function of the file's entries, the catalog, the offline table and the file
// system's answers. With the first three unchanged, asking the same questions again and
// getting the same answers means the facts are unchanged, so the poll's rescans at rest
// cost one look at each checked path and nothing more.
bool LibraryScanner::factsHold(const std::vector<TuningProfile>& profiles,
                               const std::map<std::int64_t, std::string>& steamOffline) const {
  if (!factsMemo_ || factsMemo_->entries.size() != file_.entries.size()) return false;
  // Entries are compared by position, so a mere change of order also makes the facts be worked out
  // again.
  for (std::size_t i = 0; i < file_.entries.size(); ++i)
    if (!factsMemo_->entries[i].matches(file_.entries[i])) return false;
  if (factsMemo_->steamOffline != steamOffline || factsMemo_->profiles != profiles) return false;
  const Existence exists(bottles());
  for (const auto& [path, answer] : factsMemo_->exists)
    if (exists(path) != answer) return false;
  // Stamps are recorded only when seams_.stamp is set, so this loop never calls an empty function.
  for (const auto& [path, answer] : factsMemo_->stamps)
    if (seams_.stamp(path) != answer) return false;
  return true;
}

// Needs lock_ held, as it reads file_ and replaces the memo.
LibraryMerge::DiskFacts LibraryScanner::facts(
    const std::vector<TuningProfile>& profiles,
    const std::map<std::int64_t, std::string>& steamOffline) {
  if (factsHold(profiles, steamOffline)) return factsMemo_->facts;
  std::vector<FactsEntry> entries;
  entries.reserve(file_.entries.size());
  for (const LibraryEntry& entry : file_.entries) entries.push_back(FactsEntry::of(entry));
  FactsMemo memo{.entries = std::move(entries),
                 .profiles = profiles,
                 .steamOffline = steamOffline,
                 .exists = {},
                 .stamps = {},
                 .facts = {}};
  // Stays empty when there is no stamp seam, which tells diskFacts() to stamp nothing; a wrapper
  // around an empty function would throw when called.
  LibraryMerge::StampProgram stamp;
  if (seams_.stamp)
    stamp = [&](const std::filesystem::path& path) {
      std::optional<LibraryMerge::ProgramStamp> answer = seams_.stamp(path);
      memo.stamps.emplace_back(path, answer);
      return answer;
    };
  const Existence existence(bottles());
  memo.facts = LibraryMerge::diskFacts(
      file_, profiles,
      {.bottles = bottles(),
       .steamOffline = steamOffline,
       .checkVolumes = true,
       .stamp = stamp,
       .exists = [&](const std::string& path) {
         const bool answer = existence(path);
         memo.exists.emplace_back(path, answer);
         return answer;
       }});
  ++factsWorkedOut_;
  // A brought-over Battle.net game's folder is searched without these checks; such a file
  // is worked out afresh on every scan.
  const bool searchesFolders =
      std::any_of(file_.entries.begin(), file_.entries.end(), [](const LibraryEntry& entry) {
        return entry.origin == Origin::imported &&
               std::holds_alternative<LaunchMethod::Battlenet>(entry.launch.value);
      });
  if (searchesFolders) {
    factsMemo_.reset();
    return memo.facts;
  }
  factsMemo_ = std::move(memo);
  return factsMemo_->facts;
}

LibraryScanner::Sources LibraryScanner::scan(
    const std::vector<DiscoveredGame>& discovered,
    const std::map<std::int64_t, std::string>& steamOffline,
    const std::vector<TuningProfile>& profiles, const Date& now) {
  // Revisions start at 0 and only grow, so -1 never equals one and the sources are always present
  // to be moved out.
  return std::move(*scanSince(-1, discovered, steamOffline, profiles, now).sources);
}

LibraryScanner::Found LibraryScanner::scanSince(
    std::int64_t known, const std::vector<DiscoveredGame>& discovered,
    const std::map<std::int64_t, std::string>& steamOffline,
    const std::vector<TuningProfile>& profiles, const Date& now) {
  std::scoped_lock lock(lock_);
  // Taken before the load: if the file changes in between, the older stamp is kept and the next
  // scan loads again.
  const Stamp current = fileStamp();
  if (!stamp_ || *stamp_ != current) {
    setFile(store_->load());
    ++loads_;
    stamp_ = current;
  }
  // A merge of the same file with the same games and catalog that left the file alone
  // leaves it alone again (the time only dates games that are new to the file).
  const bool merged = mergeMemo_ && mergeMemo_->generation == generation_ &&
                      mergeMemo_->discovered == discovered && mergeMemo_->profiles == profiles;
  if (!merged) {
    // A trial on the copy in memory, which spares the store's lock when there is nothing to add.
    const LibraryFile result = LibraryMerge::merge(file_, discovered, profiles, now);
    if (result != file_) {
      LibraryFile written;
      {
        std::scoped_lock updating(store_->updatingLock());
        // The store may hold newer changes than file_, so the merge is repeated on what it has
        // now; writing the trial result would undo them.
        const LibraryFile fresh = store_->load();
        written = LibraryMerge::merge(fresh, discovered, profiles, now);
        if (written != fresh) store_->schedule(written);
      }
      setFile(std::move(written));
      stamp_ = fileStamp();
      mergeMemo_.reset();
    } else {
      mergeMemo_ =
          MergeMemo{.generation = generation_, .discovered = discovered, .profiles = profiles};
    }
  }
  LibraryMerge::DiskFacts disk = facts(profiles, steamOffline);
  // Following a move replaces file_, so the first facts no longer describe it. This happens once
  // per scan; games still missing wait for a later one.
  if (followLocked(disk.missing, now)) disk = facts(profiles, steamOffline);
  // The catalog is not compared because Sources does not carry it: a new catalog matters here only
  // through the file or the disk facts.
  const bool same = foundMemo_ && foundMemo_->generation == generation_ &&
                    foundMemo_->discovered == discovered && foundMemo_->disk == disk;
  if (!same) {
    ++revision_;
    foundMemo_ = FoundMemo{.generation = generation_, .discovered = discovered, .disk = disk};
  }
  // The first scan gives revision 1. If the next finds the same, a caller passing 1 gets no
  // sources, while one passing 0 gets them in full with revision 1.
  if (known == revision_) return {std::nullopt, revision_};
  return {Sources{file_, discovered, std::move(disk)}, revision_};
}

// Takes the lock itself; scanSince() already holds it and must call followLocked(), since the
// mutex cannot be locked twice by one thread.
bool LibraryScanner::followMovedGames(const std::set<GameID>& missing, const Date& now) {
  std::scoped_lock lock(lock_);
  return followLocked(missing, now);
}

bool LibraryScanner::followLocked(const std::set<GameID>& missing, const Date& now) {
  // Forgets games that are no longer missing, so one that goes missing again is searched for at
  // once.
  std::erase_if(healTried_, [&](const auto& item) { return !missing.count(item.first); });
  if (missing.empty()) return false;
  const std::set<std::string> volumes = seams_.volumes ? seams_.volumes() : mountedVolumes();
  std::set<GameID> selected;
  for (const auto& id : missing) {
    // A game tried at second 0 is passed over at 299 and searched for again at 300, or sooner if
    // the set of mounted drives differs from the one at the last try.
    const auto tried = healTried_.find(id);
    if (healTried_.empty() || tried == healTried_.end() || tried->second.volumes != volumes ||
        now.secondsSince(tried->second.at) >= kRetryAfter) {
      selected.insert(id);
    }
  }
  if (selected.empty()) return false;
  // Noted before the search, so that a search that finds nothing also has to wait.
  for (const auto& id : selected) healTried_[id] = HealTry{volumes, now};
  const auto moves = LibraryHeal::moves(file_, selected, resolve_);
  if (moves.empty()) return false;
  {
    std::scoped_lock updating(store_->updatingLock());
    // The moves were worked out from file_ but are applied to the store's present file, which
    // keeps changes made there meanwhile.
    LibraryFile fresh = store_->load();
    LibraryFile changed = fresh;
    LibraryHeal::apply(moves, changed);
    if (changed != fresh) store_->schedule(changed);
    setFile(std::move(changed));
  }
  stamp_ = fileStamp();
  for (const auto& move : moves) {
    healTried_.erase(move.id);
    Log::info("library", "followed-moved-game", {{"game", move.id.rawValue}});
  }
  return true;
}

}  // namespace ombrel
