// Where a game stands in the vote and the lines that word it, with ICU's dates and ordinals
// pinned to en_US in UTC.
#include "model/ports/vote_standing.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

using S = VoteStanding;

// Builds a catalogue entry with just a verdict, anti-cheats and a reason; its other fields keep
// their defaults, so a case below turns on these three alone.
CompatDB::Entry entry(std::optional<CompatDB::Verdict> verdict, std::vector<AntiCheat> antiCheats = {},
                      std::optional<std::string> reason = std::nullopt) {
  CompatDB::Entry made;
  made.verdict = verdict;
  made.antiCheats = std::move(antiCheats);
  made.reason = std::move(reason);
  return made;
}

// The rows set rules against one another, so their expected results fix the order: a vote on the
// ballot beats a block, a pick beats a block, and tuned support beats a verdict that the game
// won't run. Moving a rule inside decide shows up here as the wrong standing for a named case.
TEST(VoteStanding, DecideTakesTheFirstRuleThatApplies) {
  // Game 2 is both picked and blocked, and game 1 is blocked while it is also on the ballot below.
  // Game 9 is in none of these lists, so its rows fall through to support, verdict and the Mac
  // flag.
  const VoteBoard board{.month = "2026-05",
                        .picks = {{"2026-04", 2, "Picked", 0, VoteBoard::Pick::Status::tuning, {}, {}}},
                        .blocked = {{1, "Mine", "Nope"}, {2, "Picked", {}}}};
  const std::vector<VoteBallot::Entry> votes = {{1, "Mine"}};
  struct Case {
    std::string name;
    std::int64_t appID;
    std::optional<Support> support;
    std::optional<CompatDB::Entry> compat;
    bool mac;
    VoteStanding expected;
  };
  // The fields are app ID, support, catalogue entry, Mac flag and expected standing. With
  // hasMacVersion as the verdict and the flag false, game 9 is Open; with the flag true it is
  // MacVersion.
  const std::vector<Case> cases = {
      {"on the ballot and blocked", 1, {}, {}, false, {S::Yours{}}},
      {"picked and blocked", 2, {}, {}, false, {S::Chosen{board.picks[0]}}},
      {"tuned over won't run", 9, Support::tuned, entry(CompatDB::Verdict::wontRun), false, {S::Tuned{}}},
      {"no entry, Mac version", 9, {}, {}, true, {S::MacVersion{}}},
      {"no entry", 9, {}, {}, false, {S::Open{}}},
      {"single player, Mac version", 9, {}, entry(CompatDB::Verdict::singlePlayerOnly), true,
       {S::MacVersion{}}},
      // The catalogue's own-version verdict is of another system: Steam's Linux flag decides.
      {"listed own version, none on Steam", 9, {}, entry(CompatDB::Verdict::hasMacVersion), false,
       {S::Open{}}},
      {"listed own version, one on Steam", 9, {}, entry(CompatDB::Verdict::hasMacVersion), true,
       {S::MacVersion{}}},
      {"not yet", 9, {}, entry(CompatDB::Verdict::notYet, {}, "DX12"), false, {S::NeedsDirectX12{"DX12"}}},
      {"publisher block", 9, {}, entry(CompatDB::Verdict::publisherBlock), false, {S::WontRun{}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S::decide(c.appID, votes, board, c.support, c.compat, c.mac), c.expected) << c.name;
  // The test asks for the kind instead of naming a product, so it doesn't depend on which of these
  // blocks Wine. It stops after the first that does.
  for (const AntiCheat& antiCheat :
       {AntiCheat::easyAntiCheat(), AntiCheat::battlEye(), AntiCheat::riotVanguard(),
        AntiCheat::ricochet(), AntiCheat::faceit(), AntiCheat::eaJavelin(), AntiCheat::hyperion(),
        AntiCheat::mhyprot()}) {
    if (antiCheat.kind() != AntiCheatKind::blocksWine) continue;
    // The verdict given is onlineMayFail, not wontRun or publisherBlock, so the WontRun result has
    // to come from the anti-cheat in the entry.
    const S standing = S::decide(9, votes, board, {}, entry(CompatDB::Verdict::onlineMayFail, {antiCheat}), false);
    EXPECT_EQ(standing, (S{S::WontRun{}}));
    EXPECT_EQ(standing.blockedText(), "Its anti-cheat or publisher blocks Linux.");
    break;
  }
  EXPECT_TRUE((S{S::Open{}}).isVotable());
  // A game the player already voted for stays votable, because the same action takes the vote
  // back.
  EXPECT_TRUE((S{S::Yours{}}).isVotable());
  EXPECT_FALSE((S{S::Tuned{}}).isVotable());
  EXPECT_FALSE((S{S::Blocked{}}).isVotable());
}

class VoteTexts : public ::testing::Test {
 protected:
  // The month and day in the texts depend on the time zone, so it is set before the tests word any
  // date.
  testing::ScopedEnv zone_{"TZ", "UTC"};
  const std::string locale = "en_US";
  // 2026-06-10 12:00 UTC.
  const Date now = Date::fromUnixSeconds(1'781'092'800);
};

TEST_F(VoteTexts, DaysAndClosing) {
  // Makes a board that closes the given number of seconds after now; a negative number is a round
  // whose closing time has passed.
  const auto closing = [&](double ahead) {
    return VoteBoard{.month = "2026-06", .closesAt = static_cast<std::int64_t>(now.unixSeconds() + ahead)};
  };
  // Days are rounded up: 90,000 seconds is 25 hours, a little over one day, and gives 2. Exactly
  // 86,400 gives 1, and the closing moment itself gives 0.
  EXPECT_EQ(S::daysLeft(closing(90'000).closesAt, now), 2);
  EXPECT_EQ(S::daysLeft(closing(86'400).closesAt, now), 1);
  EXPECT_EQ(S::daysLeft(closing(0).closesAt, now), 0);
  // 23 hours also rounds up to one day, but the text says less than a day so that it doesn't
  // promise too much.
  EXPECT_EQ(S::daysLeftText(closing(23 * 3600), now), "Less than a day left");
  EXPECT_EQ(S::daysLeftText(closing(25 * 3600), now), "2 days left");
  // A closing time that has passed and a missing one both give no text, which is why the headline
  // without a board ends after its first sentence.
  EXPECT_EQ(S::daysLeftText(closing(-5), now), std::nullopt);
  EXPECT_EQ(S::daysLeftText(std::nullopt, now), std::nullopt);
  EXPECT_EQ(S::headline(std::nullopt, now), "Vote for the next game we tune.");
  EXPECT_EQ(S::headline(closing(25 * 3600), now), "Vote for the next game we tune. 2 days left.");
  // 25 hours after 12:00 on June 10 is 13:00 on June 11 in UTC, hence the date in the text.
  EXPECT_EQ(S::closingText(closing(25 * 3600), now), "We pick the top game on June 11. 2 days left.");
  // The hour after closing is a grace period with its end included: 3,600 seconds late is still
  // closing, 3,601 seconds late has closed.
  EXPECT_EQ(S::closingText(closing(-3600), now),
            "This round is closing. The top game is picked in a few minutes.");
  EXPECT_EQ(S::closingText(closing(-3601), now),
            "This round has closed. The new one shows once Ombrel can reach the vote.");
}

TEST_F(VoteTexts, MonthsAndOrdinals) {
  // The year is left out when it is the year of now, 2026, and kept for another year.
  EXPECT_EQ(S::monthText("2026-06", now, locale), "June");
  EXPECT_EQ(S::monthText("2025-11", now, locale), "November 2025");
  // A month out of range, a year alone and a plain word can't be read as a month, so they come
  // back as they were given.
  for (const char* unchanged : {"2026-13", "2026", "soon"})
    EXPECT_EQ(S::monthText(unchanged, now, locale), unchanged);
  EXPECT_EQ(S::ordinal(2, "ko_KR"), "2위");
  EXPECT_EQ(S::ordinal(2, locale), "2nd");
  // 11 takes "th" although it ends in 1, while 23 follows its last digit.
  EXPECT_EQ(S::ordinal(11, locale), "11th");
  EXPECT_EQ(S::ordinal(23, locale), "23rd");
}

TEST_F(VoteTexts, CountsAndPlaces) {
  EXPECT_EQ(S::votersText(0), "No votes yet this month.");
  EXPECT_EQ(S::votersText(1), "1 player has voted this month.");
  EXPECT_EQ(S::votersText(12), "12 players have voted this month.");
  // The number left is 3 less the votes held. Five votes would make that -2, and the text then
  // reads as for a full ballot.
  EXPECT_EQ(S::votesLeftText({}), "3 votes left. Your votes stay until your game is picked.");
  EXPECT_EQ(S::votesLeftText({.votes = {{1, "A"}}}), "2 votes left. Your votes stay until your game is picked.");
  EXPECT_EQ(S::votesLeftText({.votes = {{1, "A"}, {2, "B"}}}),
            "1 vote left. Your votes stay until your game is picked.");
  EXPECT_EQ(S::votesLeftText({.votes = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}}}),
            "All 3 votes used. Remove one to vote for another game.");
  // Game 2 has no votes and stands between the others, so a count by position would put game 3
  // third. It comes second, as a game without votes takes no place.
  const VoteBoard board{.month = "2026-06", .games = {{1, "A", 10}, {2, "B", 0}, {3, "C", 1}}};
  EXPECT_EQ(S::placeLine(1, board), "In the lead with 10 votes.");
  EXPECT_EQ(S::placeLine(3, board), "2nd place with 1 vote.");
  EXPECT_EQ(S::placeLine(2, board), "Not on the board yet.");
  // The third argument replaces the default sentence when the game has no place.
  EXPECT_EQ(S::placeLine(2, board, "Fallback"), "Fallback");
  EXPECT_EQ(S::shortPlaceLine(1, board), "1st with 10 votes");
  EXPECT_EQ(S::voteCountText(0), "No votes yet");
  EXPECT_EQ(S::text({1, "A", true}, board), "Your vote for A is in. In the lead with 10 votes.");
  EXPECT_EQ(S::text({1, "A", false}, board), "You took back your vote for A.");
  // With an empty ballot the detail speaks of the month's voters, of whom this board has none.
  // With three votes held it explains instead why another can't be cast.
  const auto open = S::lineTexts({S::Open{}}, 2, board, VoteBallot{}, std::nullopt, now);
  EXPECT_EQ(open, (S::Line{"Want this game tuned next?", "No votes yet this month."}));
  const VoteBallot full{.votes = {{7, "x"}, {8, "y"}, {9, "z"}}};
  EXPECT_EQ(S::lineTexts({S::Open{}}, 2, board, full, std::nullopt, now).detail,
            "All 3 votes used. Remove one to vote for another game.");
  // A confirmation changes the headline only on the line of its own game: the one for game 1 does,
  // the one for game 3 leaves the usual text on game 1's line.
  EXPECT_EQ(S::lineTexts({S::Yours{}}, 1, board, full, VoteConfirmation{1, "A", true}, now).headline,
            "Your vote is in.");
  EXPECT_EQ(S::lineTexts({S::Yours{}}, 1, board, full, VoteConfirmation{3, "C", true}, now).headline,
            "You voted for this game.");
  EXPECT_EQ(S::lineTexts({S::Tuned{}}, 1, board, full, std::nullopt, now), S::Line{});
}

TEST_F(VoteTexts, PicksAndReturnedVotes) {
  using Status = VoteBoard::Pick::Status;
  // The month is fixed at May 2026, the same year as now, so the texts name it without a year.
  const auto pick = [](Status status, std::optional<std::string> version, std::optional<std::string> reason) {
    return VoteBoard::Pick{"2026-05", 1, "A", 0, status, std::move(version), std::move(reason)};
  };
  EXPECT_EQ(S::pickText(pick(Status::picked, {}, {}), now), "Picked in May. We’re setting it up.");
  EXPECT_EQ(S::pickText(pick(Status::tuning, {}, {}), now), "Picked in May. Being tuned now.");
  EXPECT_EQ(S::pickText(pick(Status::tuned, "1.4", {}), now), "Tuned in Ombrel 1.4.");
  EXPECT_EQ(S::pickText(pick(Status::tuned, {}, {}), now), "Tuned.");
  EXPECT_EQ(S::pickText(pick(Status::couldnt, {}, "It needs a kernel driver"), now),
            "Couldn’t run: It needs a kernel driver");
  // Without a reason the sentence falls back on the month of the pick.
  EXPECT_EQ(S::pickText(pick(Status::couldnt, {}, {}), now), "Picked in May, but it couldn’t run.");
  // A month marks the vote as returned because its game was picked, and it wins over the reason:
  // "Gone." doesn't appear. Without a month the game left the ballot, with the reason added if
  // there is one.
  EXPECT_EQ(S::returnedText({1, "A", "2026-05", "Gone.", 5}, now), "A was picked in May. Your vote is back.");
  EXPECT_EQ(S::returnedText({1, "A", {}, "It left Steam.", 5}, now),
            "A left the ballot: It left Steam. Your vote is back.");
  EXPECT_EQ(S::returnedText({1, "A", {}, {}, 5}, now), "A left the ballot. Your vote is back.");
  EXPECT_EQ((S{S::Blocked{}}).blockedText(), "Not on the ballot.");
  EXPECT_EQ((S{S::Tuned{}}).blockedText(), "Already Tuned in Ombrel.");
  EXPECT_EQ((S{S::Open{}}).blockedText(), std::nullopt);
}

}  // namespace
}  // namespace ombrel
