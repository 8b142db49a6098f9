// The monthly vote: its records' lenient wire form, the practice ballot's board, the model's
// refresh, one change at a time with its texts, the came-true bookkeeping in the
// preferences, and the live service over the loopback web service.
#include "community/vote_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "community/tuned_apps.h"
#include "support/community_service.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Answer = LiveVoteModel::Answer;

// Service answers carry their bodies as bytes, so the scripted JSON texts are converted with this.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Month and closing time are required, and a board without either, or with a month of the wrong
// type, is refused whole. Other fields fall back to zero or an empty list when absent.
TEST(VoteRecords, LenientBoard) {
  const auto minimal = VoteBoard::decoded(R"({"month":"2026-05","closesAt":10})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->ballots, 0);
  EXPECT_TRUE(minimal->games.empty() && minimal->picks.empty() && minimal->blocked.empty());
  EXPECT_FALSE(VoteBoard::decoded(R"({"month":"2026-05"})"));
  EXPECT_FALSE(VoteBoard::decoded(R"({"month":202605,"closesAt":10})"));
  // The first pick has an unknown status, votes that are text and a version that is a number. Each
  // falls back by itself, to picked, 0 and no version, and the pick is kept.
  const auto board = VoteBoard::decoded(R"({"month":"2026-05","closesAt":10,
      "games":[{"appID":1,"title":"A","votes":3}],
      "picks":[{"month":"2026-04","appID":2,"title":"B","status":"done","votes":"x","version":5},
               {"month":"2026-03","appID":3,"title":"C"}],
      "blocked":[{"appID":4,"title":"D"}]})");
  ASSERT_TRUE(board);
  ASSERT_EQ(board->picks.size(), 2u);
  EXPECT_EQ(board->picks[0].status, VoteBoard::Pick::Status::picked);
  EXPECT_EQ(board->picks[0].votes, 0);
  EXPECT_EQ(board->picks[0].version, std::nullopt);
  EXPECT_EQ(board->picks[0].id(), "2026-04-2");
  // The pick has no title, which can't be defaulted, so no picks remain. The damage stays within
  // that list: the game and the blocked entry are still read.
  const auto broken = VoteBoard::decoded(R"({"month":"2026-05","closesAt":10,
      "games":[{"appID":1,"title":"A","votes":3}],"picks":[{"month":"2026-04","appID":2}],
      "blocked":[{"appID":4,"title":"D"}]})");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->picks.empty());
  EXPECT_EQ(broken->games.size(), 1u);
  EXPECT_EQ(broken->blocked.size(), 1u);
  // Written back: absent optionals left out, empty lists kept.
  const nlohmann::json written = nlohmann::json::parse(minimal->encoded());
  EXPECT_EQ(written["games"], nlohmann::json::array());
  // The second pick was read without a version, so the key must be missing here, not written as
  // null.
  const nlohmann::json pick = nlohmann::json::parse(board->encoded())["picks"][1];
  EXPECT_FALSE(pick.contains("version"));
  // Writing a board and reading it back must give an equal one, fallback values included.
  EXPECT_EQ(VoteBoard::decoded(board->encoded()), board);
}

TEST(VoteRecords, Replies) {
  // The number under "board" isn't a board, but the votes beside it still count, so a bad board
  // doesn't cost the player the ballot.
  const auto noBoard = VoteReply::decoded(R"({"votes":[{"appID":1,"title":"A"}],"board":5})");
  ASSERT_TRUE(noBoard);
  EXPECT_FALSE(noBoard->board);
  EXPECT_EQ(noBoard->ballot.votes.size(), 1u);
  EXPECT_TRUE(VoteReply::decoded(R"({"votes":"x"})")->ballot.votes.empty());
  // The month of the second record is a number, and that empties the whole list, the well-formed
  // first record included. This is stricter than a pick's version, which just falls back to none.
  const auto returned = VoteReply::decoded(
      R"({"returned":[{"appID":1,"title":"A","at":5},{"appID":2,"title":"B","at":6,"month":7}]})");
  EXPECT_TRUE(returned->ballot.returned.empty());
  // The ID joins the game and the time of return, so a game returned twice at different times has
  // two IDs. The seen returns are stored under it.
  EXPECT_EQ((VoteBallot::Returned{.appID = 440, .at = 1767225600}.id()), "440-1767225600");
}

