// The vote sheet drawn offscreen over a vote whose state the test sets: which sections show
// for each state of the vote, what the ballot, the board's rows and the search show, and what
// each control asks of the vote; and its parts' measures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <mutex>

#include "base/brand.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/community/vote_sheet.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_clock.h"
#include "ui/kit/rolling_text_block.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Item = SteamStoreClient::SearchItem;

// Drives the sheet's tests through plain public fields: a test writes a state into them, calls
// changed(), and the sheet reads it back through the const getters. What the sheet asks for is
// recorded instead of carried out, so toggle(), refresh() and markSeen() leave the shown state
// alone and a test that wants a new ballot after a click sets it itself. The fixture hands the
// same instance to each sheet it opens, so counts and listeners carry over from one open() to the
// next within a test.
class FakeVote final : public VoteModelStandIn {
 public:
  std::optional<VoteBoard> board() const override { return shownBoard; }
  std::optional<VoteBallot> ballot() const override { return shownBallot; }
  std::optional<std::int64_t> sending() const override { return sendingApp; }
  std::optional<std::string> problem() const override { return problemText; }
  std::optional<VoteConfirmation> confirmation() const override { return confirmed; }
  bool canVote() const override { return sender; }
  bool practice() const override { return practiceBallot; }
  bool offline() const override { return unreachable; }
  bool inBuild() const override { return built; }
  bool loading() const override { return fetching; }
  std::vector<VoteBallot::Returned> unseenReturns() const override { return returns; }
  void markSeen(const VoteBallot::Returned& returned) override { seen.push_back(returned.id()); }
  // Finishes before returning: done runs on the caller's stack, if there is one. sendingApp stays
  // as it was, so the look of a change in flight appears only when a test sets that field.
  void toggle(std::int64_t appID, const std::string& title, const Date&,
              std::function<void()> done) override {
    toggles.push_back({appID, title});
    if (done) done();
  }
  void refresh(bool, const Date&, double, std::function<void()> done) override {
    ++refreshes;
    if (done) done();
  }
  void clearMessages() override { ++clears; }
  // Listeners are added and never taken out, so a callback registered for an earlier sheet is
  // still called by changed() after a second open().
  void onChange(std::function<void()> changed) override { listeners.push_back(std::move(changed)); }
  // Set the fields first, then call this: listeners read the state through the getters while they
  // run or in the event passes that follow.
  void changed() {
    for (const auto& listener : listeners) listener();
    // The redraw, then the showing of what it made.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  // An empty optional stands for a board or ballot that hasn't come yet. A ballot without votes is
  // VoteBallot{}, which is a different state.
  std::optional<VoteBoard> shownBoard;
  std::optional<VoteBallot> shownBallot;
  std::optional<std::int64_t> sendingApp;
  std::optional<std::string> problemText;
  std::optional<VoteConfirmation> confirmed;
  // The defaults describe an ordinary voter: votes can be sent, the service is built in, and
  // nothing is loading or offline. Each test then sets only what differs from that.
  bool sender = true;
  bool practiceBallot = false;
  bool unreachable = false;
  bool built = true;
  bool fetching = false;
  std::vector<VoteBallot::Returned> returns;
  std::vector<std::string> seen;
  std::vector<VoteBallot::Entry> toggles;
  int refreshes = 0;
  int clears = 0;
  std::vector<std::function<void()>> listeners;
};

// Answers searches from a list (or as unreachable) and keeps every term asked.
class FakeSteam final : public SteamStoreClient {
 public:
  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t, std::stop_token) override {
    return std::nullopt;
  }
  // The term is noted before the throw, so a search that fails still counts as asked. The lock
  // lets the sheet search on another thread while the test reads the terms; it is released when
  // the exception leaves too.
  std::vector<Item> search(const std::string& term, std::stop_token) override {
    std::scoped_lock hold(lock);
    asked.push_back(term);
    if (!items) throw storeUnreachable();
    return *items;
  }
  // Returns a copy made under the lock, so a test can compare it without holding anything.
  std::vector<std::string> terms() {
    std::scoped_lock hold(lock);
    return asked;
  }
  // Guards asked.
  std::mutex lock;
  // Empty means Steam can't be reached, and an empty list means Steam answered with no matches. A
  // test that sets nothing therefore gets a failed search. Set it between searches, since the
  // tests write it without taking the lock.
  std::optional<std::vector<Item>> items;
  std::vector<std::string> asked;
};

