// The sentence on a game's Game Mode setting where GameMode would not apply to the game.
#pragma once

#include <optional>
#include <string>

#include "platform/game_mode.h"

namespace ombrel {

// Why a game's launch would start it without GameMode, in one sentence; none where GameMode
// applies. A 32-bit game's processes load only a 32-bit copy of the library.
std::optional<std::string> gameModeAdvice(const GameMode::Availability& found, bool is32Bit);

}  // namespace ombrel
