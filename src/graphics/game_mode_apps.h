// The per-game Game Mode wrapper apps inside each engine's Game Mode folder: where they live,
// making one when a game needs it, replacing a broken one, registering them and removing
// them. The bundle itself is GameModeBundle's (engine/game_mode_bundle.h). Linux has no Game
// Mode, code signing or Launch Services, so the signing and registration here are the
// platform's stand-ins (platform/code_signature.h, platform/launch_services.h) and nothing
// on Linux needs a wrapper to start a game.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

namespace GameModeIdentity {
// The program name without ".exe", A-Z lowered, a-z and 0-9 kept, anything else "-".
std::string identifierComponent(std::string_view exe);
// The app's identifier prefix, "game." and the component.
std::string bundleIdentifier(std::string_view exe);
}  // namespace GameModeIdentity

namespace GameModeApps {

inline constexpr std::string_view logName = "game-mode-apps.log";

// False while the app's own environment sets OMBREL_DATA_ROOT to a non-empty value (demo
// scenes, snapshots and tests), so those runs never register anything.
bool registrationAllowed();

std::optional<std::string> executableName(std::string_view exe);
// "lib/wine/game-mode.noindex" for an engine that declares "game-mode-noindex", else
// "lib/wine/game-mode".
std::string folderName(const std::filesystem::path& engine);
std::filesystem::path folder(const std::filesystem::path& engine);
std::optional<std::filesystem::path> appURL(const std::filesystem::path& engine,
                                            std::string_view exe);
// The app's "<resources>/game-entitlements.plist", nullopt when the app carries none.
std::optional<std::filesystem::path> entitlementsURL();

// Makes the game's wrapper, or finds a complete one in place, and returns its path. Throws
// OmbrelError (engineDamaged for a damaged wrapper the engine ships), the builder's and the
// file system's errors, and CancellationError.
std::filesystem::path make(
    const std::filesystem::path& engine, std::string_view exe, std::string_view title,
    const std::optional<std::string>& identifier = std::nullopt,
    const std::optional<std::filesystem::path>& entitlements = entitlementsURL(),
    std::stop_token stop = {});
bool isComplete(const std::filesystem::path& engine, std::string_view exe);
// Removes the app's wrapper from one engine; true when something was removed. A wrapper the
// engine ships is never touched.
bool remove(std::string_view exe, const std::filesystem::path& engine);
void registerApp(const std::filesystem::path& app);
void registerAll(const std::filesystem::path& engine);
// The ".app" entries of the engine's Game Mode folder (hidden ones left out), by name.
std::vector<std::filesystem::path> apps(const std::filesystem::path& engine);
bool isEngineOwned(const std::filesystem::path& engine, std::string_view name);

}  // namespace GameModeApps

}  // namespace ombrel
