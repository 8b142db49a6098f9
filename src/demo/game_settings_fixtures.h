// The fixed data behind the game settings scenes and the topics that show a game's settings:
// four extra games the player added or owns on Steam, the base state with three of them, the
// settings snapshots that each put one section of the sheet into a telling state, the display
// facts, a microphone status, an offer of other players' settings and two performance
// captures. Nothing here reads the player's data, the disk or the clock. Plain C++.
#pragma once

#include <optional>
#include <string>

#include "compat/game_setting_key.h"
#include "compat/game_settings_preset.h"
#include "core/game_item.h"
#include "model/ports/performance_records.h"
#include "model/ports/player_settings.h"
#include "model/view/view_state.h"
#include "platform/voice_mic_status.h"
#include "ui/settings/game_settings_editor.h"

namespace ombrel::GameSettingsFixtures {

// The catalogue's games the snapshots are of: Overwatch on Battle.net, and a Steam game whose
// frame rate is capped.
inline constexpr const char* overwatchID = "overwatch-2";
inline constexpr const char* cappedGameID = "cyberpunk-2077";

GameItem hollowGarden();
GameItem velvetFrontier();
GameItem monsterHunterWilds();
GameItem monsterHunterRise();

// The base state with Hollow Garden, Velvet Frontier and Monster Hunter Wilds after the
// catalogue's games, and this id selected whether or not a game has it.
ViewState stateWithAddedGames(const std::string& selected);

GameSettingsSnapshot snapshot();
GameSettingsSnapshot fallout4Snapshot();
GameSettingsSnapshot rawClicksSnapshot();
GameSettingsSnapshot voiceSnapshot(bool on);
GameSettingsSnapshot canvasSnapshot(Upscaling upscaling);
GameSettingsSnapshot hollowGardenSnapshot();
GameSettingsSnapshot graphicsSnapshot(Upscaling upscaling, bool tryDirectX12);
GameSettingsSnapshot directX12OnlySnapshot(bool tryDirectX12);
GameSettingsSnapshot dlssSnapshot(bool on);
GameSettingsSnapshot dlssBlockedSnapshot();
// None: the player's own mix.
GameSettingsSnapshot presetSnapshot(std::optional<GameSettingsPreset> preset);
GameSettingsSnapshot playersSnapshot();
GameSettingsSnapshot playersAppliedSnapshot();
GameSettingsSnapshot advancedSnapshot();
GameSettingsSnapshot monsterHunterRiseSnapshot();

PlayerSettingsOffer playerSettingsOffer();

const GameSettingsContext& context();
const VoiceMicStatus& microphones();

RecordedCapture latestCapture();
RecordedCapture previousCapture();

}  // namespace ombrel::GameSettingsFixtures
