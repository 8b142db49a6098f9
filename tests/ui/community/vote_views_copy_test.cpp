// What the vote line and the top bar's vote button show for each standing, ballot and
// service state, over a vote whose state the test sets.
#include "ui/community/vote_views_copy.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

// Each getter returns a copy of a public field, so a test changes the state by assigning to a
// field and then asking VoteViews again. No view is told of the change.
class FixedVote final : public VoteModelStandIn {
 public:
  std::optional<VoteBoard> board() const override { return shownBoard; }
  std::optional<VoteBallot> ballot() const override { return shownBallot; }
  std::optional<std::int64_t> sending() const override { return sendingApp; }
  std::optional<std::string> problem() const override { return problemText; }
  std::optional<std::int64_t> problemAppID() const override { return problemApp; }
  bool canVote() const override { return sender; }
  bool inBuild() const override { return built; }
  // Keeps only the minimum age and calls done before returning, so a test can read the list
  // straight after the call without waiting for anything.
  void refresh(bool, const Date&, double minimumAge, std::function<void()> done) override {
    refreshes.push_back(minimumAge);
    if (done) done();
  }

  std::optional<VoteBoard> shownBoard;
  std::optional<VoteBallot> shownBallot;
  std::optional<std::int64_t> sendingApp;
  std::optional<std::string> problemText;
  std::optional<std::int64_t> problemApp;
  // A fresh FixedVote is a copy that can vote, with no board, no ballot, nothing being sent and no
  // problem. Tests change only what they are about.
  bool sender = true;
  bool built = true;
  std::vector<double> refreshes;
};

// The id and title stay the same whatever is passed, so table cases differ only in the app id and
// the support value. That value can be a plain level or a Compat verdict.
GameItem steamGame(std::optional<std::int64_t> appID, GameItem::Support support = Support::supported) {
  GameItem game;
  game.id = "steam:440";
  game.title = "Portal";
  game.steamAppID = appID;
  game.support = support;
  return game;
}

// Noon UTC in the month of the open boards below and one month after the picked board. Fixed, so
// month names and day counts don't depend on when the tests run.
const Date now = Date::fromUnixSeconds(1'781'092'800);

TEST(GameVoteLineRules, WhenTheLineShows) {
  FixedVote vote;
  struct Case {
    std::string name;
    GameItem game;
    bool shows;
  };
  // With no board or ballot set, the game alone decides. A Compat verdict hides the line only when
  // it blocks play, and app id 0 counts the same as none.
  const std::vector<Case> cases = {
      {"supported", steamGame(440), true},
      {"preview", steamGame(440, Support::preview), true},
      {"tuned", steamGame(440, Support::tuned), false},
      {"tuning", steamGame(440, Support::tuning), false},
      {"a verdict that blocks play", steamGame(440, GameItem::Compat{.tag = "x", .line = "y", .blocksPlay = true}), false},
      {"a verdict that lets it play", steamGame(440, GameItem::Compat{.tag = "x", .line = "y", .blocksPlay = false}), true},
      {"no Steam app id", steamGame(std::nullopt), false},
      {"app id 0", steamGame(0), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VoteViews::line(c.game, vote, false, now).has_value(), c.shows) << c.name;
  // A picked game says what became of it and offers only the vote.
  vote.shownBoard = VoteBoard{.month = "2026-05",
                              .picks = {{"2026-05", 440, "Portal", 9, VoteBoard::Pick::Status::tuning, {}, {}}}};
  // The pick's month "2026-05" becomes "May" in the headline, and its status tuning gives the
  // second sentence.
  const auto picked = VoteViews::line(steamGame(440), vote, false, now);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->headline, "Picked in May. Being tuned now.");
  EXPECT_FALSE(picked->offersToggle);
  EXPECT_EQ(picked->quietTitle, "See the Vote");
}

// A copy without the vote service shows no invitation to vote, only a demo does.
TEST(GameVoteLineRules, NoLineWhereThisCopyCantVote) {
  FixedVote vote;
  vote.built = false;
  vote.sender = false;
  EXPECT_FALSE(VoteViews::offered(vote, false));
  EXPECT_FALSE(VoteViews::line(steamGame(440), vote, false, now).has_value());
  // The last argument is the demo switch. With both flags still off, it alone brings back the
  // offer and the line.
  EXPECT_TRUE(VoteViews::offered(vote, true));
  EXPECT_TRUE(VoteViews::line(steamGame(440), vote, true, now).has_value());
}

TEST(GameVoteLineRules, ControlsByBallot) {
  FixedVote vote;
  vote.shownBoard = VoteBoard{.month = "2026-06", .games = {{440, "Portal", 4}}};
  vote.shownBallot = VoteBallot{.votes = {{1, "A"}, {2, "B"}}};
  // Two votes are used and neither is for 440, so one is left and the toggle is offered. The
  // detail comes from the board, where 4 votes lead because no other game is listed.
  auto open = VoteViews::line(steamGame(440), vote, false, now);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->headline, "Want this game tuned next?");
  EXPECT_EQ(open->detail, "In the lead with 4 votes.");
  EXPECT_TRUE(open->offersToggle);
  EXPECT_EQ(open->toggleTitle, "Vote");
  EXPECT_EQ(open->toggleTooltip, "Vote for Portal");
  // The third vote fills the ballot. Since 440 isn't on it, the toggle goes and the detail
  // explains the limit instead of giving the standing.
  vote.shownBallot->votes.push_back({3, "C"});
  open = VoteViews::line(steamGame(440), vote, false, now);
  EXPECT_FALSE(open->offersToggle);
  EXPECT_EQ(open->quietTitle, "Change Votes…");
  EXPECT_EQ(open->detail, "All 3 votes used. Remove one to vote for another game.");
  // Yours with three votes: taking back stays possible.
  vote.shownBallot->votes.back() = {440, "Portal"};
  // The last vote was overwritten, not added to: still three votes, but one is now for 440. Owning
  // a vote outranks the full ballot, or a player with three votes couldn't take this one back
  // here.
  const auto yours = VoteViews::line(steamGame(440), vote, false, now);
  EXPECT_TRUE(yours->yours);
  EXPECT_TRUE(yours->offersToggle);
  EXPECT_EQ(yours->toggleTitle, "Voted");
  EXPECT_EQ(yours->toggleAccessibleName, "Take back your vote for Portal");
  EXPECT_EQ(yours->headline, "You voted for this game.");
  // No sender: the texts stay, only "See the Vote"; in demo mode the toggle is offered.
  vote.sender = false;
  vote.shownBallot = VoteBallot{};
  EXPECT_EQ(VoteViews::line(steamGame(440), vote, false, now)->quietTitle, "See the Vote");
  EXPECT_TRUE(VoteViews::line(steamGame(440), vote, true, now)->offersToggle);
}

