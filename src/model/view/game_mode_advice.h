// The sentence on a game's Game Mode setting where GameMode would not apply to the game.
#pragma once

#include <optional>
#include <string>

#include "platform/game_mode.h"

namespace ombrel {

struct Game;

// Why the game would play without GameMode, in one sentence; none where GameMode applies or
// nothing is known yet. A game the app starts preloads GameMode's library, and a 32-bit
// game's processes load only a 32-bit copy of it; a store's game is registered by the app
// over the session bus, which needs no library, and `counted` is what the daemon made of
// that while it runs.
std::optional<std::string> gameModeAdvice(const std::optional<GameMode::Availability>& found,
                                          const Game& game,
                                          const std::optional<GameMode::NotCounted>& counted);

}  // namespace ombrel
