/*
 * Picks the thank-you card's wording from the phase, the verdict, the board entry and what became
 * of the logs, and looks its own texts up through localized(). detailLine() brings the others
 * together: answerLine() while waiting, sentLine() once sent. An empty optional tells the card to
 * leave the line out.
 */
#include "ui/game/thanks_copy.h"

#include "base/brand.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "ui/game/players_bar_copy.h"

namespace ombrel::ThanksCopy {
namespace {

// Callers pass one value for each %@ in the text.
std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

}  // namespace

std::string statusLine(Phase phase) {
  switch (phase) {
    case Phase::waiting:
      return words("Sending in a moment.");
    case Phase::sending:
      return words("Sending…");
    case Phase::sent:
      return words("Thanks. Sent to the players’ list.");
    case Phase::queued:
      return words("Saved on this computer.");
    case Phase::refused:
      return words("Couldn’t send it.");
  }
  // Reached only by a value outside the enum; with no default case, a compiler can warn about a
  // phase that has no text.
  return {};
}

std::string answerLine(RunVerdict verdict) {
  return words("Your answer: %@.", {RunVerdicts::title(verdict)});
}

std::optional<std::string> sentLine(const std::optional<std::string>& players,
                                    const std::optional<PlayerReports::LogsOutcome>& logs) {
  std::vector<std::string> sentences;
  if (players) sentences.push_back(*players);
  // An empty optional equals neither outcome, so unknown logs add no sentence.
  if (logs == PlayerReports::LogsOutcome::sent) sentences.push_back(words("Your logs went with it."));
  if (logs == PlayerReports::LogsOutcome::notSent)
    sentences.push_back(words("It went without logs this time."));
  if (sentences.empty()) return std::nullopt;
  return Phrase::joinSentences(sentences);
}

std::optional<std::string> detailLine(const PlayerReports::Thanks& thanks,
                                      const std::optional<PlayerReportBoard::Game>& board) {
  switch (thanks.phase) {
    case Phase::waiting:
      return answerLine(thanks.verdict);
    case Phase::sending:
      return std::nullopt;
    case Phase::sent:
      // Without a board entry only the logs can add a sentence.
      return sentLine(board ? PlayersBarCopy::playersText(*board) : std::nullopt, thanks.logs);
    case Phase::queued:
      return words("No connection right now. %@ sends it later by itself.", {Brand::name});
    case Phase::refused:
      // Passed on as it came, without a lookup here.
      return thanks.message;
  }
  return std::nullopt;
}

std::string undoTitle() { return words("Undo"); }
std::string undoHint() { return words("Takes your answer back before it’s sent"); }
std::string addNoteTitle() { return words("Add a Note…"); }
std::string closeTitle() { return words("Close"); }

}  // namespace ombrel::ThanksCopy
