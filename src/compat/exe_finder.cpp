/*
 * Turns a game folder into a ranked list of its .exe files. `find` asks the cache first and
 * otherwise calls `scan`, which makes lookup sets from the hints, lets `walk` collect the
 * programs, scores each with `candidate`, adds points from `graphicsHint` and from relative size,
 * and sorts with `isOrderedBefore`. `best` and `hasAnotherRenderer` read the finished list, and
 * the latter depends on the reason texts written during scoring. The cache is the only state
 * shared between calls; its mutex is not held while a folder is scanned.
 */
#include "compat/exe_finder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>

#include "base/date.h"
#include "base/hashing.h"
#include "base/unicode.h"
#include "compat/folder_entries.h"
#include "compat/program_probe.h"
#include "core/compat_evidence.h"
#include "formats/pe_file.h"
#include "platform/file_handle.h"

namespace ombrel::ExeFinder {

namespace {

namespace fs = std::filesystem;
using FolderEntries::Entry;

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& table, std::string_view text) {
  return std::find(table.begin(), table.end(), text) != table.end();
}

// A folder still to be listed. `excluded` is handed down: once a folder has it, everything queued
// from beneath it has it too.
struct Waiting {
  fs::path url;
  std::vector<std::string> relative;
  bool excluded = false;
};

// Needs at least one part in `relative`. A name from `excludedFolders` counts at any depth, while
// the Unreal rule needs three parts in a row: "Game/Engine/Binaries/ThirdParty" matches,
// "Game/ThirdParty" doesn't.
bool isExcludedFolder(const std::vector<std::string>& relative) {
  const std::string last = FolderEntries::folded(relative.back());
  if (oneOf(excludedFolders, last)) return true;
  // Keeps the unsigned subtraction below from wrapping round on short paths.
  if (relative.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (FolderEntries::folded(relative[relative.size() - 3 + i]) != excludedTail[i]) return false;
  }
  return true;
}

// The text after the last dot, without the dot: "game.exe" gives "exe". A name whose only dot
// comes first, such as ".exe", has no extension.
std::string extensionOf(std::string_view lowerName) {
  std::size_t dot = lowerName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(lowerName.substr(dot + 1));
}

// Cuts at the same dot as `extensionOf`, so "game.v2.exe" gives "game.v2" and a name without an
// extension comes back whole.
std::string stemOf(std::string_view lowerName) {
  std::size_t dot = lowerName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(lowerName);
  return std::string(lowerName.substr(0, dot));
}

// Split at "\" and "/", empty parts and "." dropped, lower-cased.
std::vector<std::string> pathParts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // `start` may equal the size, which yields one last empty part that is dropped; the step past
  // `end` then ends the loop. "Bin\x64/Game.exe" gives "bin", "x64", "game.exe".
  while (start <= path.size()) {
    std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
    std::string part = FolderEntries::folded(path.substr(start, end - start));
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [text](std::string_view prefix) { return text.starts_with(prefix); });
}
bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [text](std::string_view part) {
    return text.find(part) != std::string_view::npos;
  });
}

// With a fence the time is read from the opened folder itself, not by looking the path up a second
// time. Any failure gives 0, which `find` still uses as part of its key.
double modificationTime(const fs::path& folder, const std::optional<ScanFence>& fence) {
  struct stat info {};
  if (fence) {
    FileHandle opened = fence->openNoLinks(folder, O_DIRECTORY);
    if (!opened || ::fstat(opened.fd(), &info) != 0) return 0;
  } else if (::stat(folder.c_str(), &info) != 0) {
    return 0;
  }
  return static_cast<double>(info.st_mtim.tv_sec) - Date::kReferenceOffset +
         static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

struct Cache {
  // Guards results.
  std::mutex mutex;
  std::unordered_map<CacheKey, std::vector<ExeCandidate>> results;
};

// Built on first use; C++ makes that initialisation happen once even when several threads arrive
// together.
Cache& cache() {
  static Cache instance;
  return instance;
}

constexpr std::size_t kCacheLimit = 512;

}  // namespace

