/*
 * Turns the vote model's state into ready texts and flags, so a widget has nothing left to decide.
 * line and button read the ballot and the board afresh and keep nothing between calls. An absent
 * line means the game must show none, while a button is filled in either way. refresh asks the
 * model for new data only after mayRefresh agrees.
 */
#include "ui/community/vote_views_copy.h"

#include <cstdlib>
#include <string_view>

#include "core/localizer.h"

namespace ombrel::VoteViews {

namespace {
constexpr double buttonRefreshAge = 600;
}

bool votable(const GameItem::Support& support) {
  // A support without a level must hold a compatibility verdict, since std::get throws for any
  // other alternative.
  if (const auto* level = std::get_if<Support>(&support))
    return *level == Support::supported || *level == Support::preview;
  return !std::get<GameItem::Compat>(support).blocksPlay;
}

bool offered(const VoteModel& vote, bool demo) { return demo || vote.inBuild(); }

std::optional<Line> line(const GameItem& game, const VoteModel& vote, bool demo, const Date& now) {
  if (!offered(vote, demo)) return std::nullopt;
  if (!game.steamAppID || *game.steamAppID <= 0 || !votable(game.support)) return std::nullopt;
  const std::int64_t appID = *game.steamAppID;
  const VoteStanding standing = vote.standing(appID, game.title, false);
  const std::optional<VoteBallot> ballot = vote.ballot();
  const VoteStanding::Line texts = VoteStanding::lineTexts(standing, appID, vote.board(), ballot,
                                                           vote.confirmation(), now);
  if (!texts.headline) return std::nullopt;
  Line line;
  line.yours = std::holds_alternative<VoteStanding::Yours>(standing.value);
  line.headline = *texts.headline;
  line.detail = texts.detail;
  if (vote.problem() && vote.problemAppID() == appID) line.problem = vote.problem();
  const bool canSend = vote.canVote() || demo;
  const auto used = static_cast<std::int64_t>(ballot ? ballot->votes.size() : 0);
  // A player at the vote limit keeps the toggle on a game already voted for, so that vote can be
  // taken back; on another votable game the line offers Change Votes… instead.
  if (canSend && standing.isVotable() && (used < VoteRules::votesPerPlayer || line.yours)) {
    line.offersToggle = true;
    line.toggleTitle = line.yours ? localized("Voted") : localized("Vote");
    line.toggleSymbol = line.yours ? "checkmark" : "plus";
    line.toggleSpinner = vote.sending() == appID;
    // A change under way for any game locks the toggle, but the spinner turns only on the game
    // being sent.
    line.toggleEnabled = !vote.sending().has_value();
    line.toggleTooltip = line.yours ? localized("Take back this vote")
                                    : localized("Vote for %@", {}, {game.title});
    line.toggleAccessibleName = line.yours ? localized("Take back your vote for %@", {}, {game.title})
                                           : localized("Vote for %@", {}, {game.title});
  } else {
    line.quietTitle = canSend && standing.isVotable() ? localized("Change Votes…")
                                                      : localized("See the Vote");
  }
  return line;
}

Button button(const VoteModel& vote, bool labeled, bool showsDaysLeft, const Date& now) {
  const std::optional<VoteBallot> ballot = vote.ballot();
  const auto used = static_cast<std::int64_t>(ballot ? ballot->votes.size() : 0);
  Button button;
  // No ballot counts as no votes used, so a labeled button shows the word. Once the votes are used
  // up the word goes, and the days left go with it.
  button.word = labeled && used < VoteRules::votesPerPlayer;
  const std::optional<VoteBoard> board = vote.board();
  if (button.word && showsDaysLeft) button.daysLeft = VoteStanding::daysLeftText(board, now);
  button.tooltip = VoteStanding::headline(board, now);
  button.accessibleName = localized("Vote for the next game we tune");
  return button;
}

bool mayRefresh(bool demo, bool gameActivity) {
  if (demo || gameActivity) return false;
  const char* offline = std::getenv("OMBREL_OFFLINE");
  // Only the exact value 1 blocks; an unset variable or a text such as true does not.
  return !(offline && std::string_view(offline) == "1");
}

void refresh(VoteModel& vote, bool demo, bool gameActivity, const Date& now) {
  if (!mayRefresh(demo, gameActivity)) return;
  vote.refresh(false, now, buttonRefreshAge);
}

}  // namespace ombrel::VoteViews
