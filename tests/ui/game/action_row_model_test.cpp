/*
 * Checks what the action row of a game page shows for a given snapshot: its status, its one card,
 * its lines and its corner panel. The small builders make a game, issues, questions and facts that
 * share one game id, and a test puts them into a ViewState, adds page conditions through
 * Row::Inputs, and reads the fields of the row that Row::make returns. Rules that stand alone,
 * such as the panel's order of choice, are called directly. The tests share no fixture or changing
 * state, so they can run in any order.
 */
#include "ui/game/action_row_model.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Row = ActionRowModel;

// The builders below tie their pieces to this id by default; a test that needs a mismatch passes
// or sets another id, such as "g2", and expects the row to leave that piece out.
constexpr const char* kID = "g1";

// Play is the default main action whatever the state, so a test that depends on the main action
// has to pass its own.
GameItem game(GameState state, PrimaryAction primary = PrimaryAction::play()) {
  GameItem item;
  item.id = kID;
  item.title = "Lantern Lane";
  item.state = std::move(state);
  item.primary = std::move(primary);
  return item;
}

// The defaults describe a failed start with a titled recovery, scoped to the test's game. Tests
// change one argument at a time, so a different result can be put down to that argument.
Issue issue(std::string id, IssueCode code = IssueCode::gameDidntStart,
            ActivityItem::Scope scope = ActivityItem::Scope::game(kID),
            Recovery recovery = Recovery::of(Recovery::Kind::tryAgain)) {
  Issue made;
  made.id = std::move(id);
  made.code = code;
  made.scope = std::move(scope);
  made.title = "Trouble";
  made.recovery = std::move(recovery);
  return made;
}

// The length decides which kind of question this is: 599 still counts as a short session, 600 does
// not.
RunQuestion question(double played, std::string gameID = kID) {
  RunQuestion asked;
  asked.context.gameID = std::move(gameID);
  asked.played = played;
  return asked;
}

SessionEnd sessionEnd(double played, bool offersReport = false) {
  SessionEnd end;
  end.gameID = kID;
  end.played = played;
  end.offersReport = offersReport;
  return end;
}

// Brings two things at once: a finished last run and ready shaders. A test that uses it for one of
// them must expect the other to show up too, as the shader line or the last run's card or panel.
GamePageFacts factsWithLastRun() {
  LastRun run;
  run.started = Date(1000);
  run.ended = Date(2000);
  return GamePageFacts::make(kID, ShaderStatus::ready(10), run);
}

// The snapshot holds a copy of the item, so finish changing the item before calling this; a later
// change would reach Row::make's first argument but not state.games.
ViewState stateWith(const GameItem& item) {
  ViewState state;
  state.games = {item};
  state.selectedID = item.id;
  return state;
}

LaunchProgress progress() {
  LaunchProgress launch;
  launch.steps = {LaunchProgress::Step::startingGame()};
  return launch;
}

// Only the game id is set, since the tests here turn on whose check it is and not on what it
// found.
ReadyCheck readyCheckFor(std::string gameID) {
  ReadyCheck check;
  check.gameID = std::move(gameID);
  return check;
}

