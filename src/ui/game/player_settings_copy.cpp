/*
 * Supplies the wording for suggested player settings and decides when they may be shown.
 * settingName and valueText feed rowLabel, and summary joins those labels into one text.
 * shownOffer requires an offer with rows, while showsLine requires an applied offer without any,
 * so the card and the line can't both be due for the same offer.
 */
#include "ui/game/player_settings_copy.h"

#include <algorithm>
#include <set>

#include "core/game_settings.h"
#include "core/localizer.h"
#include "model/run_settings_summary.h"

namespace ombrel {
namespace {

// Being installed isn't enough: the game's main action must also be to play, so an installed game
// that offers something else first gets neither card nor line.
bool installedToPlay(const GameItem& game) {
  return game.state.is<GameState::Installed>() && game.primary.kind == PrimaryAction::Kind::play;
}

bool waitsStartsOrPlays(const GameItem& game) {
  return game.state.is<GameState::WaitingForStore>() || game.state.is<GameState::Starting>() ||
         game.state.is<GameState::Playing>();
}

}  // namespace

std::string PlayerSettingsCopy::useHelp(const std::string& title) {
  return localized("Changes these settings for %@ from its next start. You can undo it.", "",
                   {title});
}

std::string PlayerSettingsCopy::undoHelp(const std::string& title) {
  return localized("Puts back the settings %@ had before.", "", {title});
}

std::string PlayerSettingsCopy::sharingNote() {
  return localized(
      "Settings you changed may be shown to other players as a suggestion, as counts only, "
      "never with anything about you.");
}

std::string PlayerSettingsCopy::sentence(std::int64_t players, const std::string& title,
                                         std::size_t rows) {
  if (rows == 1)
    return localized("%@ players who said %@ ran well use this setting.", "",
                     {std::to_string(players), title});
  return localized("%@ players who said %@ ran well use these.", "",
                   {std::to_string(players), title});
}

// A key without a summary name shows its raw value, untranslated, so the row still has a name.
std::string PlayerSettingsCopy::settingName(GameSettingKey key) {
  if (const std::optional<std::string> name = RunSettingsSummary::name(key))
    return localized(*name);
  return std::string(rawValue(key));
}

// The stored type picks the case, and for numbers and text the key must fit too. A frame rate
// limit of 60 reads "60 fps", 0 reads "Off"; an upscaling value that isn't recognized is shown as
// stored. Other combinations give an empty text, so a new kind of setting needs its own case here.
std::string PlayerSettingsCopy::valueText(const PlayerSettingsOffer::Row& row) {
  const auto& value = row.value.value;
  if (const bool* flag = std::get_if<bool>(&value)) return localized(*flag ? "On" : "Off");
  if (const auto* number = std::get_if<std::int64_t>(&value);
      number && row.key == GameSettingKey::frameRateLimit) {
    if (*number < 1) return localized("Off");
    return localized("%@ fps", "", {std::to_string(*number)});
  }
  if (const auto* text = std::get_if<std::string>(&value);
      text && row.key == GameSettingKey::upscaling) {
    if (const std::optional<Upscaling> choice = upscaling::fromRaw(*text))
      return localized(upscaling::title(*choice));
    return *text;
  }
  return {};
}

std::string PlayerSettingsCopy::rowLabel(const std::string& name, const std::string& value,
                                         bool experimental) {
  return name + (experimental ? localized(" (experimental): ") : localized(": ")) + value;
}

std::string PlayerSettingsCopy::summary(const std::vector<PlayerSettingsOffer::Row>& rows) {
  std::string joined;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) joined += localized(", ");
    joined += rowLabel(settingName(rows[i].key), valueText(rows[i]), isExperimental(rows[i].key));
  }
  return joined;
}

bool PlayerSettingsCopy::isExperimental(GameSettingKey key) {
  using K = GameSettingKey;
  // One list decides both the tag in the row and the word in its label, so the two agree.
  static const std::set<GameSettingKey> experimental{K::fullscreenCanvas, K::upscaling,
                                                     K::tryDirectX12,     K::rawClicks,
                                                     K::metalfxDLSS,      K::frameGeneration};
  return experimental.contains(key);
}

std::int64_t PlayerSettingsCopy::fewestPlayers(const PlayerSettingsOffer& offer) {
  // front() on an empty vector is undefined, hence the early 0. Counts of 40, 25 and 31 give 25.
  if (offer.rows.empty()) return 0;
  std::int64_t fewest = offer.rows.front().players;
  for (const auto& row : offer.rows) fewest = std::min(fewest, row.players);
  return fewest;
}

std::optional<PlayerSettingsOffer> PlayerSettingsCopy::shownOffer(
    const std::optional<PlayerSettingsOffer>& offer, const GameItem& game,
    const std::vector<GameItem>& games, const std::optional<Issue>& issue) {
  if (!offer || offer->rows.empty() || offer->gameID != game.id || issue) return std::nullopt;
  if (!installedToPlay(game)) return std::nullopt;
  // Looks at all the games, not just this one: a single game that waits, starts or plays holds the
  // offer back.
  if (std::any_of(games.begin(), games.end(), waitsStartsOrPlays)) return std::nullopt;
  return offer;
}

bool PlayerSettingsCopy::showsLine(const std::optional<PlayerSettingsOffer>& offer,
                                   const GameItem& game) {
  // Unlike shownOffer, this ignores other games and any issue, so the line stays while another
  // game runs.
  return offer && offer->applied && offer->rows.empty() && offer->gameID == game.id &&
         installedToPlay(game);
}

}  // namespace ombrel
