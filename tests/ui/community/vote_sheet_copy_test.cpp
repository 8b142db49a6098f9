// The vote sheet's rules without Qt: how its bars and days ring measure, what the ballot line,
// the board and each row's vote control say for a ballot and a change in flight, which Steam
// games count as the player's own, and what a Steam search keeps.
#include "ui/community/vote_sheet_copy.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Item = SteamStoreClient::SearchItem;

// Holds a vote still so the rules for a row's button can be asked about it: a test writes the
// board, ballot, app in flight and sender, then calls VoteSheetCopy::control again. Nothing is
// recorded and nobody is told of a change, because each call reads the fields anew. The other
// tests hand boards, ballots, games or a listed Steam straight to the functions as arguments, so
// none of them needs a widget or an event loop.
class FixedVote final : public VoteModelStandIn {
 public:
  std::optional<VoteBoard> board() const override { return shownBoard; }
  std::optional<VoteBallot> ballot() const override { return shownBallot; }
  std::optional<std::int64_t> sending() const override { return sendingApp; }
  bool canVote() const override { return sender; }

  std::optional<VoteBoard> shownBoard;
  std::optional<VoteBallot> shownBallot;
  std::optional<std::int64_t> sendingApp;
  bool sender = true;
};

// The room for the bar is the width less 92, and the bar takes its share of that, held between the
// minimum and the whole room. A share of 0.01 at 300 wide gives 2.08, which is raised to 4. A
// share of zero or less gets no bar at all, not the minimum, and the count then moves to the left
// edge. At 91 wide the room is below zero, so the length is 0 and not negative.
TEST(VoteBarPlacement, BarsNeverShorterThanTheirMinimumNorLongerThanTheRoom) {
  struct Case {
    double share;
    double width;
    double length;
    double countX;
  };
  // 300 wide leaves 208 for the bar after the count's 84 and the 8 between.
  const std::vector<Case> cases = {
      {0, 300, 0, 0},     {0.01, 300, 4, 12},  {0.5, 300, 104, 112},
      {1, 300, 208, 216}, {1.5, 300, 208, 216}, {-1, 300, 0, 0},
      {0.5, 91, 0, 0},    {1, 60, 0, 0},
  };
  for (const Case& c : cases) {
    // The 4 is the minimum length, the same for all the cases.
    const VoteBarPlacement::Placed placed = VoteBarPlacement::place(c.share, 4, c.width);
    EXPECT_DOUBLE_EQ(placed.length, c.length) << c.share << " at " << c.width;
    EXPECT_DOUBLE_EQ(placed.countX, c.countX) << c.share << " at " << c.width;
  }
  // Without a proposed width the bar asks for 252; a proposed one is taken as it is.
  EXPECT_EQ(VoteBarPlacement::fitWidth(std::nullopt), 252);
  EXPECT_EQ(VoteBarPlacement::fitWidth(310), 310);
  EXPECT_EQ(VoteBarPlacement::fitHeight(14), 14);
  // A height of 4 is raised to 6, so 6 is both the floor and the answer when nothing is proposed.
  EXPECT_EQ(VoteBarPlacement::fitHeight(4), 6);
  EXPECT_EQ(VoteBarPlacement::fitHeight(std::nullopt), 6);
}