// The eight rows of what each game state can show, each state once with everything the
// snapshot could offer: a ready check, a question, a session end, facts with a last run and
// shaders, a saved tuning session, and players' settings in use.
TEST(ActionRowModel, WhatEachGameStateShows) {
  using Card = Row::Card;
  using Status = Row::Status;
  // One expected row per game state. The name is there for the failure messages, because the cases
  // share the same EXPECT lines.
  struct Case {
    const char* name;
    GameState state;
    Status status;
    Row::Controls controls;
    bool settingsLine, tuningLine, shaderLine;
    Card card;
  };
  // The cases are given the same extras, so a difference between them comes from the game state,
  // plus the issue that needsAttention brings. For example, the question offered to both loses to
  // the ready check while starting but wins once installed.
  const Case cases[] = {
      {"installed", GameState::installed(), Status::facts, Row::Controls::actions, true, true,
       true, Card::question},
      {"starting", GameState::starting(progress()), Status::facts, Row::Controls::launch, false,
       false, false, Card::readyCheck},
      {"downloading", GameState::downloading(0.5), Status::progress, Row::Controls::actions,
       false, true, false, Card::question},
      {"importing", GameState::importing(std::nullopt), Status::progress, Row::Controls::actions,
       false, true, false, Card::question},
      {"storeNotSetUp", GameState::storeNotSetUp(Store::steam), Status::importNote,
       Row::Controls::actions, false, true, false, Card::question},
      {"inCrossOver", GameState::inCrossOver(), Status::importNote, Row::Controls::actions, false,
       true, false, Card::question},
      // The game waits for its store, so no question; nothing else is offered here.
      {"waitingForStore", GameState::waitingForStore(Store::steam), Status::facts,
       Row::Controls::actions, false, true, true, Card::none},
      {"needsAttention", GameState::needsAttention("i1"), Status::issue, Row::Controls::actions,
       false, true, false, Card::none},
      {"notInstalled", GameState::notInstalled(), Status::facts, Row::Controls::actions, false,
       true, false, Card::question},
      {"missing", GameState::missing(), Status::facts, Row::Controls::actions, false, true, false,
       Card::question},
  };
  for (const Case& c : cases) {
    GameItem item = game(c.state);
    item.crossOver = CrossOverInfo{};
    ViewState state = stateWith(item);
    // The id must equal the one inside needsAttention("i1"), which is how the state names its
    // issue.
    if (c.state.is<GameState::NeedsAttention>())
      state.issues = {issue("i1", IssueCode::gameClosedAtStart)};
    state.readyCheck = readyCheckFor(kID);
    // 1200 is past the short session limit of 600, so this is the longer kind of question.
    state.runQuestion = question(1200);
    state.gamePages[kID] = factsWithLastRun();
    state.tuningSaved = TuningSaved{kID, std::nullopt};
    // Applied and without rows means settings already in use, which gives the settings line. Rows
    // that are not applied make an offer card instead, as in the thanks test below.
    PlayerSettingsOffer used;
    used.gameID = kID;
    used.applied = true;
    state.playerSettings[kID] = used;
    const Row row = Row::make(item, state, {});
    EXPECT_EQ(row.status, c.status) << c.name;
    EXPECT_EQ(row.controls, c.controls) << c.name;
    EXPECT_EQ(row.playerSettingsLine, c.settingsLine) << c.name;
    EXPECT_EQ(row.tuningLine, c.tuningLine) << c.name;
    EXPECT_EQ(row.shaderLine, c.shaderLine) << c.name;
    EXPECT_EQ(row.card, c.card) << c.name;
  }
}

TEST(ActionRowModel, NeedsAttentionCardLeavesTheRecoveryToTheMainButton) {
  const GameItem item = game(GameState::needsAttention("i1"));
  ViewState state = stateWith(item);
  state.issues = {issue("i1", IssueCode::gameClosedAtStart)};
  const Row row = Row::make(item, state, {});
  ASSERT_TRUE(row.issue);
  EXPECT_EQ(row.issue->id, "i1");
  // The issue itself is still on the row; only its recovery is left out, so the same button isn't
  // offered twice.
  EXPECT_FALSE(row.issueRecovery);
  EXPECT_TRUE(row.issueDismissible);
  // A game that closed at its start gets the run's changes, while one that did not start gets the
  // failed start's, as the key test below shows.
  EXPECT_EQ(row.issueChanges, Row::IssueChanges::runChanges);
  EXPECT_EQ(row.statusMaxWidth, 430);
  // The titled recovery takes the main place, so the status block stands below.
  EXPECT_FALSE(row.supportInPlace);
  EXPECT_FALSE(row.statusAbove);
}

