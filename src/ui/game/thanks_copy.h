// The texts of the card that follows a report on its way to the players' list: the heading
// of each phase, the line under it and what it says about the logs that went along.
#pragma once

#include <optional>
#include <string>

#include "compat/player_reports.h"
#include "model/ports/player_reports.h"

namespace ombrel::ThanksCopy {

using Phase = PlayerReports::Thanks::Phase;

// "Sending in a moment.", "Sending…", "Thanks. Sent to the players’ list.", "Saved on this
// computer." or "Couldn’t send it.".
std::string statusLine(Phase phase);
// "Your answer: Great."
std::string answerLine(RunVerdict verdict);
// The players line, then what became of the logs; none when neither is known.
std::optional<std::string> sentLine(const std::optional<std::string>& players,
                                    const std::optional<PlayerReports::LogsOutcome>& logs);
// The line under the heading; `board` is the players' board entry of the game, when known.
std::optional<std::string> detailLine(const PlayerReports::Thanks& thanks,
                                      const std::optional<PlayerReportBoard::Game>& board);

// The buttons: "Undo" with its hint, "Add a Note…" and "Close".
std::string undoTitle();
std::string undoHint();
std::string addNoteTitle();
std::string closeTitle();

}  // namespace ombrel::ThanksCopy
