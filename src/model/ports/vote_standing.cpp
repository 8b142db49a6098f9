/*
 * Sorts a game into one of eight standings and words the vote's sentences from that standing, the
 * board and the ballot. decide does the sorting, and blockedText and lineTexts read the variant it
 * returns. The sentences share a few helpers: daysLeft for the countdown, ordinal and
 * voteCountText for places, monthText for months. No state is kept between calls. The time comes
 * in as a parameter, except in blockedText, which reads the clock itself.
 */
#include "model/ports/vote_standing.h"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/smpdtfmt.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "base/brand.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The date formatted with the best pattern of the locale for the skeleton, in the
// default time zone.
std::string formatted(UDate date, const char* skeleton, const std::string& locale) {
  // ICU reports each failure through status, so it is checked before the next step uses the
  // result: a failed createInstance leaves no generator to call. Callers get an empty string on
  // failure.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where(locale.c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(where, status));
  if (U_FAILURE(status)) return {};
  // The skeleton names only the wanted fields; the locale decides their order and punctuation.
  // "MMMMd" gives "May 31" in US English.
  const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
  if (U_FAILURE(status)) return {};
  icu::SimpleDateFormat format(pattern, where, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  format.format(date, text);
  return utf8(text);
}

std::string number(std::int64_t value) { return std::to_string(value); }

}  // namespace

std::string VoteStanding::currentLocale() { return icu::Locale::getDefault().getName(); }

// True for exactly the two standings where blockedText gives none. A new alternative has to be
// placed in both methods alike.
bool VoteStanding::isVotable() const {
  return std::holds_alternative<Open>(value) || std::holds_alternative<Yours>(value);
}

// The first test that matches wins, so the order is the rule: own vote, the board's picks, the
// board's blocked games, tuning support, then the compatibility entry. Missing votes or a missing
// board skip their tests.
VoteStanding VoteStanding::decide(std::int64_t appID,
                                  const std::optional<std::vector<VoteBallot::Entry>>& votes,
                                  const std::optional<VoteBoard>& board,
                                  std::optional<Support> support,
                                  const std::optional<CompatDB::Entry>& entry, bool steamHasMac) {
  // Comes before the board, so a game the player voted for reads as Yours even if the board also
  // lists it as picked or blocked.
  if (votes && VoteBallot::includes(*votes, appID)) return {Yours{}};
  if (board) {
    // The first pick with this id is taken, so with repeated picks the board's order matters.
    for (const VoteBoard::Pick& pick : board->picks)
      if (pick.appID == appID) return {Chosen{pick}};
    for (const VoteBoard::Blocked& blocked : board->blocked)
      if (blocked.appID == appID) return {Blocked{blocked.reason}};
  }
  // An empty support compares unequal to tuned and falls through.
  if (support == Support::tuned) return {Tuned{}};
  const auto byMac = [steamHasMac]() -> VoteStanding {
    return steamHasMac ? VoteStanding{MacVersion{}} : VoteStanding{Open{}};
  };
  // Without an entry there is no verdict or anti-cheat to weigh, and Steam's flag alone decides.
  if (!entry) return byMac();
  if (entry->verdict) {
    switch (*entry->verdict) {
      case CompatDB::Verdict::notYet:
        return {NeedsDirectX12{entry->reason}};
      case CompatDB::Verdict::wontRun:
      case CompatDB::Verdict::publisherBlock:
        return {WontRun{entry->reason}};
      case CompatDB::Verdict::hasMacVersion:
        // A version for another system: only Steam's Linux flag counts here.
        return byMac();
      // These verdicts don't rule a game out by themselves; the anti-cheat check below still can.
      case CompatDB::Verdict::singlePlayerOnly:
      case CompatDB::Verdict::onlineMayFail:
        break;
    }
  }
  // Reached with no verdict or one of the two milder ones. A single anti-cheat that blocks Wine is
  // enough, and the reason shown is the entry's, not the anti-cheat's.
  for (const AntiCheat& antiCheat : entry->antiCheats)
    if (antiCheat.kind() == AntiCheatKind::blocksWine) return {WontRun{entry->reason}};
  return byMac();
}

