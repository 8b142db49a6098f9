// The add-game actions of a demo model: fixed answers that touch nothing, so every step of
// the add-game sheet can be drawn from fixtures.
#pragma once

#include <memory>

#include "model/add_game_hooks.h"

namespace ombrel {

// The model's live actions, or the demo bundle for a demo model.
AddGameActions demoAddGameHooks(const std::shared_ptr<AppModel>& model);
// The demo bundle itself; its closures hold the model.
AddGameActions demoAddGameBundle(const std::shared_ptr<AppModel>& model);

}  // namespace ombrel
