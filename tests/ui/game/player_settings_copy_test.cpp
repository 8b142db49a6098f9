/*
 * Checks the texts that offer a player the settings others use for a game, and the rules for when
 * the offer's card and the line after applying it may show. row() builds one offered setting and
 * item() one game in a chosen state. The text tests go from single names and values to a whole
 * label and then to the joined summary. The placement test starts from an offer that is shown and
 * changes its circumstances case by case, so each expected absence points to a reason.
 */
#include "ui/game/player_settings_copy.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Row = PlayerSettingsOffer::Row;

// The line falls back to the raw name of the key, which the table test prints when a check fails,
// so a failure names its setting. Ten players is a filler for tests where the number doesn't
// matter.
Row row(GameSettingKey key, GameSettingValue value, std::int64_t players = 10,
        std::string line = "") {
  return Row{key, std::move(value), line.empty() ? std::string(rawValue(key)) : line, players};
}

TEST(PlayerSettingsCopyText, SentenceByRowCountWithTheFewestPlayers) {
  // The last argument is the number of settings, not of players: 1 gives "this setting", 3 gives
  // "these".
  EXPECT_EQ(PlayerSettingsCopy::sentence(12, "Hades", 1),
            "12 players who said Hades ran well use this setting.");
  EXPECT_EQ(PlayerSettingsCopy::sentence(7, "Hades", 3),
            "7 players who said Hades ran well use these.");
  // The rows have 14, 9 and 21 players, and the smallest count, 9, is the one that holds for each
  // of them. An offer without rows gives 0, so the empty list must be handled before looking for a
  // minimum.
  PlayerSettingsOffer offer{"g", {row(GameSettingKey::rawMouse, GameSettingValue::boolean(true), 14),
                                  row(GameSettingKey::frameRateLimit, GameSettingValue::integer(60), 9),
                                  row(GameSettingKey::upscaling, GameSettingValue::text("quality"), 21)}};
  EXPECT_EQ(PlayerSettingsCopy::fewestPlayers(offer), 9);
  EXPECT_EQ(PlayerSettingsCopy::fewestPlayers(PlayerSettingsOffer{"g", {}, true}), 0);
  EXPECT_EQ(PlayerSettingsCopy::useHelp("Hades"),
            "Changes these settings for Hades from its next start. You can undo it.");
  EXPECT_EQ(PlayerSettingsCopy::undoHelp("Hades"), "Puts back the settings Hades had before.");
}

TEST(PlayerSettingsCopyText, NamesValuesAndLabels) {
  using K = GameSettingKey;
  struct Case {
    Row row;
    std::string name;
    std::string value;
    std::string label;
  };
  // Known values get a readable name, while an unknown one such as "ultra" is shown as it is. A
  // frame rate limit of 0 means "Off", not "0 fps". CPU cores, environment variables and launch
  // options have a name but no value text, so their labels end after the colon. A key with no name
  // of its own, here title, falls back to its raw name.
  const Case cases[] = {
      {row(K::rawMouse, GameSettingValue::boolean(true)), "Raw mouse input", "On",
       "Raw mouse input: On"},
      {row(K::hideDX12, GameSettingValue::boolean(false)), "Use DirectX 11", "Off",
       "Use DirectX 11: Off"},
      {row(K::upscaling, GameSettingValue::text("quality")), "Upscaling", "Quality",
       "Upscaling (experimental): Quality"},
      {row(K::upscaling, GameSettingValue::text("ultra")), "Upscaling", "ultra",
       "Upscaling (experimental): ultra"},
      {row(K::frameRateLimit, GameSettingValue::integer(0)), "Frame rate limit", "Off",
       "Frame rate limit: Off"},
      {row(K::frameRateLimit, GameSettingValue::integer(60)), "Frame rate limit", "60 fps",
       "Frame rate limit: 60 fps"},
      {row(K::cpuLimit, GameSettingValue::integer(4)), "CPU cores", "", "CPU cores: "},
      {row(K::environment, GameSettingValue::pairs({{"A", "1"}})), "Environment variables", "",
       "Environment variables: "},
      {row(K::arguments, GameSettingValue::text("-dx11")), "Launch options", "", "Launch options: "},
      {row(K::frameGeneration, GameSettingValue::boolean(true)), "Frame generation", "On",
       "Frame generation (experimental): On"},
      {row(K::voice, GameSettingValue::boolean(true)),
       "Built-in microphone with Bluetooth headphones", "On",
       "Built-in microphone with Bluetooth headphones: On"},
      {row(K::title, GameSettingValue::text("x")), "title", "", "title: "},
  };
  for (const Case& c : cases) {
    // The label is built from the results of settingName, valueText and isExperimental, so the
    // "(experimental)" mark belongs to the label and is never part of the name compared here.
    const std::string name = PlayerSettingsCopy::settingName(c.row.key);
    EXPECT_EQ(name, c.name) << c.row.line;
    EXPECT_EQ(PlayerSettingsCopy::valueText(c.row), c.value) << c.row.line;
    EXPECT_EQ(PlayerSettingsCopy::rowLabel(name, PlayerSettingsCopy::valueText(c.row),
                                           PlayerSettingsCopy::isExperimental(c.row.key)),
              c.label)
        << c.row.line;
  }
  // The indexes refer to the table above: 0 is raw mouse, 2 is upscaling at quality, 5 is the
  // limit of 60. Inserting a case before them changes what is summed up.
  EXPECT_EQ(PlayerSettingsCopy::summary({cases[0].row, cases[2].row, cases[5].row}),
            "Raw mouse input: On, Upscaling (experimental): Quality, Frame rate limit: 60 fps");
}

