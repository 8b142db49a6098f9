// The game settings sheet and its dialogs as the demo scenes show them: a fixed snapshot of a
// fixture game, edited in place and never the player's data.
#pragma once

#include <optional>

#include "demo/demo_scene.h"
#include "model/view/view_state.h"
#include "ui/settings/game_settings_editor.h"

namespace ombrel::DemoGameSettings {

enum class Dialog { none, metalfx, remove, reset };

// A snapshot of the game with a setting of every tab, some changed from the profile.
GameSettingsSnapshot snapshot(const GameItem& game);
// The sheet on a tab of the state's selected game, with a dialog over it.
DemoRootKind sheet(const ViewState& state, GameSettingsSection section, Dialog dialog,
                   std::optional<GameSettingKey> marked = std::nullopt);

}  // namespace ombrel::DemoGameSettings
