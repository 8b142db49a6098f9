/*
 * Turns a game and the snapshot into the values the action row draws, without keeping state
 * between calls. make() works in a fixed order, because later values read earlier ones: the issue
 * comes first, then the run question, then what may stand in for the question, and from these the
 * corner panel, the status block, the fact lines and the card. An issue silences most of the rest,
 * and a shown question leaves the run changes, the offer and the last run empty.
 */
#include "ui/game/action_row_model.h"

#include <algorithm>

#include "model/issue_texts.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/player_settings_copy.h"
#include "ui/game/primary_controls.h"

namespace ombrel {
namespace {

// Waiting for the store counts as running too, so a launch that has not reached the game yet
// already holds back the run question.
bool waitsStartsOrPlays(const GameState& state) {
  return state.is<GameState::WaitingForStore>() || state.is<GameState::Starting>() ||
         state.is<GameState::Playing>();
}

bool anyGameRunning(const ViewState& state) {
  return std::any_of(state.games.begin(), state.games.end(),
                     [](const GameItem& game) { return waitsStartsOrPlays(game.state); });
}

bool installedToPlay(const GameItem& game) {
  return game.state.is<GameState::Installed>() && game.primary.kind == PrimaryAction::Kind::play;
}

const GamePageFacts* factsOf(const GameItem& game, const ViewState& state) {
  const auto found = state.gamePages.find(game.id);
  return found == state.gamePages.end() ? nullptr : &found->second;
}

const PlayerSettingsOffer* settingsOf(const GameItem& game, const ViewState& state) {
  const auto found = state.playerSettings.find(game.id);
  return found == state.playerSettings.end() ? nullptr : &found->second;
}

// The question waits while any game in the snapshot is waiting, starting or playing, not just this
// one, and an issue on this game suppresses it.
bool questionFor(const GameItem& game, const ViewState& state, const std::optional<Issue>& issue) {
  return state.runQuestion && state.runQuestion->gameID() == game.id && !issue &&
         !anyGameRunning(state);
}

}  // namespace

// If the attention issue's id is not among the snapshot's issues, the search falls through to the
// first issue concerning the game, so a NeedsAttention game can still end up with another issue or
// none.
std::optional<Issue> ActionRowModel::issueFor(const GameItem& game, const ViewState& state) {
  if (const auto* attention = game.state.as<GameState::NeedsAttention>()) {
    for (const Issue& issue : state.issues) {
      if (issue.id == attention->issueID) return issue;
    }
  }
  std::vector<Issue> concerning = state.issuesFor(game);
  if (!concerning.empty()) return std::move(concerning.front());
  return std::nullopt;
}

bool ActionRowModel::isShortSession(const RunQuestion& question) { return question.played < 600; }

bool ActionRowModel::showsShortSessionQuestion(const GameItem& game, const ViewState& state,
                                               const std::optional<Issue>& issue) {
  return state.runQuestion && isShortSession(*state.runQuestion) &&
         game.state.is<GameState::Installed>() && questionFor(game, state, issue);
}

// The issue id is part of the key, so another failure with its own issue gets a new key, while the
// same issue keeps its key across rebuilds.
std::optional<std::string> ActionRowModel::failedStartKey(const std::optional<Issue>& issue,
                                                          const std::string& gameID) {
  if (!issue || issue->code != IssueCode::gameDidntStart) return std::nullopt;
  return gameID + "|" + issue->id;
}

// The order of the tests is the priority. Only the tip looks at blocked; a report or last run is
// shown regardless of it.
ActionRowModel::Panel ActionRowModel::pickPanel(bool compact, bool changes, bool lastRun, bool tip,
                                                bool blocked) {
  if (compact) return Panel::none;
  if (changes) return Panel::runChanges;
  if (lastRun) return Panel::lastRun;
  if (tip && !blocked) return Panel::tip;
  return Panel::none;
}

ActionRowModel ActionRowModel::make(const GameItem& game, const ViewState& state,
                                    const Inputs& in) {
  ActionRowModel row;
  const GameState& gameState = game.state;
  const bool starting = gameState.is<GameState::Starting>();
  const bool installed = gameState.is<GameState::Installed>();
  const GamePageFacts* facts = factsOf(game, state);
  const PlayerSettingsOffer* settings = settingsOf(game, state);

  row.issue = issueFor(game, state);
  row.changes = in.runChanges;
  if (!row.issue && game.primary.kind == PrimaryAction::Kind::setUpStore && game.primary.store)
    row.issue = in.storeIssue;

  row.questionEligible = questionFor(game, state, row.issue);
  const bool shortSession = state.runQuestion && isShortSession(*state.runQuestion);
  // On a compact page, a question about 300 seconds of play is put off while the game is not
  // installed; 600 seconds or more is asked at once. Deferring also leaves shortQuestion false, so
  // the session line can appear and carry the report link instead.
  row.questionDeferred = in.compact && row.questionEligible && shortSession && !installed;
  row.questionShown = row.questionEligible && !row.questionDeferred;
  row.thanksShown = in.thanks && in.thanks->gameID == game.id && !row.issue;

  if (row.questionShown) {
    row.shortQuestion = shortSession;
  } else {
    row.runChanges = !row.thanksShown && !row.issue && installed &&
                     (in.runChangesKnown || in.runChanges.has_value());
    // Worked out under a thanks note as well, because the card can show the two together. Run
    // changes take its place when they are shown.
    if (!row.runChanges)
      row.offer = PlayerSettingsCopy::shownOffer(
          settings ? std::optional(*settings) : std::nullopt, game, state.games.rows(), row.issue);
    if (!row.thanksShown && !row.offer && !row.runChanges && facts && facts->gameID == game.id &&
        facts->lastRun && !row.issue && installedToPlay(game))
      row.lastRun = facts->lastRun;
  }

  // A short question replaces the session line. A longer session's question can stand below it.
  if (!starting && !row.shortQuestion && state.sessionEnd && state.sessionEnd->gameID == game.id &&
      !gameState.is<GameState::Playing>())
    row.sessionEnd = state.sessionEnd;

  // Outside a demo or a first session, the tip needs page facts that belong to this very game.
  if (game.tip && installedToPlay(game) && !row.issue && !in.compact &&
      (in.isDemo || game.firstSession || (facts && facts->gameID == game.id)))
    row.panelTip = game.tip;

  // On a wide page, run changes and the last run go to this panel; on a compact one the panel
  // stays empty and the card below takes them.
  row.panel = pickPanel(in.compact, row.runChanges, row.lastRun.has_value(),
                        row.panelTip.has_value(),
                        row.questionShown || row.thanksShown || row.offer.has_value());

  // The attention issue whose recovery has a title takes the main place.
  bool titledRecovery = false;
  if (const std::optional<Issue> attention =
          PrimaryControls::attentionIssue(game, state, row.issue))
    titledRecovery = IssueTexts::recoveryTitle(attention->recovery).has_value();
  row.supportInPlace =
      !starting && game.primary.kind == PrimaryAction::Kind::none && !titledRecovery;
  row.somethingBelow = row.questionShown || row.sessionEnd || row.runChanges;

  // The stack.
  row.sessionLine = row.sessionEnd.has_value();
  // A deferred question opens the link even when the session itself offers no report, so the
  // player can still answer.
  row.reportLink = row.sessionEnd && (row.sessionEnd->offersReport || row.questionDeferred) &&
                   !row.questionShown && !row.issue;
  row.statusAbove = row.supportInPlace;
  row.controls = starting ? Controls::launch : Controls::actions;

  if (row.issue) {
    row.status = Status::issue;
    // While the game needs attention the main button already carries the recovery, so the card
    // leaves it out.
    row.issueRecovery = !gameState.is<GameState::NeedsAttention>();
    // A store issue handed in by the caller may not be in the snapshot, and then it cannot be
    // dismissed here.
    row.issueDismissible = std::any_of(state.issues.begin(), state.issues.end(),
                                       [&](const Issue& held) { return held.id == row.issue->id; });
    if (row.issue->code == IssueCode::gameDidntStart)
      row.issueChanges = IssueChanges::failedStart;
    else if (row.issue->code == IssueCode::gameClosedAtStart)
      row.issueChanges = IssueChanges::runChanges;
    row.statusMaxWidth = 430;
  } else if (const auto* down = gameState.as<GameState::Downloading>()) {
    row.status = Status::progress;
    row.progressFraction = down->fraction;
  } else if (const auto* import = gameState.as<GameState::Importing>()) {
    row.status = Status::progress;
    row.progressFraction = import->fraction;
  } else if ((gameState.is<GameState::StoreNotSetUp>() || gameState.is<GameState::InCrossOver>()) &&
             game.crossOver) {
    row.status = Status::importNote;
  }

  // The facts, also under the progress line.
  const GamePageCopy::FactLines lines = GamePageCopy::factLines(game, !row.lastRun.has_value());
  row.onlineLine = lines.online;
  // A short question on a compact page drops the store hint and, further down, the shader line.
  if (!(in.compact && row.shortQuestion))
    row.storeHint = GamePageCopy::storeHint(game, state.activities);
  // The last run's card says how long and when it was last played: a total beside it would
  // read as that session's time, so the time played stays in one place.
  if (!in.compact && !row.somethingBelow && !row.lastRun) row.playedLine = lines.played;
  const bool shaderState = installed || gameState.is<GameState::WaitingForStore>();
  row.shaderLine = shaderState && facts && facts->shaders &&
                   !(in.compact && (row.runChanges || row.shortQuestion));

  row.playerSettingsLine =
      !row.issue && !starting &&
      PlayerSettingsCopy::showsLine(settings ? std::optional(*settings) : std::nullopt, game);
  row.tuningLine = state.tuningSaved && state.tuningSaved->gameID == game.id && !starting;

  // The card, first rule that applies.
  if (starting && state.readyCheck && state.readyCheck->gameID == game.id) {
    row.card = Card::readyCheck;
  } else if (row.questionShown) {
    row.card = Card::question;
    // With a session line above, the question need not say what was played. After 900 seconds with
    // a session end, this is false and the index is 8; after 300 seconds the session end was
    // dropped earlier, so this is true and the index is 0.
    row.questionSaysPlayed = !row.sessionEnd;
    row.questionRevealIndex = row.sessionEnd ? 8 : 0;
  } else if (row.thanksShown) {
    row.card = in.thanks->verdict == RunVerdict::problems && row.offer ? Card::thanksWithSettings
                                                                       : Card::thanks;
  } else if (row.runChanges) {
    // Card::none on a wide page is deliberate, since the corner panel already shows the report.
    // The same holds for the last run.
    row.card = in.compact ? Card::runChanges : Card::none;
  } else if (row.offer) {
    row.card = Card::offer;
  } else if (row.lastRun) {
    row.card = in.compact ? Card::lastRun : Card::none;
  }
  return row;
}

}  // namespace ombrel