// The id doubles as the title, since the rules tested here compare ids.
GameItem item(const std::string& id, GameState state, PrimaryAction::Kind primary) {
  GameItem game;
  game.id = id;
  game.title = id;
  game.state = std::move(state);
  game.primary.kind = primary;
  return game;
}

TEST(PlayerSettingsCopyPlacement, CardAndLineRules) {
  const GameItem game = item("g", GameState::installed(), PrimaryAction::Kind::play);
  const PlayerSettingsOffer offer{"g", {row(GameSettingKey::rawMouse, GameSettingValue::boolean(true))}};
  // The third field marks an offer already taken. This one has no rows, so it has nothing left to
  // offer but does call for the line.
  const PlayerSettingsOffer applied{"g", {}, true};
  Issue issue;
  issue.id = "i";
  const std::vector<GameItem> resting{game, item("h", GameState::installed(), PrimaryAction::Kind::play)};
  // The game being started is "h", not the one the offer is for; a start of another game must hide
  // the card too.
  const std::vector<GameItem> starting{game, item("h", GameState::starting({}), PrimaryAction::Kind::play)};
  // The one case with a card: an offer not yet taken, for this very game, with no issue, no game
  // starting and Play as the main action. The cases after it each break one of these conditions.
  EXPECT_EQ(PlayerSettingsCopy::shownOffer(offer, game, resting, std::nullopt), offer);
  EXPECT_EQ(PlayerSettingsCopy::shownOffer(std::nullopt, game, resting, std::nullopt), std::nullopt);
  EXPECT_EQ(PlayerSettingsCopy::shownOffer(applied, game, resting, std::nullopt), std::nullopt);
  // The offer is for "g" while the page shows "x"; it must not appear on another game's page.
  EXPECT_EQ(PlayerSettingsCopy::shownOffer(offer, item("x", GameState::installed(), PrimaryAction::Kind::play),
                                           resting, std::nullopt),
            std::nullopt);
  EXPECT_EQ(PlayerSettingsCopy::shownOffer(offer, game, resting, issue), std::nullopt);
  EXPECT_EQ(PlayerSettingsCopy::shownOffer(offer, game, starting, std::nullopt), std::nullopt);
  // The game is installed, but its main action isn't Play, and that alone hides the card.
  EXPECT_EQ(PlayerSettingsCopy::shownOffer(
                offer, item("g", GameState::installed(), PrimaryAction::Kind::none), resting,
                std::nullopt),
            std::nullopt);

  // The line follows the card: it needs an offer marked as taken, for this game, and the game
  // still installed.
  EXPECT_TRUE(PlayerSettingsCopy::showsLine(applied, game));
  EXPECT_FALSE(PlayerSettingsCopy::showsLine(offer, game));
  // Having no rows isn't enough, as it is the mark that counts.
  EXPECT_FALSE(PlayerSettingsCopy::showsLine(PlayerSettingsOffer{"g", {}, false}, game));
  EXPECT_FALSE(PlayerSettingsCopy::showsLine(PlayerSettingsOffer{"x", {}, true}, game));
  // The main action is still Play here, so it is the state that hides the line.
  EXPECT_FALSE(PlayerSettingsCopy::showsLine(
      applied, item("g", GameState::notInstalled(), PrimaryAction::Kind::play)));
}

}  // namespace
}  // namespace ombrel
