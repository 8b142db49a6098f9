// The environment layers of a Windows program that come from its games: one game's own
// entries from its tuning profile and settings, the entries all games of a bottle share
// (mouse-look programs, DLL overrides, canvas modes), and the player's
// own variables that may pass. The bottle assembles the full environment from these.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/bottle_environment.h"
#include "engine/engine_features.h"

namespace ombrel {

struct Game;

namespace EngineSettingsCompiler {

using Environment = std::map<std::string, std::string>;

// The profile's environment (as far as the per-game file accepts it), the cs2.exe canvas
// rules, WINENCPU and MTL_HUD_ENABLED.
Environment environment(const Game& game);
// Exactly WINEMAC_MOUSELOOK and WINEDLLOVERRIDES.
Environment bottleEnvironment(const std::vector<Game>& games, const EngineFeatures& features);
// The same, plus WINEMAC_CANVAS_MODES when every game uses the canvas and the engine gates it.
Environment playEnvironment(const std::vector<Game>& games, const EngineFeatures& features);

// The profile has usesCanvas on, or the settings have the full-screen canvas on.
bool usesCanvas(const Game& game);

// The player's variables that may pass are allowedEnvironment() and its two rules
// (bottles/bottle_environment.h).

// Not empty, no ";" or ",", no control character.
bool isListName(std::string_view name);
// The names without those equal to an earlier one without regard to case.
std::vector<std::string> uniqueIgnoringCase(const std::vector<std::string>& names);

}  // namespace EngineSettingsCompiler

}  // namespace ombrel