// 1 March 2026, midnight UTC, and a round closing ten days later.
const Date now = Date::fromUnixSeconds(1'772'323'200);

// Games stay in the order given, with no sorting by votes, so a test decides which game stands
// first. The board's own now equals the tests' now, which leaves exactly ten days until it closes.
VoteBoard board(std::vector<VoteBoard::Game> games, std::vector<VoteBoard::Pick> picks = {}) {
  return VoteBoard{.month = "2026-03", .closesAt = 1'772'323'200 + 10 * 86'400, .ballots = 42,
                   .games = std::move(games), .picks = std::move(picks), .now = 1'772'323'200};
}

// Ids count up from 100: votes(2) holds 100 "Game 0" and 101 "Game 1". A test that wants these
// votes to have a place puts the same ids on its board.
std::vector<VoteBallot::Entry> votes(int count) {
  std::vector<VoteBallot::Entry> made;
  for (int i = 0; i < count; ++i) made.push_back({100 + i, "Game " + std::to_string(i)});
  return made;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class VoteSheetView : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made, and the fixture's constructor
  // runs before any test body.
  VoteSheetView() { testing::qtApp(); }

  // Builds a new sheet from the fixture's fields and replaces the one before, which is destroyed,
  // so a reference from an earlier open() must not be used afterwards. Set chat and the inputs
  // first, because they are handed over here. The games, artwork and library fields are read
  // through this at each call, so a test can change them while the sheet is open.
  VoteSheet& open(bool demo = false, VoteSheet::Inputs inputs = {}) {
    VoteViewCalls calls;
    calls.vote = vote;
    calls.demo = demo;
    calls.now = [] { return now; };
    calls.steam = steam;
    calls.gameIDs = [this](const std::vector<std::int64_t>& ids, std::stop_token) {
      ++typeLookups;
      // Without a set the lookup reports failure. That differs from an empty set, which is a
      // lookup that worked and found no games among the ids.
      if (!games) return std::optional<std::set<std::int64_t>>();
      std::set<std::int64_t> kept;
      for (std::int64_t id : ids)
        if (games->contains(id)) kept.insert(id);
      return std::optional(kept);
    };
    calls.showSteamArtwork = [this] { return artwork; };
    calls.libraryGames = [this] { return library; };
    calls.openURL = [this](const std::string& url) { opened.push_back(url); };
    calls.openCommunityChat = chat;
    sheet = std::make_unique<VoteSheet>(std::move(calls), [this] { ++dismissed; }, std::move(inputs));
    sheet->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return *sheet;
  }

  // Serves Qt until the search has settled.
  bool settle() {
    // Gives up after 400 waits of 5 ms, about two seconds, which leaves ample room for the 350 ms
    // pause before a search. It returns true on the first pass if nothing is being searched, so
    // start the search before calling it.
    for (int i = 0; i < 400; ++i) {
      // Waiting this way keeps the event loop turning. A plain sleep would hold back both the
      // pause timer and the delivery of the results.
      QTest::qWait(5);
      if (!sheet->searching()) {
        // The search can be over before its results are drawn, so these passes let the redraw
        // happen before the test looks.
        for (int j = 0; j < 3; ++j) QApplication::processEvents();
        return true;
      }
    }
    return false;
  }

  std::shared_ptr<FakeVote> vote = std::make_shared<FakeVote>();
  std::shared_ptr<FakeSteam> steam = std::make_shared<FakeSteam>();
  // Empty by default, so the type lookup fails unless a test gives it a set, and then the Windows
  // items all stay in the results.
  std::optional<std::set<std::int64_t>> games;
  std::atomic<int> typeLookups = 0;
  bool artwork = true;
  std::vector<Game> library;
  std::vector<std::string> opened;
  int dismissed = 0;
  std::function<void()> chat;
  // Declared last so that it is destroyed first: its callbacks capture this and use the fields
  // above, which must still exist while the sheet goes away.
  std::unique_ptr<VoteSheet> sheet;
};

// "Talk About It on Discord" only where the build has a community chat to open.
TEST_F(VoteSheetView, TheChatLinkOnlyWhereThereIsAChat) {
  // chat is still an empty function here, and the button is then not made at all, not merely
  // hidden.
  EXPECT_EQ(open().findChild<QAbstractButton*>("voteChat"), nullptr);
  int chats = 0;
  chat = [&chats] { ++chats; };
  // A second sheet is needed because the chat callback is copied when a sheet is opened; setting
  // the field wouldn't reach the first one.
  QAbstractButton* link = open().findChild<QAbstractButton*>("voteChat");
  ASSERT_NE(link, nullptr);
  link->click();
  EXPECT_EQ(chats, 1);
}

TEST_F(VoteSheetView, FirstOpenWhileLoadingShowsTheIntroductionAndLoadingLines) {
  vote->fetching = true;
  VoteSheet& shown = open();
  EXPECT_EQ(vote->refreshes, 1) << "opening refreshes";
  const std::vector<std::string> texts = shown.texts();
  EXPECT_TRUE(contains(texts, "Loading your votes…"));
  EXPECT_TRUE(contains(texts, "Loading the results…"));
  // isVisibleTo asks whether the widget would show along with the sheet, so the answer rests on
  // the sheet's own hiding and showing and not on a window being on a screen.
  EXPECT_FALSE(shown.header()->ring()->isVisibleTo(&shown));
  EXPECT_FALSE(shown.header()->monthLine()->isVisibleTo(&shown));
  EXPECT_FALSE(shown.artBand()->art());
  // With no ballot yet the three places are drawn as free, the same as for an empty ballot.
  EXPECT_EQ(shown.freeSlots(), 3);
  EXPECT_FALSE(shown.picksSection());
  // The header's detail is the introduction until a board comes.
  bool intro = false;
  // The header gives no direct way to its detail line, so its text blocks are searched. A hidden
  // block with the same text must not count, hence the visibility check.
  for (TextBlock* block : testing::childViews<TextBlock>(*shown.header()))
    if (block->isVisibleTo(&shown) &&
        block->text() == std::string("The top game each month is the next one we play-test, set "
                                     "up and add to ") + Brand::name + ".")
      intro = true;
  EXPECT_TRUE(intro);

  vote->fetching = false;
  vote->shownBoard = board({{7, "Nobody", 0}, {8, "Lantern Lane", 3}});
  // An empty ballot, not a missing one: the votes have loaded and there are none.
  vote->shownBallot = VoteBallot{};
  vote->changed();
  EXPECT_TRUE(shown.header()->ring()->isVisibleTo(&shown));
  // The board closes 864,000 seconds after now, and 864,000 / 86,400 is 10 days.
  EXPECT_EQ(shown.header()->ring()->days(), 10);
  EXPECT_EQ(shown.header()->monthLine()->text(), "March");
  // The band shows the first game with votes, not the first game.
  ASSERT_TRUE(shown.artBand()->art());
  EXPECT_EQ(*shown.artBand()->art(), GameItem::Art::steam(8));
  testing::savePicture(shown, "vote_sheet_first_board");
}

TEST_F(VoteSheetView, TheBallotShowsAChipPerVoteAndAFreeSlotPerPlaceLeft) {
  vote->shownBoard = board({{100, "Game 0", 9}, {101, "Game 1", 4}});
  VoteSheet& shown = open();
  const std::vector<std::string> lines = {
      "3 votes left. Your votes stay until your game is picked.",
      "2 votes left. Your votes stay until your game is picked.",
      "1 vote left. Your votes stay until your game is picked.",
      "All 3 votes used. Remove one to vote for another game."};
  // One sheet goes through all four counts, so each step also checks the change from the one
  // before. With two votes it shows chips for 100 and 101, one free slot and "1 vote left". The
  // loop ends on a full ballot of three, which the checks below rely on.
  for (int count = 0; count <= 3; ++count) {
    vote->shownBallot = VoteBallot{.votes = votes(count)};
    vote->changed();
    EXPECT_EQ(shown.chips().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(shown.freeSlots(), 3 - count);
    EXPECT_TRUE(contains(shown.texts(), lines[static_cast<std::size_t>(count)])) << count;
  }
  // A chip says where its game stands and takes the vote back.
  VoteBallotChip* first = shown.chips().front();
  EXPECT_EQ(first->entry().title, "Game 0");
  // The expected line comes from VoteStanding, so this checks that the chip passes on the right
  // game and board, whatever the wording.
  EXPECT_EQ(first->placeText()->accessibleName().toStdString(), VoteStanding::placeLine(100, vote->shownBoard));
  EXPECT_EQ(first->takeBackButton()->accessibleName().toStdString(), "Take back your vote for Game 0");
  first->takeBackButton()->click();
  ASSERT_EQ(vote->toggles.size(), 1u);
  EXPECT_EQ(vote->toggles[0], (VoteBallot::Entry{100, "Game 0"}));
  // While a change is in flight no chip takes a vote back.
  vote->sendingApp = 101;
  vote->changed();
  for (VoteBallotChip* chip : shown.chips()) EXPECT_FALSE(chip->takeBackButton()->isEnabled());
  testing::savePicture(shown, "vote_sheet_ballot_full");
}

TEST_F(VoteSheetView, OfflinePracticeProblemAndNoSender) {
  vote->unreachable = true;
  VoteSheet& shown = open();
  // Offline with no board and no ballot gives two separate lines: one for the vote as a whole and
  // one where the votes would be.
  EXPECT_TRUE(contains(shown.texts(), "Couldn’t reach the vote. Check your connection and try again."));
  EXPECT_TRUE(contains(shown.texts(), std::string("Your votes show once ") + Brand::name +
                                          " can reach the vote."));
  // Still unreachable, but now there is a board to show, so the notice must switch from "try
  // again" to naming the last results seen. The practice and problem lines have to appear beside
  // it, not in place of it.
  vote->shownBoard = board({{1, "A", 2}});
  vote->practiceBallot = true;
  vote->problemText = "The vote is closed for this month.";
  vote->changed();
  const std::vector<std::string> texts = shown.texts();
  EXPECT_TRUE(contains(texts, "Couldn’t reach the vote. These are the last results this computer saw."));
  EXPECT_TRUE(contains(texts, "Test build: your votes stay on this computer and aren’t sent to anyone."));
  EXPECT_TRUE(contains(texts, "The vote is closed for this month."));
  // Without a sender there is no ballot and no vote control; the board still shows.
  vote->sender = false;
  vote->changed();
  EXPECT_FALSE(shown.ballotSection());
  ASSERT_EQ(shown.boardRows().size(), 1u);
  EXPECT_EQ(shown.boardRows()[0]->toggle(), nullptr);
}

TEST_F(VoteSheetView, WithoutAVoteServiceNothingInvitesAVote) {
  vote->built = false;
  // Offline is set as well to show which notice wins: a copy without voting must not tell the
  // player to check the connection.
  vote->unreachable = true;
  vote->sender = false;
  // Steam would find this game if asked, so an empty outcome below comes from the sheet not
  // searching and not from a lack of matches.
  steam->items = std::vector<Item>{{.appID = 1, .name = "Portal", .windows = true, .linuxVersion = false}};
  VoteSheet& shown = open(false, VoteSheet::Inputs{.term = "portal", .results = std::nullopt});
  const std::vector<std::string> texts = shown.texts();
  EXPECT_TRUE(
      contains(texts, std::string("Voting isn’t available in this copy of ") + Brand::name + "."));
  // Goes through all the texts and looks for fragments, so an invitation to search or vote is
  // caught wherever it stands in the sheet.
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("Search Steam"), std::string::npos) << text;
    EXPECT_EQ(text.find("vote for"), std::string::npos) << text;
  }
  const auto* field = shown.findChild<QLineEdit*>("voteSearchField");
  // The field is always made and only hidden, so the check is on its visibility and not on its
  // absence.
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->isVisibleTo(&shown));
  EXPECT_FALSE(shown.ballotSection());
  EXPECT_FALSE(shown.boardSection());
  // The term it opened with is not searched for.
  EXPECT_FALSE(shown.searching());
}