TEST(ActionRowModel, BlockedStoreIssueShowsWithoutDismiss) {
  const GameItem item = game(GameState::storeNotSetUp(Store::steam),
                             PrimaryAction::setUpStore(Store::steam));
  const ViewState state = stateWith(item);
  Row::Inputs in;
  // The store's issue comes in through the inputs and not through state.issues. It also changes
  // the status: in the table above the same game state, without this issue, shows importNote.
  in.storeIssue = issue("store-1", IssueCode::gameDidntStart, ActivityItem::Scope::store(Store::steam));
  const Row row = Row::make(item, state, in);
  ASSERT_TRUE(row.issue);
  EXPECT_EQ(row.issue->id, "store-1");
  EXPECT_EQ(row.status, Row::Status::issue);
  EXPECT_FALSE(row.issueDismissible);
  // Any other main action never takes the store's issue.
  const GameItem installed = game(GameState::installed());
  EXPECT_FALSE(Row::make(installed, stateWith(installed), in).issue);
}

TEST(ActionRowModel, FailedStartKeyOnlyForAGameThatDidNotStart) {
  // The key joins the game id and the issue id, here "g1" and "i9", so a new issue for the same
  // game gets a new key.
  EXPECT_EQ(Row::failedStartKey(issue("i9"), kID), std::optional<std::string>("g1|i9"));
  EXPECT_FALSE(Row::failedStartKey(issue("i9", IssueCode::gameClosedAtStart), kID));
  EXPECT_FALSE(Row::failedStartKey(std::nullopt, kID));
  const GameItem item = game(GameState::installed());
  ViewState state = stateWith(item);
  // The installed state names no issue, so this one has to be picked up from state.issues.
  state.issues = {issue("i9")};
  EXPECT_EQ(Row::make(item, state, {}).issueChanges, Row::IssueChanges::failedStart);
  state.issues = {issue("i9", IssueCode::programMissing)};
  EXPECT_EQ(Row::make(item, state, {}).issueChanges, Row::IssueChanges::none);
}

TEST(ActionRowModel, ShortAndLongSessionQuestions) {
  struct Case {
    double played;
    bool compact;
    GameState state;
    bool shown, sessionLine, reportLink, saysPlayed;
    int reveal;
  };
  // The limit of 600 splits the first two cases: 300 puts the time played into the question, while
  // 1200 moves it to a session line and the question is revealed after it, at index 8 and not 0.
  const Case cases[] = {
      // A short session: the question says what was played, and there is no session line.
      {300, false, GameState::installed(), true, false, false, true, 0},
      // A longer one: the session line first, then the question.
      {1200, false, GameState::installed(), true, true, false, false, 8},
      // Compact, short, no longer installed: the question waits, the line offers the report.
      {300, true, GameState::notInstalled(), false, true, true, false, 0},
  };
  for (const Case& c : cases) {
    const GameItem item = game(c.state);
    ViewState state = stateWith(item);
    state.runQuestion = question(c.played);
    // The session end offers no report itself, so the link in the last case comes from the
    // question being held back.
    state.sessionEnd = sessionEnd(c.played, false);
    // Gives the row a last run to hide; without it the check that none stands beside the question
    // would pass for nothing.
    state.gamePages[kID] = factsWithLastRun();
    Row::Inputs in;
    in.compact = c.compact;
    const Row row = Row::make(item, state, in);
    EXPECT_EQ(row.questionShown, c.shown) << c.played;
    EXPECT_EQ(row.sessionLine, c.sessionLine) << c.played;
    EXPECT_EQ(row.reportLink, c.reportLink) << c.played;
    // Where the question is held back, its card, wording and reveal index have no meaning, so they
    // are checked only when it shows.
    if (c.shown) {
      EXPECT_EQ(row.card, Row::Card::question);
      EXPECT_EQ(row.questionSaysPlayed, c.saysPlayed) << c.played;
      EXPECT_EQ(row.questionRevealIndex, c.reveal) << c.played;
      // No changes, offer or last run beside the question.
      EXPECT_FALSE(row.lastRun);
      EXPECT_FALSE(row.runChanges);
      EXPECT_FALSE(row.playedLine);
    }
  }
}

