/*
 * Compares the previous look of the page with the new one and names the animation each part should
 * use, or none. The functions keep no state: the caller holds on to the last look and passes it in
 * as `was`.
 */
#include "ui/game/hero_motion.h"

namespace ombrel::HeroMotion {

namespace {

// An empty `was` counts as a different game.
bool sameGame(const std::optional<Look>& was, const Look& now) {
  return was && was->gameID == now.gameID;
}

}  // namespace

// With a caveat the rows run 0, 0, 1, 2, 3, 4; without one the actions take 3, so no step is left
// empty.
int revealIndex(Row row, bool caveatShown) {
  switch (row) {
    case Row::tag:
    case Row::frameRates:
      return 0;
    case Row::title:
      return 1;
    case Row::summary:
      return 2;
    case Row::caveat:
      return 3;
    case Row::actions:
      return caveatShown ? 4 : 3;
  }
  return 0;
}

std::optional<Motion::Animation> stackFade(const std::optional<Look>& was, const Look& now,
                                           bool reduceMotion) {
  // The first look needs its own test, as sameGame is false for it too.
  if (reduceMotion || !was || sameGame(was, now)) return std::nullopt;
  // The quick fade of the page's own timings: 0.12 s, the kit's press duration.
  return Motion::press;
}

bool newStack(const std::optional<Look>& was, const Look& now) { return !sameGame(was, now); }

std::optional<Motion::Animation> phaseMove(const std::optional<Look>& was, const Look& now,
                                           bool reduceMotion) {
  // sameGame comes first because it proves `was` holds a value before it is read.
  if (reduceMotion || !sameGame(was, now) || was->phase == now.phase) return std::nullopt;
  // The page's settle, 0.32 s.
  return Motion::select;
}

std::optional<Motion::Animation> frameRatesMove(const std::optional<Look>& was, const Look& now,
                                                bool reduceMotion) {
  if (reduceMotion || !sameGame(was, now) || was->frameRates == now.frameRates)
    return std::nullopt;
  return Motion::appear;
}

}  // namespace ombrel::HeroMotion
