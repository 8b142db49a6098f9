// The rules and texts of the full run report: which facts go with it, whether the game's
// reports go to the players' list, the note's limit, counter and question, the closing note,
// and the one-time ask whether this computer's frame rates may be shared too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "compat/player_reports.h"
#include "core/preference_store.h"
#include "model/ports/run_reports.h"

namespace ombrel {

namespace RunReportCopy {

// The facts a report carries: a play's context and how long it lasted, when known.
struct Facts {
  RunContext context;
  std::optional<double> played;
  bool operator==(const Facts&) const = default;
};

// Where the facts may come from, in the order they are taken.
struct FactSources {
  std::optional<Facts> fixed;
  // The question the snapshot holds, taken only when it is about the game.
  std::optional<RunQuestion> shown;
  std::optional<RunQuestion> offered;
  std::optional<RunQuestion> recent;
  std::optional<RunContext> context;
};
std::optional<Facts> facts(const std::string& gameID, const FactSources& sources);

// "How did Hades run?"; the facts' title, else the library's, else "it".
std::string title(const std::optional<Facts>& facts, const std::optional<std::string>& rowTitle);

struct Row {
  std::string label;
  std::string value;
  bool operator==(const Row&) const = default;
};
// Game, Played, computer, system, Engine, the app's version, Settings, then Before play and
// Logs when they apply.
std::vector<Row> includedRows(const Facts& facts, bool logsIncluded);
std::string playedText(const std::optional<double>& played, bool firstSession);

// Forced values win; fixed facts are never listed; else whether one tap can send.
bool isListed(std::optional<bool> demoListed, bool fixed, bool canSendOneTap);
std::size_t noteLimit(bool listed);
bool offersLogs(std::optional<bool> demoLogs, std::optional<bool> demoListed, bool fixed,
                bool canSendOneTap, bool canSendLogs);
bool invitesNote(const std::optional<RunVerdict>& verdict);

// Characters as the player sees them (grapheme clusters).
std::size_t characterCount(const std::string& text);
// The first `limit` characters; a longer text loses its end.
std::string clipped(const std::string& text, std::size_t limit);
// Spaces and line ends taken off both ends.
std::string trimmed(const std::string& text);
std::string noteQuestion(const std::optional<RunVerdict>& verdict);
std::string noteHint();
// "1,850 of 2,000" from four fifths of the limit on; none before.
std::optional<std::string> noteCount(const std::string& note, std::size_t limit);
bool atLimit(const std::string& note, std::size_t limit);

std::string listNote();
std::string savedNote();
std::string logsTitle();
std::string logsDetail();

// The verdict's one-line description under its title.
std::string verdictDetail(RunVerdict verdict);

// The sheet's headings and buttons.
std::string includedHeading();
std::string whatsSentTitle();
std::string whatsSentHelp();
std::string shareRatesTitle();
std::string keepRatesTitle();
std::string mailTitle();
std::string doneTitle();
std::string gitHubTitle();
std::string gitHubHelp();
std::string cancelTitle();
std::string sendTitle();

}  // namespace RunReportCopy

// The one-time ask whether frame rates measured on this computer may be shared too.
namespace FrameRateAsk {
inline constexpr const char* askedKey = "ui.askedToShareFrameRates";
inline constexpr const char* shareKey = "ui.shareFrameRates";

// A stored true under the asked key, or any stored value under the share key.
bool wasAsked(const PreferenceStore& store);
void markAsked(PreferenceStore& store);
bool shouldAsk(bool listed, bool sharing, bool asked);

std::string title();
// What sharing sends and what turning it off does, as the General settings explain it.
std::string settingsText();
std::string explanation();
std::string sharedText();
std::string keptText();
}  // namespace FrameRateAsk

}  // namespace ombrel