TEST(GameVoteLineRules, SendingAndProblems) {
  FixedVote vote;
  vote.sendingApp = 570;
  vote.problemText = "Couldn’t vote right now. Try again in a few minutes.";
  vote.problemApp = 570;
  // While a vote for 570 is on its way, the toggle of 440 is locked too, but the spinner and the
  // problem text belong to 570 and stay off this line.
  const auto other = VoteViews::line(steamGame(440), vote, false, now);
  EXPECT_FALSE(other->toggleEnabled);
  EXPECT_FALSE(other->toggleSpinner);
  EXPECT_FALSE(other->problem);
  vote.sendingApp = 440;
  vote.problemApp = 440;
  const auto mine = VoteViews::line(steamGame(440), vote, false, now);
  EXPECT_TRUE(mine->toggleSpinner);
  EXPECT_EQ(mine->problem, vote.problemText);
}

TEST(TopBarVoteButtonRules, WordDaysAndTooltip) {
  FixedVote vote;
  // The second argument allows the word and the third the days. Without a board there is no
  // closing time, so no days appear even though both are true.
  auto button = VoteViews::button(vote, true, true, now);
  EXPECT_TRUE(button.word);
  EXPECT_FALSE(button.daysLeft);
  EXPECT_EQ(button.tooltip, "Vote for the next game we tune.");
  vote.shownBoard = VoteBoard{.month = "2026-06",
                              .closesAt = static_cast<std::int64_t>(now.unixSeconds()) + 25 * 3600};
  // 25 hours are one day and one hour. A started day counts as a whole one, so this reads 2 days,
  // not 1.
  button = VoteViews::button(vote, true, true, now);
  EXPECT_EQ(button.daysLeft, "2 days left");
  EXPECT_EQ(button.tooltip, "Vote for the next game we tune. 2 days left.");
  EXPECT_FALSE(VoteViews::button(vote, true, false, now).daysLeft);
  EXPECT_FALSE(VoteViews::button(vote, false, true, now).word);
  vote.shownBallot = VoteBallot{.votes = {{1, "A"}, {2, "B"}, {3, "C"}}};
  // With all three votes used the word goes, while the tooltip keeps its sentence and the days.
  button = VoteViews::button(vote, true, true, now);
  EXPECT_FALSE(button.word);
  EXPECT_EQ(button.tooltip, "Vote for the next game we tune. 2 days left.");
}

TEST(VoteRefreshRules, GuardedBySceneGameAndOfflineSwitch) {
  FixedVote vote;
  {
    // The braces end the override before the next two calls. Otherwise the offline switch would
    // stop those as well, and their own flags would go untested.
    testing::ScopedEnv offline("OMBREL_OFFLINE", "1");
    VoteViews::refresh(vote, false, false, now);
  }
  VoteViews::refresh(vote, true, false, now);
  VoteViews::refresh(vote, false, true, now);
  EXPECT_TRUE(vote.refreshes.empty());
  // Only the exact value "1" switches refreshing off, so even "true" lets it through. Three values
  // give three entries of 600.
  for (const char* value : {"0", "true", ""}) {
    testing::ScopedEnv offline("OMBREL_OFFLINE", value);
    VoteViews::refresh(vote, false, false, now);
  }
  EXPECT_EQ(vote.refreshes, (std::vector<double>{600, 600, 600}));
}

}  // namespace
}  // namespace ombrel