TEST_F(VoteSheetView, EachNewConfirmationIsANewLineSpokenOnce) {
  vote->shownBoard = board({{440, "Portal", 5}});
  vote->shownBallot = VoteBallot{.votes = {{440, "Portal"}}};
  // Already set before the sheet opens, so the line is made and spoken during the opening itself.
  vote->confirmed = VoteConfirmation{440, "Portal", true};
  VoteSheet& shown = open();
  VoteConfirmationLine* added = shown.confirmationLine();
  ASSERT_NE(added, nullptr);
  // Compares the whole list, which fails if the line was spoken twice as well as if it was never
  // spoken.
  EXPECT_EQ(added->spoken(), std::vector<std::string>{added->text()});
  // Another change of the vote keeps the same line, unspoken.
  vote->changed();
  // The same pointer shows that the line was kept. A line rebuilt on each redraw would be
  // announced again each time the vote changed for some other reason.
  EXPECT_EQ(shown.confirmationLine(), added);
  EXPECT_EQ(added->spoken().size(), 1u);
  vote->shownBallot = VoteBallot{};
  // Same game, other direction: taking a vote back counts as a new confirmation even though the
  // app id is unchanged.
  vote->confirmed = VoteConfirmation{440, "Portal", false};
  vote->changed();
  VoteConfirmationLine* takenBack = shown.confirmationLine();
  ASSERT_NE(takenBack, nullptr);
  EXPECT_NE(takenBack, added);
  EXPECT_EQ(takenBack->text(), VoteStanding::text({440, "Portal", false}, vote->shownBoard));
  EXPECT_EQ(takenBack->spoken().size(), 1u);
  vote->confirmed.reset();
  vote->changed();
  EXPECT_EQ(shown.confirmationLine(), nullptr);
}

