// The games the look and mods scenes show that the shipped catalogue has no profile for:
// Sekiro, Guild Wars 2, Deadlock, Lethal Company and R.E.P.O., each as an installed game of
// the library. Fixed values.
#pragma once

#include <optional>
#include <string>

#include "model/view/view_state.h"

namespace ombrel::LookGames {

// None for an id not named above.
std::optional<GameItem> game(const std::string& id);

// The state with the game of this id after its games, unless it has one of that id already.
ViewState with(ViewState state, const std::string& id);

}  // namespace ombrel::LookGames
