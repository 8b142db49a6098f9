/*
 * Builds the still-closing texts by passing localized() an English string, in most cases a note on
 * where it appears, and the game's title for the %@ placeholder where the text names the game.
 */
#include "model/still_closing_copy.h"

#include "core/localizer.h"

namespace ombrel::StillClosingCopy {

std::string status() { return localized("Still closing…"); }

std::string explanation(const std::string& title) {
  // The empty second argument holds the note's place so that the title can come third.
  return localized(
      "%@ closed its window and is finishing up, which can take a minute. You can play again "
      "once it’s done.",
      "", {title});
}

std::string confirmTitle(const std::string& title) {
  return localized("Force %@ to stop?", "Question before ending a game that does not close",
                   {title});
}

std::string confirmMessage() {
  return localized("It may still be saving. Anything it hasn\u2019t saved is lost.",
                   "Warning under the question before ending a game that does not close");
}

std::string menuLine(const std::string& title) {
  return localized("%@ is still closing", "A game asked to stop that has not closed yet", {title});
}

}  // namespace ombrel::StillClosingCopy
