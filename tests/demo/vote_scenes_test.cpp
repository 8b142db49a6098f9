// The vote scenes over their fixtures: the boards dated from the clock in UTC, the demo vote
// models of each scene, the sheet, its header, the capsule gallery and the game page's vote
// line as each scene shows them, and a picture of every scene.
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes_vote.h"
#include "scene_pictures.h"
#include "ui/kit/focus_ring_overlay.h"
#include "support/data_root.h"
#include "ui/community/vote_sheet.h"
#include "ui/community/vote_widgets.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Clock = std::chrono::system_clock;

// Takes Unix seconds, so a test fixes the instant a board is built for and gives the same result
// on whatever day it runs.
Clock::time_point at(std::int64_t unixSeconds) {
  return Clock::time_point(std::chrono::seconds(unixSeconds));
}

// Keeps the list's order, so comparing the result with a literal list fails on a reordered scene
// as well as on a missing, extra or renamed one.
std::vector<std::string> ids(const std::vector<DemoScene>& scenes) {
  std::vector<std::string> listed;
  for (const DemoScene& scene : scenes) listed.push_back(scene.id);
  return listed;
}

// The reference points into the caller's vector, so pass one that outlives its use, never a
// temporary. An unknown id records a failure and falls back to the first scene, which lets the
// test run on but needs a list that isn't empty.
const DemoScene& named(const std::vector<DemoScene>& scenes, const std::string& id) {
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return scenes.front();
}

TEST(VoteScenes, TheTwoTopicsListTheirScenesAtTheirSizes) {
  const std::vector<DemoScene> redesign = DemoScenes::redesignVote();
  EXPECT_EQ(ids(redesign),
            (std::vector<std::string>{"redesign-vote-board", "redesign-vote-full",
                                      "redesign-vote-picks", "redesign-vote-bright",
                                      "redesign-vote-header-white", "redesign-vote-capsules",
                                      "redesign-vote-capsules-solid", "redesign-vote-home-used"}));
  const std::vector<DemoScene> vote = DemoScenes::vote();
  EXPECT_EQ(ids(vote), (std::vector<std::string>{"vote-board", "vote-voted", "vote-search",
                                                 "home-vote-line", "home-vote-line-voted",
                                                 "played-short-first-steam"}));
  // The id is streamed into each check because a failure inside the loop would otherwise not tell
  // which scene has the wrong size.
  for (const char* id : {"redesign-vote-board", "redesign-vote-full", "redesign-vote-picks",
                         "redesign-vote-bright"})
    EXPECT_EQ(named(redesign, id).size, (DemoScene::Size{640, 720})) << id;
  EXPECT_EQ(named(redesign, "redesign-vote-header-white").size, (DemoScene::Size{640, 176}));
  // The header scene carries no library state at all: its state equals a default-constructed one.
  EXPECT_EQ(named(redesign, "redesign-vote-header-white").state, ViewState{});
  EXPECT_EQ(named(redesign, "redesign-vote-capsules").size, (DemoScene::Size{880, 440}));
  EXPECT_EQ(named(redesign, "redesign-vote-home-used").size, DemoScene::defaultSize);
  // The width is taken from the sheet's own constant, so a change to the sheet must carry over to
  // these scenes, while the height stays at 720.
  for (const char* id : {"vote-board", "vote-voted", "vote-search"})
    EXPECT_EQ(named(vote, id).size, (DemoScene::Size{VoteSheet::width, 720})) << id;
  for (const DemoScene& scene : vote) EXPECT_TRUE(scene.root.is<DemoRootKind::Content>()) << scene.id;
}

