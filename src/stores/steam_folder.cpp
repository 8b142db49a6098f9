/*
 * Builds paths inside a bottle's Steam folder, fitting each name to the spelling on disk, either
 * step by step or through a listing kept for repeated lookups.
 */
#include "stores/steam_folder.h"

#include "base/unicode.h"
#include "bottles/dos_devices.h"

namespace ombrel::SteamDiscovery {

namespace fs = std::filesystem;

fs::path steamFolderURL(const fs::path& bottle) { return bottle / steamFolder; }

fs::path steamItem(const fs::path& folder, std::initializer_list<std::string_view> names) {
  fs::path current = folder;
  for (std::string_view name : names) current = DosDevices::entry(name, current);
  return current;
}

FolderNames::FolderNames(const fs::path& folder) : folder_(folder) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);  // by-path: a store client's own folders
  if (error) return;
  for (const fs::directory_entry& item : listing) {
    std::string name = item.path().filename().string();
    // The first listed spelling stays: after "Portal" and "PORTAL", a lookup of "portal" gives
    // "Portal".
    folded_.try_emplace(Unicode::lowercased(name), name);
    exact_.insert(std::move(name));
  }
}

fs::path FolderNames::entry(std::string_view name) const {
  // Exact spelling goes first, so folders that differ only in case each stay reachable.
  if (exact_.contains(std::string(name))) return folder_ / name;
  if (auto found = folded_.find(Unicode::lowercased(name)); found != folded_.end()) {
    return folder_ / found->second;
  }
  return folder_ / name;
}

}  // namespace ombrel::SteamDiscovery