// A reason stored in the standing replaces the general sentence. Open and Yours fall through to
// none.
std::optional<std::string> VoteStanding::blockedText() const {
  if (const auto* wont = std::get_if<WontRun>(&value))
    return wont->reason ? *wont->reason : localized("Its anti-cheat or publisher blocks Linux.");
  if (const auto* dx = std::get_if<NeedsDirectX12>(&value))
    return dx->reason ? *dx->reason
                      : localized("Needs DirectX 12. %@ runs DirectX 11 and older.", {}, {Brand::name});
  if (const auto* chosen = std::get_if<Chosen>(&value)) return pickText(chosen->pick, Date::now());
  if (const auto* blocked = std::get_if<Blocked>(&value))
    return blocked->reason ? *blocked->reason : localized("Not on the ballot.");
  if (std::holds_alternative<Tuned>(value))
    return localized("Already Tuned in %@.", {}, {Brand::name});
  if (std::holds_alternative<MacVersion>(value))
    return localized("Has a Linux version, so play that one.");
  return std::nullopt;
}

std::string VoteStanding::pickText(const VoteBoard::Pick& pick, const Date& now) {
  using Status = VoteBoard::Pick::Status;
  // Worded once for the cases that name the month; a tuned pick and a failed one with a reason
  // leave it out.
  const std::string month = monthText(pick.month, now);
  switch (pick.status) {
    case Status::picked:
      return localized("Picked in %@. We’re setting it up.", {}, {month});
    case Status::tuning:
      return localized("Picked in %@. Being tuned now.", {}, {month});
    case Status::tuned:
      // The values fill the placeholders in order, so the name has to come before the version.
      if (pick.version) return localized("Tuned in %@ %@.", {}, {Brand::name, *pick.version});
      return localized("Tuned.");
    case Status::couldnt:
      if (pick.reason) return localized("Couldn’t run: %@", {}, {*pick.reason});
      return localized("Picked in %@, but it couldn’t run.", {}, {month});
  }
  return {};
}