TEST(VoteScenes, BoardsFollowTheCalendarMonthInUTC) {
  // 31 December 2026, 23:30 UTC: still December, closing at the first second of 2027.
  const auto lateDecember = at(1'798'759'800);
  // The checks below show what the three flags do, in order: the first adds a ballot, the second
  // leaves only past picks, the third puts one more game in the lead. The last argument is the
  // moment the board is dated from.
  const VoteBoard board = DemoScenes::voteBoard(false, false, false, lateDecember);
  EXPECT_EQ(board.month, "2026-12");
  // 1'798'761'600 is 1,800 seconds after the board's now, which is the half hour left of December.
  EXPECT_EQ(board.closesAt, 1'798'761'600);
  EXPECT_EQ(board.now, 1'798'759'800);
  EXPECT_EQ(board.ballots, 42);
  ASSERT_EQ(board.picks.size(), 2u);
  // Picks run from newest to oldest and count back from the board's own month: a December board
  // starts at November, then October.
  EXPECT_EQ(board.picks[0].month, "2026-11");
  EXPECT_EQ(board.picks[0].title, "Deadlock");
  EXPECT_EQ(board.picks[1].month, "2026-10");
  EXPECT_EQ(board.picks[1].version, "0.9.6");
  EXPECT_EQ(board.games.size(), 5u);
  EXPECT_EQ(board.games.front().title, "God of War");
  EXPECT_EQ(board.games.back().votes, 4);
  // Another month, another round.
  const VoteBoard january = DemoScenes::voteBoard(false, false, false, at(1'798'761'600));
  EXPECT_EQ(january.month, "2027-01");
  // Counting back crosses the year: for 2027-01 the first pick is 2026-12 and the second 2026-11.
  EXPECT_EQ(january.picks[1].month, "2026-11");
  EXPECT_NE(january.closesAt, board.closesAt);

  // The extra ballot moves two numbers together: the total goes from 42 to 43 and the last game
  // from 4 votes to 5. Changing one without the other would leave the board at odds with itself.
  const VoteBoard extra = DemoScenes::voteBoard(true, false, false, lateDecember);
  EXPECT_EQ(extra.ballots, 43);
  EXPECT_EQ(extra.games.back().votes, 5);
  const VoteBoard led = DemoScenes::voteBoard(false, false, true, lateDecember);
  // The leader is added to the usual five games and replaces none of them, hence six.
  ASSERT_EQ(led.games.size(), 6u);
  EXPECT_EQ(led.games.front(), DemoScenes::voteGuildWars());
  const VoteBoard picks = DemoScenes::voteBoard(false, true, false, lateDecember);
  // With no games there are no ballots to count either, so the total drops to 0 and a third, older
  // pick joins the list.
  EXPECT_TRUE(picks.games.empty());
  EXPECT_EQ(picks.ballots, 0);
  ASSERT_EQ(picks.picks.size(), 3u);
  EXPECT_EQ(picks.picks[2].title, "Guild Wars 2");
  EXPECT_EQ(picks.picks[2].month, "2026-09");
}

TEST(VoteScenes, DemoModelsHoldTheirBallotsAndNeverSend) {
  const auto two = DemoScenes::voteModel(false);
  // Stops the test here if there is no ballot, since the next lines dereference it.
  ASSERT_TRUE(two->ballot());
  EXPECT_EQ(two->ballot()->votes, (std::vector<VoteBallot::Entry>{{1966720, "Lethal Company"},
                                                                   {524220, "NieR:Automata"}}));
  EXPECT_FALSE(two->confirmation());
  // Two votes are on the ballot and a full one holds three, so one is still free to give.
  EXPECT_TRUE(two->canVote());
  EXPECT_FALSE(two->practice());
  const auto full = DemoScenes::fullVoteModel();
  ASSERT_EQ(full->ballot()->votes.size(), 3u);
  // The confirmation belongs to the vote that filled the ballot; the model with two votes has
  // none.
  EXPECT_EQ(full->confirmation(), (VoteConfirmation{3241660, "R.E.P.O.", true}));
  EXPECT_EQ(full->board()->ballots, 43);

  const auto before = DemoScenes::voteLineModel(false);
  const auto after = DemoScenes::voteLineModel(true);
  // Both models keep this game at index 3, so the pair shows the effect of a single vote: 4
  // becomes 5 here, and the ballots go from 42 to 43.
  EXPECT_EQ(before->board()->games[3], (VoteBoard::Game{2881650, "Content Warning", 4}));
  EXPECT_EQ(after->board()->games[3], (VoteBoard::Game{2881650, "Content Warning", 5}));
  EXPECT_EQ(before->board()->ballots, 42);
  EXPECT_EQ(after->board()->ballots, 43);
  EXPECT_EQ(before->ballot()->votes.size(), 2u);
  // A new vote goes to the end of the ballot, behind the two that were there before.
  EXPECT_EQ(after->ballot()->votes.back(), (VoteBallot::Entry{2881650, "Content Warning"}));
  EXPECT_FALSE(before->confirmation());
  EXPECT_TRUE(after->confirmation());
  ASSERT_EQ(after->board()->picks.size(), 1u);
  EXPECT_EQ(after->board()->picks[0].title, "Deep Rock Galactic");

  // The appended game is the last, and selected.
  const ViewState line = DemoScenes::voteLineState();
  // The library id is the store's prefix followed by the same number the board and ballot use,
  // 2881650. The page can only be matched to its board entry while the two agree.
  EXPECT_EQ(line.games.rows().back().id, "steam:2881650");
  EXPECT_EQ(line.selectedID, "steam:2881650");
  // Measured against the base fixture instead of a fixed number, so adding a game to the fixture
  // doesn't break this check.
  EXPECT_EQ(line.games.rows().size(), DemoFixtures::baseState().games.rows().size() + 1);
  const ViewState played = DemoScenes::shortPlayState();
  ASSERT_TRUE(played.sessionEnd);
  // The session's end and the question about it each carry the played time, and both must say 240.
  EXPECT_EQ(played.sessionEnd->played, 240);
  ASSERT_TRUE(played.runQuestion);
  EXPECT_TRUE(played.runQuestion->context.firstSession);
  EXPECT_EQ(played.runQuestion->played, 240);
  for (const GameItem& game : played.games.rows())
    EXPECT_FALSE(game.state.is<GameState::Playing>()) << game.id;
  // The page's facts: its shaders and three Steam screenshots, counted by themselves.
  ASSERT_TRUE(played.gamePages.contains("steam:2881650"));
  const GamePageFacts& facts = played.gamePages.at("steam:2881650");
  EXPECT_EQ(facts.shaders, ShaderStatus::ready(3'412));
  EXPECT_FALSE(facts.lastRun.has_value());
  ASSERT_EQ(facts.screenshots.size(), 3u);
  // The count is a field of its own beside the list, so a fixture that gains or loses a screenshot
  // has to change both.
  EXPECT_EQ(facts.screenshotCount, 3);
  EXPECT_GT(facts.screenshots[0].date, facts.screenshots[2].date) << "newest first";
}

TEST(VoteScenes, SheetScenesShowTheirBallotsBoardsAndSearch) {
  // Declared before any scene is built, so the temporary data root is in place first and is
  // removed only after the scenes are gone.
  const testing::TempDataRoot data;
  // What a scene's sheet must show: a chip for each vote on the ballot, the rows of the board, the
  // rows of search results, and whether the confirmation line and the picks section exist.
  struct Expected {
    const char* id;
    std::size_t chips;
    std::size_t boardRows;
    std::size_t results;
    bool confirmation;
    bool picks;
  };
  // Search results take the board's place: vote-search has 3 results and 0 board rows. The picks
  // scene has neither, and the bright one has 6 rows where the other boards have 5.
  const std::vector<Expected> cases = {
      {"redesign-vote-board", 2, 5, 0, false, true},
      {"redesign-vote-full", 3, 5, 0, true, true},
      {"redesign-vote-picks", 0, 0, 0, false, true},
      {"redesign-vote-bright", 2, 6, 0, false, true},
      {"vote-board", 2, 5, 0, false, true},
      {"vote-voted", 3, 5, 0, true, true},
      {"vote-search", 2, 0, 3, false, true},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.id);
    testing::ModelScene shown(e.id);
    std::vector<VoteSheet*> sheets = testing::childrenOf<VoteSheet>(&shown.root());
    // The assertion guards front() below. It also leaves the whole test, so the scenes after a
    // failing one are neither checked nor pictured.
    ASSERT_EQ(sheets.size(), 1u);
    VoteSheet& sheet = *sheets.front();
    EXPECT_EQ(sheet.chips().size(), e.chips);
    EXPECT_EQ(sheet.boardRows().size(), e.boardRows);
    EXPECT_EQ(sheet.resultRows().size(), e.results);
    // Both optional parts are null when the sheet doesn't have them, so presence is checked
    // through the pointer.
    EXPECT_EQ(sheet.confirmationLine() != nullptr, e.confirmation);
    EXPECT_EQ(sheet.picksSection() != nullptr, e.picks);
    // This covers vote-search too: its three rows have to come from the scene's own data.
    EXPECT_EQ(sheet.searchesStarted(), 0) << "a demo asks Steam nothing";
    EXPECT_TRUE(sheet.header()->ring()->isVisibleTo(&sheet)) << "the round is open";
    shown.picture();
  }
}

TEST(VoteScenes, HeaderGalleryAndLibraryScenes) {
  const testing::TempDataRoot data;
  {
    // Each scene lives in its own block, so it is torn down before the next one is built.
    testing::ModelScene shown("redesign-vote-header-white");
    std::vector<VoteSheetHeader*> headers = testing::childrenOf<VoteSheetHeader>(&shown.root());
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_TRUE(headers[0]->monthLine()->isVisibleTo(headers[0]));
    ASSERT_NE(headers[0]->detail(), nullptr);
    shown.picture();
  }
  // The list is a temporary that the loop keeps alive until it ends, so id and caption may refer
  // into it.
  for (const auto& [id, caption] :
       std::vector<std::pair<std::string, std::string>>{
           {"redesign-vote-capsules", "Vote capsule"},
           {"redesign-vote-capsules-solid", "Vote capsule, Reduce Transparency"}}) {
    SCOPED_TRACE(id);
    testing::ModelScene shown(id);
    std::vector<VoteCapsuleGallery*> galleries = testing::childrenOf<VoteCapsuleGallery>(&shown.root());
    ASSERT_EQ(galleries.size(), 1u);
    // Two panels of seven rows, listed one after the other: 0 to 6 are the first panel and 7 to 13
    // the second.
    EXPECT_EQ(testing::childrenOf<TopBarVoteButton>(galleries[0]).size(), 14u);
    bool captioned = false;
    // The capsule may hold several text blocks, so one exact match among them is enough.
    for (TextBlock* block : testing::childrenOf<TextBlock>(galleries[0]->captionCapsule()))
      captioned = captioned || block->text() == caption;
    EXPECT_TRUE(captioned);
    // The second row knows no round; the third has every vote given, so no word.
    std::vector<TopBarVoteButton*> buttons = testing::childrenOf<TopBarVoteButton>(galleries[0]);
    EXPECT_TRUE(buttons[0]->shown().word);
    EXPECT_TRUE(buttons[0]->shown().daysLeft);
    EXPECT_FALSE(buttons[1]->shown().daysLeft);
    EXPECT_FALSE(buttons[2]->shown().word);
    EXPECT_FALSE(buttons[3]->shown().word);
    // Only the two keyboard-focus rows of each panel draw a ring.
    const FocusRingOverlay* overlay = FocusRingOverlay::find(galleries[0]);
    ASSERT_NE(overlay, nullptr);
    // The total and the loop below work together: four rings, found on rows 5 and 6 and on 7 + 5 =
    // 12 and 7 + 6 = 13, leave none for another row.
    EXPECT_EQ(overlay->ringCount(), 4u);
    for (std::size_t row : {5u, 6u, 12u, 13u})
      EXPECT_TRUE(overlay->ringOf(buttons[row]->button()).has_value()) << row;
    shown.picture();
  }
  // Checks the caption with both settings on, which the two gallery scenes above don't show.
  EXPECT_EQ(VoteCapsuleGallery::caption(true, true),
            "Vote capsule, Reduce Transparency, Increase Contrast");

  struct Line {
    const char* id;
    bool yours;
  };
  for (const Line& e : {Line{"home-vote-line", false}, Line{"home-vote-line-voted", true},
                        Line{"played-short-first-steam", false}}) {
    SCOPED_TRACE(e.id);
    testing::ModelScene shown(e.id);
    std::vector<GameVoteLine*> lines = testing::childrenOf<GameVoteLine>(&shown.root());
    ASSERT_EQ(lines.size(), 1u);
    // The line must hold its content even in the scene where it is hidden, so this is checked
    // apart from visibility.
    ASSERT_TRUE(lines[0]->shown());
    EXPECT_EQ(lines[0]->shown()->yours, e.yours);
    // The question about the short session stands where the line would be.
    EXPECT_EQ(lines[0]->isVisibleTo(&shown.root()), e.id != std::string("played-short-first-steam"));
    EXPECT_EQ(testing::childrenOf<TopBarVoteButton>(&shown.root()).size(), 1u);
    shown.picture();
  }
  {
    testing::ModelScene shown("redesign-vote-home-used");
    // The top bar's button on a full page follows the same rule as the gallery's third row.
    std::vector<TopBarVoteButton*> buttons = testing::childrenOf<TopBarVoteButton>(&shown.root());
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_FALSE(buttons[0]->shown().word) << "all three votes are given";
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
