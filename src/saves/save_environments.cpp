/*
 * Plans and writes backups of whole bottles, one scan and one archive per bottle. plan gathers
 * candidate folders from SaveDiscovery's roots and Steam's userdata, resolves each to its real
 * path, measures it with SaveFiles::walk and adds the registry file. The Plan methods then turn
 * those sizes and the free space into answers for the caller. backUp takes the finished plan, asks
 * for free space again before each scan and collects results and failures by the scan's key.
 * Nothing is measured anew there, so the sizes are those seen when plan ran.
 */
#include "saves/save_environments.h"

#include <algorithm>
#include <set>

#include "base/byte_count.h"
#include "core/localizer.h"
#include "bottles/bottle.h"
#include "saves/save_discovery.h"
#include "saves/save_files.h"

namespace ombrel {

namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const auto& piece : pieces) {
    if (!text.empty()) text += '/';
    text += piece;
  }
  return text;
}

// The components as named on disk (Windows names ignore case), each a folder inside the data
// root; none when one isn't.
std::optional<std::vector<std::string>> onDisk(const fs::path& driveC,
                                               const std::vector<std::string>& components,
                                               const fs::path& dataRoot) {
  std::vector<std::string> found;
  fs::path path = driveC;
  for (const auto& wanted : components) {
    if (!SaveFiles::isPlainComponent(wanted)) return std::nullopt;
    // Looked up in the path built so far, so the spelling found for one piece decides where the
    // next is searched. A piece that isn't there keeps its wanted spelling and then fails the
    // reach test below.
    const std::string name = SaveFiles::nameOnDisk(wanted, path);
    found.push_back(name);
    path /= name;
    if (SaveFiles::reach(found, driveC, dataRoot) != SaveFiles::Reach::folder) return std::nullopt;
  }
  return found;
}

bool isAccount(const std::string& name) {
  // The empty test is needed because all_of is true for an empty name. "12345" passes; "0",
  // "anonymous" and "12a" don't.
  return name != "0" && !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Exact, component-wise: on Linux a folder whose name differs only in case is another folder.
bool isWithin(const fs::path& path, const fs::path& folder) {
  auto a = path.begin();
  for (auto b = folder.begin(); b != folder.end(); ++b, ++a) {
    if (b->empty()) continue;  // a trailing separator
    // When path runs out of pieces first, it lies above folder. A folder is within itself, and
    // /data/ab isn't within /data/a, though comparing the text prefix would say so.
    if (a == path.end() || *a != *b) return false;
  }
  return true;
}

}  // namespace

std::int64_t SaveEnvironments::Plan::bytes() const {
  // Starts from the games' own saves, which aren't in scans, so the sum covers both.
  std::int64_t total = gameBytes;
  for (const auto& scan : scans) total = ByteCount::saturatingAdd(total, scan.bytes());
  return total;
}

// With the backup folder on another disk, the largest scan counts a second time, once and not per
// scan, since backUp handles them one after another. With gameBytes 10 and scans of 30 and 50, the
// total is 90, or 140 on another disk; the margin is worked out from that total and added last.
std::int64_t SaveEnvironments::Plan::needed() const {
  std::int64_t total = bytes();
  if (!sameDisk) {
    std::int64_t largest = 0;
    for (const auto& scan : scans) largest = std::max(largest, scan.bytes());
    total = ByteCount::saturatingAdd(total, largest);
  }
  return ByteCount::saturatingAdd(total, SaveSpace::margin(total));
}

bool SaveEnvironments::Plan::fits() const {
  const std::int64_t need = needed();
  // Unknown free space counts as fitting, so a failed query doesn't block a backup.
  return need == 0 || !free || *free >= need;
}

// Strictly more: a plan of exactly 2,000,000,000 bytes isn't big.
bool SaveEnvironments::Plan::isBig() const { return bytes() > bigBytes; }

bool SaveEnvironments::Plan::needsAttention() const {
  // A folder that can't be backed up needs attention even when there is room. Past this line the
  // answer is the opposite of fits().
  if (!uncovered.empty()) return true;
  const std::int64_t need = needed();
  if (need == 0 || !free) return false;
  return *free < need;
}

std::string SaveEnvironments::environmentTitle(const std::string& bottleName) {
  return localized("%@ environment", {}, {bottleName});
}

std::string SaveEnvironments::tooManyFiles(const std::string& label,
                                           const std::string& bottleName) {
  return localized("%@ in %@’s Windows environment holds more files than a backup takes, so it "
                   "isn’t backed up.",
                   {}, {label, bottleName});
}

std::string SaveEnvironments::noRoom(const std::string& title, std::int64_t needed,
                                     std::int64_t free) {
  return localized("There isn’t room to back up the %@. It needs about %@, and %@ is free.", {},
                   {title, ByteCount::fileText(needed), ByteCount::fileText(free)});
}

