#include "model/view/game_mode_advice.h"

#include "core/game.h"
#include "core/localizer.h"

namespace ombrel {

std::optional<std::string> gameModeAdvice(const GameMode::Availability& found, const Game& game) {
  // In the order the launch decides: nothing without the service, a store's game registered
  // by its pid, no preload without the library, and the loader's own choice of copy in each
  // process.
  if (!found.reachable)
    return localized(
        "Not in effect: GameMode’s service can’t be reached on this computer’s session bus, "
        "so the game starts without it (the gamemode package provides it).");
  if (game.store) return std::nullopt;
  if (!found.library)
    return localized(
        "Not in effect: GameMode’s library isn’t installed, so the game starts without it "
        "(the libgamemodeauto0 package provides it).");
  if (game.compat && game.compat->is32Bit && !found.library32Bit)
    return localized(
        "Not in effect: this is a 32-bit game and GameMode’s 32-bit library isn’t installed, "
        "so the game starts without it (the libgamemodeauto0:i386 package provides it).");
  return std::nullopt;
}

}  // namespace ombrel