TEST_F(VoteSheetView, ReturnedVotesEachHaveANoteUntilSeen) {
  vote->shownBoard = board({});
  // The first return has a month and no reason, the second a reason and no month, so both kinds of
  // note are drawn at once.
  vote->returns = {{10, "First", "2026-02", std::nullopt, 1'772'000'000},
                   {11, "Second", std::nullopt, "Its publisher asked us not to.", 1'772'100'000}};
  VoteSheet& shown = open();
  std::vector<QuietButton*> oks;
  // Buttons are found by their text, and hidden ones are left out so that the count equals the
  // notes on show.
  for (QuietButton* button : testing::childViews<QuietButton>(shown))
    if (button->isVisibleTo(&shown) && button->text() == "OK") oks.push_back(button);
  ASSERT_EQ(oks.size(), 2u);
  oks[0]->click();
  // The fake keeps its list of returns after markSeen(), so returns[0] can still be read here and
  // the second note is still due on the next line.
  EXPECT_EQ(vote->seen, std::vector<std::string>{vote->returns[0].id()});
  EXPECT_TRUE(contains(shown.texts(), VoteStanding::returnedText(vote->returns[1], now)));
}

TEST_F(VoteSheetView, BoardRowsPlacesTagsAndControls) {
  // Each row covers one case: two games tied on 5, one without votes, and one that has votes but
  // can't be voted for.
  vote->shownBoard = board({{1, "Lantern Lane", 5}, {2, "Harbour Lights", 5}, {3, "Quiet", 0},
                            {4, "Blocked Game", 2}});
  // Blocking is added to the finished board because board() takes only games and picks. The id has
  // to match the fourth game for its row to change.
  vote->shownBoard->blocked = {{4, "Blocked Game", "Its anti-cheat blocks Macs."}};
  vote->shownBallot = VoteBallot{.votes = {{2, "Harbour Lights"}}};
  // Its Steam id 2 and its installed state are what earn Harbour Lights the library tag; the title
  // plays no part in the ids the sheet compares.
  Game installed{.id = GameID{"steam:2"}, .title = "Harbour Lights", .bottle = BottleID::games(),
                 .launch = std::nullopt, .store = Store::steam, .profile = std::nullopt,
                 .mainExe = std::nullopt, .processNames = {}, .state = InstallState::installed(),
                 .settings = {}, .compat = std::nullopt, .steamAppID = 2,
                 .sizeBytes = std::nullopt, .origin = Origin::steam, .number = std::nullopt,
                 .lastPlayedAt = std::nullopt, .installDir = std::nullopt, .artwork = std::nullopt,
                 .inYourGames = true};
  library = {installed};
  VoteSheet& shown = open();
  const std::vector<VoteGameRow*> rows = shown.boardRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->placeText()->text(), "1");
  EXPECT_EQ(rows[0]->placeText()->style().color, Color::foil);
  // The tie isn't shared: both games have 5 votes, but the second in the list gets place 2 and
  // loses the first place's colour.
  EXPECT_EQ(rows[1]->placeText()->text(), "2");
  EXPECT_EQ(rows[1]->placeText()->style().color, Brand::stoneColor);
  EXPECT_EQ(rows[2]->placeText()->text(), "");
  // Shares are measured against the largest count: 5 / 5 is 1 and 0 / 5 is 0.
  EXPECT_DOUBLE_EQ(rows[0]->bar()->share(), 1);
  EXPECT_DOUBLE_EQ(rows[2]->bar()->share(), 0);
  // The player's vote: both tags, library first, and the button to take it back.
  EXPECT_EQ(rows[1]->tags(), (std::vector<std::string>{"In your library", "Your vote"}));
  ASSERT_NE(rows[1]->toggle(), nullptr);
  EXPECT_EQ(rows[1]->toggle()->text(), "Voted");
  EXPECT_TRUE(rows[1]->toggle()->voted());
  EXPECT_EQ(rows[0]->toggle()->text(), "Vote");
  EXPECT_EQ(rows[0]->toggle()->toolTip().toStdString(), "Vote for Lantern Lane");
  EXPECT_TRUE(rows[0]->tags().empty());
  // A game that can't be voted for: dimmed art, its reason, no button.
  EXPECT_EQ(rows[3]->toggle(), nullptr);
  EXPECT_DOUBLE_EQ(rows[3]->art()->opacity(), 0.6);
  ASSERT_NE(rows[3]->reasonText(), nullptr);
  EXPECT_EQ(rows[3]->reasonText()->text(), "Its anti-cheat blocks Macs.");
  EXPECT_EQ(rows[3]->titleText()->style().level, TextLevel::secondary);
  rows[0]->toggle()->click();
  ASSERT_EQ(vote->toggles.size(), 1u);
  EXPECT_EQ(vote->toggles[0], (VoteBallot::Entry{1, "Lantern Lane"}));
  testing::savePicture(shown, "vote_sheet_board");

  // A full ballot leaves only the player's own games to change.
  vote->shownBallot = VoteBallot{.votes = {{2, "Harbour Lights"}, {8, "X"}, {9, "Y"}}};
  vote->changed();
  EXPECT_FALSE(shown.boardRows()[0]->toggle()->isEnabled());
  EXPECT_EQ(shown.boardRows()[0]->toggle()->toolTip().toStdString(),
            "All 3 votes used. Remove one to vote for another game.");
  EXPECT_TRUE(shown.boardRows()[1]->toggle()->isEnabled());
  // A change in flight: everything waits, the changed game spins.
  vote->shownBallot = VoteBallot{.votes = {{2, "Harbour Lights"}}};
  vote->sendingApp = 1;
  vote->changed();
  EXPECT_TRUE(shown.boardRows()[0]->toggle()->busy());
  EXPECT_FALSE(shown.boardRows()[0]->toggle()->isEnabled());
  EXPECT_FALSE(shown.boardRows()[1]->toggle()->busy());
  EXPECT_FALSE(shown.boardRows()[1]->toggle()->isEnabled());
}

// The board keeps its rows by game when it changes: a game that climbs slides up on the motion
// clock from where it was (jumps under Reduce Motion), a game that joins gets a row in its
// place and one that leaves loses its row.
TEST_F(VoteSheetView, BoardRowsAreKeptAndSlideToTheirNewPlaces) {
  using std::chrono::milliseconds;
  // Puts in a clock that moves only when the test advances it, and takes it out again when the
  // test ends, even if an ASSERT returns early.
  struct ClockOfItsOwn {
    ~ClockOfItsOwn() { MotionClock::takeOut(); }
    MotionClock& clock = MotionClock::installed();
  } held;
  for (const bool still : {false, true}) {
    SCOPED_TRACE(still ? "Reduce Motion" : "motion");
    vote->shownBoard = board({{1, "Lantern Lane", 5}, {2, "Harbour Lights", 4}, {3, "Quiet", 1}});
    VoteSheet& shown = open();
    Environment::Layer layer;
    // Set on this sheet's own layer, so both kinds of motion can be tried one after the other
    // without touching the player's setting.
    layer.demoReduceMotion = still;
    Environment::adjust(&shown, layer);
    const std::vector<VoteGameRow*> before = shown.boardRows();
    ASSERT_EQ(before.size(), 3u);
    // These are the positions of places one to three. The later checks reuse them for other games.
    const std::vector<int> tops{before[0]->y(), before[1]->y(), before[2]->y()};
    ASSERT_LT(tops[0], tops[1]);
    ASSERT_LT(tops[1], tops[2]);
    // A QPointer turns null when its row is deleted, so a row that was thrown away and rebuilt
    // can't pass for the old one.
    const QPointer<VoteGameRow> quiet(before[2]);
    const QPointer<VoteGameRow> harbour(before[1]);

    // Quiet climbs to the top, Lantern Lane leaves, Deadlock joins.
    vote->shownBoard = board({{3, "Quiet", 9}, {2, "Harbour Lights", 4}, {4, "Deadlock", 2}});
    vote->changed();
    const std::vector<VoteGameRow*> rows = shown.boardRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], quiet.data()) << "the row that moves is the same row";
    EXPECT_EQ(rows[1], harbour.data());
    EXPECT_EQ(rows[2]->inputs().title, "Deadlock");
    EXPECT_EQ(rows[0]->placeText()->text(), "1");
    EXPECT_EQ(rows[0]->placeText()->style().color, Color::foil);
    EXPECT_DOUBLE_EQ(rows[1]->bar()->share(), 4.0 / 9.0);
    for (VoteGameRow* row : rows) EXPECT_TRUE(row->isVisibleTo(&shown)) << row->inputs().title;
    if (!still) {
      // No time has passed on the test's clock, so the climbing row must still be drawn in third
      // place although it is already first in the list.
      EXPECT_EQ(rows[0]->y(), tops[2]) << "it starts from where it was";
      held.clock.advance(milliseconds(96));
      // Part of the way through, the row lies strictly between the two places. y grows downwards,
      // so climbing makes it smaller.
      EXPECT_LT(rows[0]->y(), tops[2]);
      EXPECT_GT(rows[0]->y(), tops[0]);
      EXPECT_EQ(rows[2]->y(), tops[2]) << "a new row starts in its place";
      testing::savePicture(shown, "vote_sheet_board_moving");
      // With the 96 ms before, this makes 496 ms, enough for the slide to be over.
      held.clock.advance(milliseconds(400));
    }
    // Under Reduce Motion the clock was never advanced, so the rows must have reached their places
    // on the change itself.
    EXPECT_EQ(rows[0]->y(), tops[0]);
    EXPECT_EQ(rows[1]->y(), tops[1]);
    EXPECT_EQ(rows[2]->y(), tops[2]);
    // Votes alone changing keep every row where it is.
    vote->shownBoard = board({{3, "Quiet", 10}, {2, "Harbour Lights", 4}, {4, "Deadlock", 3}});
    vote->changed();
    EXPECT_EQ(shown.boardRows(), rows);
    EXPECT_EQ(rows[2]->y(), tops[2]);
    // Ends this sheet before the next pass opens its own, and on the last pass before held takes
    // the clock out. The row pointers gathered above are dead from here on.
    sheet.reset();
  }
}

