/*
 * Compares the games before a rebuild with the library after it. A first pass collects a key for
 * each program upscaling still applies to; a second walks the earlier games and lists, per bottle,
 * the programs whose game lost it and whose key isn't among those.
 */
#include "model/metalfx_withdrawals.h"

#include <algorithm>
#include <set>

#include <cctype>
#include "graphics/metalfx_upscaling.h"

namespace ombrel::ModelMetalFX {

namespace {
std::string lower(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}
}  // namespace

std::map<std::string, std::vector<std::string>> withdrawals(const std::vector<Game>& previous,
                                                            const GameLibrary& library,
                                                            const EngineFeatures& features,
                                                            const Applies& given) {
  std::map<std::string, std::vector<std::string>> plan;
  if (!features.contains(EngineFeature::metalFXDLSSExperimental)) return plan;
  // The fallback lambda holds references to the arguments, which is fine because it isn't kept
  // past this call.
  const Applies applies = given ? given : [&](const Game& game, const std::vector<Game>& games) {
    return MetalFXUpscaling::isActive(game, games, features);
  };
  const std::vector<Game>& now = library.games();
  std::set<std::string> keep;
  for (const Game& game : now)
    if (game.mainExe && applies(game, now))
      keep.insert(game.bottle.rawValue() + "/" + lower(*game.mainExe));
  for (const Game& game : previous) {
    if (!applies(game, previous)) continue;
    if (const Game* still = library.game(game.id); still && applies(*still, now)) continue;
    // Another game with the same bottle and program still needs the setting: if two entries had
    // Game.exe and game.exe and one still has upscaling, nothing is listed.
    if (!game.mainExe || keep.contains(game.bottle.rawValue() + "/" + lower(*game.mainExe)))
      continue;
    std::vector<std::string>& names = plan[game.bottle.rawValue()];
    const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return lower(name) == lower(*game.mainExe);
    });
    if (!listed) names.push_back(*game.mainExe);
  }
  return plan;
}

}  // namespace ombrel::ModelMetalFX
