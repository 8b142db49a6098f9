/*
 * Answers questions about other apps' folders from directory listings and one small JSON file;
 * whatever can't be read gives an empty or absent answer. Both the subfolder list and the search
 * for China markers go through one listing function, which opens the folder through the fence when
 * there is one. The two root functions say where the other apps keep their data, and stampInputs
 * combines them with the app's own bottles into the paths to watch.
 */
#include "library/adding/import_probes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/brand.h"
#include "base/collation.h"
#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "bottles/bottle_file.h"
#include "core/identifiers.h"
#include "core/localizer.h"
#include "platform/user_folders.h"
#include "stores/battlenet_discovery.h"
#include "stores/steam_discovery.h"

namespace ombrel::ImportSources {

namespace fs = std::filesystem;

namespace {

// Another app's state file is small; anything larger is not one.
constexpr std::uint64_t stateFileLimit = 1'048'576;

// An unset, empty or relative value gives none, so the caller falls back to its default folder.
std::optional<fs::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return Paths::standardised(value);
}

// The names in a folder, opened through the fence when there is one so that a folder swapped
// for a link after the fence's check is refused.
std::vector<std::string> names(const fs::path& folder, const std::optional<ScanFence>& fence) {
  DIR* opened = nullptr;
  if (fence) {
    FileHandle handle = fence->openNoLinks(folder);
    if (!handle) return {};
    opened = ::fdopendir(handle.fd());
    // On success the directory stream owns the descriptor and closedir closes it, so the handle
    // has to let go or it would be closed twice. On failure the handle keeps it and closes it
    // itself.
    if (opened) handle.release();
  } else {
    opened = ::opendir(folder.c_str());  // by-path: another app's folders
  }
  if (!opened) return {};
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opened, ::closedir);
  std::vector<std::string> out;
  // A null entry means the end or a read error alike, so a listing that breaks off gives the names
  // read so far.
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  return out;
}

bool isRealFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

bool hasMarker(const fs::path& folder, const std::optional<ScanFence>& fence) {
  for (const std::string& name : names(folder, fence)) {
    // The markers are stored in lower case, so the name is lowered before the lookup:
    // "NeacLoader.exe" matches. Only the name counts, not what kind of entry it is.
    if (chinaMarkers().contains(Unicode::lowercased(name))) return true;
  }
  return false;
}

}  // namespace

fs::path crossOverRoot() {
  if (auto root = absoluteFromEnvironment("OMBREL_CROSSOVER_BOTTLES")) return *root;
  // CrossOver for Linux keeps each bottle as a folder of ~/.cxoffice.
  return UserFolders::shared()->home() / ".cxoffice";
}

fs::path quarloRoot() {
  if (auto root = absoluteFromEnvironment("OMBREL_QUARLO_ROOT")) return *root;
  // The launcher's own install-location preference is a macOS per-app setting; Linux has
  // none to read, so that step answers nothing here.
  return UserFolders::shared()->home() / "Library/Application Support/Velmorin";
}

const std::set<std::string>& chinaMarkers() {
  static const std::set<std::string> markers = {"neacsafe64.sys", "neacloader.exe",
                                                "owneacclient.exe"};
  return markers;
}

std::vector<fs::path> subfolders(const fs::path& folder) {
  std::vector<std::string> found = names(folder, std::nullopt);
  std::erase_if(found, [](const std::string& name) { return name.starts_with('.'); });
  const TitleCollator collator;
  // The sort is stable, so names the collator holds equal keep the order in which they were
  // listed.
  std::stable_sort(found.begin(), found.end(),
                   [&](const std::string& a, const std::string& b) { return collator.less(a, b); });
  std::vector<fs::path> out;
  for (const std::string& name : found) {
    const fs::path child = folder / name;
    if (isRealFolder(child)) out.push_back(child);
  }
  return out;
}

bool hasChinaMarker(const fs::path& folder) { return hasMarker(folder, std::nullopt); }

std::optional<bool> isChinaEdition(const fs::path& folder, const std::optional<ScanFence>& fence) {
  fs::path game = folder;
  if (fence) {
    auto fenced = fence->folder(folder);
    if (!fenced) return std::nullopt;
    game = *fenced;
  }
  // The game folder itself is tested first, then its direct subfolders; nothing deeper is looked
  // at.
  if (hasMarker(game, fence)) return true;
  for (const std::string& name : names(game, fence)) {
    if (name.starts_with('.')) continue;
    fs::path child = game / name;
    if (fence) {
      // Each subfolder is put to the fence on its own. One that it refuses is skipped, while a
      // refused game folder ends the whole question above.
      auto fenced = fence->folder(child);
      if (!fenced) continue;
      child = *fenced;
    }
    if (isRealFolder(child) && hasMarker(child, fence)) return true;
  }
  return std::nullopt;
}

std::optional<bool> isChinaRegion(const fs::path& folder) {
  const auto bytes = BottleFile::data(folder / "state.json", stateFileLimit);
  if (!bytes) return std::nullopt;
  try {
    const nlohmann::json state = JSONRead::parse(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const nlohmann::json& region = JSONRead::member(state, "battlenet_region");
    // A region that isn't text is no answer, which leaves the caller free to guess.
    if (!region.is_string()) return std::nullopt;
    // Any text other than "cn" gives false and not an absent answer, so quarloOffers takes the
    // game as global without guessing.
    return Unicode::lowercased(region.get<std::string>()) == "cn";
  } catch (const DecodingError&) {
    // Malformed JSON is treated like a missing file.
    return std::nullopt;
  }
}

std::vector<fs::path> stampInputs(const fs::path& bottles) {
  const fs::path crossOver = crossOverRoot();
  std::vector<fs::path> prefixes = subfolders(crossOver);
  // This prefix and the store bottles below are added without checking that they exist, unlike the
  // CrossOver bottles, which come from a listing.
  prefixes.push_back(quarloRoot() / "environment");
  for (const BottleID& bottle :
       {BottleID::steam(), BottleID::battlenet(), BottleID::battlenetCN()}) {
    prefixes.push_back(bottles / bottle.rawValue());
  }
  // The root itself is an input too, besides what discovery reads in each bottle, so that the
  // bottles folder is watched even while it holds none.
  std::vector<fs::path> inputs{crossOver};
  for (const fs::path& prefix : prefixes) {
    for (fs::path& input : SteamDiscovery::libraries(prefix)) inputs.push_back(std::move(input));
    for (fs::path& input : BattlenetDiscovery::sources(prefix)) inputs.push_back(std::move(input));
  }
  return inputs;
}

std::string ownDataRefusal() {
  return localized("That folder is part of %@\u2019s own data. Choose a folder from another app.",
                   "Shown when the player picks a folder of the app's own data to import from",
                   {Brand::name});
}

}  // namespace ombrel::ImportSources