TEST(VoteRecords, PlacesSharesAndToggles) {
  const VoteBoard board{.month = "2026-05",
                        .games = {{10, "A", 10}, {20, "B", 0}, {30, "C", 7}}};
  // The place counts from 1 and comes with the votes: 10 votes lead and game 30's 7 come second,
  // although the game with no votes is listed before it.
  EXPECT_EQ(VoteBoard::place(30, board), (std::pair<std::int64_t, std::int64_t>{2, 7}));
  EXPECT_FALSE(VoteBoard::place(20, board));
  EXPECT_FALSE(VoteBoard::place(30, std::nullopt));
  // A total of zero gives 0 instead of a division by zero, and the result is held between 0 and 1:
  // 7 of 5 gives 1, and -1 of 5 gives 0.
  EXPECT_EQ(VoteBoard::share(5, 0), 0);
  EXPECT_EQ(VoteBoard::share(7, 5), 1);
  EXPECT_EQ(VoteBoard::share(-1, 5), 0);
  EXPECT_EQ(VoteBoard::share(3, 4), 0.75);
  const VoteBallot full{.votes = {{1, "A"}, {2, "B"}, {3, "C"}}};
  // Gives the list of games to send after toggling one: a new game is added, a held one taken out.
  // A new game on a full ballot gives no list at all, which is how a fourth vote is refused.
  EXPECT_FALSE(full.appIDs({4, "D"}));
  EXPECT_EQ(full.appIDs({2, "B"}), (std::vector<std::int64_t>{1, 3}));
  // A ballot that holds the same game twice still holds it once after a toggle.
  EXPECT_EQ((VoteBallot{.votes = {{1, "A"}, {1, "A"}}}.appIDs({1, "A"})),
            std::vector<std::int64_t>{1});
}

