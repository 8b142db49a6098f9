/*
 * Works out the disk space that bottles, games and shader caches take. Two paths run through it.
 * One picks library entries whose size is missing or stale, measures their folders and returns the
 * sizes by game id, to be written into a library file in a separate step. The other builds the
 * report: it takes game sizes as already known, measures bottles and caches itself, and leaves
 * game folders inside a bottle out of that bottle's figure so they are not counted twice.
 */
#include "library/disk_usage.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/path_text.h"
#include "base/unicode.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "platform/disk_space.h"

namespace ombrel::DiskUsage {

namespace {

constexpr double kDay = 86'400;

// st_blocks counts units of 512 bytes, whatever block size the disk uses: 8 blocks are 4096 bytes.
// A sparse file therefore counts for less than its length.
std::int64_t allocated(const struct stat& status) {
  return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// Plain ordinal order of the canonically composed texts.
bool titleBefore(const std::string& a, const std::string& b) {
  return Unicode::normalized(a, Unicode::NormalForm::nfc) <
         Unicode::normalized(b, Unicode::NormalForm::nfc);
}

// Largest first. An unknown size stands as -1 and so comes after an item of 0 bytes; equal sizes
// go by title.
void sortItems(std::vector<Item>& items) {
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    const auto left = a.bytes.value_or(-1);
    const auto right = b.bytes.value_or(-1);
    if (left != right) return left > right;
    return titleBefore(a.title, b.title);
  });
}

}  // namespace

// The prefix keeps ids apart where the raw value is the same, as for a bottle and its store
// shaders. A new kind needs its own branch and its own prefix.
std::string Item::id() const {
  return std::visit(
      [](const auto& value) -> std::string {
        using K = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<K, Environment>)
          return "environment:" + value.bottle.rawValue();
        if constexpr (std::is_same_v<K, GameFolder>) return "game:" + value.game.rawValue;
        if constexpr (std::is_same_v<K, StoreShaders>) return "shaders:" + value.bottle.rawValue();
        if constexpr (std::is_same_v<K, GameShaders>) return "game-shaders:" + value.game.rawValue;
      },
      kind);
}

std::vector<Item> Report::all() const {
  std::vector<Item> items = environments;
  items.insert(items.end(), games.begin(), games.end());
  items.insert(items.end(), shaderCaches.begin(), shaderCaches.end());
  return items;
}

std::optional<std::filesystem::path> plainResolve(const HostPath& path, const BottleID& bottle) {
  auto url = path.url(bottle);
  std::error_code error;
  if (std::filesystem::exists(url, error)) return url;
  return std::nullopt;
}

std::int64_t bytes(const std::filesystem::path& path,
                   const std::set<std::filesystem::path>& excluding) {
  // A link counts as 0 and is not followed; so does a path that is missing or can't be read. A
  // single file is counted whole, without looking at the exclusions.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  if (S_ISREG(status.st_mode)) return allocated(status);
  if (!S_ISDIR(status.st_mode)) return 0;

  std::set<std::string> exact;
  // Holds excluded paths that don't exist as spelled, perhaps because the case differs on disk.
  // These alone are compared in lower case, so an exact path does not also exclude a neighbour
  // that differs from it in case.
  std::set<std::string> folded;
  for (const auto& excluded : excluding) {
    exact.insert(excluded.string());
    struct stat there {};
    if (::lstat(excluded.c_str(), &there) != 0)
      folded.insert(Unicode::lowercased(excluded.string()));
  }
  const auto isExcluded = [&](const std::string& folder) {
    return exact.count(folder) || (!folded.empty() && folded.count(Unicode::lowercased(folder)));
  };

  return DiskSpace::allocatedSize(path, isExcluded);
}

bool needsMeasuring(const LibraryEntry& entry, const Date& now) {
  if (!entry.installDir) return false;
  // A Steam entry that has a size keeps it however old it is; one without a size goes on to the
  // checks below and is measured.
  if (std::holds_alternative<LaunchMethod::Steam>(entry.launch.value) && entry.sizeBytes) {
    return false;
  }
  if (!entry.sizeBytes || !entry.sizeCheckedAt) return true;
  const double age = now.secondsSince(*entry.sizeCheckedAt);
  // A negative age means the check lies in the future, as after the clock was set back; without
  // this test the size would pass as fresh until the clock caught up. An age of exactly one day is
  // still fresh.
  return age > kDay || age < 0;
}

