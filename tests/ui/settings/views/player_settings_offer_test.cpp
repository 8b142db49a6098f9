// The Graphics tab's offer of the settings other players use: when it shows, what its
// buttons do in a demo sheet, and the line that takes its place once the settings are used.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/game/player_settings_card.h"
#include "ui/game/player_settings_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/game_settings_sheet.h"

namespace ombrel {
namespace {

using K = GameSettingKey;

// The game that meets each condition for the offer. The cases further down start from it and
// change one thing at a time.
GameItem hollow() {
  GameItem game;
  game.id = "hollow";
  game.title = "Hollow Garden";
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  return game;
}

// Two rows with different counts, 4 and 9; the sentence expected below carries the smaller, 4, and
// the number of rows, 2. The closing false marks the settings as not yet in use.
PlayerSettingsOffer offer() {
  return {"hollow",
          {{K::lowLatency, GameSettingValue::boolean(true), "Low-latency mode: On", 4},
           {K::frameRateLimit, GameSettingValue::integer(60), "Frame rate limit: 60", 9}},
          false};
}

std::unique_ptr<GameSettingsSheet> demoSheet(std::optional<PlayerSettingsOffer> offered,
                                             GameItem game = hollow()) {
  testing::qtApp();
  GameSettingsSnapshot snapshot;
  snapshot.gameID = GameID{"hollow"};
  // Both values start unlike the offer's, off against on and 0 against 60, so a test can tell
  // applied rows from untouched ones.
  snapshot.values[K::lowLatency] = GameSettingValue::boolean(false);
  snapshot.values[K::frameRateLimit] = GameSettingValue::integer(0);
  GameSettingsSheet::Inputs inputs;
  inputs.gameID = "hollow";
  inputs.demoSnapshot = snapshot;
  inputs.demoGame = std::move(game);
  inputs.demoPlayerSettingsOffer = std::move(offered);
  inputs.section = GameSettingsSection::graphics;
  return std::make_unique<GameSettingsSheet>(std::move(inputs));
}

// More than one pass, because work done for one event may post others that are only handled in the
// next.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Matched whole against a row's title, so a wrong count, game title or number of rows makes
// offerRow find nothing.
const std::string sentence = PlayerSettingsCopy::sentence(4, "Hollow Garden", 2);

GameSettingRow* offerRow(GameSettingsSheet& sheet) {
  for (GameSettingRow* row : sheet.rows())
    if (row->title() == sentence) return row;
  return nullptr;
}

// By C++ type: the line declares nothing to Qt's type system.
std::vector<PlayerSettingsLine*> linesOf(QWidget& root) {
  std::vector<PlayerSettingsLine*> found;
  for (QWidget* child : root.findChildren<QWidget*>())
    if (auto* line = dynamic_cast<PlayerSettingsLine*>(child)) found.push_back(line);
  return found;
}

// Compares the full label and gives the first match, or null when no button under the root has it.
QuietButton* buttonTitled(QWidget* root, const std::string& title) {
  for (QuietButton* button : root->findChildren<QuietButton*>())
    if (button->text().toStdString() == title) return button;
  return nullptr;
}

TEST(GraphicsPlayerSettings, UsingTheOfferAppliesItsRowsAndShowsTheLineInItsPlace) {
  auto sheet = demoSheet(offer());
  GameSettingRow* row = offerRow(*sheet);
  ASSERT_NE(row, nullptr);
  QuietButton* use = buttonTitled(row, PlayerSettingsCopy::useLabel);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->toolTip().toStdString(), PlayerSettingsCopy::useHelp("Hollow Garden"));
  // The help is also given to assistive tools, which may not read a tooltip.
  EXPECT_EQ(use->accessibleDescription(), use->toolTip());
  EXPECT_TRUE(linesOf(*sheet).empty());
  use->click();
  settle();
  EXPECT_EQ(sheet->demoPlayerSettings(), GameSettingsSheet::DemoPlayerSettings::used);
  EXPECT_EQ(sheet->demoSnapshot()->values.at(K::lowLatency), GameSettingValue::boolean(true));
  EXPECT_EQ(sheet->demoSnapshot()->values.at(K::frameRateLimit), GameSettingValue::integer(60));
  // Looked up again after the click: the row and button found earlier belong to the offer that has
  // now gone, so they are not touched any more.
  EXPECT_EQ(offerRow(*sheet), nullptr);
  const auto lines = linesOf(*sheet);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front()->gameID(), "hollow");
}

TEST(GraphicsPlayerSettings, NotNowRemovesTheOfferForAsLongAsTheSheetShows) {
  auto sheet = demoSheet(offer());
  QuietButton* notNow = buttonTitled(offerRow(*sheet), PlayerSettingsCopy::notNowLabel);
  ASSERT_NE(notNow, nullptr);
  EXPECT_EQ(notNow->toolTip().toStdString(), PlayerSettingsCopy::notNowHelp);
  notNow->click();
  settle();
  EXPECT_EQ(sheet->demoPlayerSettings(), GameSettingsSheet::DemoPlayerSettings::hidden);
  EXPECT_EQ(offerRow(*sheet), nullptr);
  EXPECT_TRUE(linesOf(*sheet).empty());
  // Hiding the offer must not apply it: low latency is still off, as the snapshot began.
  EXPECT_EQ(sheet->demoSnapshot()->values.at(K::lowLatency), GameSettingValue::boolean(false));
}

TEST(GraphicsPlayerSettings, TheOfferShowsOnlyForItsInstalledPlayableGame) {
  GameItem notInstalled = hollow();
  notInstalled.state = GameState::notInstalled();
  GameItem showsGame = hollow();
  showsGame.primary = PrimaryAction::showGame();
  PlayerSettingsOffer other = offer();
  other.gameID = "another";
  // This and the next have no rows and differ only in the last flag: true shows the line, false
  // shows neither line nor row.
  const PlayerSettingsOffer applied{"hollow", {}, true};
  const PlayerSettingsOffer empty{"hollow", {}, false};
  struct Case {
    const char* name;
    std::optional<PlayerSettingsOffer> offer;
    GameItem game;
    // The row and the line are expected separately, since a case may show one or neither, but
    // never both.
    bool row;
    bool line;
  };
  const std::vector<Case> cases{
      {"offered", offer(), hollow(), true, false},
      {"no offer", std::nullopt, hollow(), false, false},
      {"not installed", offer(), notInstalled, false, false},
      {"not Play", offer(), showsGame, false, false},
      {"another game's", other, hollow(), false, false},
      {"in use", applied, hollow(), false, true},
      {"nothing to offer", empty, hollow(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sheet for each case, so that no demo state is carried from one to the next.
    auto sheet = demoSheet(c.offer, c.game);
    EXPECT_EQ(offerRow(*sheet) != nullptr, c.row);
    EXPECT_EQ(linesOf(*sheet).size(), c.line ? 1u : 0u);
  }
}

}  // namespace
}  // namespace ombrel
