// What the game page's action row shows for a game: its issue, the line of a session that has
// just ended, the status block and where it stands, the controls, the lines under them and
// the one card of the moment, and what it hands the corner panel. Worked out anew from the
// snapshot on every change; the widgets only place what this says.
#pragma once

#include <optional>
#include <string>

#include "core/game_item.h"
#include "core/session_end.h"
#include "model/ports/player_reports.h"
#include "model/view/view_state.h"

namespace ombrel {

struct ActionRowModel {
  // What the row needs besides the game and the snapshot.
  struct Inputs {
    bool compact = false;
    bool isDemo = false;
    // The blocking set-up issue of the store the game's main action sets up; the caller
    // holds the issue catalogue.
    std::optional<Issue> storeIssue;
    // The thanks note after a report, of whichever game.
    std::optional<PlayerReports::Thanks> thanks;
    // The run history tells what changed since the game last ran well.
    bool runChangesKnown = false;
    // What it tells; known when present.
    std::optional<RunChangesReport> runChanges;
    // The game's tip was closed for good.
    bool tipDismissed = false;
  };

  enum class Status { issue, progress, importNote, facts };
  // What the issue card of a failed or short start shows beside the issue.
  enum class IssueChanges { none, failedStart, runChanges };
  enum class Controls { launch, actions };
  enum class Card {
    none,
    readyCheck,
    question,
    thanks,
    // The thanks note with the players' settings under it.
    thanksWithSettings,
    runChanges,
    offer,
    lastRun,
  };
  // The corner panel's content on a wide page.
  enum class Panel { none, runChanges, lastRun, tip };

  // Step 1: the values of the rebuild.
  std::optional<Issue> issue;
  bool questionEligible = false;
  bool questionDeferred = false;
  bool questionShown = false;
  bool shortQuestion = false;
  bool thanksShown = false;
  bool runChanges = false;
  // The run history's report as given, also for the issue card of a close at start.
  std::optional<RunChangesReport> changes;
  std::optional<PlayerSettingsOffer> offer;
  std::optional<LastRun> lastRun;
  std::optional<SessionEnd> sessionEnd;
  std::optional<GameTip> panelTip;
  Panel panel = Panel::none;
  bool supportInPlace = false;
  bool somethingBelow = false;

  // Step 2: the stack, top to bottom.
  bool sessionLine = false;
  bool reportLink = false;
  Status status = Status::facts;
  // The status block stands above the controls (with the support-level button in the main
  // place), else below them.
  bool statusAbove = false;
  // The issue card offers to dismiss its issue (the snapshot holds it).
  bool issueDismissible = false;
  // The card's own recovery button; the main button carries it while the game needs
  // attention.
  bool issueRecovery = true;
  IssueChanges issueChanges = IssueChanges::none;
  // 430 with an issue, else 520.
  int statusMaxWidth = 520;
  Controls controls = Controls::actions;
  bool playerSettingsLine = false;
  bool tuningLine = false;
  Card card = Card::none;
  // The question follows the session line when both show.
  int questionRevealIndex = 0;
  bool questionSaysPlayed = false;

  // The facts of the status block.
  std::optional<std::string> storeHint;
  std::optional<std::string> onlineLine;
  std::optional<std::string> playedLine;
  bool shaderLine = false;
  // The progress line's fraction while downloading or importing; none sweeps.
  std::optional<double> progressFraction;

  static ActionRowModel make(const GameItem& game, const ViewState& state, const Inputs& inputs);

  // The game's own issue before the store's: the one it needs attention for, else the first
  // that concerns it.
  static std::optional<Issue> issueFor(const GameItem& game, const ViewState& state);
  // Under 600 seconds played.
  static bool isShortSession(const RunQuestion& question);
  // The question card is about a short session of this installed game; the page then leaves
  // out its vote line and screenshots.
  static bool showsShortSessionQuestion(const GameItem& game, const ViewState& state,
                                        const std::optional<Issue>& issue);
  // The key of the fetch of what changed before a start that failed: game id, "|", issue id.
  static std::optional<std::string> failedStartKey(const std::optional<Issue>& issue,
                                                   const std::string& gameID);
  // The corner panel's pick: a report beats the last run, both beat the tip, and a card in
  // the row keeps the tip away.
  static Panel pickPanel(bool compact, bool changes, bool lastRun, bool tip, bool blocked);

  bool operator==(const ActionRowModel&) const = default;
};

}  // namespace ombrel
