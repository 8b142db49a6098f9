// The words of the settings other players use for a game: the card's sentence, each
// setting's name and value, the one-line summary, the line shown once they are in use, and
// the note that changed settings are shared as counts only. Also where the page shows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compat/game_setting_key.h"
#include "core/game_item.h"
#include "model/ports/player_settings.h"
#include "model/view/issue.h"

namespace ombrel::PlayerSettingsCopy {

inline constexpr const char* title = "Settings other players use";
inline constexpr const char* useLabel = "Use These Settings";
inline constexpr const char* notNowLabel = "Not Now";
inline constexpr const char* notNowHelp = "Hides these suggestions for this game.";
inline constexpr const char* usingLine = "Using settings from other players.";
inline constexpr const char* undoLabel = "Undo";
inline constexpr const char* hideHelp = "Hide this line. The settings stay.";
inline constexpr const char* hideLabel = "Hide the line about settings from other players";

std::string useHelp(const std::string& title);
std::string undoHelp(const std::string& title);
std::string sharingNote();
// "12 players who said Hades ran well use these."
std::string sentence(std::int64_t players, const std::string& title, std::size_t rows);
std::string settingName(GameSettingKey key);
// "On", "60 fps", "Quality"; empty for a value the card has no words for.
std::string valueText(const PlayerSettingsOffer::Row& row);
std::string rowLabel(const std::string& name, const std::string& value, bool experimental);
// Each row's label, joined with ", ".
std::string summary(const std::vector<PlayerSettingsOffer::Row>& rows);
bool isExperimental(GameSettingKey key);
// The smallest player count among the rows; 0 without rows.
std::int64_t fewestPlayers(const PlayerSettingsOffer& offer);

// The offer the card shows: rows for this installed, playable game, no issue on the page and
// no game waiting for its store, starting or playing.
std::optional<PlayerSettingsOffer> shownOffer(const std::optional<PlayerSettingsOffer>& offer,
                                              const GameItem& game,
                                              const std::vector<GameItem>& games,
                                              const std::optional<Issue>& issue);
// The reminder that the game runs with settings from other players.
bool showsLine(const std::optional<PlayerSettingsOffer>& offer, const GameItem& game);

}  // namespace ombrel::PlayerSettingsCopy