TEST(VoteDaysRing, MonthLengthsAndTheShareOfTheRing) {
  // Months that can't be read fall back to 30 days, including month 00, month 13 and an empty
  // string, so the ring always has a length to divide by. February follows the leap year: 29 days
  // in 2024 and 28 in 2025. A doubled dash still reads as March with 31, but a third part such as
  // a day falls back to 30.
  const std::vector<std::pair<std::string, int>> months = {
      {"2024-02", 29}, {"2025-02", 28}, {"2026-04", 30}, {"2026-13", 30}, {"2026", 30},
      {"2026--03", 31}, {"2026-03-01", 30}, {"twenty-05", 30}, {"", 30}, {"2026-00", 30},
      {"2026-12", 31}};
  for (const auto& [month, days] : months)
    EXPECT_EQ(VoteDaysRingRules::daysInMonth(month), days) << month;

  // 1 March 2026, midnight UTC.
  const Date march = Date::fromUnixSeconds(1'772'323'200);
  const auto board = [](std::int64_t closesAt) {
    return VoteBoard{.month = "2026-03", .closesAt = closesAt};
  };
  // Ten days left of March's 31. The days in the month, not the length of the round, are what the
  // share is measured against.
  EXPECT_DOUBLE_EQ(VoteDaysRingRules::fraction(board(1'772'323'200 + 10 * 86'400), march),
                   10.0 / 31);
  // Closing beyond the month's end fills the ring.
  EXPECT_DOUBLE_EQ(VoteDaysRingRules::fraction(board(1'772'323'200 + 35 * 86'400), march), 1);
  // A minute past closing gives 0 and not a small negative share.
  EXPECT_DOUBLE_EQ(VoteDaysRingRules::fraction(board(1'772'323'200 - 60), march), 0);
}

TEST(VoteToggleLook, FillAndBorderByVoteHoverAndContrast) {
  // The first four are what goes in; fill, border, width and grey are what must come out.
  struct Case {
    bool voted, hot, enabled, contrast;
    double fill, border, width;
    bool grey;
  };
  // Being under the pointer raises the fill, from 0.1 to 0.16 when voted and from 0.04 to 0.1 when
  // not, and leaves the border alone. Contrast works on the border: 0.55 to 0.9 when voted, 0.16
  // to 0.55 when not, and 1.5 wide in place of 1.
  const std::vector<Case> cases = {
      {true, false, true, false, 0.1, 0.55, 1, false},
      {true, true, true, false, 0.16, 0.55, 1, false},
      {true, true, true, true, 0.16, 0.9, 1.5, false},
      {false, false, true, false, 0.04, 0.16, 1, false},
      {false, true, true, false, 0.1, 0.16, 1, false},
      {false, false, true, true, 0.04, 0.55, 1.5, false},
      // A disabled toggle never lights, even under the pointer, and its text turns grey.
      {false, true, false, false, 0.04, 0.16, 1, true},
      {true, true, false, false, 0.1, 0.55, 1, true},
  };
  for (const Case& c : cases) {
    const VoteToggleLook look = VoteToggleLook::of(c.voted, c.hot, c.enabled, c.contrast);
    // Prints the inputs of the failing case, since several cases expect the same numbers and the
    // values alone wouldn't tell them apart.
    SCOPED_TRACE(::testing::Message() << c.voted << c.hot << c.enabled << c.contrast);
    // The sage look follows the vote alone, so a disabled toggle still shows that the game was
    // voted for.
    EXPECT_EQ(look.sage, c.voted);
    EXPECT_DOUBLE_EQ(look.fillOpacity, c.fill);
    EXPECT_DOUBLE_EQ(look.borderOpacity, c.border);
    EXPECT_DOUBLE_EQ(look.borderWidth, c.width);
    EXPECT_EQ(look.greyText, c.grey);
  }
}

// Ids start at 100, clear of the small ids on the boards below, so a ballot filled from here never
// holds games 1 or 2.
std::vector<VoteBallot::Entry> entries(int count) {
  std::vector<VoteBallot::Entry> votes;
  for (int i = 0; i < count; ++i) votes.push_back({100 + i, "Game " + std::to_string(i)});
  return votes;
}

TEST(VoteSheetCopy, BallotLineForEachBallotAndState) {
  const std::vector<std::pair<int, std::string>> counts = {
      {0, "3 votes left. Your votes stay until your game is picked."},
      {1, "2 votes left. Your votes stay until your game is picked."},
      {2, "1 vote left. Your votes stay until your game is picked."},
      {3, "All 3 votes used. Remove one to vote for another game."}};
  for (const auto& [count, text] : counts)
    EXPECT_EQ(VoteSheetCopy::ballotLine(VoteBallot{.votes = entries(count)}, false, false), text);
  // Without a ballot the line depends on loading: while loading it says so, and otherwise it says
  // the votes can't be shown yet.
  EXPECT_EQ(VoteSheetCopy::ballotLine(std::nullopt, false, true), "Loading your votes…");
  EXPECT_EQ(VoteSheetCopy::ballotLine(std::nullopt, false, false),
            std::string("Your votes show once ") + Brand::name + " can reach the vote.");
  // A demo without a ballot counts as an empty one.
  EXPECT_EQ(VoteSheetCopy::ballotLine(std::nullopt, true, false), counts[0].second);

  EXPECT_FALSE(VoteSheetCopy::offlineNotice(false, true, true));
  // As long as the vote isn't offline there is no notice, even with no board and no voting in this
  // copy.
  EXPECT_FALSE(VoteSheetCopy::offlineNotice(false, false, false));
  EXPECT_EQ(VoteSheetCopy::offlineNotice(true, true, true),
            "Couldn’t reach the vote. These are the last results this computer saw.");
  EXPECT_EQ(VoteSheetCopy::offlineNotice(true, false, true),
            "Couldn’t reach the vote. Check your connection and try again.");
  const std::string notInBuild =
      std::string("Voting isn’t available in this copy of ") + Brand::name + ".";
  // Voting missing from this copy outranks the other two notices, whether or not there is a board
  // from earlier.
  EXPECT_EQ(VoteSheetCopy::offlineNotice(true, false, false), notInBuild);
  EXPECT_EQ(VoteSheetCopy::offlineNotice(true, true, false), notInBuild);
  // Made from the app id and the direction, without the title. Adding a vote and then taking it
  // back gives two identities, which lets a sheet tell a new confirmation from a repeat.
  EXPECT_EQ(VoteSheetCopy::confirmationIdentity({440, "Portal", true}), "440-true");
  EXPECT_EQ(VoteSheetCopy::confirmationIdentity({440, "Portal", false}), "440-false");
}

TEST(VoteSheetCopy, BoardPlacesSharesAndTheArtBand) {
  // A tie on 5 and a game without votes: the tied games get places 1 and 2 in list order with
  // equal shares, and the third gets no place.
  const VoteBoard board{.month = "2026-03",
                        .games = {{1, "A", 5}, {2, "B", 5}, {3, "C", 0}}};
  const std::vector<VoteSheetCopy::BoardRow> rows = VoteSheetCopy::boardRows(board);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].place, 1);
  EXPECT_EQ(rows[1].place, 2);
  EXPECT_FALSE(rows[2].place);
  EXPECT_EQ(rows[0].share, 1);
  EXPECT_EQ(rows[1].share, 1);
  EXPECT_EQ(rows[2].share, 0);

  // Nobody voted yet: no places and no bars.
  for (const auto& row : VoteSheetCopy::boardRows(VoteBoard{.games = {{1, "A", 0}, {2, "B", 0}}})) {
    EXPECT_FALSE(row.place);
    EXPECT_EQ(row.share, 0);
  }
  // The top count is the largest, wherever it stands.
  const auto uneven = VoteSheetCopy::boardRows(VoteBoard{.games = {{1, "A", 2}, {2, "B", 8}}});
  EXPECT_DOUBLE_EQ(uneven[0].share, 0.25);
  EXPECT_EQ(uneven[1].place, 2);
  EXPECT_TRUE(VoteSheetCopy::boardRows(std::nullopt).empty());

  // The band shows the first game with votes, only with Steam art on.
  const VoteBoard later{.games = {{7, "No votes", 0}, {8, "Votes", 3}}};
  EXPECT_EQ(VoteSheetCopy::artBandApp(later, true), 8);
  EXPECT_FALSE(VoteSheetCopy::artBandApp(later, false));
  // A board without games has no picture to offer even with artwork on.
  EXPECT_FALSE(VoteSheetCopy::artBandApp(VoteBoard{}, true));

  // The loading line needs both: loading under way and no board yet. A refresh over an empty board
  // keeps the invitation to search.
  EXPECT_EQ(VoteSheetCopy::emptyBoardText(true, false), "Loading the results…");
  EXPECT_EQ(VoteSheetCopy::emptyBoardText(true, true),
            "No games on the board yet. Search Steam to vote for one.");
  EXPECT_EQ(VoteSheetCopy::emptyBoardText(false, false),
            "No games on the board yet. Search Steam to vote for one.");
}

TEST(VoteSheetCopy, VoteControlByBallotAndChangeInFlight) {
  FixedVote vote;
  vote.shownBoard = VoteBoard{.month = "2026-03", .games = {{1, "A", 5}, {2, "B", 3}}};
  vote.shownBallot = VoteBallot{.votes = {{1, "A"}}};
  // The standing is passed in ready-made, so these checks cover the button's rules apart from how
  // a standing is worked out.
  const VoteStanding open{VoteStanding::Open{}};
  const VoteStanding mine{VoteStanding::Yours{}};

  VoteSheetCopy::Control control = VoteSheetCopy::control(open, 2, "B", vote, false);
  EXPECT_TRUE(control.button);
  EXPECT_EQ(control.title, "Vote");
  EXPECT_EQ(control.symbol, "plus");
  EXPECT_TRUE(control.enabled);
  EXPECT_EQ(control.tooltip, "Vote for B");
  EXPECT_EQ(control.accessibleName, "Vote for B");
  control = VoteSheetCopy::control(mine, 1, "A", vote, false);
  EXPECT_TRUE(control.voted);
  EXPECT_EQ(control.title, "Voted");
  EXPECT_EQ(control.symbol, "checkmark");
  EXPECT_EQ(control.tooltip, "Take back this vote");
  EXPECT_EQ(control.accessibleName, "Take back your vote for A");

  // A full ballot: other games can't take a vote, the player's own can be taken back.
  vote.shownBallot = VoteBallot{.votes = entries(3)};
  control = VoteSheetCopy::control(open, 2, "B", vote, false);
  EXPECT_FALSE(control.enabled);
  EXPECT_EQ(control.tooltip, "All 3 votes used. Remove one to vote for another game.");
  EXPECT_TRUE(VoteSheetCopy::control(mine, 100, "Game 0", vote, false).enabled);

  // While a change is in flight every button waits, and the changed one spins.
  vote.shownBallot = VoteBallot{.votes = {{1, "A"}}};
  vote.sendingApp = 2;
  EXPECT_TRUE(VoteSheetCopy::control(open, 2, "B", vote, false).spinner);
  EXPECT_FALSE(VoteSheetCopy::control(open, 2, "B", vote, false).enabled);
  EXPECT_FALSE(VoteSheetCopy::control(mine, 1, "A", vote, false).spinner);
  EXPECT_FALSE(VoteSheetCopy::control(mine, 1, "A", vote, false).enabled);

  // No sender: no button, unless in a demo; a game that can't be voted for never has one.
  vote.sendingApp.reset();
  vote.sender = false;
  EXPECT_FALSE(VoteSheetCopy::control(open, 2, "B", vote, false).button);
  // A demo shows the button even though nothing can be sent.
  EXPECT_TRUE(VoteSheetCopy::control(open, 2, "B", vote, true).button);
  vote.sender = true;
  EXPECT_FALSE(VoteSheetCopy::control(VoteStanding{VoteStanding::Tuned{}}, 2, "B", vote, false).button);
  // Asked as a demo on purpose: a blocked game stays without a button even there, so the standing
  // comes before the demo rule.
  EXPECT_FALSE(
      VoteSheetCopy::control(VoteStanding{VoteStanding::Blocked{"No."}}, 2, "B", vote, true).button);
}

// Builds a game that differs only in what libraryAppIDs looks at: its state, its own Steam id and
// the ids of its profile. The id doubles as the title.
Game libraryGame(std::string id, InstallState state, std::optional<std::int64_t> appID,
                 std::vector<std::int64_t> profileIDs = {}) {
  Game game{.id = GameID{id}, .title = id, .bottle = BottleID::games(), .launch = std::nullopt,
            .store = Store::steam, .profile = std::nullopt, .mainExe = std::nullopt,
            .processNames = {}, .state = std::move(state), .settings = {}, .compat = std::nullopt,
            .steamAppID = appID, .sizeBytes = std::nullopt, .origin = Origin::steam,
            .number = std::nullopt, .lastPlayedAt = std::nullopt, .installDir = std::nullopt,
            .artwork = std::nullopt, .inYourGames = true};
  // With no ids the game gets no profile at all, rather than a profile with an empty list.
  if (!profileIDs.empty()) {
    TuningProfile profile;
    profile.match.steamAppIDs = std::move(profileIDs);
    game.profile = profile;
  }
  return game;
}

TEST(VoteSheetCopy, LibraryAppIDsAreTheInstalledAndUpdatingGames) {
  const std::vector<Game> games = {
      libraryGame("installed", InstallState::installed(), 10),
      libraryGame("updating", InstallState::updating(), 11),
      libraryGame("not-installed", InstallState::notInstalled(), 12),
      libraryGame("missing", InstallState::missing(HostPath::external("/gone")), 13),
      libraryGame("profile", InstallState::installed(), std::nullopt, {20, 21}),
      libraryGame("own-over-profile", InstallState::installed(), 30, {31}),
      libraryGame("nothing", InstallState::installed(), std::nullopt),
  };
  // Games 12 and 13 drop out because of their state. A game without its own id lends the first one
  // of its profile, so 20 is in and 21 isn't, and a game's own 30 goes before the profile's 31.
  // The last game has neither and adds nothing.
  EXPECT_EQ(VoteSheetCopy::libraryAppIDs(games), (std::set<std::int64_t>{10, 11, 20, 30}));
}

// Answers searches from a list, or as unreachable; counts what it was asked.
class ListedSteam final : public SteamStoreClient {
 public:
  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t, std::stop_token) override {
    return std::nullopt;
  }
  // The order matters: the term is noted and the stop requested before the answer, so the stop has
  // already landed whether the search then throws or returns. There is no lock because find()
  // calls this on the test's own thread.
  std::vector<Item> search(const std::string& term, std::stop_token) override {
    asked.push_back(term);
    if (stopAfter) stopAfter->request_stop();
    if (!items) throw storeUnreachable();
    return *items;
  }
  std::optional<std::vector<Item>> items;
  std::vector<std::string> asked;
  // Not owned: the source must outlive the search. Left null, nothing is stopped.
  std::stop_source* stopAfter = nullptr;
};

TEST(VoteSheetCopy, SearchKeepsWindowsGamesInSteamsOrder) {
  ListedSteam steam;
  steam.items = std::vector<Item>{{1, "Windows game", true, false},
                                  {2, "Mac only", false, true},
                                  {3, "Windows tool", true, false},
                                  {4, "Both", true, true}};
  std::vector<std::int64_t> typed;
  // Keeps the ids it was asked about and calls 1 and 4 games, so item 3 is dropped here and not by
  // the Windows filter.
  const VoteSheetCopy::GameIDs games = [&](const std::vector<std::int64_t>& ids, std::stop_token) {
    typed = ids;
    return std::optional(std::set<std::int64_t>{1, 4});
  };
  auto found = VoteSheetCopy::find("deep rock", &steam, games, {});
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->failed);
  EXPECT_EQ(found->items, (std::vector<Item>{{1, "Windows game", true, false}, {4, "Both", true, true}}));
  // The Mac-only item is gone before the lookup, so its id 2 is never asked about.
  EXPECT_EQ(typed, (std::vector<std::int64_t>{1, 3, 4}));
  EXPECT_EQ(steam.asked, std::vector<std::string>{"deep rock"});

  // The type lookup failed: the Windows items all show.
  found = VoteSheetCopy::find("x", &steam, [](auto&&, std::stop_token) {
    return std::optional<std::set<std::int64_t>>();
  }, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->items.size(), 3u);

  // Only Mac items: nothing is asked of the type lookup and nothing is kept.
  steam.items = std::vector<Item>{{2, "Mac only", false, true}};
  bool lookedUp = false;
  // This lookup would accept the Mac-only item, so an empty result shows that the Windows filter
  // alone removed it.
  found = VoteSheetCopy::find("x", &steam, [&](auto&&, std::stop_token) {
    lookedUp = true;
    return std::optional(std::set<std::int64_t>{2});
  }, {});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->items.empty());
  EXPECT_FALSE(lookedUp);
}

