/*
 * Compares the view states before and after a change to decide how the app returns once play is
 * over. plan acts only when something was running before and nothing is now, then picks one ended
 * game, a problem outranking other reasons. Both functions work from their arguments alone and
 * keep no state.
 */
#include "app/play_end_return.h"

#include <algorithm>
#include <vector>

#include "model/view/view_state.h"

namespace ombrel::PlayEndReturn {

namespace {

bool startsOrPlays(const GameItem& game) {
  return game.state.is<GameState::Starting>() || game.state.is<GameState::Playing>();
}

}  // namespace

bool userActive(const std::optional<Date>& frontSince, const Date& now, double idleSeconds) {
  if (!frontSince) return true;
  // With the front change 40 s back, `since` is 15: 10 s idle counts as active, 20 s doesn't. A
  // clock set back gives 0, not a negative span.
  const double since =
      std::clamp(now.secondsSinceReference - frontSince->secondsSinceReference, 0.0, 15.0);
  return idleSeconds < since;
}

std::optional<Plan> plan(const ViewState& last, const ViewState& next, bool hidForPlay, Front front,
                         bool active) {
  std::vector<const GameItem*> ended;
  for (const GameItem& game : last.games)
    if (startsOrPlays(game)) ended.push_back(&game);
  if (ended.empty() || front == Front::ombrel) return std::nullopt;
  if (std::any_of(next.games.begin(), next.games.end(), startsOrPlays)) return std::nullopt;

  // Another app in front is never covered, though unhide may still be set.
  const bool show = (front == Front::windowsProgram || front == Front::desktop) && !active;
  std::optional<Plan> first;
  for (const GameItem* endedGame : ended) {
    const GameItem* row = next.game(endedGame->id);
    // A game no longer listed can't be selected.
    if (!row) continue;
    const Issue* problem = nullptr;
    if (const auto* attention = row->state.as<GameState::NeedsAttention>())
      for (const Issue& issue : next.issues)
        if (issue.id == attention->issueID) problem = &issue;
    // A question already open for this game in `last` is no reason to return.
    const bool newQuestion = next.runQuestion && next.runQuestion->gameID() == row->id &&
                             !(last.runQuestion && last.runQuestion->gameID() == row->id);
    const bool result = next.performanceResult == row->id;
    if (!hidForPlay && !problem && !newQuestion && !result) continue;
    Plan candidate{.gameID = row->id,
                   .title = row->title,
                   .issueID = std::nullopt,
                   .issueTitle = std::nullopt,
                   .unhide = hidForPlay,
                   .show = show};
    if (problem) {
      candidate.issueID = problem->id;
      candidate.issueTitle = problem->title;
      // A problem wins at once, even over an earlier candidate.
      return candidate;
    }
    if (!first) first = candidate;
  }
  return first;
}

}  // namespace ombrel::PlayEndReturn
