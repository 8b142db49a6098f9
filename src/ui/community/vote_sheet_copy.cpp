/*
 * Turns the vote's state into plain values a view can draw: texts, bar lengths, ring fractions,
 * rows and button descriptions. The functions keep nothing between calls; callers pass in the
 * board, ballot, standing and clock and ask again when one of them changes. Board rows take their
 * bar share from the board's highest count, and that share is what the bar placement turns into a
 * length. The search path runs from the typed text through searchTerm to find, which asks Steam,
 * filters the answer and checks its stop token after each call out.
 */
#include "ui/community/vote_sheet_copy.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/localizer.h"

namespace ombrel {

namespace VoteBarPlacement {

double fitWidth(std::optional<double> proposed) { return proposed ? *proposed : 252; }

// A missing count adds no height: without one the row is 6 high, with a count 16 high it is 16.
double fitHeight(std::optional<double> countHeight) {
  return std::max(countHeight.value_or(0), VoteLook::barHeight);
}

// The count's room is reserved first and the bar scales within the rest. At width 252 that leaves
// 252 − 84 − 8 = 160, so a share of 0.5 gives length 80 and the count starts at 88. With a minimum
// of 4, a share of 0.01 gives 4 instead of 1.6. A share of zero ignores the minimum: no bar, no
// gap, and the count moves to the left edge.
Placed place(double share, double minimum, double width) {
  // Space::xs between the bar and its count.
  constexpr double gap = 8;
  // Clamped at zero, since a width under 92 would otherwise give a negative room and then a
  // negative length.
  const double room = std::max(0.0, width - VoteLook::countWidth - gap);
  double length = 0;
  if (share > 0) length = std::min(std::max(minimum, share * room), room);
  return {length, length + (length > 0 ? gap : 0)};
}

}  // namespace VoteBarPlacement

namespace VoteDaysRingRules {

// Splits on dashes and keeps the pieces that are whole numbers. "2026-05" gives 2026 and 5, so 31;
// "2024-02" gives 29, because the calendar type knows leap years.
int daysInMonth(std::string_view month) {
  std::vector<long long> numbers;
  std::size_t start = 0;
  while (start <= month.size()) {
    std::size_t end = month.find('-', start);
    if (end == std::string_view::npos) end = month.size();
    const std::string_view piece = month.substr(start, end - start);
    if (!piece.empty()) {
      long long value = 0;
      const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
      // The piece must be consumed to its end, so "05x" is dropped rather than read as 5.
      if (error == std::errc() && rest == piece.data() + piece.size()) numbers.push_back(value);
    }
    start = end + 1;
  }
  if (numbers.size() != 2 || numbers[1] < 1 || numbers[1] > 12) return 30;
  // std::chrono::year holds only this range, so the check has to come before the cast to int
  // below.
  if (numbers[0] < -32767 || numbers[0] > 32767) return 30;
  const std::chrono::year_month_day_last last{
      std::chrono::year(static_cast<int>(numbers[0])) /
      std::chrono::month(static_cast<unsigned>(numbers[1])) / std::chrono::last};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

double fraction(const VoteBoard& board, const Date& now) {
  const std::int64_t days = VoteStanding::daysLeft(board.closesAt, now);
  // Taking the longer of the two keeps the result from passing 1. With 12 days left of a 31-day
  // month the ring shows 12/31, about 0.39; with 40 days left it is 40/40, a full ring.
  const std::int64_t total = std::max<std::int64_t>(days, daysInMonth(board.month));
  if (total < 1) return 0;
  return static_cast<double>(days) / static_cast<double>(total);
}

}  // namespace VoteDaysRingRules

VoteToggleLook VoteToggleLook::of(bool voted, bool hot, bool enabled, bool highContrast) {
  VoteToggleLook look;
  look.sage = voted;
  look.greyText = !enabled;
  // Hover counts only on an enabled toggle, so a disabled one keeps its resting fill under the
  // pointer.
  const bool lit = hot && enabled;
  if (voted) {
    look.fillOpacity = lit ? 0.16 : 0.1;
    look.borderOpacity = highContrast ? 0.9 : 0.55;
  } else {
    look.fillOpacity = lit ? 0.1 : 0.04;
    look.borderOpacity = highContrast ? 0.55 : 0.16;
  }
  look.borderWidth = highContrast ? 1.5 : 1;
  return look;
}

namespace VoteSheetCopy {

std::string title() { return localized("Vote for the next game we tune"); }

std::string introduction() {
  return localized("The top game each month is the next one we play-test, set up and add to %@.",
                   {}, {Brand::name});
}

// The order decides the text: online says nothing whatever the other flags are, and a build
// without voting wins over having old results.
std::optional<std::string> offlineNotice(bool offline, bool hasBoard, bool inBuild) {
  if (!offline) return std::nullopt;
  if (!inBuild) return localized("Voting isn’t available in this copy of %@.", {}, {Brand::name});
  return hasBoard
             ? localized("Couldn’t reach the vote. These are the last results this computer saw.")
             : localized("Couldn’t reach the vote. Check your connection and try again.");
}

std::string ballotLine(const std::optional<VoteBallot>& ballot, bool demo, bool loading) {
  // A ballot already held wins over loading, so a refresh doesn't replace the votes with the
  // loading text. The demo without a ballot counts as an empty one.
  if (ballot || demo) return VoteStanding::votesLeftText(ballot.value_or(VoteBallot{}));
  if (loading) return localized("Loading your votes…");
  return localized("Your votes show once %@ can reach the vote.", {}, {Brand::name});
}

std::string practiceLine() {
  return localized("Test build: your votes stay on this computer and aren’t sent to anyone.");
}

std::string confirmationIdentity(const VoteConfirmation& confirmation) {
  return std::to_string(confirmation.appID) + (confirmation.added ? "-true" : "-false");
}

std::optional<std::int64_t> artBandApp(const std::optional<VoteBoard>& board,
                                       bool showSteamArtwork) {
  if (!board || !showSteamArtwork) return std::nullopt;
  for (const VoteBoard::Game& game : board->games)
    if (game.votes > 0) return game.appID;
  return std::nullopt;
}

std::vector<BoardRow> boardRows(const std::optional<VoteBoard>& board) {
  std::vector<BoardRow> rows;
  if (!board) return rows;
  // The highest count is found in its own pass because each row's share is measured against it,
  // and the board's order isn't relied on for it.
  std::int64_t top = 0;
  for (const VoteBoard::Game& game : board->games) top = std::max(top, game.votes);
  std::int64_t index = 0;
  for (const VoteBoard::Game& game : board->games) {
    BoardRow row{game.appID, game.title, game.votes, std::nullopt, VoteBoard::share(game.votes, top)};
    // The place is the position on the board, so equal counts still get different places. Votes of
    // 5, 5 and 0 give places 1, 2 and none. The index also advances past games without votes.
    if (game.votes > 0) row.place = index + 1;
    rows.push_back(std::move(row));
    ++index;
  }
  return rows;
}

std::string emptyBoardText(bool loading, bool hasBoard) {
  // Loading matters only before the first board; a board that is being refreshed keeps the
  // ordinary empty text.
  if (loading && !hasBoard) return localized("Loading the results…");
  return localized("No games on the board yet. Search Steam to vote for one.");
}

bool yours(const VoteStanding& standing) {
  return std::holds_alternative<VoteStanding::Yours>(standing.value);
}

Control control(const VoteStanding& standing, std::int64_t appID, const std::string& title,
                const VoteModel& vote, bool demo) {
  Control control;
  // The early return hands back the default control, whose button flag is false, so its other
  // fields carry nothing to show.
  if (!standing.isVotable() || !(vote.canVote() || demo)) return control;
  control.button = true;
  control.voted = yours(standing);
  const std::optional<std::int64_t> sending = vote.sending();
  // The spinner belongs to the one game being sent; with no send under way the comparison is
  // false.
  control.spinner = sending == appID;
  control.title = control.voted ? localized("Voted") : localized("Vote");
  control.symbol = control.voted ? "checkmark" : "plus";
  const std::optional<VoteBallot> ballot = vote.ballot();
  // An unknown ballot counts as no votes used, so it doesn't block voting here.
  const auto used = static_cast<std::int64_t>(ballot ? ballot->votes.size() : 0);
  const bool full = used >= VoteRules::votesPerPlayer;
  // One send at a time disables every vote button. A full ballot disables only the games not voted
  // for, so that a vote can still be taken back to free a slot.
  control.enabled = !sending && (control.voted || !full);
  if (control.voted)
    control.tooltip = localized("Take back this vote");
  else if (!full)
    control.tooltip = localized("Vote for %@", {}, {title});
  else
    control.tooltip = localized("All 3 votes used. Remove one to vote for another game.");
  control.accessibleName = control.voted ? localized("Take back your vote for %@", {}, {title})
                                         : localized("Vote for %@", {}, {title});
  return control;
}

std::set<std::int64_t> libraryAppIDs(const std::vector<Game>& games) {
  std::set<std::int64_t> ids;
  for (const Game& game : games) {
    // Games in other install states are left out. The set also merges games that share an app id.
    const bool counts = std::holds_alternative<InstallState::Installed>(game.state.value) ||
                        std::holds_alternative<InstallState::Updating>(game.state.value);
    if (!counts) continue;
    if (game.steamAppID)
      ids.insert(*game.steamAppID);
    else if (game.profile && !game.profile->match.steamAppIDs.empty())
      ids.insert(game.profile->match.steamAppIDs.front());
  }
  return ids;
}

std::optional<std::string> searchTerm(std::string_view typed) {
  std::string trimmed = Unicode::trimmedWhitespace(typed);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string noMatchText(const std::string& typed) {
  return localized("No Steam games match “%@”.", {}, {typed});
}

std::string unreachableText() {
  return localized("Couldn’t reach Steam. Check your connection and try again.");
}

std::optional<Found> find(const std::string& term, SteamStoreClient* steam, const GameIDs& gameIDs,
                          std::stop_token stop) {
  std::vector<SteamStoreClient::SearchItem> items;
  try {
    // A missing client is thrown into the same catch as a failed search, so both end as a failed
    // result.
    if (!steam) throw SteamStoreClient::storeUnreachable();
    items = steam->search(term, stop);
  } catch (...) {
    // Stopping is checked before failure, so a cancelled search isn't reported as Steam being
    // unreachable.
    if (stop.stop_requested()) return std::nullopt;
    return Found{{}, true};
  }
  if (stop.stop_requested()) return std::nullopt;
  std::vector<SteamStoreClient::SearchItem> windows;
  std::vector<std::int64_t> ids;
  for (SteamStoreClient::SearchItem& item : items) {
    if (!item.windows) continue;
    ids.push_back(item.appID);
    windows.push_back(std::move(item));
  }
  std::optional<std::set<std::int64_t>> games;
  // With no Windows items there is nothing to look up, so an empty set stands in for the answer
  // and the lookup is skipped.
  if (ids.empty())
    games = std::set<std::int64_t>{};
  else if (gameIDs)
    games = gameIDs(ids, stop);
  if (stop.stop_requested()) return std::nullopt;
  // No answer about which ids are games is different from an empty answer: without one the Windows
  // items stay unfiltered, while an empty set removes them.
  if (games)
    std::erase_if(windows, [&](const SteamStoreClient::SearchItem& item) {
      return !games->contains(item.appID);
    });
  return Found{std::move(windows), false};
}

}  // namespace VoteSheetCopy

}  // namespace ombrel
