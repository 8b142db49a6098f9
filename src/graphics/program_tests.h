// The questions about a game and about program names that the graphics configuration's
// decisions rest on: does the game take the DirectX 12 path or hide DirectX 12, is an
// anti-cheat known for it, which program names are its own, and is a program a store's
// client or launcher rather than a game.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/identifiers.h"
#include "core/store.h"
#include "engine/engine_features.h"

namespace ombrel {

struct Game;

namespace EngineSettingsCompiler {

// Each store's client and service programs.
const std::map<Store, std::vector<std::string>>& storeProcesses();
// Each store's programs with windows, installers included.
const std::map<Store, std::vector<std::string>>& storeWindowPrograms();
// Launchers of other stores that a game may be started through.
const std::vector<std::string>& storeLauncherPrograms();

// Try DirectX 12 is on, the engine declares "dxmt-d3d12-experimental" and the game is not
// known to be 32-bit.
bool triesDirectX12(const Game& game, const EngineFeatures& features);
// Hide DirectX 12 is on and the game does not try DirectX 12.
bool hidesDirectX12(const Game& game, const EngineFeatures& features);
// No anti-cheat in the report, and none named or watching in the profile.
bool noKnownAntiCheat(const Game& game);
// The main program, the process names, then, for a game that tries DirectX 12 by default,
// the Unreal Engine program its report names.
std::vector<std::string> programNames(const Game& game);
// The name, without regard to case, is in a store's client or window program list.
bool isStoreClientProgram(std::string_view name);
// One of the other stores' launchers, or "launcher.exe" inside a launcher's own bottle.
bool isStoreLauncherProgram(std::string_view name, const BottleID& bottle);
// A game without a main program, or whose main program is no store client or launcher.
bool isGameProgram(const Game& game);

}  // namespace EngineSettingsCompiler

}  // namespace ombrel
