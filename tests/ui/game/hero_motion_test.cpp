/*
 * Checks which animations the top of a game's page plays when it goes from one look to the next,
 * and in which order its rows appear. A look holds the game's id, its phase and whether frame
 * rates show. Four functions compare the old look with the new one, and the table gives the answer
 * of all four for each change, so a move that starts when it shouldn't is caught too.
 */
#include "ui/game/hero_motion.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using HeroMotion::Look;
using Phase = GamePageCopy::Phase;

struct MoveCase {
  const char* name;
  // Empty for the first look, which needs a new stack but has nothing to fade from.
  std::optional<Look> was;
  Look now;
  bool reduceMotion;
  std::optional<Motion::Animation> fade;
  // Whether the content is replaced as a whole. newStack isn't told about reduced motion: another
  // game still swaps the stack, just without the fade.
  bool newStack;
  std::optional<Motion::Animation> phase;
  std::optional<Motion::Animation> rates;
};

TEST(HeroMotion, EachChangeOfThePageGetsItsOwnMoveAndReduceMotionDropsThemAll) {
  const Look idle{"g1", Phase::idle, false};
  const Look playing{"g1", Phase::playing, false};
  const Look withRates{"g1", Phase::idle, true};
  const Look other{"g2", Phase::idle, false};
  const std::vector<MoveCase> cases{
      {"first look", std::nullopt, idle, false, std::nullopt, true, std::nullopt, std::nullopt},
      {"nothing changed", idle, idle, false, std::nullopt, false, std::nullopt, std::nullopt},
      {"another game", idle, other, false, Motion::press, true, std::nullopt, std::nullopt},
      // A new game in another phase is a new stack, not a phase change.
      {"another game playing", playing, other, false, Motion::press, true, std::nullopt,
       std::nullopt},
      {"phase change", idle, playing, false, std::nullopt, false, Motion::select, std::nullopt},
      {"rates come", idle, withRates, false, std::nullopt, false, std::nullopt, Motion::appear},
      {"rates go", withRates, idle, false, std::nullopt, false, std::nullopt, Motion::appear},
      {"another game, reduce motion", idle, other, true, std::nullopt, true, std::nullopt,
       std::nullopt},
      {"phase change, reduce motion", idle, playing, true, std::nullopt, false, std::nullopt,
       std::nullopt},
      {"rates come, reduce motion", idle, withRates, true, std::nullopt, false, std::nullopt,
       std::nullopt},
  };
  // A changed id outranks the other differences. From g1 playing to g2 idle the phase differs as
  // well, yet phaseMove must stay empty, or the fresh stack would be animated twice.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeroMotion::stackFade(c.was, c.now, c.reduceMotion), c.fade);
    EXPECT_EQ(HeroMotion::newStack(c.was, c.now), c.newStack);
    EXPECT_EQ(HeroMotion::phaseMove(c.was, c.now, c.reduceMotion), c.phase);
    EXPECT_EQ(HeroMotion::frameRatesMove(c.was, c.now, c.reduceMotion), c.rates);
  }
  // The page's own timings: a quick 0.12 s fade and a 0.32 s settle.
  EXPECT_DOUBLE_EQ(Motion::press.duration, 0.12);
  EXPECT_DOUBLE_EQ(Motion::select.duration, 0.32);
}

// Tag and frame rates share step 0, title is 1 and summary 2. A caveat takes step 3 and pushes the
// actions to 4. Without one the actions move up to 3, which leaves no gap in the sequence.
TEST(HeroMotion, TheActionRowRevealsOneLaterBelowACaveat) {
  using Row = HeroMotion::Row;
  EXPECT_EQ(HeroMotion::revealIndex(Row::tag, false), 0);
  EXPECT_EQ(HeroMotion::revealIndex(Row::frameRates, false), 0);
  EXPECT_EQ(HeroMotion::revealIndex(Row::title, false), 1);
  EXPECT_EQ(HeroMotion::revealIndex(Row::summary, false), 2);
  EXPECT_EQ(HeroMotion::revealIndex(Row::caveat, true), 3);
  EXPECT_EQ(HeroMotion::revealIndex(Row::actions, true), 4);
  EXPECT_EQ(HeroMotion::revealIndex(Row::actions, false), 3);
}

}  // namespace
}  // namespace ombrel