TEST_F(VoteSheetView, PicksShowOnlyWhenTheBoardHasSome) {
  vote->shownBoard = board({{1, "A", 1}}, {{"2026-02", 5, "Deadlock", 27,
                                            VoteBoard::Pick::Status::tuning, {}, {}}});
  VoteSheet& shown = open();
  ASSERT_NE(shown.picksSection(), nullptr);
  EXPECT_TRUE(contains(shown.texts(), "Chosen so far"));
  EXPECT_TRUE(contains(shown.texts(), "Deadlock"));
  EXPECT_TRUE(contains(shown.texts(), "27 votes"));
  // Dropping the picks removes the section itself, so its pointer is null and its heading is gone
  // from the texts.
  vote->shownBoard = board({{1, "A", 1}});
  vote->changed();
  EXPECT_EQ(shown.picksSection(), nullptr);
  EXPECT_FALSE(contains(shown.texts(), "Chosen so far"));
}

TEST_F(VoteSheetView, TypingSearchesOnceForTheLastTermAfterAPause) {
  vote->shownBoard = board({{1, "A", 1}});
  // One item for each outcome: the first passes both filters, the second has no Windows version,
  // and the third runs on Windows but isn't in the set of games.
  steam->items = std::vector<Item>{{548430, "Deep Rock Galactic", true, false},
                                   {2, "Mac Only", false, true},
                                   {3, "A soundtrack", true, false}};
  games = std::set<std::int64_t>{548430};
  VoteSheet& shown = open();
  EXPECT_TRUE(steam->terms().empty()) << "nothing is asked before the player types";
  EXPECT_FALSE(shown.clearButton()->isVisibleTo(&shown));
  // No events run between these two calls, so the pause can't end in between and "d" is never sent
  // to Steam.
  shown.searchField()->setText("d");
  shown.searchField()->setText("deep rock ");
  // searching() is already true during the pause, before Steam has been asked. settle() depends on
  // that to wait for the search.
  EXPECT_TRUE(shown.searching());
  EXPECT_TRUE(shown.searchSpinner()->isVisibleTo(&shown));
  ASSERT_TRUE(settle());
  // The trailing space is trimmed from what Steam is asked, while the text in the field keeps it.
  EXPECT_EQ(steam->terms(), std::vector<std::string>{"deep rock"});
  ASSERT_TRUE(shown.results());
  ASSERT_EQ(shown.resultRows().size(), 1u);
  EXPECT_EQ(shown.resultRows()[0]->inputs().title, "Deep Rock Galactic");
  EXPECT_EQ(shown.resultRows()[0]->bar(), nullptr) << "result rows have no bar";
  EXPECT_EQ(shown.boardSection(), nullptr) << "the board hides while results show";
  EXPECT_FALSE(shown.searchSpinner()->isVisibleTo(&shown));
  testing::savePicture(shown, "vote_sheet_search");

  // Nothing left after the filters: the no-match text with the term as typed.
  games = std::set<std::int64_t>{};
  shown.setTerm("deep rock  ");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(contains(shown.texts(), "No Steam games match “deep rock  ”."));

  // Clearing brings the board back.
  static_cast<QAbstractButton*>(shown.clearButton())->click();
  QApplication::processEvents();
  EXPECT_FALSE(shown.results());
  EXPECT_NE(shown.boardSection(), nullptr);
  EXPECT_FALSE(shown.clearButton()->isVisibleTo(&shown));
}

