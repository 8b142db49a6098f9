/*
 * Builds environment entries for one game and for the games of a bottle. environment() lays a
 * game's settings over its filtered profile, so a setting written later wins over the profile's
 * value. playEnvironment() extends the result of bottleEnvironment(), and nothing is kept between
 * calls.
 */
#include "graphics/launch_environment.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "core/game.h"
#include "graphics/dll_overrides.h"
#include "graphics/game_environment.h"

namespace ombrel::EngineSettingsCompiler {

namespace {

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

// The main programs of the chosen games that can stand in a list, each once.
std::vector<std::string> listNames(const std::vector<Game>& games,
                                   const std::function<bool(const Game&)>& chosen) {
  std::vector<std::string> names;
  for (const Game& game : games) {
    // A name holding ";" or "," would read as two entries once joined, so isListName() drops it
    // here.
    if (game.mainExe && chosen(game) && isListName(*game.mainExe)) names.push_back(*game.mainExe);
  }
  return uniqueIgnoringCase(names);
}

}  // namespace

bool isListName(std::string_view name) {
  return !name.empty() && name.find_first_of(";,") == std::string_view::npos &&
         !Unicode::hasControlCharacters(name);
}

std::vector<std::string> uniqueIgnoringCase(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    // The first spelling wins: "Game.exe" followed by "game.EXE" leaves only "Game.exe", in the
    // order of the input.
    if (seen.insert(Unicode::lowercased(name)).second) kept.push_back(name);
  }
  return kept;
}

Environment environment(const Game& game) {
  Environment entries =
      game.profile ? GameEnvironment::filtered(game.profile->environment) : Environment{};
  if (game.mainExe && Unicode::lowercased(*game.mainExe) == "cs2.exe") {
    // Both are erased first so that a profile can't set them for this program; only the settings
    // below can bring the mode set back.
    entries.erase("DXMT_CANVAS_MODESET");
    entries.erase("DXMT_CANVAS_CS2_LIMIT");
    if (game.settings.fullscreenCanvas && game.settings.upscaling == Upscaling::off) {
      entries["DXMT_CANVAS_MODESET"] = "1";
    }
  }
  // An absent limit or one below 1 writes nothing, which leaves a value from the profile standing.
  if (game.settings.cpuLimit && *game.settings.cpuLimit >= 1) {
    entries["WINENCPU"] = std::to_string(*game.settings.cpuLimit);
  }
  if (game.settings.performanceHUD) entries["MTL_HUD_ENABLED"] = "1";
  return entries;
}

bool usesCanvas(const Game& game) {
  return (game.profile && game.profile->usesCanvas) || game.settings.fullscreenCanvas;
}

Environment bottleEnvironment(const std::vector<Game>& games, const EngineFeatures& features) {
  Environment entries;
  entries["WINEMAC_MOUSELOOK"] =
      joined(listNames(games, [](const Game& game) { return game.settings.rawMouse; }), ";");
  entries["WINEDLLOVERRIDES"] = dllOverrides(games, features);
  return entries;
}

Environment playEnvironment(const std::vector<Game>& games, const EngineFeatures& features) {
  Environment entries = bottleEnvironment(games, features);
  // all_of is true for an empty list, so without the empty() check no games at all would turn the
  // modes on.
  if (features.contains(EngineFeature::canvasModesGate) && !games.empty() &&
      std::all_of(games.begin(), games.end(), usesCanvas)) {
    entries["WINEMAC_CANVAS_MODES"] = "1";
  }
  return entries;
}

}  // namespace ombrel::EngineSettingsCompiler