SaveEnvironments::Plan SaveEnvironments::plan(const PlanInputs& in) {
  Plan result;
  result.gameBytes = in.gameBytes;
  // Real paths already measured, across every bottle of the plan: a folder reached twice is
  // backed up once, under the first location that reached it.
  std::set<std::string> seen;
  std::optional<fs::path> within;
  // Brought to canonical form because isWithin compares it piece by piece with paths that
  // fs::canonical has freed of links.
  if (in.within) within = fs::path(SaveBackupSettings::canonicalPath(*in.within));
  using K = SaveLocation::Kind;
  for (const auto& name : SaveFiles::subfolders(in.bottles, in.dataRoot)) {
    if (in.only && in.only->rawValue() != name) continue;
    const std::optional<BottleID> bottle = BottleID::fromRaw(name);
    if (!bottle) continue;
    const fs::path prefix = in.bottles / name;
    const fs::path driveC = prefix / "drive_c";
    // Without a usable drive_c the bottle is passed over entirely, its registry file included.
    if (SaveFiles::reach(driveC, in.dataRoot) != SaveFiles::Reach::folder) continue;
    const std::string bottleName = Bottle{*bottle}.displayName();
    SaveScan scan{.target = SaveTarget{.game = GameID{SaveTargets::everythingKey(*bottle)},
                                       .title = environmentTitle(bottleName),
                                       .bottle = *bottle,
                                       .prefix = prefix}};
    std::vector<SaveLocation> candidates;
    // The spelling on disk goes into the stored relative paths as well as the listing, so both
    // name the same folder.
    const std::string users = SaveFiles::nameOnDisk("users", driveC);
    for (const auto& user : SaveFiles::subfolders(driveC / users, in.dataRoot)) {
      for (const auto& root : SaveDiscovery::roots(user)) {
        std::vector<std::string> components = {users, user};
        components.insert(components.end(), root.components.begin(), root.components.end());
        if (const auto found = onDisk(driveC, components, in.dataRoot))
          candidates.push_back({.kind = root.kind, .relativePath = joined(*found)});
      }
    }
    if (const auto userdata = onDisk(driveC, SaveDiscovery::steamUserdataPath(), in.dataRoot)) {
      fs::path folder = driveC;
      for (const auto& piece : *userdata) folder /= piece;
      for (const auto& account : SaveFiles::subfolders(folder, in.dataRoot)) {
        // Each account becomes a location of its own, so one with too many files is reported
        // without losing the others.
        if (!isAccount(account)) continue;
        std::vector<std::string> path = *userdata;
        path.push_back(account);
        candidates.push_back({.kind = K::steamUserdata, .relativePath = joined(path)});
      }
    }
    for (SaveLocation& location : candidates) {
      std::error_code error;
      // Resolving links lets two users, or two bottles, whose folders point to one real folder be
      // recognised as the same place. A folder that can't be resolved is dropped.
      const fs::path resolved = fs::canonical(driveC / location.relativePath, error);
      if (error) continue;
      if (within && !isWithin(resolved, *within)) continue;
      // Comes after the within test, so only folders in scope are remembered. A path stays in the
      // set even when its walk turns out empty or incomplete, so it is neither measured nor
      // reported twice.
      if (!seen.insert(resolved.string()).second) continue;
      if (SaveFiles::entry(resolved) != SaveFiles::Entry::folder) continue;
      SaveFiles::Walk walk{.maxDepth = SaveBackup::environmentMaxDepth,
                           .limit = in.fileLimit,
                           .skipping = SaveBackup::environmentSkippedFolders()};
      SaveFiles::walk(resolved, walk, [&](const std::string&, const SaveFiles::Info& info) {
        // The totals go straight into the candidate, which is why the loop takes it by reference.
        ++location.files;
        location.bytes = ByteCount::saturatingAdd(location.bytes, info.size);
        if (!location.newest || info.modified > *location.newest) location.newest = info.modified;
      });
      // A walk cut short at either limit can't be backed up whole, so it is named rather than
      // planned: the backup would fail on it.
      if (!walk.complete) {
        result.uncovered.push_back(tooManyFiles(label(location), bottleName));
        continue;
      }
      // A folder without countable files adds nothing to the archive and is left out silently.
      if (location.files > 0) scan.locations.push_back(location);
    }
    // This path is relative to the bottle's prefix, while the folders above are relative to
    // drive_c; code reading a location must tell them apart by kind. A link named user.reg isn't
    // taken.
    if (!within && SaveFiles::entry(prefix / "user.reg") == SaveFiles::Entry::file) {
      if (const auto info = SaveFiles::info(prefix / "user.reg")) {
        scan.locations.push_back({.kind = K::registry,
                                  .relativePath = "user.reg",
                                  .files = 1,
                                  .bytes = info->size,
                                  .newest = info->modified});
      }
    }
    if (!scan.locations.empty()) result.scans.push_back(std::move(scan));
  }
  result.free = in.freeSpace ? in.freeSpace(in.folder) : std::nullopt;
  result.sameDisk = SaveSpace::sameVolume(in.folder, in.dataRoot);
  return result;
}

SaveBackupOutcome SaveEnvironments::backUp(const Plan& plan, const SaveBackupContext& context,
                                           SaveBackupReason reason,
                                           const std::optional<std::string>& removedGame) {
  SaveBackupOutcome outcome;
  for (const auto& scan : plan.scans) {
    const std::string& key = scan.target.game.rawValue;
    std::int64_t need = scan.bytes();
    // Here the scan's own bytes are doubled, where needed() adds the largest scan once to the sum.
    // A scan of 100 bytes on another disk needs 200 plus the margin of 200.
    if (!plan.sameDisk) need = ByteCount::saturatingAdd(need, need);
    need = ByteCount::saturatingAdd(need, SaveSpace::margin(need));
    // Asked again for each environment, so the archives already written count.
    if (context.freeSpace) {
      if (const auto free = context.freeSpace(context.folder); free && *free < need) {
        outcome.failed[key] = noRoom(scan.target.title, need, *free);
        // Later environments are still tried, as a smaller one may fit. If the free space is
        // unknown, the backup goes ahead.
        continue;
      }
    }
    try {
      outcome.written.push_back(SaveBackup::backUp(scan, reason, context, true, removedGame));
    } catch (const std::exception& error) {
      outcome.failed[key] = error.what();
    }
  }
  return outcome;
}

}  // namespace ombrel