TEST_F(VoteSheetView, BlankTermsUnreachableSteamAndUnfilteredResults) {
  vote->shownBoard = board({{1, "A", 1}});
  VoteSheet& shown = open();
  shown.setTerm("   ");
  // Longer than the 350 ms pause, so a search wrongly started by the spaces would have been seen
  // by now.
  QTest::qWait(450);
  EXPECT_TRUE(steam->terms().empty());
  EXPECT_FALSE(shown.results());
  // The clear button goes by the text as typed, whereas searching goes by the trimmed term, which
  // is empty here.
  EXPECT_TRUE(shown.clearButton()->isVisibleTo(&shown)) << "a term of spaces can be cleared";
  EXPECT_NE(shown.boardSection(), nullptr);

  // Steam can't be reached.
  shown.setTerm("portal");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(shown.searchFailed());
  EXPECT_TRUE(contains(shown.texts(), "Couldn’t reach Steam. Check your connection and try again."));
  EXPECT_EQ(shown.boardSection(), nullptr);

  // The game-type lookup fails: every Windows item shows.
  steam->items = std::vector<Item>{{1, "One", true, false}, {2, "Two", true, true}};
  games.reset();
  shown.setTerm("portal 2");
  ASSERT_TRUE(settle());
  EXPECT_FALSE(shown.searchFailed());
  EXPECT_EQ(shown.resultRows().size(), 2u);
  // One for "portal" and one for "portal 2"; the term of spaces started none.
  EXPECT_EQ(shown.searchesStarted(), 2);
}

