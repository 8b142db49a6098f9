// A game's mod-loader DLLs as the settings sheet shows and changes them, and the warm-up of
// the facts the sheet's rows read without waiting.
#include "base/log.h"
#include "bottles/bottle_environment.h"
#include "bottles/mod_loaders.h"
#include "graphics/metalfx_upscaling.h"
#include "model/app_model.h"

namespace ombrel {

namespace {

// Reads and writes the mod-loader choice kept in a game's settings. modsState reports it for
// display, and setMods filters a new choice and stores it in one library edit; both rely on this
// one eligibility check. warmSettingsFacts stands apart: a worker refreshes slower facts and then
// calls back through the main queue.
bool takesMods(const Game& game, const GameLibrary& library) {
  return ModLoaders::isAllowed(game, library.games(game.bottle), nullptr, false);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ",";
    out += name;
  }
  return out;
}

}  // namespace

std::optional<GameModsState> AppModel::modsState(const std::string& gameID) const {
  const Game* game = library->game(GameID{gameID});
  if (!game || !takesMods(*game, library.get())) return std::nullopt;
  // Set only for a game without a store, and only when WINEDLLOVERRIDES is still there after the
  // environment has been filtered.
  const bool typed = !game->store && EngineSettingsCompiler::allowedEnvironment(
                                         game->settings.environment)
                                         .contains("WINEDLLOVERRIDES");
  return GameModsState{.gameID = gameID,
                       .chosen = game->settings.modLoaders,
                       .folders = ModLoaders::folders(*game),
                       .found = std::nullopt,
                       .typedOverrides = typed};
}

void AppModel::setMods(const std::optional<std::vector<std::string>>& names,
                       const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // Only the known loader names survive: a typed name never becomes an override of some
  // other DLL of the game's program.
  const std::vector<std::string> loaders =
      ModLoaders::dllNames(names.value_or(std::vector<std::string>{}));
  // An empty list skips this check, so a choice can still be cleared for a game that no longer
  // takes mods.
  if (!loaders.empty() && !takesMods(*game, library.get())) return;
  const std::string id = game->id.rawValue;
  editLibrary([&](LibraryFile& file) {
    GameSettings stored = file.settingsFor(id);
    // No choice is stored as no value, not as an empty list.
    if (loaders.empty())
      stored.modLoaders.reset();
    else
      stored.modLoaders = loaders;
    file.setSettings(stored, id);
  });
  Log::info("model", "mods.changed", {{"game", gameID}, {"loaders", joined(loaders)}});
}

void AppModel::warmSettingsFacts(const std::string& gameID, std::function<void()> done) {
  assertMain();
  const Game* game = library->game(GameID{gameID});
  if (!game) {
    // An unknown game still answers, at once and before this returns, so the caller isn't left
    // waiting.
    if (done) done();
    return;
  }
  // The game is captured by value, because the pointer leads into a library that may be replaced
  // while the worker runs.
  spawn([weak = weak_from_this(), main = setup_.main, game = *game,
         categories = UpkeepSeams::live(upkeep).warmSteamCategories,
         done = std::move(done)](std::stop_token) mutable {
    MetalFXUpscaling::refreshDLSSFile(game);
    const bool steam = game.launch && std::holds_alternative<LaunchMethod::Steam>(game.launch->value);
    if (steam && game.steamAppID) categories(game);
    main->post([weak, done = std::move(done)] {
      if (weak.lock() && done) done();
    });
  });
}

}  // namespace ombrel
