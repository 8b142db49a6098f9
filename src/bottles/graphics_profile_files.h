// The graphics layer's profile files: one per bottle in the data root's "dxmt" folder, made
// from the engine's base profile and the settings of the bottle's games, and pointed at by
// DXMT_CONFIG_FILE in the bottle's environments. Also the clean-up of the older shared
// "dxmt.conf" at the data root, which sessions started before per-bottle profiles may still
// read, and the withdrawal of MetalFX keys from a bottle's profile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bottles/bottle_services.h"
#include "core/identifiers.h"

namespace ombrel {

struct Game;
struct Preferences;
struct Resolution;

namespace EngineSettingsCompiler {

// The MetalFX keys of a profile, compared without regard to case.
inline constexpr std::string_view metalFXKeys[] = {"dxgi.metalfxDLSS", "dxmt.ngxD3D12"};

// The key of a profile line: after any leading "=", the text up to the next "=" (or the
// line's end), trimmed of blanks and tabs.
std::string keyOfLine(std::string_view line);
// The text split at line feeds without the lines whose key is a MetalFX key, joined with
// line feeds.
std::string withoutMetalFXKeys(std::string_view text);
// The same, but only inside the sections headed by one of the programs (without regard to
// case); lines before the first header stay.
std::string withoutMetalFXKeys(std::string_view text, const std::vector<std::string>& programs);

}  // namespace EngineSettingsCompiler

namespace DXMTConfig {

// The data root's "dxmt" folder.
std::filesystem::path folder();

// The engine's "config/dxmt.conf". Throws OmbrelError (engineDamaged) when it can't be read
// as UTF-8 or lacks the engine's "[Overwatch.exe]" section.
std::string baseProfile(const std::filesystem::path& engine);

// What update() works with besides its inputs; the defaults are the app's own.
struct Surroundings {
  std::filesystem::path folder = DXMTConfig::folder();
  // The shared profile to clean up; nullopt leaves it alone.
  std::optional<std::filesystem::path> sharedProfile = defaultSharedProfile();
  // Whether a running session may still read the shared profile; sharedStillRead() when
  // empty.
  std::function<bool()> sharedStillRead;
  // Whether the bottle's folder still exists; its folder under the bottles folder when empty.
  std::function<bool(const BottleID&)> bottleExists;
  // Fits a full-screen size to the main display; Resolution::fittedToMainDisplay when empty.
  std::function<Resolution(std::int64_t width, std::int64_t height)> fit;
  // The size for a stored size that is no offered one; Resolution::defaultFullscreen() when
  // absent.
  std::optional<std::pair<std::int64_t, std::int64_t>> defaultSize;

  static std::optional<std::filesystem::path> defaultSharedProfile();
};

// Writes the bottle's profile, then rewrites those of the other bottles that still exist
// and removes those of bottles that are gone, then cleans up the shared profile. Throws
// baseProfile()'s error (nothing written) and the file error when the folder can't be made or
// this bottle's profile can't be written; what goes wrong with other files is only logged.
void update(const std::filesystem::path& engine, const Preferences& preferences,
            const std::vector<Game>& games, const PowerState& power, const BottleID& bottle,
            const BottleServices& services, const Surroundings& surroundings = {});

// True when a running Wine session of any bottle may still read the shared profile.
bool sharedStillRead(const BottleServices& services);

// True unless the saved session proves that it was started with the bottle's own profile.
bool readsShared(const BottleID& bottle,
                 const std::optional<std::map<std::string, std::string>>& saved,
                 const BottleServices& services);

// While a session may read the shared profile, rewrites it (from the text, else from what it
// holds) without the MetalFX keys; otherwise, or when that fails, removes it. Nothing when
// there is no such file. Never throws; outcomes are logged.
void cleanShared(const std::filesystem::path& location, bool stillRead,
                 const std::optional<std::string>& text);
// The start-up form: the data root's shared profile, with sharedStillRead().
void cleanShared(const BottleServices& services);

// Removes the MetalFX keys from the programs' sections of the bottle's profile in the folder.
// Never throws; outcomes are logged.
void withdrawMetalFX(const std::vector<std::string>& programs, const BottleID& bottle,
                     const std::filesystem::path& folder = DXMTConfig::folder());

}  // namespace DXMTConfig

}  // namespace ombrel