TEST(PracticeBallot, BoardsOfTheMonthInUTC) {
  // Half an hour before the year ends in UTC, when it is already January in zones to the east; a
  // month taken from local time could be wrong here.
  Date now = Date::fromUnixSeconds(1'798'759'800);  // 2026-12-31 23:30 UTC
  auto service = LiveVoteModel::Service::practice([&] { return now; });
  auto board = VoteBoard::decoded(*service.board());
  ASSERT_TRUE(board);
  EXPECT_EQ(board->month, "2026-12");
  EXPECT_EQ(board->closesAt, 1'798'761'600);  // 2027-01-01 00:00 UTC
  EXPECT_EQ(board->ballots, 0);
  // The sender replaces the ballot when given a list and only reads it when given none.
  auto sender = service.ballot();
  sender(std::vector<VoteBallot::Entry>{{1, "A"}, {2, "B"}});
  const auto read = VoteReply::decoded(sender(std::nullopt)->body);
  EXPECT_EQ(read->ballot.votes.size(), 2u);
  EXPECT_EQ(read->board->games.size(), 2u);
  // Ballots count voters, not votes: two votes on one ballot make 1. Once the list is emptied, the
  // player no longer counts.
  EXPECT_EQ(read->board->ballots, 1);
  sender(std::vector<VoteBallot::Entry>{});
  EXPECT_EQ(VoteBoard::decoded(*service.board())->ballots, 0);
}

// A scripted service: each ballot call takes the next answer; none is a failed request.
struct VoteScript {
  // False makes ballot() give an empty sender, which stands for having no way to send, unlike a
  // request that fails.
  bool available = true;
  std::deque<std::optional<Answer>> answers;
  // What was asked, in order: no list for a read, the app IDs for a change.
  std::vector<std::optional<std::vector<std::int64_t>>> calls;
  // Left empty, the request for the public board fails.
  std::optional<std::string> boardBody;
  int boards = 0;

  // The callbacks hold a pointer to this script, so it must stay in place for as long as a model
  // may call them.
  LiveVoteModel::Service service() {
    LiveVoteModel::Service service;
    service.board = [this]() -> std::optional<std::vector<std::uint8_t>> {
      ++boards;
      if (!boardBody) return std::nullopt;
      return bytes(*boardBody);
    };
    service.ballot = [this]() -> LiveVoteModel::Sender {
      if (!available) return {};
      return [this](const std::optional<std::vector<VoteBallot::Entry>>& entries)
                 -> std::optional<Answer> {
        std::optional<std::vector<std::int64_t>> ids;
        if (entries) {
          // Creates the list even if there is nothing to put in it, so that a change to an empty
          // ballot isn't recorded as a read.
          ids.emplace();
          for (const auto& entry : *entries) ids->push_back(entry.appID);
        }
        // Recorded before the answer is looked up, so requests that fail are counted too.
        calls.push_back(ids);
        if (answers.empty()) return std::nullopt;
        auto next = answers.front();
        answers.pop_front();
        return next;
      };
    };
    return service;
  }
};

// Builds a 200 reply with titles such as "T1", the same as the toggle helper below uses. The extra
// text is a JSON member put in before the closing brace: {"votes":[]} with "board":5 becomes
// {"votes":[],"board":5}.
Answer ballotAnswer(std::vector<std::int64_t> ids, std::string extra = {}) {
  nlohmann::json reply = {{"votes", nlohmann::json::array()}};
  for (std::int64_t id : ids) reply["votes"].push_back({{"appID", id}, {"title", "T" + std::to_string(id)}});
  std::string text = reply.dump();
  if (!extra.empty()) text = text.substr(0, text.size() - 1) + "," + extra + "}";
  return Answer{200, std::nullopt, bytes(text)};
}

class VoteModelTest : public ::testing::Test {
 protected:
  // Models made in one test share the cache file and the preferences, so making a second one acts
  // as a restart.
  std::shared_ptr<LiveVoteModel> make(bool practice = false) {
    // The clock callback reads the fixture's field when it is called, so a test can move time
    // under a model that already exists.
    return LiveVoteModel::make({.service = script.service(),
                                .practice = practice,
                                .cacheFile = root.path() / "community/vote-board.json",
                                .defaults = defaults,
                                .main = main,
                                .clock = [this] { return clock; }});
  }
  // The 60 is the minimum age in seconds between tries. Results reach the model through the main
  // queue, which runs only when drained, so the helper drains it until the callback has come.
  void refresh(LiveVoteModel& model, double at, bool force = false) {
    bool done = false;
    model.refresh(force, Date{at}, 60, [&] { done = true; });
    ASSERT_TRUE(testing::drainUntil(*main, [&] { return done; }));
  }
  // The time given here is separate from the fixture's clock, which is what decides the age of a
  // ballot.
  void toggle(LiveVoteModel& model, std::int64_t appID, double at = 1000) {
    bool done = false;
    model.toggle(appID, "T" + std::to_string(appID), Date{at}, [&] { done = true; });
    ASSERT_TRUE(testing::drainUntil(*main, [&] { return done; }));
  }

  testing::TempDir root;
  VoteScript script;
  std::shared_ptr<MemoryPreferenceStore> defaults = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  Date clock{1000};
};

TEST_F(VoteModelTest, BoardFromTheCacheAndOfflineAfterAFailedLoad) {
  // With neither a cache file nor a finished load there is no board, but that isn't yet being
  // offline.
  auto fresh = make();
  EXPECT_FALSE(fresh->board());
  EXPECT_FALSE(fresh->offline());
  testing::writeFile(root.path() / "community/vote-board.json",
                     R"({"month":"2026-05","closesAt":10})");
  auto model = make();
  ASSERT_TRUE(model->board());
  // A cached board has no fetch time, since it didn't come from the service in this run.
  EXPECT_FALSE(model->fetchedAt());
  // The ballot request fails and the public board, asked for next, has no body. The model is then
  // offline but keeps showing the cached board.
  script.answers = {Answer{500, std::nullopt, {}}};
  refresh(*model, 100);
  EXPECT_TRUE(model->offline());
  EXPECT_TRUE(model->board());
  EXPECT_EQ(script.boards, 1);
  // A board received replaces it and is cached as its bytes.
  script.boardBody = R"({"month":"2026-06","closesAt":20})";
  // The ballot request fails again because no answer is left, but the public board alone is enough
  // to end being offline.
  refresh(*model, 200);
  EXPECT_FALSE(model->offline());
  EXPECT_EQ(model->board()->month, "2026-06");
  EXPECT_EQ(testing::readFile(root.path() / "community/vote-board.json"), *script.boardBody);
}

TEST_F(VoteModelTest, RefreshesKeepTheirMinimumAge) {
  auto model = make();
  script.answers = {ballotAnswer({1})};
  refresh(*model, 100);
  EXPECT_EQ(script.calls.size(), 1u);
  // 59 seconds after the first try is under the minimum of 60, so nothing is sent, yet the
  // callback still comes. Force passes over the age.
  refresh(*model, 159);
  EXPECT_EQ(script.calls.size(), 1u);
  script.answers = {ballotAnswer({1})};
  refresh(*model, 159, true);
  EXPECT_EQ(script.calls.size(), 2u);
  // The last try had no sender and one is there now: it runs within the age.
  script.available = false;
  // No request is recorded here, as there is no sender to make one.
  refresh(*model, 300);
  script.available = true;
  script.answers = {ballotAnswer({1})};
  // Only 10 seconds later, but the earlier try doesn't hold this one back, and the third call is
  // made.
  refresh(*model, 310);
  EXPECT_EQ(script.calls.size(), 3u);
}

TEST_F(VoteModelTest, TogglingAVote) {
  auto model = make();
  script.answers = {ballotAnswer({1})};
  refresh(*model, 100);
  clock = Date{1000 + 0};
  // Setting the ballot counts it as read at the clock's time, 1000. The toggle then sends its
  // change at once; were it to read first, that read would use up the single answer below.
  model->setBallot(model->ballot());
  script.answers = {ballotAnswer({1, 2})};
  toggle(*model, 2);
  // A change sends the full list the ballot should have, not the difference: game 1 is kept and 2
  // added.
  EXPECT_EQ(script.calls.back(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(model->confirmation(), (VoteConfirmation{2, "T2", true}));
  // A vote for a game on the ballot takes it back.
  script.answers = {ballotAnswer({2})};
  toggle(*model, 1);
  EXPECT_EQ(model->confirmation(), (VoteConfirmation{1, "T1", false}));
  EXPECT_FALSE(model->sending());
}

TEST_F(VoteModelTest, OneChangeAtATime) {
  auto model = make();
  script.answers = {ballotAnswer({1})};
  refresh(*model, 100);
  model->setBallot(model->ballot());
  // The answer for {1, 3} would be taken only if the second change were sent, which the call count
  // below rules out.
  script.answers = {ballotAnswer({1, 2}), ballotAnswer({1, 3})};
  bool first = false, second = false;
  model->toggle(2, "T2", Date{1000}, [&] { first = true; });
  // Started before the queue is drained, so the first change is still under way. The second is
  // dropped, not queued, and its callback comes before toggle returns.
  model->toggle(3, "T3", Date{1000}, [&] { second = true; });
  EXPECT_TRUE(second) << "the second change ends at once";
  ASSERT_TRUE(testing::drainUntil(*main, [&] { return first; }));
  EXPECT_EQ(script.calls.back(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(script.calls.size(), 2u) << "only the refresh and the first change were sent";
  EXPECT_EQ(model->confirmation(), (VoteConfirmation{2, "T2", true}));
}

TEST_F(VoteModelTest, ARefreshDropsItsBallotAnswerWhenAChangeStartedMeanwhile) {
  auto model = make();
  // No fresh ballot: the change reads the ballot first; the refresh's read goes after it
  // and answers with a ballot the change makes stale.
  script.answers = {ballotAnswer({1}), ballotAnswer({7, 8}), ballotAnswer({1, 2})};
  const auto held = [&] {
    std::vector<std::int64_t> ids;
    if (const std::optional<VoteBallot> ballot = model->ballot())
      for (const auto& entry : ballot->votes) ids.push_back(entry.appID);
    return ids;
  };
  bool toggled = false, refreshed = false;
  std::vector<std::int64_t> afterRefresh;
  model->toggle(2, "T2", Date{1000}, [&] { toggled = true; });
  // The ballot is noted inside the callback, because the change replaces it soon after and a later
  // look couldn't tell whether {7, 8} had been held for a moment.
  model->refresh(true, Date{1000}, 60, [&] {
    refreshed = true;
    afterRefresh = held();
  });
  ASSERT_TRUE(testing::drainUntil(*main, [&] { return toggled && refreshed; }));
  ASSERT_EQ(script.calls.size(), 3u);
  // The change is built on its own read: {1} and the new game 2. Had the refresh's answer been
  // taken, 7 and 8 could have been sent instead.
  EXPECT_EQ(script.calls.back(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(afterRefresh, (std::vector<std::int64_t>{1})) << "the refresh's answer was dropped";
  EXPECT_EQ(held(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(VoteModelTest, AFourthVoteIsRefusedWithoutSending) {
  auto model = make();
  // The ballot was set at the clock's current time, so it is fresh enough to refuse the vote
  // without asking the service.
  model->setBallot(VoteBallot{.votes = {{1, "A"}, {2, "B"}, {3, "C"}}});
  toggle(*model, 4);
  EXPECT_EQ(model->problem(), "All 3 votes used. Remove one to vote for another game.");
  // The problem is tied to the game that was toggled, so it can be shown with that game.
  EXPECT_EQ(model->problemAppID(), 4);
  EXPECT_TRUE(script.calls.empty());
}

TEST_F(VoteModelTest, AnOldBallotIsReadAgainFirst) {
  auto model = make();
  model->setBallot(VoteBallot{.votes = {{1, "A"}}});
  // At 119 seconds the ballot is still fresh, and the change goes out without a read.
  clock = Date{1000 + 119};
  script.answers = {ballotAnswer({1, 2})};
  toggle(*model, 2);
  EXPECT_EQ(script.calls.size(), 1u);
  // The ballot is now at least 120 seconds old, so the next toggle reads it again before changing
  // it.
  clock = clock.adding(120);
  script.answers = {ballotAnswer({1, 2}), ballotAnswer({1})};
  toggle(*model, 2);
  ASSERT_EQ(script.calls.size(), 3u);
  // The first of the two new calls is the read. The change that follows removes game 2 from the
  // {1, 2} just read and sends {1}.
  EXPECT_EQ(script.calls[1], std::nullopt);
  EXPECT_EQ(script.calls[2], std::vector<std::int64_t>{1});
}

// Each model starts without a ballot, so the first answer goes to the read and the second to the
// change. That is why the same 429 has two texts: on the read it is a general failure, on the
// change it means too many changes.
TEST_F(VoteModelTest, ProblemTexts) {
  struct Case {
    std::string name;
    std::vector<std::optional<Answer>> answers;
    std::string problem;
  };
  const std::string later = "Couldn’t vote right now. Try again in a few minutes.";
  const std::vector<Case> cases = {
      {"429 on the read", {Answer{429, std::nullopt, {}}}, later},
      {"429 on the change",
       {ballotAnswer({}), Answer{429, std::nullopt, {}}, ballotAnswer({})},
       "That’s a lot of changes. Try again in a few minutes."},
      {"not open", {ballotAnswer({}), Answer{422, "not_open", {}}, ballotAnswer({})},
       "This game isn’t on the ballot right now."},
      {"422 without a code", {ballotAnswer({}), Answer{422, std::nullopt, {}}}, later},
      {"Mac version", {ballotAnswer({}), Answer{422, "has_mac_version", {}}},
       "This game has a Linux version, so play that one."},
      {"Steam", {ballotAnswer({}), Answer{503, "steam_unreachable", {}}},
       "Couldn’t check the game on Steam. Try again in a minute."},
      {"no answer", {std::nullopt}, "Couldn’t reach the vote. Check your connection and try again."},
      {"not JSON", {ballotAnswer({}), Answer{200, std::nullopt, bytes("nope")}}, later},
  };
  for (const Case& c : cases) {
    // Assigning replaces the whole script, so an answer that one case didn't use can't reach the
    // next.
    script.answers.assign(c.answers.begin(), c.answers.end());
    auto model = make();
    toggle(*model, 9);
    EXPECT_EQ(model->problem(), c.problem) << c.name;
    EXPECT_EQ(model->problemAppID(), 9) << c.name;
  }
}

TEST_F(VoteModelTest, AReplyWithoutABoardKeepsTheBoard) {
  auto model = make();
  // Set by hand, this board has no fetch time, and a reply that brings only votes must leave both
  // the board and that missing time alone.
  model->setBoard(VoteBoard{.month = "2026-05"});
  script.answers = {ballotAnswer({5})};
  refresh(*model, 100);
  EXPECT_EQ(model->board()->month, "2026-05");
  EXPECT_FALSE(model->fetchedAt());
  script.answers = {ballotAnswer({5}, R"("board":{"month":"2026-07","closesAt":3})")};
  // Forced, because no time has passed since the last refresh. The reply now carries a board,
  // which replaces the old one and sets the fetch time to the refresh's 100.
  refresh(*model, 100, true);
  EXPECT_EQ(model->board()->month, "2026-07");
  EXPECT_EQ(model->fetchedAt(), Date{100});
}

// The first look at a known ballot sets a baseline, so that games which came true earlier aren't
// announced as news. Later looks give notes for what has been added since.
TEST_F(VoteModelTest, CameTrueNotesAfterTheFirstLook) {
  auto model = make();
  const VoteBoard board{.month = "2026-06",
                        .picks = {{"2026-04", 10, "Early", 5, VoteBoard::Pick::Status::tuned, "1.0", {}},
                                  {"2026-05", 20, "Late", 5, VoteBoard::Pick::Status::tuned, "1.0", {}}}};
  model->setBoard(board);
  // No ballot yet: nothing is remembered.
  EXPECT_TRUE(model->newlyCameTrue({}, "1.0", Date::fromUnixSeconds(500)).empty());
  EXPECT_FALSE(defaults->object("vote.cameTrue.firstLook"));
  // Game 10 was voted for and picked before the first look; 20 after it.
  model->setBallot(VoteBallot{.votes = {{30, "Voted"}},
                              .returned = {{10, "Early", "2026-04", {}, 400},
                                           {20, "Late", "2026-05", {}, 900}}});
  // This is the first look. It gives no notes, stores its time and marks 10 and 20, both tuned in
  // version 1.0, as announced.
  EXPECT_TRUE(model->newlyCameTrue({}, "1.0", Date::fromUnixSeconds(600)).empty());
  EXPECT_EQ(defaults->object("vote.cameTrue.firstLook"), nlohmann::json(600));
  EXPECT_EQ(defaults->object("vote.cameTrue.announced"), nlohmann::json::parse("[10,20]"));
  // Voted after the first look and not in the baseline: a note.
  model->setBallot(VoteBallot{.votes = {{30, "Voted"}, {40, "New"}},
                              .returned = {{10, "Early", "2026-04", {}, 400},
                                           {20, "Late", "2026-05", {}, 900}}});
  // Games 30 and 40 are both tuned now, but 30 was on the ballot at the first look and gets no
  // note.
  const auto notes = model->newlyCameTrue({30, 40}, "1.0", Date::fromUnixSeconds(700));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].appID, 40);
  model->announce(notes[0]);
  // Announcing the same game again adds no second note.
  model->announce(notes[0]);
  EXPECT_EQ(model->cameTrueNotes().size(), 1u);
  model->dismissCameTrue(40);
  EXPECT_TRUE(model->cameTrueNotes().empty());
  // Dismissing a note doesn't make the game new again: the same look now finds nothing.
  EXPECT_TRUE(model->newlyCameTrue({30, 40}, "1.0", Date::fromUnixSeconds(800)).empty());
  // With the last note gone, its preference is absent, not an empty list.
  EXPECT_FALSE(defaults->object("vote.cameTrue.notes"));
  // Picked titles are remembered for after a restart.
  auto again = make();
  // This model has no ballot, so the titles come from the preferences. Games 10 and 20 are there
  // because their votes came back with the month of a pick; 30 and 40 were merely on the ballot.
  EXPECT_EQ(again->votedGames(), (std::map<std::int64_t, std::string>{{10, "Early"}, {20, "Late"}}));
}

TEST_F(VoteModelTest, StoredBookkeeping) {
  defaults->set(nlohmann::json::parse(R"([1,"x",3])"), "vote.cameTrue.announced");
  // An entry is the app ID, a tab and the title. The one without a tab and the one with ID 0 are
  // skipped, a later title for the same ID wins, and an empty title is allowed.
  defaults->set(nlohmann::json::parse(R"(["5\tFive","bad","0\tZero","5\tFive again","7\t"])"),
                "vote.pickedVotes");
  auto model = make();
  EXPECT_EQ(model->votedGames(),
            (std::map<std::int64_t, std::string>{{5, "Five again"}, {7, ""}}));
  std::set<std::int64_t> many;
  for (int i = 1; i <= 250; ++i) many.insert(i);
  model->setBallot(VoteBallot{});
  model->newlyCameTrue({}, std::nullopt, Date{1});
  for (int i = 1; i <= 250; ++i) model->announce({i, "G", {}});
  const auto stored = defaults->object("vote.cameTrue.announced");
  // The list is capped at 200 and loses its oldest entries first: after games 1 to 250 are
  // announced it begins at 51.
  ASSERT_EQ(stored->size(), 200u);
  EXPECT_EQ(stored->front(), 51);
  const VoteBallot::Returned back{7, "Seven", {}, {}, 42};
  model->setBallot(VoteBallot{.returned = {back}});
  EXPECT_EQ(model->unseenReturns().size(), 1u);
  model->markSeen(back);
  model->markSeen(back);
  EXPECT_TRUE(model->unseenReturns().empty());
  // A return is stored under its game and time. The second mark is appended like the first, and
  // the return counts as seen either way.
  EXPECT_EQ(defaults->object("vote.seenReturns"), nlohmann::json::parse(R"(["7-42","7-42"])"));
}

TEST_F(VoteModelTest, PracticeKeepsNothing) {
  auto model = make(true);
  EXPECT_TRUE(model->practice());
  // This return has a month, so outside practice its title would be written to the preferences.
  model->setBallot(VoteBallot{.returned = {{1, "A", "2026-01", {}, 5}}});
  EXPECT_FALSE(defaults->object("vote.pickedVotes"));
  EXPECT_TRUE(model->newlyCameTrue({1}, "1.0", Date{1}).empty());
  script.boardBody = R"({"month":"2026-06","closesAt":20})";
  // Without a sender the board can come only from the public request, whose body would be cached
  // outside practice.
  script.available = false;
  refresh(*model, 1);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "community/vote-board.json"));
}

// A voted game gives a note if its pick is tuned in a version the app has reached, or if the app's
// own tuned set holds it. The note names the version only in the first case.
TEST(VoteCameTrue, Collect) {
  using Status = VoteBoard::Pick::Status;
  const VoteBoard board{.month = "x",
                        .picks = {{"m", 1, "One", 0, Status::tuned, "1.10", {}},
                                  {"m", 2, "Two", 0, Status::tuning, {}, {}},
                                  {"m", 3, "Three", 0, Status::tuned, "3.0", {}},
                                  {"m", 3, "Three", 0, Status::tuned, "2.0", {}}}};
  // The titles differ from those on the board, so a note shows where its title came from.
  const std::map<std::int64_t, std::string> voted = {{3, "3"}, {2, "Voted two"}, {1, "1"}};
  struct Case {
    std::optional<std::string> app;
    std::set<std::int64_t> tuned;
    std::vector<VoteCameTrue> notes;
  };
  // Versions compare by number, part by part: 1.9 is below 1.10, so game 1 isn't reached there,
  // and being in the tuned set gives it a note without a version. With app 2.5, game 2 takes its
  // voted title because its pick is still being tuned. Game 3 gives no note there: it has two
  // picks, and the later one, at 2.0, doesn't count.
  const std::vector<Case> cases = {
      {"1.10", {}, {{1, "One", "1.10"}}},
      {"1.11", {}, {{1, "One", "1.10"}}},
      {"1.9", {}, {}},
      {"1.9", {1}, {{1, "One", std::nullopt}}},
      {std::nullopt, {1}, {{1, "One", std::nullopt}}},
      {"2.5", {2}, {{1, "One", "1.10"}, {2, "Voted two", std::nullopt}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VoteCameTrueRules::collect(voted, board, c.tuned, c.app), c.notes) << c.app.value_or("-");
  EXPECT_TRUE(VoteCameTrueRules::collect(voted, std::nullopt, {}, "1").empty());
  EXPECT_EQ(VoteCameTrueRules::detail({1, "Hollow Peak", {}}), "Hollow Peak is now Tuned in Ombrel.");
  EXPECT_EQ(VoteCameTrueRules::detail({1, "Hollow Peak", "2.4"}),
            "Hollow Peak is now Tuned in Ombrel 2.4.");
  EXPECT_TRUE(VoteCameTrueRules::isReached("2.0", "2.0"));
  // The pick's version comes first and the app's second. Compared as text, "1.10" would sort
  // before "1.9" and wrongly count as reached.
  EXPECT_FALSE(VoteCameTrueRules::isReached("1.10", "1.9"));
}

TEST(TunedApps, RebuiltOnlyWhenTheFeedFilesChange) {
  testing::TempDir feeds;
  TuningProfile tuned;
  tuned.support = Support::tuned;
  tuned.match.steamAppIDs = {440, 570};
  TuningProfile other;
  other.support = Support::supported;
  // Support below tuned keeps game 730 out of the set.
  other.match.steamAppIDs = {730};
  auto profiles = std::make_shared<const std::vector<TuningProfile>>(std::vector{tuned, other});
  TunedAppsCache cache(feeds.path(), [&] { return profiles; });
  EXPECT_EQ(cache.tunedAppIDs(), (std::set<std::int64_t>{440, 570}));
  cache.tunedAppIDs();
  // The second call is answered from the set already built.
  EXPECT_EQ(cache.builds(), 1);
  // The profiles stay the same; writing a file in the feeds folder is enough to make the next call
  // build the set anew.
  testing::writeFile(feeds.path() / "state.json", "{}");
  cache.tunedAppIDs();
  EXPECT_EQ(cache.builds(), 2);
}

TEST(VoteLive, AVoteIsCastAndItsStandingReadBack) {
  testing::LoopbackCommunityService service;
  auto main = std::make_shared<ManualMainQueue>();
  auto model = LiveVoteModel::make({.service = LiveVoteModel::Service::live(service.link()),
                                    .main = main});
  // Two answers are queued because the model has no ballot yet: the first is for its read, the
  // second for the change.
  service.answer("/v1/vote", {.status = 200, .body = R"({"votes":[]})"});
  service.answer("/v1/vote", {.status = 200,
                              .body = R"({"votes":[{"appID":440,"title":"Portal"}],
                                "board":{"month":"2026-06","closesAt":9,"games":[{"appID":440,"title":"Portal","votes":4}]}})"});
  bool done = false;
  model->toggle(440, "Portal", Date{100}, [&] { done = true; });
  ASSERT_TRUE(testing::drainUntil(*main, [&] { return done; }));
  EXPECT_EQ(model->confirmation(), (VoteConfirmation{440, "Portal", true}));
  EXPECT_EQ(VoteBoard::place(440, model->board()), (std::pair<std::int64_t, std::int64_t>{1, 4}));
  const auto sent = service.requests("/v1/vote");
  ASSERT_EQ(sent.size(), 2u);
  // A read is marked by the missing "votes" key, so the key must not be sent as null or as an
  // empty list.
  EXPECT_FALSE(sent[0].json().contains("votes"));
  // The request names games by ID alone; the titles stay with the player.
  EXPECT_EQ(sent[1].json()["votes"], nlohmann::json::parse("[440]"));
  // Taking the last vote back sends an empty list, not the absence of one.
  service.answer("/v1/vote", {.status = 200, .body = R"({"votes":[]})"});
  done = false;
  model->toggle(440, "Portal", Date{110}, [&] { done = true; });
  ASSERT_TRUE(testing::drainUntil(*main, [&] { return done; }));
  EXPECT_EQ(service.requests("/v1/vote").back().json()["votes"], nlohmann::json::array());
  // The public board: 304 and 500 give nothing.
  for (int status : {304, 500}) {
    // The body is handed back without being decoded, so it is the status that must turn these
    // replies away.
    service.answer("/v1/vote/board", {.status = status, .body = "{}"});
    EXPECT_FALSE(LiveVoteModel::Service::live(service.link()).board()) << status;
  }
}

// A build without the service's address: the vote says it isn't there rather than blaming the
// player's connection, on the sheet and on a vote alike; a build with one still does.
TEST(VoteLive, ABuildWithoutTheServiceSaysSoRatherThanBlamingTheConnection) {
  testing::LoopbackCommunityService service;
  const std::shared_ptr<const ServiceClient> none = std::make_shared<ServiceClient>(
      "", nullptr, "Ombrel/1.0 (7)", [] { return std::int64_t{0}; }, [](const std::string&) {},
      [] { return std::chrono::system_clock::now(); }, &ServiceClient::randomNonce);
  // The link does have a key, so the missing address is the one thing that sets it apart from the
  // working link below.
  auto link = std::make_shared<CommunityLink>([none] { return none; },
                                              [&service] { return service.key(); });
  link->readKey();
  auto main = std::make_shared<ManualMainQueue>();
  auto model = LiveVoteModel::make({.service = LiveVoteModel::Service::live(link), .main = main});
  EXPECT_FALSE(model->inBuild());
  bool done = false;
  model->toggle(440, "Portal", Date{100}, [&] { done = true; });
  // The toggle still ends through its callback, so a caller waiting for it isn't left hanging.
  ASSERT_TRUE(testing::drainUntil(*main, [&] { return done; }));
  EXPECT_EQ(model->problem(),
            std::string("Voting isn’t available in this copy of ") + Brand::name + ".");

  // With the service's address the same failure is the connection's.
  auto reachable = LiveVoteModel::make(
      {.service = LiveVoteModel::Service::live(service.link()), .main = main});
  EXPECT_TRUE(reachable->inBuild());
  // Answers each request alike. The status is 200, but the reply is cut off, and that is treated
  // as a failed connection, not as an empty ballot.
  service.always("/v1/vote", {.status = 200, .body = "{}", .cut = true});
  done = false;
  reachable->toggle(440, "Portal", Date{100}, [&] { done = true; });
  ASSERT_TRUE(testing::drainUntil(*main, [&] { return done; }));
  EXPECT_EQ(reachable->problem(), "Couldn’t reach the vote. Check your connection and try again.");
}

}  // namespace
}  // namespace ombrel
