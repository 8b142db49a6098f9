// The texts and rules of the card that asks, after a play, how the game ran: its heading in
// the regular and the one-row form, the played line, what one tap sends, and whether the
// card belongs on a game's page at all.
#pragma once

#include <optional>
#include <string>

#include "core/game_item.h"
#include "model/ports/run_reports.h"
#include "model/view/issue.h"

namespace ombrel {

struct ViewState;

namespace RunQuestionCopy {

// "You played Hades for 12 min."
std::string playedLine(const std::string& title, double played);
// "Hades closed after 9 min. How did it run?" for a short play, else "How did Hades run?".
std::string titleLine(const std::string& title, double played);
// "Closed after 9 min."
std::string closedLine(double played);
// "How did Hades run?", whatever the play's length.
std::string question(const std::string& title);
std::string notNowHelp();
// What a one-tap answer sends, and that changed settings are shared only as counts.
std::string oneTapNote();
// The tooltip and spoken hint of a verdict button.
std::string verdictHint(RunVerdict verdict, bool oneTapSends);

// In the one-row form a short play never sends on one tap.
bool oneTapSends(bool canSend, bool shortSession, bool compact);

// A question is pending for this game, the page shows no issue for it and no game is
// waiting for its store, starting or playing.
bool shows(const std::optional<RunQuestion>& question, const GameItem& game,
           const ViewState& state, const std::optional<Issue>& issue);

}  // namespace RunQuestionCopy
}  // namespace ombrel
