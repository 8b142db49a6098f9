/*
 * Checks the line on a game's page that tells how its shaders stand. The wording is tested by
 * status, the grouping of digits by the app's language, and then whether the line may appear at
 * all for a given game and its facts. The expected English texts rely on the language in force,
 * which one test replaces for its own length.
 */
#include "ui/game/shader_line_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_language.h"

namespace ombrel {
namespace {

TEST(ShaderLineCopy, SentencesByStatus) {
  struct Case {
    ShaderStatus status;
    std::string sentence;
  };
  // The singular is used for 1 alone, so 0 takes the plural. Counts are grouped in threes: 20029
  // gives "20,029".
  for (const Case& c : std::vector<Case>{
           {ShaderStatus::ready(1), "1 shader ready on this computer."},
           {ShaderStatus::ready(0), "0 shaders ready on this computer."},
           {ShaderStatus::ready(20029), "20,029 shaders ready on this computer."},
           {ShaderStatus::ready(1234567), "1,234,567 shaders ready on this computer."},
           {ShaderStatus::gettingReady(1), "Getting 1 shader ready in the background as you play."},
           {ShaderStatus::gettingReady(1240),
            "Getting 1,240 shaders ready in the background as you play."},
           {ShaderStatus::nothingSaved(),
            "Shaders are saved as you play, so stutter fades the more you play."},
           {ShaderStatus::updated(),
            "Updated since you last played, so it may stutter at first while new shaders are "
            "built."},
       }) {
    EXPECT_EQ(ShaderLineCopy::status(c.status), c.sentence);
  }
  EXPECT_EQ(ShaderLineCopy::progressText(1850, 2000), "1,850 of 2,000 ready");
  EXPECT_EQ(ShaderLineCopy::progressText(0, 7), "0 of 7 ready");
}

TEST(ShaderLineCopy, CountsFollowTheAppsLanguage) {
  // The returned override is held in a variable to the end of the test, so both checks below run
  // while it is in place.
  const auto german = AppLocalizations::sharedHolder().override(
      std::make_shared<const FixedAppLocalizations>(std::vector<std::string>{"de"}));
  EXPECT_EQ(ShaderLineCopy::grouped(20029), "20.029");
  EXPECT_EQ(ShaderLineCopy::progressText(1850, 2000), "1.850 of 2.000 ready");
}

TEST(ShaderLineCopy, OnlyTheGamesOwnFactsWhileItIsInstalledOrWaits) {
  GameItem game;
  game.id = "g1";
  game.state = GameState::installed();
  // Three sets of facts that differ in one point each: the right game with a status, another game
  // with the same status, and the right game without a status.
  const GamePageFacts facts = GamePageFacts::make("g1", ShaderStatus::ready(3), std::nullopt);
  const GamePageFacts other = GamePageFacts::make("g2", ShaderStatus::ready(3), std::nullopt);
  const GamePageFacts none = GamePageFacts::make("g1", std::nullopt, std::nullopt);
  struct Case {
    const char* what;
    GameState state;
    const GamePageFacts* facts;
    bool shown;
  };
  // A status is shown when facts exist, belong to this game, contain a status, and the game is
  // installed or waiting for its store. The first two rows meet all of that; the rest fail one
  // condition each. The facts are passed by pointer, so null is a case of its own.
  for (const Case& c : std::vector<Case>{
           {"installed", GameState::installed(), &facts, true},
           {"waiting for its store", GameState::waitingForStore(Store::steam), &facts, true},
           {"another game's facts", GameState::installed(), &other, false},
           {"no facts", GameState::installed(), nullptr, false},
           {"no status in the facts", GameState::installed(), &none, false},
           {"playing", GameState::playing(Date{}), &facts, false},
           {"not installed", GameState::notInstalled(), &facts, false},
       }) {
    SCOPED_TRACE(c.what);
    game.state = c.state;
    EXPECT_EQ(ShaderLineCopy::visibleStatus(c.facts, game).has_value(), c.shown);
  }
}

}  // namespace
}  // namespace ombrel