TEST(VoteSheetCopy, SearchFailuresAndStops) {
  ListedSteam steam;
  // The list isn't set, so Steam throws, and find() turns that into a failed result instead of
  // letting the exception out. The missing lookup does no harm because the search never gets that
  // far.
  auto found = VoteSheetCopy::find("x", &steam, {}, {});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->failed);
  EXPECT_TRUE(found->items.empty());
  // Having no Steam client at all is reported in the same way as an unreachable one.
  found = VoteSheetCopy::find("x", nullptr, {}, {});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->failed);

  // A search stopped while Steam answered writes nothing, failure or not.
  std::stop_source stop;
  steam.stopAfter = &stop;
  // The client also throws here, but the stop comes first: the answer is no result at all, not a
  // failed one, so a search that was given up can't put an error on the sheet.
  EXPECT_FALSE(VoteSheetCopy::find("x", &steam, {}, stop.get_token()));
  // A stop can't be taken back once requested, so the second case needs its own source.
  std::stop_source again;
  steam.stopAfter = &again;
  steam.items = std::vector<Item>{{1, "A", true, false}};
  EXPECT_FALSE(VoteSheetCopy::find("x", &steam, {}, again.get_token()));
}

TEST(VoteSheetCopy, SearchTermsAndTheirTexts) {
  // A term of nothing but spaces, tabs or line breaks counts as no term, so no search should
  // follow from it.
  EXPECT_FALSE(VoteSheetCopy::searchTerm(""));
  EXPECT_FALSE(VoteSheetCopy::searchTerm("   \n\t"));
  // Trimmed at both ends while the space between the words stays.
  EXPECT_EQ(VoteSheetCopy::searchTerm("  deep rock "), "deep rock");
  // The no-match text names the term as typed.
  EXPECT_EQ(VoteSheetCopy::noMatchText("deep rock "), "No Steam games match “deep rock ”.");
  EXPECT_EQ(VoteSheetCopy::unreachableText(),
            "Couldn’t reach Steam. Check your connection and try again.");
}

}  // namespace
}  // namespace ombrel