TEST_F(VoteSheetView, SteamIsAskedOnlyWhenThePauseAfterTheLastKeyEnds) {
  vote->shownBoard = board({{1, "A", 1}});
  steam->items = std::vector<Item>{{548430, "Deep Rock Galactic", true, false}};
  games = std::set<std::int64_t>{548430};
  VoteSheet& shown = open();
  QTimer* pause = shown.searchPause();
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->interval(), 350);
  EXPECT_TRUE(pause->isSingleShot());
  // The timer runs at once, yet the event passes after it must not start a search, since far less
  // than 350 ms has gone by.
  shown.searchField()->setText("deep");
  EXPECT_TRUE(pause->isActive());
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(shown.searchesStarted(), 0) << "nothing is asked while the pause runs";
  // Each key starts the pause again; only its end asks, once, for the last term.
  shown.searchField()->setText("deep rock");
  EXPECT_TRUE(pause->isActive());
  EXPECT_EQ(shown.searchesStarted(), 0);
  // Starts the timer again with no wait, so it fires on the next turn of the event loop. This also
  // replaces the 350 ms interval for the rest of the test.
  pause->start(0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(shown.searchesStarted(), 1);
  EXPECT_EQ(steam->terms(), std::vector<std::string>{"deep rock"});
  EXPECT_FALSE(pause->isActive());
}

