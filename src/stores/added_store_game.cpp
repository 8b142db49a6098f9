/*
 * Turns an install found by a store reader into a discovered game, and holds the path, JSON and
 * ordering helpers the readers build on. make() cleans the hinted programs, looks for them in the
 * folder, runs its own search there and merges both results into the process names. The helpers
 * keep no state; they report unusable input as an empty optional or, for the plain conversions,
 * hand back what they can.
 */
#include "stores/added_store_game.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/collation.h"
#include "base/json_read.h"
#include "base/path_text.h"
#include "base/unicode.h"
#include "bottles/dos_devices.h"
#include "compat/exe_finder.h"

namespace ombrel::AddedStoreGame {

std::optional<DiscoveredGame> make(const StoreApp& app, const std::string& title,
                                   const std::filesystem::path& folder,
                                   const std::vector<std::string>& programs,
                                   const std::filesystem::path& bottleURL, const BottleID& bottle,
                                   std::optional<std::int64_t> sizeBytes, bool updating) {
  std::vector<std::string> launchPaths;
  for (const std::string& program : programs) {
    // A hint that climbs out of the folder or comes to nothing is dropped here, so it reaches
    // neither the file lookup nor the search.
    if (auto normalized = relativeWindowsPath(program)) launchPaths.push_back(*normalized);
  }
  std::optional<std::string> hintName;
  // Hints come best first, so the first one that exists on disk wins and the rest are not tried.
  for (const std::string& path : launchPaths) {
    if (auto found = DosDevices::existingFile(path, folder)) {
      hintName = found->filename().string();
      break;
    }
  }
  ExeFinder::Hints hints;
  hints.launchPaths = launchPaths;
  hints.title = title;
  hints.maxDepth = 5;
  hints.maxFiles = 5000;
  std::optional<std::string> bestName;
  if (auto best = ExeFinder::best(ExeFinder::find(folder, hints))) {
    bestName = best->url.filename().string();
  }
  // An updating install may have no program on disk for a while; it stays listed, with an empty
  // list of names.
  if (!hintName && !bestName && !updating) return std::nullopt;

  std::vector<std::string> names;
  // The search result goes before the hint, and a name differing only in case is kept once:
  // "Game.exe" and "game.exe" leave "Game.exe".
  for (const auto& name : {bestName, hintName}) {
    if (!name) continue;
    const bool taken = std::any_of(names.begin(), names.end(), [&](const std::string& kept) {
      return Unicode::equalIgnoringCase(kept, *name);
    });
    if (!taken) names.push_back(*name);
  }
  return DiscoveredGame(GameID::store(app.store, app.id), title, bottle, LaunchMethod{app},
                        std::move(names), DosDevices::hostPath(folder, bottleURL), sizeBytes,
                        std::nullopt, updating, false);
}

std::optional<std::string> relativeWindowsPath(std::string_view path) {
  return normalizedRelativePath(path);
}

std::vector<std::string> windowsComponents(std::string_view path) {
  std::vector<std::string> kept;
  for (std::string& piece : splitPath(path)) {
    if (piece == ".") continue;
    if (piece == "..") {
      // A lone drive part cannot be climbed over: the parts "C:", "Games", "..", "..", "X" end as
      // "C:", "X". Without a drive, a ".." with nothing before it is dropped, where
      // relativeWindowsPath gives none.
      if (kept.size() == 1 && kept.front().ends_with(':')) continue;
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(piece));
  }
  return kept;
}

std::optional<std::string> windowsPath(std::string_view path, std::string_view relativeTo) {
  const auto parts = windowsComponents(path);
  const auto root = windowsComponents(relativeTo);
  // Equal lengths are refused too, since the root itself has no part below it; windowsPathContains
  // accepts that case.
  if (root.size() >= parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (!Unicode::equalIgnoringCase(root[i], parts[i])) return std::nullopt;
  }
  std::string out;
  for (std::size_t i = root.size(); i < parts.size(); ++i) {
    if (!out.empty()) out += "\\";
    out += parts[i];
  }
  return out;
}

bool windowsPathContains(std::string_view root, std::string_view path) {
  const auto rootParts = windowsComponents(root);
  const auto parts = windowsComponents(path);
  // An empty root needs its own test, because the loop below would run zero times and accept any
  // path.
  if (rootParts.empty() || parts.size() < rootParts.size()) return false;
  for (std::size_t i = 0; i < rootParts.size(); ++i) {
    if (!Unicode::equalIgnoringCase(rootParts[i], parts[i])) return false;
  }
  return true;
}

nlohmann::json lowercasedKeys(const nlohmann::json& object) {
  if (!object.is_object()) return object;
  nlohmann::json out = nlohmann::json::object();
  // Only this level changes; nested objects keep their keys. Keys that meet after lower-casing
  // overwrite each other in the object's sorted order, so of "Main" and "main" the value of "main"
  // stays.
  for (const auto& [key, value] : object.items()) out[Unicode::lowercased(key)] = value;
  return out;
}

std::optional<std::string> trimmedText(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string trimmed = Unicode::trimmedHorizontal(value.get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<nlohmann::json> parseStoreJSON(const std::vector<std::uint8_t>& bytes) {
  try {
    std::vector<std::string> repeated;
    return JSONRead::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), repeated);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void sortByTitle(std::vector<DiscoveredGame>& games) {
  TitleCollator collator;
  std::stable_sort(games.begin(), games.end(),
                   [&](const DiscoveredGame& a, const DiscoveredGame& b) {
                     const int order = collator.compare(a.title, b.title);
                     if (order != 0) return order < 0;
                     // Equal titles fall back to the id, so the order does not depend on how the
                     // games were found.
                     return a.id.rawValue < b.id.rawValue;
                   });
}

std::string resolvedKey(const std::filesystem::path& folder) {
  // Links are resolved before lower-casing, because on a case-sensitive file system the
  // lower-cased path may name no folder.
  return Unicode::lowercased(resolvedPath(folder).string());
}

}  // namespace ombrel::AddedStoreGame