// Carries what needsMeasuring and measure read, and leaves the other members at their defaults. A
// member that either of them starts to read must be added here.
LibraryEntry toMeasure(const LibraryEntry& entry) {
  return LibraryEntry{.id = entry.id,
                      .bottle = entry.bottle,
                      .launch = entry.launch,
                      .installDir = entry.installDir,
                      .sizeBytes = entry.sizeBytes,
                      .sizeCheckedAt = entry.sizeCheckedAt,
                      .addedAt = entry.addedAt,
                      .hidden = entry.hidden};
}

std::map<GameID, Measured> measure(const std::vector<LibraryEntry>& entries, const Date& now,
                                   const Resolve& resolve, std::stop_token stop) {
  std::map<GameID, Measured> results;
  for (const auto& entry : entries) {
    // A stop takes effect between entries: the folder being measured is finished and the sizes so
    // far are returned.
    if (stop.stop_requested()) break;
    if (!needsMeasuring(entry, now)) continue;
    // installDir can be dereferenced because needsMeasuring has refused entries without one.
    const auto folder = resolve(*entry.installDir, entry.bottle);
    // An unresolved folder gets no result, so apply leaves its old size in place instead of
    // writing 0.
    if (!folder) continue;
    results[entry.id] = Measured{bytes(*folder), now};
  }
  return results;
}

// Matches by id, so a size whose entry has since gone is ignored and entries without a new size
// stay as they are.
LibraryFile apply(const std::map<GameID, Measured>& sizes, LibraryFile file) {
  for (auto& entry : file.entries) {
    if (auto found = sizes.find(entry.id); found != sizes.end()) {
      entry.sizeBytes = found->second.bytes;
      entry.sizeCheckedAt = found->second.at;
    }
  }
  return file;
}

bool mayShareSpace(const Game& game) {
  if (game.origin == Origin::imported) return true;
  if (!game.launch) return false;
  const auto* direct = std::get_if<DirectLaunch>(&game.launch->value);
  if (direct == nullptr) return false;
  const auto* inBottle = direct->exe.inBottleValue();
  // The closing slash keeps drive_c/GamesOld/a.exe out, while Drive_C/Games/Foo/a.exe matches.
  return inBottle != nullptr && Unicode::lowercased(inBottle->path).starts_with("drive_c/games/");
}

Report report(const ReportInputs& in) {
  Report result;
  for (const BottleID& id : in.bottles) {
    const Bottle bottle(id);
    const auto prefix = bottle.prefix();
    std::error_code error;
    if (!std::filesystem::exists(prefix, error)) continue;
    std::vector<std::filesystem::path> noted;
    for (const auto& entry : in.entries) {
      if (entry.bottle != id || !entry.installDir) continue;
      const auto folder = in.resolve(*entry.installDir, entry.bottle);
      // A folder outside the bottle adds nothing to the bottle's size, so there is nothing to
      // leave out.
      if (!folder || !relativePath(*folder, prefix)) continue;
      noted.push_back(folder->lexically_normal());
      // Noted in both spellings, since the root below is canonical and a path that runs through a
      // link would not appear to lie under it.
      const auto real = std::filesystem::weakly_canonical(*folder, error);
      if (!error) noted.push_back(real);
    }
    auto root = std::filesystem::canonical(prefix, error);
    if (error) root = prefix;
    std::set<std::filesystem::path> excluded;
    for (const auto& path : noted) {
      const auto relative = path.lexically_relative(root);
      // A game folder that is the bottle itself gives "." and is passed over; excluding it would
      // exclude the whole bottle.
      if (relative.empty() || *relative.begin() == ".." || relative == ".") continue;
      excluded.insert(root / relative);
    }
    result.environments.push_back(
        {Item::Environment{id}, bottle.displayName(), bytes(root, excluded), false});
  }
  for (const Game& game : in.games) {
    // A game not yet measured is left out of the list, not shown as 0.
    if (game.sizeBytes) {
      result.games.push_back(
          {Item::GameFolder{game.id}, game.title, game.sizeBytes, mayShareSpace(game)});
    }
    const auto shaders = bytes(Paths::game(game.id.rawValue) / "cache");
    // A missing cache folder measures 0, so it adds no row.
    if (shaders > 0)
      result.shaderCaches.push_back({Item::GameShaders{game.id}, game.title, shaders, false});
  }
  for (const BottleID& id : in.bottles) {
    const auto shaders = bytes(Paths::storeCache(id));
    if (shaders > 0) {
      result.shaderCaches.push_back(
          {Item::StoreShaders{id}, Bottle(id).displayName(), shaders, false});
    }
  }
  sortItems(result.environments);
  sortItems(result.games);
  sortItems(result.shaderCaches);
  return result;
}

}  // namespace ombrel::DiskUsage
