#include "model/view/game_mode_advice.h"

#include "base/unicode.h"
#include "base/utf8.h"
#include "core/game.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

// The daemon's own words, shown as they came only where they read as one short line.
std::optional<std::string> shownReason(const std::optional<std::string>& reason) {
  constexpr std::size_t longest = 160;
  if (!reason || reason->empty() || reason->size() > longest || !isValidUTF8(*reason) ||
      Unicode::hasControlCharacters(*reason))
    return std::nullopt;
  return reason;
}

}  // namespace

std::optional<std::string> gameModeAdvice(const std::optional<GameMode::Availability>& found,
                                          const Game& game,
                                          const std::optional<GameMode::NotCounted>& counted) {
  // In the order the launch decides: nothing without the service, a store's game registered
  // by its pid, no preload without the library, and the loader's own choice of copy in each
  // process.
  if (found && !found->reachable) {
    if (!found->daemon)
      return localized(
          "Not in effect: GameMode isn’t installed on this computer, so the game starts without "
          "it (the gamemode package provides it).");
    return localized(
        "Not in effect: GameMode is installed, but its service isn’t on this computer’s session "
        "bus, so the game starts without it.");
  }
  if (game.store) {
    if (!counted) return std::nullopt;
    if (!counted->refused)
      return localized(
          "Not in effect: GameMode’s service didn’t answer for this game, so it plays without "
          "it. It’s asked again when the service is back.");
    if (const std::optional<std::string> reason = shownReason(counted->reason))
      return localized(
          "Not in effect: GameMode’s service refused this game (“%@”), so it plays "
          "without it.",
          "", {*reason});
    return localized(
        "Not in effect: GameMode’s service refused this game, so it plays without it.");
  }
  if (!found) return std::nullopt;
  if (!found->library)
    return localized(
        "Not in effect: GameMode’s library isn’t installed, so the game starts without it "
        "(the libgamemodeauto0 package provides it).");
  if (game.compat && game.compat->is32Bit && !found->library32Bit)
    return localized(
        "Not in effect: this is a 32-bit game and GameMode’s 32-bit library isn’t installed, "
        "so the game starts without it (the libgamemodeauto0:i386 package provides it).");
  return std::nullopt;
}

}  // namespace ombrel
