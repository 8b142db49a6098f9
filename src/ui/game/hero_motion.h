// How the hero panel moves between two looks of the page: a newly selected game fades the old
// stack out quickly while the new one's rows reveal in their order; a change of phase or of the
// players' frame-rate line carries the changed part in. Every move is dropped under Reduce
// Motion. Plain C++ over the kit's tokens.
#pragma once

#include <optional>
#include <string>

#include "ui/game/game_page_copy.h"
#include "ui/kit/tokens.h"

namespace ombrel::HeroMotion {

// What the moves follow of one look of the page.
struct Look {
  std::string gameID;
  GamePageCopy::Phase phase = GamePageCopy::Phase::idle;
  bool frameRates = false;
  bool operator==(const Look&) const = default;
};

// The rows of the stack, top to bottom.
enum class Row { tag, frameRates, title, summary, caveat, actions };

// The row's place in the reveal; the action row comes one later below a caveat.
int revealIndex(Row row, bool caveatShown);

// The old stack's fade when another game is shown; none for the first look, the same game or
// under Reduce Motion.
std::optional<Motion::Animation> stackFade(const std::optional<Look>& was, const Look& now,
                                           bool reduceMotion);

// The stack is new: the first look or another game. Its rows reveal.
bool newStack(const std::optional<Look>& was, const Look& now);

// The move of the part that changed within the same game's stack: the action part on a change
// of phase, the frame-rate line when it comes or goes. None otherwise or under Reduce Motion.
std::optional<Motion::Animation> phaseMove(const std::optional<Look>& was, const Look& now,
                                           bool reduceMotion);
std::optional<Motion::Animation> frameRatesMove(const std::optional<Look>& was, const Look& now,
                                                bool reduceMotion);

}  // namespace ombrel::HeroMotion