// `queue` is never popped: `position` moves along it while subfolders are appended behind, which
// gives the breadth-first order. `examined` counts across all folders, so the budget belongs to
// the whole walk.
std::vector<Found> walk(const fs::path& folder, std::int64_t maxDepth, std::int64_t maxFiles,
                        const std::optional<ScanFence>& fence) {
  std::vector<Found> found;
  if (maxFiles < 1) return found;
  std::vector<Waiting> queue{Waiting{folder, {}, false}};
  std::vector<Waiting> deferred;
  std::int64_t examined = 0;
  for (std::size_t position = 0;; ++position) {
    // Every ordinary folder has been listed by now. From here on the queue holds only excluded
    // folders, whose children go straight to the queue, so `deferred` is emptied into it at most
    // once.
    if (position == queue.size()) {
      if (deferred.empty()) return found;
      // Redistributable and anti-cheat folders come last, so the budget goes to the game.
      for (Waiting& waiting : deferred) queue.push_back(std::move(waiting));
      deferred.clear();
    }
    // A copy, not a reference: the `push_back` calls below may reallocate `queue` while `current`
    // is still in use.
    const Waiting current = queue[position];
    // The searched folder may itself be a link the player chose; nothing below it is.
    std::optional<std::vector<Entry>> entries = FolderEntries::list(
        current.url, position == 0 ? FolderEntries::FollowLink::yes : FolderEntries::FollowLink::no,
        fence);
    // A folder that can't be listed is passed over and the walk goes on.
    if (entries) {
      std::erase_if(*entries, [](const Entry& entry) { return entry.isHidden(); });
      // Gathered from the whole listing before the loop, because the Unity test needs a program's
      // neighbours whether they sort before or after it.
      std::set<std::string> lowerNames;
      for (const Entry& entry : *entries) lowerNames.insert(FolderEntries::folded(entry.name));
      // Without a fixed order, the entries that fit in the budget would depend on the order the
      // system lists them in.
      FolderEntries::sortByName(*entries);
      for (const Entry& entry : *entries) {
        if (examined == maxFiles) return found;
        ++examined;
        std::vector<std::string> relative = current.relative;
        relative.push_back(entry.name);
        if (entry.kind == Entry::Kind::folder) {
          // With a `maxDepth` of 5 a folder four parts deep is still queued, so the deepest
          // program found has five parts, its own name included.
          if (static_cast<std::int64_t>(relative.size()) < maxDepth) {
            // Starts out as excluded, which is right for the first two branches; only the ordinary
            // branch clears it.
            Waiting next{current.url / entry.name, relative, true};
            if (current.excluded) {
              queue.push_back(std::move(next));
            } else if (isExcludedFolder(relative)) {
              deferred.push_back(std::move(next));
            } else {
              next.excluded = false;
              queue.push_back(std::move(next));
            }
          }
          continue;
        }
        const std::string lowerName = FolderEntries::folded(entry.name);
        if (extensionOf(lowerName) != "exe") continue;
        const bool accepted = entry.kind == Entry::Kind::file || entry.linksToFile;
        if (!accepted) continue;
        // For "Game.exe" the folder must also hold "unityplayer.dll" and "game_data", in whatever
        // case.
        const bool unity = lowerNames.contains("unityplayer.dll") &&
                           lowerNames.contains(stemOf(lowerName) + "_data");
        found.push_back(Found{current.url / entry.name, std::move(relative), entry.size.value_or(0),
                              current.excluded, unity});
      }
    }
    if (examined >= maxFiles) return found;
  }
}

