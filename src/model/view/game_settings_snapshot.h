// How one game's settings snapshot is made: from a resolved game with the engine's features,
// or from what the model knows now. The record itself (GameSettingsSnapshot) lives with the
// setting keys, so that the presets below the model can read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compat/game_setting_key.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/preferences.h"
#include "engine/engine_features.h"

namespace ombrel {

class AppModel;

namespace GameSettingsSnapshots {

// The snapshot of a game: every key the game offers with its value, starting value, scope
// and lock. Callers that only ask which keys are offered pass no preferences and not
// running. The microphone and tuning facts stay absent.
GameSettingsSnapshot make(const Game& game, const EngineFeatures& features, bool running,
                          const std::optional<ArtChoice>& artwork, bool armed,
                          const GameLibrary& library, const Preferences* preferences);

// The engine feature a settings row needs before any game shows it; none for a row every
// engine offers (which a game may still leave out for facts of its own).
std::optional<std::string_view> engineFeatureOf(GameSettingKey key);

// Why the game can't record its performance with an engine of these features, in one
// sentence; none where it can. A store's game gets MangoHud's frame log only through the
// engine's per-game environment: set anywhere else, the store's client would pass it on to
// every process it starts.
std::optional<std::string> recordingUnavailable(const Game& game, const EngineFeatures& features);

// The snapshot as the model knows the game now, aliases followed; for an id the library
// does not know, the empty snapshot of that id. Main thread.
GameSettingsSnapshot build(const std::string& gameID, const AppModel& model);

}  // namespace GameSettingsSnapshots

}  // namespace ombrel
