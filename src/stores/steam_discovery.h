// The games Steam's Windows client installed in a bottle: its library folders, one app
// manifest per installed app and its binary app cache, turned into discovered games with
// their process names. A pure function of what it reads; a bottle of another app is scanned
// behind a fence so no path leads outside its folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/scan_fence.h"
#include "core/discovered_game.h"
#include "core/identifiers.h"
#include "formats/appinfo.h"
#include "stores/steam_folder.h"
#include "stores/steam_libraries.h"
#include "stores/steam_manifest.h"

namespace ombrel::SteamDiscovery {

struct Result {
  // By title (localised, without regard to case), then by app id.
  std::vector<DiscoveredGame> games;
  std::vector<Library> libraries;
  bool operator==(const Result&) const = default;
};

// The catalog's program names per Steam app id.
using CatalogNames = std::map<std::int64_t, std::vector<std::string>>;

// Never reported, whatever their manifests say (Steam's own runtimes and redistributables).
const std::set<std::int64_t>& excludedAppIDs();

// Never fails: a bottle without Steam gives an empty result.
Result scan(const std::filesystem::path& bottle, const BottleID& bottleID = BottleID::steam(),
            const CatalogNames& catalogNames = {},
            const std::optional<ScanFence>& fence = std::nullopt);

// What a change of can change the scan's result: the library list, the app cache, then every
// found library's steamapps folder.
std::vector<std::filesystem::path> libraries(const std::filesystem::path& bottle);

// The Windows programs of an app's launch entries, 64-bit entries first, each path once.
std::vector<std::string> windowsLaunchPrograms(const std::vector<AppInfoVDF::Launch>& launches);

struct ProcessNames {
  std::vector<std::string> names;
  bool anotherRenderer = false;
  bool operator==(const ProcessNames&) const = default;
};

// The main program the exe finder picks first, then the launch programs' and the catalog's
// names as the folder spells them; and whether another program there is for another renderer.
ProcessNames processNames(const std::filesystem::path& folder, const std::string& title,
                          const std::vector<std::string>& launchPrograms,
                          const std::vector<std::string>& catalogNames, std::string_view version);

// Without empty texts and without those equal to an earlier one in lower case.
std::vector<std::string> uniqueNames(const std::vector<std::string>& names);

}  // namespace ombrel::SteamDiscovery