// `word` collects letters or digits until a boundary, where `close` files it and starts afresh.
// "DarkSouls3: The Game" gives "dark" and "souls": "3" is too short, "the" and "game" are stop
// words.
std::set<std::string> words(std::string_view text) {
  std::set<std::string> result;
  icu::UnicodeString word;
  auto close = [&result, &word] {
    std::string lower;
    icu::UnicodeString folded = word;
    // The root locale keeps the result independent of the system language; Turkish rules, for one,
    // would lower "I" to a dotless letter.
    folded.toLower(icu::Locale::getRoot());
    folded.toUTF8String(lower);
    // Counts code points, not UTF-16 units. An empty word, as between two spaces, fails the length
    // test too, so `close` may be called at any time.
    if (folded.countChar32() >= 3 && !oneOf(stopWords, lower)) result.insert(std::move(lower));
    word.remove();
  };
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The letter or digit before this one; U_SENTINEL at a word's start.
  UChar32 previous = U_SENTINEL;
  for (int32_t i = 0; i < source.length();) {
    const UChar32 c = source.char32At(i);
    // One or two UTF-16 units, so a surrogate pair is read as a single character.
    i += U16_LENGTH(c);
    const bool isNumber = (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
    if (!u_isalpha(c) && !isNumber) {
      close();
      previous = U_SENTINEL;
      continue;
    }
    if (previous != U_SENTINEL) {
      const bool wasNumber = (U_GET_GC_MASK(previous) & U_GC_N_MASK) != 0;
      // Closes before `c` is appended, so `c` begins the next word. Two capitals in a row don't
      // split: "HDRemaster" stays one word.
      if ((u_islower(previous) && u_isupper(c)) || wasNumber != isNumber) close();
    }
    word.append(c);
    previous = c;
  }
  close();
  return result;
}

// Gives an empty hint when the program can't be opened as an image.
GraphicsHint graphicsHint(const fs::path& program, const std::optional<ScanFence>& fence) {
  std::optional<PEFile> image = CompatScanner::openProgramImage(program, fence);
  if (!image) return {};
  std::vector<std::string> imported = image->importedDLLs();
  std::set<std::string> imports(imported.begin(), imported.end());
  // The table's order decides the reason, not the order of the imports: a program importing both
  // d3d9.dll and d3d11.dll is told as "imports d3d11".
  for (std::string_view library : graphicsLibraries) {
    if (!imports.contains(std::string(library))) continue;
    // Drops the four characters of ".dll", so each name in the table must end that way.
    std::string_view base = library.substr(0, library.size() - 4);
    // Looked up apart from the reason, since another library can win that: with d3d12.dll and
    // d3d10.dll the reason is "imports d3d12" and this is still true.
    const bool older = imports.contains("d3d11.dll") || imports.contains("d3d10.dll") ||
                       imports.contains("d3d10_1.dll");
    return GraphicsHint{"imports " + std::string(base), older};
  }
  if (image->isDLL) return {};
  std::vector<std::string> exported = image->exportNames(CompatScanner::exportLimit);
  if (std::find(exported.begin(), exported.end(), "D3D12SDKVersion") != exported.end()) {
    return GraphicsHint{std::string(CompatScanner::Evidence::exportsD3D12SDK), false};
  }
  return {};
}

// Each rule decides only when the ones before it tie. The path at the end gives programs with
// different paths a fixed order, which `std::sort` alone doesn't promise for equal elements.
bool isOrderedBefore(const ExeCandidate& a, const ExeCandidate& b, const Depths& depths) {
  if (a.hidden != b.hidden) return !a.hidden;
  if (a.score != b.score) return a.score > b.score;
  if (a.secondary != b.secondary) return !a.secondary;
  if (a.sizeBytes != b.sizeBytes) return a.sizeBytes > b.sizeBytes;
  if (!depths.empty()) {
    auto depthOf = [&depths](const ExeCandidate& c) -> std::int64_t {
      // The key must be the same text that `scan` stored, `url.string()`.
      auto found = depths.find(c.url.string());
      return found == depths.end() ? 0 : found->second;
    };
    std::int64_t da = depthOf(a);
    std::int64_t db = depthOf(b);
    if (da != db) return da < db;
  }
  return a.url.string() < b.url.string();
}

// A hidden program returns early with score 0 and a single reason. Otherwise the points add up:
// "Binaries/Win64/Foo-Win64-Shipping.exe" for the title "Foo" gets 60 + 30 + 20 = 110, before
// `scan` adds those for graphics and size.
ExeCandidate candidate(const Found& found, const std::set<std::vector<std::string>>& launchPaths,
                       const std::set<std::string>& names,
                       const std::set<std::string>& titleWords) {
  ExeCandidate c;
  c.url = found.url;
  c.sizeBytes = found.size;
  const std::string name = FolderEntries::folded(found.relative.back());
  const std::string stem = stemOf(name);
  if (found.inExcludedFolder) {
    c.hidden = true;
    c.reasons.emplace_back("in a redistributable or anti-cheat folder");
    return c;
  }
  // `stem` is lower-cased, so these texts must be too. "unins000.exe" is caught by its start,
  // while "helper" counts anywhere in the name.
  if (startsWithAny(stem, {"unins", "setup", "unitycrashhandler", "crashreport", "beservice"}) ||
      containsAny(stem, {"redist", "prereqsetup", "helper"}) || stem == "dxsetup" ||
      stem == "qtwebengineprocess" || stem == "start_protected_game") {
    c.hidden = true;
    c.reasons.emplace_back("looks like an installer, uninstaller or helper");
    return c;
  }
  auto add = [&c](std::int64_t weight, std::string reason) {
    c.score += weight;
    c.reasons.push_back(std::move(reason));
  };
  std::vector<std::string> lowerParts;
  for (const std::string& part : found.relative) lowerParts.push_back(FolderEntries::folded(part));
  // A path must match in full from the game folder down, a bare name matches at any depth.
  // Matching both ways still scores once.
  if (launchPaths.contains(lowerParts) || names.contains(name)) {
    add(100, std::string(launchListReason));
  }
  if (name.ends_with("-win64-shipping.exe")) add(60, "Unreal shipping exe");
  if (found.unity) add(40, "Unity game");
  // Leaves out the file's own name; empty for a program directly in the game folder.
  const std::vector<std::string> folders(lowerParts.begin(), lowerParts.end() - 1);
  auto endsWith = [&folders](std::string_view a, std::string_view b) {
    return folders.size() >= 2 && folders[folders.size() - 2] == a && folders.back() == b;
  };
  // At most one of these applies, so "bin/x64" gets 30 points and not another 30 for ending in
  // "x64".
  if (endsWith("binaries", "win64")) {
    add(30, "in binaries/win64");
  } else if (endsWith("bin", "x64")) {
    add(30, "in bin/x64");
  } else if (endsWith("bin", "win64")) {
    add(30, "in bin/win64");
  } else if (!folders.empty() && folders.back() == "x64") {
    add(30, "in x64");
  }
  const std::set<std::string> stemWords = words(stem);
  // One shared word is enough, and more of them add nothing.
  if (std::any_of(stemWords.begin(), stemWords.end(),
                  [&titleWords](const std::string& word) { return titleWords.contains(word); })) {
    add(20, "named like the game");
  }
  // The score may drop below zero. `secondary` is set as well because a launcher on the store's
  // list still keeps 100 - 40 = 60 points, and `best` must be able to tell it apart.
  if (containsAny(stem, {"launcher", "config", "settings"})) {
    add(-40, "a launcher or settings tool");
    c.secondary = true;
  }
  return c;
}

// The steps depend on their order: hiding comes first so hidden programs are neither opened nor
// ranked by size, and sorting comes last, when the scores are final.
std::vector<ExeCandidate> scan(const fs::path& folder, const Hints& hints,
                               const std::optional<ScanFence>& fence) {
  std::set<std::vector<std::string>> launchPaths;
  std::set<std::string> names;
  for (const std::string& path : hints.launchPaths) {
    std::vector<std::string> parts = pathParts(path);
    // A store path of a single part goes with the bare names, so "Game.exe" also matches in a
    // subfolder. A path without parts adds nothing.
    if (parts.size() == 1) {
      names.insert(parts.front());
    } else if (parts.size() > 1) {
      launchPaths.insert(std::move(parts));
    }
  }
  for (const std::string& exe : hints.exeNames) {
    std::vector<std::string> parts = pathParts(exe);
    if (!parts.empty()) names.insert(parts.back());
  }
  std::set<std::string> titleWords = words(hints.title.value_or(""));
  fs::path normal = folder.lexically_normal();
  std::string folderName = normal.filename().string();
  // A path ending in a slash, such as "/games/foo/", has an empty file name, so the name is taken
  // from its parent path: "foo".
  if (folderName.empty()) folderName = normal.parent_path().filename().string();
  titleWords.merge(words(folderName));

  const std::vector<Found> programs = walk(folder, hints.maxDepth, hints.maxFiles, fence);
  std::vector<ExeCandidate> candidates;
  candidates.reserve(programs.size());
  Depths depths;
  for (const Found& program : programs) {
    candidates.push_back(candidate(program, launchPaths, names, titleWords));
    // Counts the file name as well: 1 for a program directly in the folder.
    depths.try_emplace(program.url.string(), static_cast<std::int64_t>(program.relative.size()));
  }

  for (ExeCandidate& c : candidates) {
    if (c.hidden) continue;
    GraphicsHint hint = graphicsHint(c.url, fence);
    if (hint.reason) {
      c.score += 50;
      c.reasons.push_back(*hint.reason);
      c.importsOlderDirectX = hint.importsOlderDirectX;
    }
  }

  // The distinct sizes of the visible programs, largest first. Removing repeats lets programs of
  // equal size share a rank and so the same points.
  std::vector<std::int64_t> sizes;
  for (const ExeCandidate& c : candidates) {
    if (!c.hidden) sizes.push_back(c.sizeBytes);
  }
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  const auto n = static_cast<std::int64_t>(sizes.size());
  for (ExeCandidate& c : candidates) {
    if (c.hidden) continue;
    // A lone size gets the full 20 points; the formula below would divide by zero.
    if (n == 1) {
      c.score += 20;
      continue;
    }
    const auto rank = static_cast<std::int64_t>(
        std::lower_bound(sizes.begin(), sizes.end(), c.sizeBytes, std::greater<>()) -
        sizes.begin());
    // Spreads 20 points evenly from the largest size to the smallest, rounding down: four sizes
    // give 20, 13, 6 and 0.
    c.score += (n - 1 - rank) * 20 / (n - 1);
  }

  std::sort(candidates.begin(), candidates.end(),
            [&depths](const ExeCandidate& a, const ExeCandidate& b) {
              return isOrderedBefore(a, b, depths);
            });
  return candidates;
}

// The key is made before the scan, so if the folder's modification time changes meanwhile, the
// result stays under the old time and the next call scans again. A change deeper down that leaves
// this folder's own time alone doesn't alter the key.
std::vector<ExeCandidate> find(const fs::path& folder, const Hints& hints, std::string_view version,
                               const std::optional<ScanFence>& fence) {
  CacheKey key{folder.lexically_normal().string(), hints, std::string(version),
               modificationTime(folder, fence), fence ? std::optional(fence->root) : std::nullopt};
  {
    // Held for the lookup and the copy of the hit only. Two threads missing the same key may both
    // scan, and the later one replaces the earlier result.
    std::scoped_lock lock(cache().mutex);
    if (auto hit = cache().results.find(key); hit != cache().results.end()) return hit->second;
  }
  std::vector<ExeCandidate> result = scan(folder, hints, fence);
  std::scoped_lock lock(cache().mutex);
  if (cache().results.size() >= kCacheLimit) cache().results.clear();
  cache().results.insert_or_assign(std::move(key), result);
  return result;
}

// Relies on the order `scan` gives. Two passes are needed because a launcher can stand above a
// game by score and must still lose to it.
std::optional<ExeCandidate> best(const std::vector<ExeCandidate>& ordered) {
  for (const ExeCandidate& c : ordered) {
    if (!c.hidden && !c.secondary) return c;
  }
  for (const ExeCandidate& c : ordered) {
    if (!c.hidden) return c;
  }
  return std::nullopt;
}

// The picked program's own entry is skipped by comparing normalised path texts, so `picked` must
// be written the way the candidates' paths are, absolute or relative alike.
bool hasAnotherRenderer(const fs::path& picked, const std::vector<ExeCandidate>& ordered) {
  const std::string pickedPath = picked.lexically_normal().string();
  const std::string pickedName = FolderEntries::folded(picked.filename().string());
  for (const ExeCandidate& c : ordered) {
    if (c.hidden || c.url.lexically_normal().string() == pickedPath) continue;
    // The same name in another folder, such as "bin/x86/game.exe" beside "bin/x64/game.exe".
    if (FolderEntries::folded(c.url.filename().string()) == pickedName) return true;
    if (c.importsOlderDirectX) return true;
    const bool listed =
        std::find(c.reasons.begin(), c.reasons.end(), launchListReason) != c.reasons.end();
    // Reads the facts back from the reason texts, so the wording in `graphicsHint` and this test
    // must change together.
    const bool draws = std::any_of(c.reasons.begin(), c.reasons.end(), [](const std::string& r) {
      return r.starts_with("imports ") || r == CompatScanner::Evidence::exportsD3D12SDK;
    });
    if (listed && draws) return true;
  }
  return false;
}

std::size_t cachedResults() {
  std::scoped_lock lock(cache().mutex);
  return cache().results.size();
}

// A `find` still scanning at this moment stores its result afterwards, so the cache may not stay
// empty.
void clearCache() {
  std::scoped_lock lock(cache().mutex);
  cache().results.clear();
}

}  // namespace ombrel::ExeFinder

// Covers the fields that `==` compares. A field added to `Hints` but not here keeps lookups right,
// though hints differing only in it would share a hash.
std::size_t std::hash<ombrel::ExeFinder::Hints>::operator()(
    const ombrel::ExeFinder::Hints& hints) const noexcept {
  return ombrel::hashing::all(hints.launchPaths, hints.exeNames, hints.title, hints.maxDepth,
                              hints.maxFiles);
}

std::size_t std::hash<ombrel::ExeFinder::CacheKey>::operator()(
    const ombrel::ExeFinder::CacheKey& key) const noexcept {
  return ombrel::hashing::all(key.path, key.hints, key.version, key.modified, key.fence);
}

std::size_t std::hash<ombrel::ExeCandidate>::operator()(
    const ombrel::ExeCandidate& c) const noexcept {
  return ombrel::hashing::all(c.url.string(), c.sizeBytes, c.score, c.reasons, c.hidden,
                              c.secondary, c.compat, c.importsOlderDirectX);
}
