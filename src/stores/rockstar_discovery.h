// The Rockstar Games Launcher's installs in a bottle's registry, and the launcher's
// description for a store value the caller supplies (no case of Store names it). Play opens
// the launcher; the player starts the game there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bottles/wine_registry_text.h"
#include "core/discovered_game.h"
#include "core/store_description.h"

namespace ombrel {

namespace RockstarDiscovery {

inline const std::vector<std::string> registryParents = {"Software\\Wow6432Node\\Rockstar Games",
                                                         "Software\\Rockstar Games"};
inline constexpr std::string_view defaultLauncherFolder =
    "C:\\Program Files\\Rockstar Games\\Launcher";
inline constexpr std::size_t longestKeyName = 120;

struct Install {
  std::string id;
  std::string windowsPath;
  bool operator==(const Install&) const = default;
};

std::vector<Install> installs(const std::vector<WineRegistryText::Key>& keys);
std::vector<Install> installs(const std::filesystem::path& bottle);
std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID,
                                  Store store);

}  // namespace RockstarDiscovery

namespace RockstarStore {
StoreDescription description(Store store, std::string installerURL);
}  // namespace RockstarStore

}  // namespace ombrel
