/*
 * Words the question about a finished play and decides when it may be asked and when one tap is
 * enough to answer. The sentences go through one localizing helper, with the play's length put
 * into words by duration(). The rules are plain functions of their arguments, so the card can ask
 * them repeatedly and get the same result.
 */
#include "ui/game/run_question_copy.h"

#include <algorithm>

#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"
#include "model/view/view_state.h"

namespace ombrel::RunQuestionCopy {
namespace {

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

std::string duration(double played) { return PlaytimeWords::localizedDurationText(played); }

bool runs(const GameState& state) {
  return state.is<GameState::WaitingForStore>() || state.is<GameState::Starting>() ||
         state.is<GameState::Playing>();
}

}  // namespace

std::string playedLine(const std::string& title, double played) {
  return words("You played %@ for %@.", {title, duration(played)});
}

// The length joins the heading only for a play that RunQuestion::isShort accepts; otherwise this
// is the same text as question().
std::string titleLine(const std::string& title, double played) {
  if (RunQuestion::isShort(played))
    return words("%@ closed after %@. How did it run?", {title, duration(played)});
  return question(title);
}

std::string closedLine(double played) { return words("Closed after %@.", {duration(played)}); }

std::string question(const std::string& title) { return words("How did %@ run?", {title}); }

std::string notNowHelp() {
  return words("Not now. Asks again in two weeks, or after an engine update.");
}

std::string oneTapNote() {
  return Phrase::joinSentences(
      {words("One tap sends your answer, your computer’s processor and memory, and changed "
             "settings. No names."),
       words("Settings you changed may be shown to other players as a suggestion, as counts "
             "only, never with anything about you.")});
}

std::string verdictHint(RunVerdict verdict, bool oneTapSends) {
  const std::string title = RunVerdicts::title(verdict);
  return oneTapSends ? words("Sends %@ to the players’ list", {title})
                     : words("Opens a short report with %@ picked", {title});
}

// Only the pairing of a short session with the one-row form blocks sending. A short session in the
// regular form still sends on one tap if canSend is true.
bool oneTapSends(bool canSend, bool shortSession, bool compact) {
  return canSend && !(shortSession && compact);
}

// Looks at every game in the state, not just this one: another game that is starting or playing
// also keeps the question off this page.
bool shows(const std::optional<RunQuestion>& question, const GameItem& game,
           const ViewState& state, const std::optional<Issue>& issue) {
  if (!question || question->gameID() != game.id || issue) return false;
  return std::none_of(state.games.begin(), state.games.end(),
                      [](const GameItem& row) { return runs(row.state); });
}

}  // namespace ombrel::RunQuestionCopy
