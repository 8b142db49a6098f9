// A bottle's Windows system files come from the engine that set it up; when the engine in use
// changes, they go stale. This decides whether they still match the engine, updates them
// through the engine's own prefix update when they don't, and records the result in the
// marker "ombrel-windows-files" in the prefix (the engine's runtime.json digest).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bottles/metalfx_staging.h"
#include "bottles/program_runner.h"
#include "platform/clock.h"

namespace ombrel {

struct Bottle;
struct BottleServices;
struct Game;
struct Preferences;
class EngineFeatures;

namespace WindowsFiles {

// The files already match the engine; only the digest has to be recorded.
struct Record {
  std::string digest;
  bool operator==(const Record&) const = default;
};
// Nothing to do.
struct Current {
  bool operator==(const Current&) const = default;
};
// The files must be updated.
struct Stale {
  bool operator==(const Stale&) const = default;
};
using Verdict = std::variant<Record, Current, Stale>;

inline constexpr std::string_view markerName = "ombrel-windows-files";

// Engine-relative path and prefix-relative path of each file compared, in order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> sentinels = {{
    {"lib/wine/x86_64-windows/ntdll.dll", "drive_c/windows/system32/ntdll.dll"},
    {"lib/wine/x86_64-windows/kernelbase.dll", "drive_c/windows/system32/kernelbase.dll"},
    {"lib/wine/x86_64-windows/kernel32.dll", "drive_c/windows/system32/kernel32.dll"},
    {"lib/wine/x86_64-windows/user32.dll", "drive_c/windows/system32/user32.dll"},
    {"lib/wine/i386-windows/ntdll.dll", "drive_c/windows/syswow64/ntdll.dll"},
    {"lib/wine/x86_64-windows/nvapi64.dll", "drive_c/windows/system32/nvapi64.dll"},
    {"lib/wine/x86_64-windows/nvngx.dll", "drive_c/windows/system32/nvngx.dll"},
    {"lib/wine/x86_64-windows/_nvngx.dll", "drive_c/windows/system32/_nvngx.dll"},
}};

// Time limits of the four runs of an update.
inline constexpr std::chrono::seconds updateTimeout{300};
inline constexpr std::chrono::seconds waitTimeout{120};
inline constexpr std::chrono::seconds queryTimeout{120};

// Told the update's title before it starts.
using Progress = std::function<void(const std::string& title)>;

// What an update needs besides the bottle; the defaults are the live ones.
struct Tools {
  ProgramRunner run = shellRunner();
  const MetalFXStaging* staging = &MetalFXStaging::live();
  Clock* clock = &Clock::system();
};

// <prefix>/ombrel-windows-files
std::filesystem::path markerURL(const Bottle& bottle);

// True when every sentinel file present in the engine has a byte-identical copy in the
// bottle; a sentinel the engine lacks is skipped.
bool filesMatch(const Bottle& bottle, const std::filesystem::path& engine);

// The marker against the runtime.json digest; without either, the sentinel files decide
// (and a MetalFX staging in the prefix always makes the files stale).
Verdict check(const Bottle& bottle, const std::filesystem::path& engine,
              const MetalFXStaging& staging = MetalFXStaging::live());

// Records a matching digest, or updates stale files unless the bottle's Wine server runs
// (a later refresh, after the session, does it). Fails only by cancellation.
void refresh(const Bottle& bottle, const std::filesystem::path& engine,
             const Preferences& preferences, const BottleServices& services,
             const Progress& progress = {}, std::stop_token stop = {}, const Tools& tools = {});

// Runs the engine's prefix update unless the server runs; true when the files were
// refreshed and now match. Fails only by cancellation.
bool update(const Bottle& bottle, const std::filesystem::path& engine,
            const Preferences& preferences, const BottleServices& services,
            const Progress& progress = {}, std::stop_token stop = {}, const Tools& tools = {});

// A launch's MetalFX step, which swaps the same files: for a game whose MetalFX upscaling is
// active, stage the engine's DLLs (`inUse`: other programs run in the bottle) and log
// "metalfx.staged" when a new staging went in; otherwise, unless the bottle is `busy`, put the
// bottle's own files back. Throws what the staging throws.
void prepareMetalFX(const Bottle& bottle, const Game& game, const std::filesystem::path& engine,
                    const EngineFeatures& features, bool busy, bool inUse,
                    const BottleServices& services,
                    const MetalFXStaging& staging = MetalFXStaging::live());

}  // namespace WindowsFiles

}  // namespace ombrel