TEST(ActionRowModel, ShortSessionQuestionLeavesOutVoteLine) {
  const GameItem item = game(GameState::installed());
  ViewState state = stateWith(item);
  // The two sides of the limit: 599 is short, and exactly 600 no longer is.
  state.runQuestion = question(599);
  EXPECT_TRUE(Row::showsShortSessionQuestion(item, state, std::nullopt));
  state.runQuestion = question(600);
  EXPECT_FALSE(Row::showsShortSessionQuestion(item, state, std::nullopt));
  // 100 is well under the limit, so only the foreign game id can turn this one down.
  state.runQuestion = question(100, "other");
  EXPECT_FALSE(Row::showsShortSessionQuestion(item, state, std::nullopt));
  // Another game running keeps the question back.
  GameItem other = game(GameState::playing(Date(5)));
  // The builder gives each game the same id, so the second needs its own to count as another game.
  other.id = "g2";
  // Back to a short question for this very game, which leaves the running game as the only reason
  // for a refusal.
  state.runQuestion = question(100);
  state.games = {item, other};
  EXPECT_FALSE(Row::showsShortSessionQuestion(item, state, std::nullopt));
}

TEST(ActionRowModel, ThanksWithProblemsAndOfferShowsSettingsCardAndNoPanel) {
  GameItem item = game(GameState::installed());
  item.tip = GameTip{"t1", "Use windowed mode.", std::nullopt, std::nullopt};
  ViewState state = stateWith(item);
  state.gamePages[kID] = factsWithLastRun();
  PlayerSettingsOffer offer;
  offer.gameID = kID;
  // One blank suggestion is enough: the offer counts because it has a row, not because of what the
  // row says.
  offer.rows = {PlayerSettingSuggestion{}};
  state.playerSettings[kID] = offer;
  Row::Inputs in;
  // The note is optional and must exist before its fields are set through the arrow.
  in.thanks = PlayerReports::Thanks{};
  in.thanks->gameID = kID;
  in.thanks->verdict = RunVerdict::problems;
  const Row row = Row::make(item, state, in);
  EXPECT_TRUE(row.thanksShown);
  EXPECT_EQ(row.card, Row::Card::thanksWithSettings);
  EXPECT_FALSE(row.lastRun);
  EXPECT_EQ(row.panel, Row::Panel::none);
  // Only the verdict changes. The offer is still in the snapshot, but a great run gets the plain
  // thanks card.
  in.thanks->verdict = RunVerdict::great;
  EXPECT_EQ(Row::make(item, state, in).card, Row::Card::thanks);
  // A thanks note for another game is not this row's.
  in.thanks->gameID = "g2";
  EXPECT_EQ(Row::make(item, state, in).card, Row::Card::offer);
}

TEST(ActionRowModel, RunChangesGoToThePanelOnAWidePageAndIntoTheRowWhenCompact) {
  const GameItem item = game(GameState::installed());
  ViewState state = stateWith(item);
  state.gamePages[kID] = factsWithLastRun();
  Row::Inputs in;
  // The snapshot holds a last run as well, so this also shows that known changes come before it.
  in.runChangesKnown = true;
  Row row = Row::make(item, state, in);
  EXPECT_EQ(row.card, Row::Card::none);
  EXPECT_EQ(row.panel, Row::Panel::runChanges);
  EXPECT_TRUE(row.shaderLine);
  EXPECT_FALSE(row.playedLine);
  // Same snapshot, narrower page: the changes move from the panel to the card, and the shader line
  // goes.
  in.compact = true;
  row = Row::make(item, state, in);
  EXPECT_EQ(row.card, Row::Card::runChanges);
  EXPECT_EQ(row.panel, Row::Panel::none);
  EXPECT_FALSE(row.shaderLine);
}

TEST(ActionRowModel, LastRunAndTipInTheCornerPanel) {
  GameItem item = game(GameState::installed());
  item.tip = GameTip{"t1", "Use windowed mode.", std::nullopt, std::nullopt};
  ViewState state = stateWith(item);
  // Without page facts and on a later session the tip waits.
  EXPECT_EQ(Row::make(item, state, {}).panel, Row::Panel::none);
  Row::Inputs demo;
  demo.isDemo = true;
  EXPECT_EQ(Row::make(item, state, demo).panel, Row::Panel::tip);
  // The tip is still there, but the last run now comes first for the panel.
  state.gamePages[kID] = factsWithLastRun();
  const Row row = Row::make(item, state, {});
  EXPECT_EQ(row.panel, Row::Panel::lastRun);
  EXPECT_EQ(row.card, Row::Card::none);
  Row::Inputs compact;
  compact.compact = true;
  EXPECT_EQ(Row::make(item, state, compact).card, Row::Card::lastRun);
}

