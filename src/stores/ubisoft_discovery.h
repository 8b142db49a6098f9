// Ubisoft Connect's installs in a bottle's registry (its install list, the uninstall
// entries for titles and programs, its own folder), and the client's description for a
// store value the caller supplies (no case of Store names it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/wine_registry_text.h"
#include "core/discovered_game.h"
#include "core/store_description.h"

namespace ombrel {

namespace UbisoftDiscovery {

inline const std::vector<std::string> installParents = {
    "Software\\Wow6432Node\\Ubisoft\\Launcher\\Installs", "Software\\Ubisoft\\Launcher\\Installs"};
inline const std::vector<std::string> uninstallParents = {
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};
inline const std::vector<std::string> clientParents = {"Software\\Wow6432Node\\Ubisoft",
                                                       "Software\\Ubisoft"};
inline constexpr std::string_view defaultClientFolder =
    "C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher";
inline constexpr std::string_view uninstallPrefix = "Uplay Install ";

struct Install {
  std::string id;
  std::string windowsPath;
  std::optional<std::string> title;
  std::optional<std::string> icon;
  bool operator==(const Install&) const = default;
};

std::vector<Install> installs(const std::filesystem::path& bottle);
std::vector<Install> installs(const std::vector<WineRegistryText::Key>& installKeys,
                              const std::vector<WineRegistryText::Key>& uninstallKeys,
                              const std::optional<std::string>& clientFolder);
std::optional<std::string> programPath(std::string_view displayIcon);
// 1 to 12 ASCII digits.
bool isGameID(std::string_view text);
std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID,
                                  Store store);

}  // namespace UbisoftDiscovery

namespace UbisoftStore {
std::optional<std::vector<std::string>> launchRequest(const StoreApp& app, bool install);
StoreDescription description(Store store, std::string installerURL);
}  // namespace UbisoftStore

}  // namespace ombrel