TEST_F(VoteSheetView, ADemoShowsItsPresetSearchAndAsksNothing) {
  vote->shownBoard = board({{1, "A", 1}});
  VoteSheet& shown = open(true, {"deep rock", std::vector<Item>{{548430, "Deep Rock Galactic", true, false}}});
  // Outlasts the normal pause, so the empty list of terms shows that the preset term was never
  // searched for, not that it was still waiting.
  QTest::qWait(450);
  EXPECT_TRUE(steam->terms().empty());
  // An ordinary sheet refreshes once when it opens; a demo must leave the vote alone.
  EXPECT_EQ(vote->refreshes, 0);
  EXPECT_EQ(shown.resultRows().size(), 1u);
  EXPECT_FALSE(shown.searchSpinner()->isVisibleTo(&shown));
  // A demo's vote buttons show but send nothing.
  ASSERT_NE(shown.resultRows()[0]->toggle(), nullptr);
  shown.resultRows()[0]->toggle()->click();
  EXPECT_TRUE(vote->toggles.empty());
  // Hiding an ordinary sheet clears the vote's messages, and in a demo even that call is held
  // back.
  shown.hide();
  EXPECT_EQ(vote->clears, 0);
}

TEST_F(VoteSheetView, ClosingClearsTheMessagesAndTheFooterLinksOpenTheirPages) {
  vote->shownBoard = board({});
  VoteSheet& shown = open();
  for (QuietButton* button : testing::childViews<QuietButton>(shown))
    if (button->text() == "How Voting Works") button->click();
  // Comparing the whole list also shows that the click opened one page and no more.
  EXPECT_EQ(opened, std::vector<std::string>{std::string(Brand::site) + "/vote/"});
  // Hiding is what counts as closing here, so the messages are cleared without Done being pressed.
  shown.hide();
  EXPECT_EQ(vote->clears, 1);
  // Return in the search field runs nothing, not even Done.
  shown.show();
  QApplication::processEvents();
  // In a dialog the Return key can set off the default button, which would close the sheet in the
  // middle of typing a search. The field has to keep the key to itself.
  QTest::keyClick(shown.searchField(), Qt::Key_Return);
  EXPECT_EQ(dismissed, 0);
}

TEST(VoteSheetParts, ArtBarAndRing) {
  testing::qtApp();
  EXPECT_EQ(VoteArt::initial("Portal"), "P");
  EXPECT_EQ(VoteArt::initial(""), "");
  // This letter takes two bytes in UTF-8, so the initial must be cut by character; taking the
  // first byte would give broken text.
  EXPECT_EQ(VoteArt::initial("Ōkami"), "Ō");
  // With artwork turned off the game's initial stands in for the picture, and the size stays that
  // of the row's art so the layout doesn't shift.
  VoteArt off(440, "Portal", false, VotePictures::Kind::header, VoteLook::rowArt);
  EXPECT_FALSE(off.showsPicture());
  ASSERT_NE(off.label(), nullptr);
  EXPECT_EQ(off.label()->text(), "P");
  EXPECT_EQ(off.size(), QSize(72, 34));
  // Artwork is on here, but an app id of 0 has no picture to show.
  VoteArt none(0, "Portal", true, VotePictures::Kind::cover, VoteLook::chipArt);
  EXPECT_FALSE(none.showsPicture());

  auto* count = new TextBlock("5 votes", {.font = TextStep::caption.font()});
  VoteBar bar(0.5, 4, Brand::vineColor, count);
  bar.resize(300, bar.sizeHint().height());
  bar.show();
  QApplication::processEvents();
  EXPECT_EQ(bar.sizeHint().width(), 252);
  // Of the 300 points, 84 go to the count and 8 to the gap, which leaves 208. Half of that is 104,
  // and the count starts 8 further on, at 112.
  EXPECT_DOUBLE_EQ(bar.placed().length, 104);
  EXPECT_EQ(count->x(), 112);

  VoteDaysRing ring(board({}), now);
  EXPECT_EQ(ring.days(), 10);
  // March has 31 days, so ten days left fill 10 / 31 of the ring.
  EXPECT_DOUBLE_EQ(ring.fraction(), 10.0 / 31);
  EXPECT_EQ(ring.number()->text(), "10");
  // A closed month: the header shows its month line and no ring.
  VoteBoard closed = board({});
  // One second in the past is enough to close the month, which pins the edge between a ring and no
  // ring.
  closed.closesAt = 1'772'323'200 - 1;
  VoteSheetHeader header("Vote", closed, nullptr, [] { return now; });
  header.show();
  QApplication::processEvents();
  EXPECT_TRUE(header.monthLine()->isVisibleTo(&header));
  EXPECT_FALSE(header.ring()->isVisibleTo(&header));
}

}  // namespace
}  // namespace ombrel
