// Turns library.json, the store games found in the bottles and what the disk says into the
// sources of the game library: reloads the file only when it changed, merges what discovery
// found and writes it back through the store, works out the disk facts and follows games
// whose folders moved. Calls never overlap; each blocks its caller, off the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "library/library_heal.h"
#include "library/library_merge.h"
#include "library/library_store.h"

namespace ombrel {

class LibraryScanner {
 public:
  struct Stamp {
    std::optional<double> modified;
    std::optional<std::int64_t> size;
    std::int64_t revision = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct HealTry {
    std::set<std::string> volumes;
    Date at;
    bool operator==(const HealTry&) const = default;
  };
  struct Sources {
    LibraryFile file{};
    std::vector<DiscoveredGame> discovered{};
    LibraryMerge::DiskFacts disk{};
    bool operator==(const Sources&) const = default;
  };
  struct Seams {
    // Program stamps of the compatibility cache; nothing is stamped until they are set.
    LibraryMerge::StampProgram stamp{};
    // The names of the mounted drives; the folders inside the removable-drive roots when empty.
    std::function<std::set<std::string>()> volumes{};
    // The bottles folder; Paths::bottles() when empty.
    std::filesystem::path bottles{};
  };

  LibraryScanner(std::shared_ptr<LibraryStore> store, LibraryHeal::Resolve resolve, Seams seams);
  LibraryScanner(std::shared_ptr<LibraryStore> store, LibraryHeal::Resolve resolve);

  // What a scan found, left out when it is what the scan numbered `known` found.
  struct Found {
    std::optional<Sources> sources;
    // Stays the same while the scans find the same sources.
    std::int64_t revision = 0;
  };

  Sources scan(const std::vector<DiscoveredGame>& discovered,
               const std::map<std::int64_t, std::string>& steamOffline,
               const std::vector<TuningProfile>& profiles, const Date& now);
  // The same scan for a caller that holds the sources of the scan numbered `known`: at rest
  // the sources then cost neither a copy nor a comparison.
  Found scanSince(std::int64_t known, const std::vector<DiscoveredGame>& discovered,
                  const std::map<std::int64_t, std::string>& steamOffline,
                  const std::vector<TuningProfile>& profiles, const Date& now);
  bool followMovedGames(const std::set<GameID>& missing, const Date& now);
  Stamp fileStamp() const;

  // Counts loads of library.json, for tests of the stamp rule.
  std::int64_t loads() const;
  // Counts the times the disk facts were worked out afresh rather than reused.
  std::int64_t factsWorkedOut() const;

 private:
  // The parts of an entry the disk facts read; a stored report or a new title leaves them.
  struct FactsEntry {
    GameID id;
    Origin origin = Origin::added;
    BottleID bottle;
    LaunchMethod launch;
    std::optional<HostPath> installDir;
    std::optional<std::string> firstProcess;
    static FactsEntry of(const LibraryEntry& entry);
    bool matches(const LibraryEntry& entry) const;
  };
  // The disk facts with everything they were made from: the entries as the facts read them,
  // the catalog, the offline table and each answer the file system gave, in the order asked.
  struct FactsMemo {
    std::vector<FactsEntry> entries;
    std::vector<TuningProfile> profiles;
    std::map<std::int64_t, std::string> steamOffline;
    std::vector<std::pair<std::string, bool>> exists;
    std::vector<std::pair<std::filesystem::path, std::optional<LibraryMerge::ProgramStamp>>> stamps;
    LibraryMerge::DiskFacts facts;
  };
  // What the last numbered sources were made from.
  struct FoundMemo {
    std::int64_t generation = 0;
    std::vector<DiscoveredGame> discovered;
    LibraryMerge::DiskFacts disk;
  };
  // What the last merge was made from and whether it left the file as it was.
  struct MergeMemo {
    std::int64_t generation = 0;
    std::vector<DiscoveredGame> discovered;
    std::vector<TuningProfile> profiles;
  };

  bool followLocked(const std::set<GameID>& missing, const Date& now);
  LibraryMerge::DiskFacts facts(const std::vector<TuningProfile>& profiles,
                                const std::map<std::int64_t, std::string>& steamOffline);
  bool factsHold(const std::vector<TuningProfile>& profiles,
                 const std::map<std::int64_t, std::string>& steamOffline) const;
  void setFile(LibraryFile file);
  std::filesystem::path bottles() const;

  std::shared_ptr<LibraryStore> store_;
  LibraryHeal::Resolve resolve_;
  Seams seams_;
  // Held for a whole call, so calls never overlap; guards everything below.
  mutable std::mutex lock_;
  std::optional<Stamp> stamp_;
  LibraryFile file_;
  std::map<GameID, HealTry> healTried_;
  std::int64_t loads_ = 0;
  // Grows with every change of file_, so the memos need not compare whole files.
  std::int64_t generation_ = 0;
  std::optional<FactsMemo> factsMemo_;
  std::optional<MergeMemo> mergeMemo_;
  std::optional<FoundMemo> foundMemo_;
  std::int64_t revision_ = 0;
  std::int64_t factsWorkedOut_ = 0;
};

}  // namespace ombrel