TEST(ActionRowModel, PanelPick) {
  using Panel = Row::Panel;
  struct Case {
    bool compact, changes, lastRun, tip, blocked;
    Panel panel;
  };
  // Read from the top, the cases give the order: a compact page has no panel, then changes, last
  // run and tip. Blocking stops only the tip: the second and third cases are blocked and still get
  // their panel.
  const Case cases[] = {
      {true, true, true, true, false, Panel::none},
      {false, true, true, true, true, Panel::runChanges},
      {false, false, true, true, true, Panel::lastRun},
      {false, false, false, true, false, Panel::tip},
      {false, false, false, true, true, Panel::none},
      {false, false, false, false, false, Panel::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Row::pickPanel(c.compact, c.changes, c.lastRun, c.tip, c.blocked), c.panel);
}

TEST(ActionRowModel, SupportInPlacePutsTheStatusAbove) {
  struct Case {
    GameState state;
    PrimaryAction primary;
    bool above;
  };
  // The status moves above only when there is no main action and the game isn't starting; the
  // second and third cases each break one of these.
  const Case cases[] = {
      {GameState::installed(), PrimaryAction::none(), true},
      {GameState::installed(), PrimaryAction::play(), false},
      {GameState::starting(progress()), PrimaryAction::none(), false},
  };
  for (const Case& c : cases) {
    const GameItem item = game(c.state, c.primary);
    EXPECT_EQ(Row::make(item, stateWith(item), {}).statusAbove, c.above);
  }
  // A titled recovery of the attention issue takes the main place.
  const GameItem held = game(GameState::needsAttention("i1"), PrimaryAction::none());
  ViewState state = stateWith(held);
  state.issues = {issue("i1")};
  EXPECT_FALSE(Row::make(held, state, {}).statusAbove);
  // Same issue id and code, but with no recovery to fill the main place, so the status goes above
  // again.
  state.issues = {issue("i1", IssueCode::gameDidntStart, ActivityItem::Scope::game(kID),
                        Recovery::of(Recovery::Kind::none))};
  EXPECT_TRUE(Row::make(held, state, {}).statusAbove);
}

TEST(ActionRowModel, StartingWithAReadyCheckForAnotherGameShowsThanks) {
  const GameItem item = game(GameState::starting(progress()));
  ViewState state = stateWith(item);
  // A check for this game would take the card while it starts; one for "g2" must leave the place
  // free.
  state.readyCheck = readyCheckFor("g2");
  Row::Inputs in;
  in.thanks = PlayerReports::Thanks{};
  in.thanks->gameID = kID;
  EXPECT_EQ(Row::make(item, state, in).card, Row::Card::thanks);
  // With the note gone the card stays empty, which shows that the other game's check is not used
  // as a fallback.
  in.thanks.reset();
  EXPECT_EQ(Row::make(item, state, in).card, Row::Card::none);
}

TEST(ActionRowModel, PlayedLineAndStoreHintRules) {
  GameItem item = game(GameState::installed());
  // Set before the snapshot copies the item, so both carry the same total.
  item.playtime = 7200;
  ViewState state = stateWith(item);
  EXPECT_TRUE(Row::make(item, state, {}).playedLine);
  Row::Inputs compact;
  compact.compact = true;
  EXPECT_FALSE(Row::make(item, state, compact).playedLine);
  // A session that just ended hides the total even on a wide page.
  state.sessionEnd = sessionEnd(700);
  EXPECT_FALSE(Row::make(item, state, {}).playedLine);
  // The last run's card says how long the game was played: no total beside it.
  state.sessionEnd.reset();
  state.gamePages[kID] = factsWithLastRun();
  const Row withLastRun = Row::make(item, state, {});
  // Makes sure the last run is really on the row, so that the missing total below can be put down
  // to it.
  ASSERT_TRUE(withLastRun.lastRun);
  EXPECT_FALSE(withLastRun.playedLine);
}

}  // namespace
}  // namespace ombrel
