// One game of the library as its row in the snapshot: state, main button, support, art,
// play time, bring-over facts and the times of a running game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/game.h"
#include "core/game_item.h"
#include "model/view/build_context.h"

namespace ombrel::GameRows {

// The row of one resolved game.
GameItem item(const Game& game, const ViewState::Context& context);

// The Steam app id the game's row and run reports are filed under: its own id, else its
// profile's first, else the number after "steam:" in its id; only ids above 0.
std::optional<std::int64_t> reportSteamAppID(const Game& game);

// Where the cover comes from: the stored choice, else the Steam art of a Steam game when
// Steam artwork is on, else the drawn label.
GameItem::Art artSource(const Game& game, bool steamArtwork);

}  // namespace ombrel::GameRows
