/*
 * Builds the list of Steam's library folders from Steam's own folder and "libraryfolders.vdf".
 * Each listed Windows path is mapped to a host folder, then checked and compared with the
 * libraries already found, so that one folder is listed once. With a fence, the file, the mapping
 * and the folder check all go through it. The small helpers at the end work on the finished list
 * and take an absent `url` as the mark of a missing library.
 */
#include "stores/steam_libraries.h"

#include <charconv>

#include "base/hashing.h"
#include "base/paths.h"
#include "bottles/dos_devices.h"
#include "bottles/dos_devices_fence.h"
#include "formats/kv.h"
#include "stores/steam_folder.h"

namespace ombrel::SteamDiscovery {

namespace fs = std::filesystem;

namespace {

// The whole text must be a number: "12" gives 12, while "12a", " 12", an empty text and a value
// beyond 64 bits give none.
std::optional<std::int64_t> decimal(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A fence reads at most `textFileLimit` bytes, and the text is then parsed from memory; without
// one the file is read directly. A failure either way gives none, which leaves the caller with
// Steam's own folder alone.
std::optional<KV> libraryList(const fs::path& steam, const std::optional<ScanFence>& fence) {
  const fs::path file = steamItem(steam, {"steamapps", "libraryfolders.vdf"});
  if (!fence) return KeyValues::read(file);
  auto bytes = fence->read(file, textFileLimit);
  if (!bytes) return std::nullopt;
  return KeyValues::parse(SharedBytes(std::move(*bytes)));
}

// A later entry for a folder already listed; Steam's own folder takes its label.
void mergeDuplicate(std::vector<Library>& libraries, std::size_t match, const std::string& label) {
  // Index 0 is Steam's own folder, which starts with an empty label. A label it already has is
  // kept, and later libraries keep theirs.
  if (match == 0 && libraries[0].label.empty()) libraries[0].label = label;
}

}  // namespace

std::string Library::displayName() const {
  if (volume) return *volume;
  return label.empty() ? windowsPath : label;
}

// Names the library by label or Windows path and never by volume, unlike displayName(). A
// connected drive means that the folder itself is gone.
std::optional<std::string> Library::problem() const {
  if (url) return std::nullopt;
  const std::string& name = label.empty() ? windowsPath : label;
  if (driveConnected) return "Steam library " + name + " is missing";
  return "Library on “" + name + "” isn’t connected";
}

std::vector<Library> readLibraries(const fs::path& prefix, const std::optional<ScanFence>& fence) {
  const fs::path steam = steamFolderURL(prefix);
  std::vector<Library> libraries{
      Library{std::string(steamWindowsPath), "", steam, true, std::nullopt, {}}};

  auto tree = libraryList(steam, fence);
  // The first top entry is taken as the list whatever its key is.
  if (!tree || tree->entries().empty()) return libraries;
  const KV& list = tree->entries().front().value;
  if (!list.isObject()) return libraries;

  for (const auto& item : list.entries()) {
    // Library entries have numbers as keys; other settings in the same block are passed over.
    if (!decimal(item.key)) continue;
    std::optional<std::string> path;
    std::string label;
    // An entry is either a block with "path" and "label" or just the path as text, which leaves
    // the label empty.
    if (item.value.isObject()) {
      if (const KV* value = item.value.lookup({"path"})) path = value->stringValue();
      if (const KV* value = item.value.lookup({"label"})) label = value->stringValue().value_or("");
    } else {
      path = item.value.stringValue();
    }
    if (!path || path->empty()) continue;

    if (fence) {
      // Under a fence, a path that doesn't map or isn't an admitted folder is dropped, not listed
      // as missing. Such libraries also get no volume and no app ids.
      auto mapped = DosDevices::hostURL(*path, prefix, *fence);
      if (!mapped || !fence->folder(*mapped)) continue;
      std::optional<std::size_t> match;
      for (std::size_t i = 0; i < libraries.size() && !match; ++i) {
        if (!libraries[i].url) continue;
        // The listed folder is resolved through the fence first, since Steam's own folder was
        // built from the prefix without it.
        auto resolved = fence->resolve(*libraries[i].url);
        if (resolved && resolved->path == *mapped) match = i;
      }
      if (match) {
        mergeDuplicate(libraries, *match, label);
        continue;
      }
      libraries.push_back(Library{*path, label, *mapped, true, std::nullopt, {}});
      continue;
    }

    auto mapped = DosDevices::hostURL(*path, prefix);
    std::error_code error;
    // The error code keeps exists() from throwing; a failed check counts as not found.
    const bool found = mapped && fs::exists(*mapped, error);
    if (found) {
      // Both sides are standardised, so two spellings of one folder match. Missing libraries skip
      // this step, so two entries for the same missing path both stay.
      const fs::path standard = Paths::standardised(*mapped);
      std::optional<std::size_t> match;
      for (std::size_t i = 0; i < libraries.size() && !match; ++i) {
        if (libraries[i].url && Paths::standardised(*libraries[i].url) == standard) match = i;
      }
      if (match) {
        mergeDuplicate(libraries, *match, label);
        continue;
      }
    }
    // The mapped path is dropped when nothing exists there, because missingLibraries() and
    // unpluggedLibraryNames() go by the absent `url`.
    Library library{*path,
                    label,
                    found ? mapped : std::nullopt,
                    DosDevices::isDriveConnected(*path, prefix),
                    DosDevices::volumeName(*path, prefix),
                    {}};
    if (item.value.isObject()) {
      if (const KV* apps = item.value.lookup({"apps"}); apps && apps->isObject()) {
        for (const auto& app : apps->entries()) {
          // These ids let unpluggedLibraryNames() name the disk a game is on while its manifests
          // can't be reached.
          if (auto id = decimal(app.key)) library.apps.push_back(*id);
        }
      }
    }
    libraries.push_back(std::move(library));
  }
  return libraries;
}

std::vector<Library> missingLibraries(const std::vector<Library>& libraries) {
  std::vector<Library> missing;
  for (const auto& library : libraries) {
    if (!library.url) missing.push_back(library);
  }
  return missing;
}

std::map<std::int64_t, std::string> unpluggedLibraryNames(const std::vector<Library>& libraries) {
  std::map<std::int64_t, std::string> names;
  for (const auto& library : libraries) {
    if (library.url || library.driveConnected) continue;
    for (std::int64_t app : library.apps) names.try_emplace(app, library.displayName());
  }
  return names;
}

}  // namespace ombrel::SteamDiscovery

// Takes in every field that operator== compares, so equal libraries hash alike.
std::size_t std::hash<ombrel::SteamDiscovery::Library>::operator()(
    const ombrel::SteamDiscovery::Library& library) const noexcept {
  std::optional<std::size_t> url;
  if (library.url) url = std::filesystem::hash_value(*library.url);
  return ombrel::hashing::all(library.windowsPath, library.label, url, library.driveConnected,
                              library.volume, library.apps);
}
