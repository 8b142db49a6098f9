// Mod loaders beside a game (winhttp.dll, dinput8.dll, …) load through a per-program DLL
// override "native,builtin" under the game's program name, so only that program is affected.
// The override is refused where the name could hit other programs (a name another game of the
// bottle shares, store clients, launchers, helpers) and for games with anti-cheat or
// competitive online play. The names and their normalising live in core/mod_loaders.h.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/compat_entry_lookup.h"
#include "bottles/metalfx_listings.h"
#include "bottles/program_roles.h"
#include "bottles/registry_file.h"
#include "bottles/steam_categories_lookup.h"
#include "core/mod_loaders.h"

namespace ombrel {

struct Game;

namespace ModLoaders {

inline constexpr std::array<std::string_view, 1> defaultNames = {"winhttp"};
// The engine's own DLLs, never overridden.
inline constexpr std::array<std::string_view, 13> engineDLLs = {
    "d3d9", "d3d10",     "d3d10_1", "d3d10core", "d3d11", "d3d12",  "d3d12core",
    "dxgi", "winemetal", "nvngx",   "_nvngx",    "nvapi", "nvapi64"};
inline constexpr std::array<std::string_view, 4> competitiveProfiles = {
    "guild-wars-2", "master-duel", "darksouls3", "dark-souls-remastered"};
inline constexpr std::array<std::int64_t, 4> competitiveSteamApps = {440, 240, 550, 570};
inline constexpr std::array<std::string_view, 4> helperPrograms = {
    "agenthelper.exe", "unitycrashhandler64.exe", "unitycrashhandler32.exe",
    "crashreportclient.exe"};
inline constexpr std::string_view override = "native,builtin";

// What the rules ask of the subsystems above the bottles.
struct Lookups {
  std::shared_ptr<const CompatEntryLookup> compat;
  std::shared_ptr<const SteamCategoriesLookup> steamCategories;
  std::shared_ptr<const ProgramRoles> programs;
  std::shared_ptr<const MetalFXListings> metalFX;

  // The shared instances.
  static Lookups shared();
};

// dllNames() of the names, or defaultNames when that is empty.
std::vector<std::string> namesOrDefault(const std::vector<std::string>& names);

// The game's main program when a per-program override may target it: a key component ending
// in ".exe" that is no store client, launcher or helper program.
std::optional<std::string> program(const Game& game, const Lookups& lookups);

// A competitive profile or Steam app, or a MetalFX listing marked pvp.
bool isCompetitive(const Game& game, const Lookups& lookups);

// Whether loaders may be overridden for the game: its program is its own in the bottle, it has
// a compatibility report with no anti-cheat (nor does its profile or the database name one),
// it is not competitive, and a Steam game's categories are known and hold no online play.
// `catalog` is the Steam category table the caller preloaded; `offMain` lets the Steam
// lookup read the client's files.
bool isAllowed(const Game& game, const std::vector<Game>& games,
               const SteamCategoriesLookup::Table* catalog, bool offMain,
               const Lookups& lookups = Lookups::shared());

// The chosen loaders when the game is allowed them; empty otherwise.
std::vector<std::string> overrides(const Game& game, const std::vector<Game>& games,
                                   const SteamCategoriesLookup::Table* catalog, bool offMain,
                                   const Lookups& lookups = Lookups::shared());

// One "native,builtin" value per override under
// "HKEY_CURRENT_USER\Software\Wine\AppDefaults\<main program>\DllOverrides".
RegistryFile registryFile(const Game& game, const std::vector<Game>& games,
                          const SteamCategoriesLookup::Table* catalog, bool offMain,
                          const Lookups& lookups = Lookups::shared());

// Where loader DLLs would sit: the install folder, its Binaries/Win64, an Unreal project's
// Binaries/Win64, and the folder of a directly started program; without repeats.
std::vector<std::filesystem::path> folders(const Game& game);

// "Hero" of "Hero-Win64-Shipping.exe".
std::optional<std::string> unrealProject(std::string_view program);

// The known loaders with a DLL in one of the folders, in knownNames order.
std::vector<std::string> found(
    const std::vector<std::filesystem::path>& folders,
    const std::function<bool(const std::filesystem::path&)>& exists = {});

}  // namespace ModLoaders

}  // namespace ombrel