// Rounds up, so a started day counts as a whole one: 90,000 seconds left give 2, 86,400 give 1 and
// a single second gives 1. Zero therefore means the closing time has been reached or passed, which
// the callers rely on.
std::int64_t VoteStanding::daysLeft(std::int64_t closesAt, const Date& now) {
  const double left = static_cast<double>(closesAt) - now.unixSeconds();
  if (left <= 0) return 0;
  return static_cast<std::int64_t>(std::ceil(left / 86'400));
}

std::optional<std::string> VoteStanding::daysLeftText(const std::optional<VoteBoard>& board,
                                                      const Date& now) {
  if (!board) return std::nullopt;
  const std::int64_t days = daysLeft(board->closesAt, now);
  // None rather than "0 days left", so headline can drop the countdown altogether.
  if (days == 0) return std::nullopt;
  if (days == 1) return localized("Less than a day left");
  return localized("%@ days left", {}, {number(days)});
}

std::string VoteStanding::headline(const std::optional<VoteBoard>& board, const Date& now) {
  // The countdown is set inside a sentence that brings its own full stop, which is why
  // daysLeftText ends without one.
  if (auto left = daysLeftText(board, now))
    return localized("Vote for the next game we tune. %@.", {}, {*left});
  return localized("Vote for the next game we tune.");
}

std::string VoteStanding::closingText(const VoteBoard& board, const Date& now) {
  // closesAt is in seconds and ICU's UDate in milliseconds, hence the factor of 1000.
  const std::string day =
      formatted(static_cast<UDate>(board.closesAt) * 1000.0, "MMMMd", currentLocale());
  const std::int64_t days = daysLeft(board.closesAt, now);
  if (days == 1)
    return localized("We pick the top game on %@. Less than a day left.", {}, {day});
  if (days >= 2)
    return localized("We pick the top game on %@. %@ days left.", {}, {day, number(days)});
  // Only reached with no days left. For the first 3600 seconds after closing the round reads as
  // closing; from 3601 on it reads as closed.
  if (now.unixSeconds() - static_cast<double>(board.closesAt) > 3600)
    return localized("This round has closed. The new one shows once %@ can reach the vote.", {},
                     {Brand::name});
  return localized("This round is closing. The top game is picked in a few minutes.");
}

std::string VoteStanding::votersText(std::int64_t count) {
  if (count == 0) return localized("No votes yet this month.");
  if (count == 1) return localized("1 player has voted this month.");
  return localized("%@ players have voted this month.", {}, {number(count)});
}

std::string VoteStanding::votesLeftText(const VoteBallot& ballot) {
  const auto used = static_cast<std::int64_t>(ballot.votes.size());
  // A ballot holding more than the limit also counts as full, so the subtraction below can't go
  // negative.
  if (used >= VoteRules::votesPerPlayer)
    return localized("All 3 votes used. Remove one to vote for another game.");
  // The singular has its own sentence. This test and the "3" in the text above assume
  // votesPerPlayer is 3, so they change together with it.
  if (used == 2) return localized("1 vote left. Your votes stay until your game is picked.");
  return localized("%@ votes left. Your votes stay until your game is picked.", {},
                   {number(VoteRules::votesPerPlayer - used)});
}

std::string VoteStanding::returnedText(const VoteBallot::Returned& returned, const Date& now) {
  // The month is tested first: when a returned vote has both, the sentence says the game was
  // picked and the reason is not shown.
  if (returned.month)
    return localized("%@ was picked in %@. Your vote is back.", {},
                     {returned.title, monthText(*returned.month, now)});
  if (returned.reason)
    return localized("%@ left the ballot: %@ Your vote is back.", {}, {returned.title, *returned.reason});
  return localized("%@ left the ballot. Your vote is back.", {}, {returned.title});
}

std::string VoteStanding::voteCountText(std::int64_t count) {
  if (count == 0) return localized("No votes yet");
  if (count == 1) return localized("1 vote");
  return localized("%@ votes", {}, {number(count)});
}

std::string VoteStanding::placeLine(std::int64_t appID, const std::optional<VoteBoard>& board,
                                    const std::optional<std::string>& fallback) {
  const auto place = VoteBoard::place(appID, board);
  // The fallback stands in only for a game without a place; a placed game ignores it.
  if (!place) return fallback ? *fallback : localized("Not on the board yet.");
  const std::string votes = voteCountText(place->second);
  if (place->first == 1) return localized("In the lead with %@.", {}, {votes});
  // Third place with 12 votes reads "3rd place with 12 votes." in English.
  return localized("%@ place with %@.", {}, {ordinal(place->first), votes});
}

std::string VoteStanding::shortPlaceLine(std::int64_t appID, const std::optional<VoteBoard>& board) {
  const auto place = VoteBoard::place(appID, board);
  if (!place) return localized("Not on the board yet.");
  // Unlike placeLine, first place gets no wording of its own and a placed game gets no full stop:
  // "1st with 12 votes".
  return localized("%@ with %@", {}, {ordinal(place->first), voteCountText(place->second)});
}

std::string VoteStanding::text(const VoteConfirmation& confirmation,
                               const std::optional<VoteBoard>& board) {
  // placeLine supplies the whole second sentence, read from the board passed in.
  if (confirmation.added)
    return localized("Your vote for %@ is in. %@", {},
                     {confirmation.title, placeLine(confirmation.appID, board)});
  return localized("You took back your vote for %@.", {}, {confirmation.title});
}

VoteStanding::Line VoteStanding::lineTexts(const VoteStanding& standing, std::int64_t appID,
                                           const std::optional<VoteBoard>& board,
                                           const std::optional<VoteBallot>& ballot,
                                           const std::optional<VoteConfirmation>& confirmation,
                                           const Date& now) {
  // Prepared before the standing is looked at, because both Open and Yours use it. The placed
  // cases match placeLine's; a game without a place is worded differently.
  const auto place = VoteBoard::place(appID, board);
  std::string detail;
  if (!place)
    detail = localized("No votes yet this month.");
  else if (place->first == 1)
    detail = localized("In the lead with %@.", {}, {voteCountText(place->second)});
  else
    detail = localized("%@ place with %@.", {}, {ordinal(place->first), voteCountText(place->second)});
  if (const auto* chosen = std::get_if<Chosen>(&standing.value))
    return {pickText(chosen->pick, now), std::nullopt};
  if (std::holds_alternative<Open>(standing.value)) {
    // A full ballot keeps the question but replaces the place with what to do first. An unknown
    // ballot counts as not full.
    if (ballot && static_cast<std::int64_t>(ballot->votes.size()) >= VoteRules::votesPerPlayer)
      return {localized("Want this game tuned next?"),
              localized("All 3 votes used. Remove one to vote for another game.")};
    return {localized("Want this game tuned next?"), detail};
  }
  if (std::holds_alternative<Yours>(standing.value)) {
    // The confirmation must be for this game and for an added vote; one for another game or for a
    // removal leaves the standing text.
    if (confirmation && confirmation->appID == appID && confirmation->added)
      return {localized("Your vote is in."), detail};
    return {localized("You voted for this game."), detail};
  }
  // The other five standings get an empty line; blockedText words them.
  return {};
}

std::string VoteStanding::ordinal(std::int64_t place, const std::string& locale) {
  const icu::Locale where(locale.c_str());
  // Korean is handled before ICU's rules are asked, by adding the suffix to the digits: 3 gives
  // "3위".
  if (std::string(where.getLanguage()) == "ko") return number(place) + "위";
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat format(icu::URBNF_ORDINAL, where, status);
  // Plain digits stand in when ICU has no usable rules or gives empty text.
  if (U_FAILURE(status)) return number(place);
  icu::UnicodeString text;
  format.format(static_cast<int64_t>(place), text);
  const std::string out = utf8(text);
  return out.empty() ? number(place) : out;
}

// Turns "2026-05" into "May" when now falls in 2026 and into "May 2026" in another year, for US
// English. Text that doesn't hold exactly two numbers with a month from 1 to 12 comes back
// unchanged.
std::string VoteStanding::monthText(const std::string& month, const Date& now,
                                    const std::string& locale) {
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  // The bound includes size() so that a trailing dash ends in one empty piece, which is skipped;
  // substr accepts that position.
  while (start <= month.size()) {
    const std::size_t dash = month.find('-', start);
    const std::string piece =
        month.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    if (!piece.empty()) {
      std::int64_t value = 0;
      auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
      // The whole piece must be digits. "5x" is dropped, which leaves too few numbers and returns
      // the input.
      if (error == std::errc() && end == piece.data() + piece.size()) numbers.push_back(value);
    }
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (numbers.size() != 2 || numbers[1] < 1 || numbers[1] > 12) return month;
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(icu::Locale(locale.c_str()), status);
  if (U_FAILURE(status)) return month;
  calendar.setTime(now.unixSeconds() * 1000.0, status);
  // Read before clear(), which wipes the fields set from now.
  const std::int32_t thisYear = calendar.get(UCAL_YEAR, status);
  calendar.clear();
  // ICU counts months from 0, so May is 4. Day 15 lies far from both ends of the month, so a time
  // zone shift can't move the date into a neighbouring one.
  calendar.set(static_cast<std::int32_t>(numbers[0]), static_cast<std::int32_t>(numbers[1] - 1), 15);
  const UDate date = calendar.getTime(status);
  // One check covers the calls above, since ICU leaves an earlier failure in status.
  if (U_FAILURE(status)) return month;
  return formatted(date, thisYear == numbers[0] ? "MMMM" : "MMMMy", locale);
}

}  // namespace ombrel
