// The pieces the bottle's environments are layered from that are fixed rules rather than
// services: the Windows form of a path, the base DLL overrides, the filter for the player's
// own variables, and the small entries of the game-environment folder, the store-client
// locale, the controller-mapping list, the performance overlay and the headless prefix build. The layering itself is
// Bottle's (bottle.h): base, tool, play and launch environments, each a complete map.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bottles/environment_map.h"
#include "core/identifiers.h"

namespace ombrel {

// The path as a Windows program sees it: "Z:" followed by the standardised path with every
// "/" turned into "\" (/Users/a/b.conf gives Z:\Users\a\b.conf).
std::string zDrivePath(const std::filesystem::path& path);

namespace EngineSettingsCompiler {

// The DLL overrides every bottle gets.
inline constexpr std::string_view baseDLLOverrides = "d3d11,dxgi,d3d10core,winemetal=b";

// The variables the bottle code sets itself, which a player can never set.
const std::array<std::string_view, 8>& reservedEnvironmentKeys();

// Letter case counting: a reserved key is refused; "WINEDLLOVERRIDES" and "WINEDEBUG" are
// accepted; so is a key that starts with "DXMT_", "MTL_", "WINEMAC_", "WINE_" or "ROSETTA_"
// followed by one or more of "A"-"Z", "0"-"9" and "_"; everything else is refused.
bool isAllowedEnvironmentKey(std::string_view key);
// Valid UTF-8 of at most 1,024 characters and no control character; the empty value passes.
bool isAllowedEnvironmentValue(std::string_view value);
// The entries of the player's own variables that pass both rules.
EnvironmentMap allowedEnvironment(const EnvironmentMap& environment);

}  // namespace EngineSettingsCompiler

namespace GameEnvironment {
// OMBREL_GAME_ENV_DIR = <data root>/game-env/<id>.
EnvironmentMap folderEnvironment(const BottleID& bottle);
}  // namespace GameEnvironment

namespace StoreClients {
// LC_ALL = "zh_CN.UTF-8" for the Battle.net (China) bottle; nothing for the others.
EnvironmentMap localeEnvironment(const BottleID& bottle);
}  // namespace StoreClients

namespace ControllerMapping {
// "gamecontrollerdb.txt" in the app's resources; nullopt when missing. Looked up once.
const std::optional<std::filesystem::path>& resourceFile();
// SDL_GAMECONTROLLERCONFIG_FILE = the file's path when it is set, exists, is no folder, is
// readable and its path holds no control character; otherwise nothing.
EnvironmentMap environment(const std::optional<std::filesystem::path>& file);
}  // namespace ControllerMapping

namespace PerformanceCapture {
// Where MangoHud writes a game's frame logs until its capture takes them: logs/perf/.mangohud.
std::filesystem::path hudLogFolder();
// MangoHud loaded into every process of the game (LD_PRELOAD by the loader's $LIB, MANGOHUD
// for the Vulkan layer) with MANGOHUD_CONFIG always set: its control socket, its frame log
// into hudLogFolder() once a capture starts it, and the overlay drawn only when `drawn`.
// Empty without MangoHud.
EnvironmentMap hudEnvironment(bool drawn);
}  // namespace PerformanceCapture

namespace PrefixBuild {
// The environment of the wineboot step that builds or updates a prefix: the bottle's own
// without the display server's variables, so Wine has no display to show its "being
// updated" window on. The prefix it builds is the same; the player's programs run with the
// display later.
EnvironmentMap headlessEnvironment(EnvironmentMap environment);
}  // namespace PrefixBuild

namespace FrameSummaryFiles {
// The "frames" folder of the logs folder, where the graphics layer writes frame summaries.
std::filesystem::path folder();
}  // namespace FrameSummaryFiles

}  // namespace ombrel
