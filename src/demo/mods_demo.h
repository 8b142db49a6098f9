// The mods that the mods scenes' games have: a mod loader chosen and found for one Steam game,
// none chosen for another and for an added game. Fixed values; no folder named here is read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/library_upkeep.h"
#include "model/view/view_state.h"

namespace ombrel::ModsDemo {

// Where Steam's games lie in the store's bottle as the scenes show it.
std::filesystem::path steamCommonFolder();

// "lethal-company", "repo" and "added-velvet-frontier"; none for every other id.
std::optional<GameModsState> modsState(const std::string& gameID);

// The base state whose one activity is Steam's quit countdown after "Dota 2" closed, with 24
// seconds of it left.
ViewState countdownState();

}  // namespace ombrel::ModsDemo
