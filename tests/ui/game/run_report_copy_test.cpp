/*
 * Checks the texts and small decisions around asking a player how a game ran: the question after a
 * session, the thanks that follow an answer, the longer report, and the separate question about
 * sharing frame rates. Most tests walk a table of inputs and expected results through static
 * functions, with no widgets involved. The functions get their state as arguments, so each row
 * stands alone. FrameRateAsk is the exception, as it reads and writes a preference store.
 */
#include "ui/game/run_report_copy.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "model/view/view_state.h"
#include "ui/game/players_bar_copy.h"
#include "ui/game/run_question_copy.h"
#include "ui/game/thanks_copy.h"

namespace ombrel {
namespace {

// Games are at rest unless a test passes another state; the title is the same for all of them, so
// tests tell games apart by ID.
GameItem game(std::string id, GameState state = GameState::installed()) {
  GameItem item;
  item.id = std::move(id);
  item.title = "Lantern Lane";
  item.state = std::move(state);
  return item;
}

TEST(RunQuestionCopy, HeadingsAndDurationsFollowThePlayedSeconds) {
  struct Case {
    double played;
    std::string title;
    std::string playedLine;
    std::string closed;
  };
  // Minutes are cut, not rounded: 599 seconds is 9 min 59 s and reads "9 min". From 600 seconds
  // on, the heading drops the closing time and just asks. The duration text goes in unchanged,
  // hence the capital in "after Under a minute". Whole hours leave out the minutes, and 7260
  // seconds gives "2 h 1 min".
  const std::vector<Case> cases{
      {599, "Hades closed after 9 min. How did it run?", "You played Hades for 9 min.",
       "Closed after 9 min."},
      {600, "How did Hades run?", "You played Hades for 10 min.", "Closed after 10 min."},
      {30, "Hades closed after Under a minute. How did it run?",
       "You played Hades for Under a minute.", "Closed after Under a minute."},
      {7200, "How did Hades run?", "You played Hades for 2 h.", "Closed after 2 h."},
      {7260, "How did Hades run?", "You played Hades for 2 h 1 min.", "Closed after 2 h 1 min."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunQuestionCopy::titleLine("Hades", c.played), c.title) << c.played;
    EXPECT_EQ(RunQuestionCopy::playedLine("Hades", c.played), c.playedLine) << c.played;
    EXPECT_EQ(RunQuestionCopy::closedLine(c.played), c.closed) << c.played;
  }
}

TEST(RunQuestionCopy, OneTapSendsExceptAShortPlayInTheOneRowForm) {
  struct Case {
    bool canSend, shortSession, compact, sends;
  };
  // With sending possible, a short session in the compact form is the one combination that does
  // not send at once. Either flag alone still sends.
  for (const Case& c : std::vector<Case>{{true, false, false, true},
                                         {true, true, false, true},
                                         {true, false, true, true},
                                         {true, true, true, false},
                                         {false, false, false, false}})
    EXPECT_EQ(RunQuestionCopy::oneTapSends(c.canSend, c.shortSession, c.compact), c.sends)
        << c.canSend << c.shortSession << c.compact;
  // The second argument tells whether one tap sends, and the hint has to match what the tap will
  // do: send the verdict, or open the report with that verdict already picked.
  EXPECT_EQ(RunQuestionCopy::verdictHint(RunVerdict::great, true),
            "Sends Great to the players’ list");
  EXPECT_EQ(RunQuestionCopy::verdictHint(RunVerdict::problems, false),
            "Opens a short report with Had problems picked");
  EXPECT_NE(RunQuestionCopy::oneTapNote().find("No names. Settings you changed"),
            std::string::npos)
      << RunQuestionCopy::oneTapNote();
}

TEST(RunQuestionCopy, ShowsOnlyOnItsGamesPageWhileNothingRunsAndNoIssueShows) {
  RunQuestion asked;
  asked.context.gameID = "a";
  Issue trouble;
  trouble.id = "i";
  struct Case {
    const char* what;
    std::vector<GameItem> games;
    std::string page;
    std::optional<RunQuestion> question;
    std::optional<Issue> issue;
    bool shows;
  };
  // The first row meets all the conditions and each later row breaks one of them. A different game
  // that is playing or merely starting hides the question too, even though the page's own game is
  // at rest.
  const std::vector<Case> cases{
      {"its game at rest", {game("a"), game("b")}, "a", asked, std::nullopt, true},
      {"another game's page", {game("a"), game("b")}, "b", asked, std::nullopt, false},
      {"no question", {game("a")}, "a", std::nullopt, std::nullopt, false},
      {"an issue on the page", {game("a")}, "a", asked, trouble, false},
      {"another game plays",
       {game("a"), game("b", GameState::playing(Date{}))}, "a", asked, std::nullopt, false},
      {"another game starts",
       {game("a"), game("b", GameState::starting({}))}, "a", asked, std::nullopt, false},
  };
  for (const Case& c : cases) {
    ViewState state;
    state.games = GameList(c.games);
    // The pointer refers to an item held by the state, so the state has to be filled first and
    // stay alive through the check. The assertion stops the test before a null page would be
    // dereferenced.
    const GameItem* page = state.game(c.page);
    ASSERT_NE(page, nullptr) << c.what;
    EXPECT_EQ(RunQuestionCopy::shows(c.question, *page, state, c.issue), c.shows) << c.what;
  }
}

TEST(ThanksCopy, EachPhaseHasItsHeadingAndDetail) {
  using Phase = PlayerReports::Thanks::Phase;
  using Logs = PlayerReports::LogsOutcome;
  // Three Great answers give the board something to say, so rows with a board can be told from
  // rows without one.
  PlayerReportBoard::Game board;
  board.great = 3;
  struct Case {
    Phase phase;
    std::optional<Logs> logs;
    std::optional<PlayerReportBoard::Game> board;
    std::string status;
    std::optional<std::string> detail;
  };
  // Taken from the players bar's own function, so this test follows that wording instead of
  // repeating it. The board must yield a text here, because the optional is dereferenced
  // unchecked.
  const std::string players = *PlayersBarCopy::playersText(board);
  // The board's text appears once the report is sent; while sending, a board is passed and the
  // detail stays empty. After sending, the players' text and the sentence about logs are joined by
  // a space, and either can stand alone. With neither there is no detail at all.
  const std::vector<Case> cases{
      {Phase::waiting, std::nullopt, std::nullopt, "Sending in a moment.", "Your answer: Great."},
      {Phase::sending, std::nullopt, board, "Sending…", std::nullopt},
      {Phase::sent, std::nullopt, std::nullopt, "Thanks. Sent to the players’ list.",
       std::nullopt},
      {Phase::sent, Logs::notSent, board, "Thanks. Sent to the players’ list.",
       players + " It went without logs this time."},
      {Phase::sent, Logs::sent, std::nullopt, "Thanks. Sent to the players’ list.",
       "Your logs went with it."},
      {Phase::queued, std::nullopt, std::nullopt, "Saved on this computer.",
       std::string("No connection right now. ") + Brand::name + " sends it later by itself."},
      {Phase::refused, std::nullopt, std::nullopt, "Couldn’t send it.", "Too many reports."},
  };
  for (const Case& c : cases) {
    PlayerReports::Thanks thanks;
    thanks.phase = c.phase;
    thanks.logs = c.logs;
    // Set for each phase, so the table also proves that the message shows up when refused and
    // nowhere else.
    thanks.message = "Too many reports.";
    EXPECT_EQ(ThanksCopy::statusLine(c.phase), c.status);
    EXPECT_EQ(ThanksCopy::detailLine(thanks, c.board), c.detail) << c.status;
  }
}

// The game ID is always "g", the ID the facts are asked for below. A question about a different
// game needs its ID changed afterwards.
RunQuestion askedAbout(std::string title, double played) {
  RunQuestion question;
  question.context.gameID = "g";
  question.context.title = std::move(title);
  question.played = played;
  return question;
}

TEST(RunReportCopy, FactsComeFromTheFirstSourceThatHasThem) {
  using Copy = RunReportCopy::FactSources;
  RunContext context;
  context.title = "From the context";
  // Same shape as a usable question, but its ID does not match "g", so its title and its 10
  // seconds must not appear.
  RunQuestion otherGame = askedAbout("Other game", 10);
  otherGame.context.gameID = "x";
  struct Case {
    const char* what;
    Copy sources;
    std::optional<std::string> title;
    std::optional<double> played;
  };
  // Sources are tried in the order they are listed: fixed facts, the shown question, the offered
  // question, the recent session, the bare context. Title and seconds come from the same source.
  // In the first row the fixed facts have no seconds, and the 2 seconds of the shown question are
  // not borrowed to fill the gap.
  const std::vector<Case> cases{
      {"fixed first",
       {RunReportCopy::Facts{askedAbout("Fixed", 1).context, std::nullopt},
        askedAbout("Shown", 2), askedAbout("Offered", 3), std::nullopt, context},
       "Fixed", std::nullopt},
      {"the snapshot's question",
       {std::nullopt, askedAbout("Shown", 2), askedAbout("Offered", 3), std::nullopt, context},
       "Shown", 2},
      {"a question about another game is passed over",
       {std::nullopt, otherGame, askedAbout("Offered", 3), std::nullopt, context}, "Offered", 3},
      {"the recent session",
       {std::nullopt, std::nullopt, std::nullopt, askedAbout("Recent", 4), context}, "Recent", 4},
      {"the context without seconds", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, context},
       "From the context", std::nullopt},
      {"nothing", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto facts = RunReportCopy::facts("g", c.sources);
    // An expected title doubles as the sign that facts are expected at all. The row with no
    // sources ends at the next line, before the optional is dereferenced.
    ASSERT_EQ(facts.has_value(), c.title.has_value()) << c.what;
    if (!facts) continue;
    EXPECT_EQ(facts->context.title, *c.title) << c.what;
    EXPECT_EQ(facts->played, c.played) << c.what;
  }
  // Without facts the title falls back to the separate name, and without that to a wording that
  // names no game.
  EXPECT_EQ(RunReportCopy::title(std::nullopt, std::nullopt), "How did it run?");
  EXPECT_EQ(RunReportCopy::title(std::nullopt, "Hades"), "How did Hades run?");
}

TEST(RunReportCopy, IncludedRowsAddConditionsAndLogsOnlyWhenThere) {
  RunReportCopy::Facts facts;
  facts.context.title = "Hades";
  facts.context.firstSession = true;
  facts.context.conditions = {"On battery", "Hot"};
  auto rows = RunReportCopy::includedRows(facts, true);
  // Seven rows are there in any case; the conditions and the logs add one each. The conditions
  // share a single row, joined by "; ", and come before the logs.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[1].value, "Not recorded") << "no seconds, even on a first session";
  EXPECT_EQ(rows[6].value, "Default settings");
  EXPECT_EQ(rows[7].label, "Before play");
  EXPECT_EQ(rows[7].value, "On battery; Hot");
  EXPECT_EQ(rows[8].label, "Logs");
  // With the conditions cleared and logs off, both extra rows go and the count falls back to
  // seven. 700 seconds is 11 min 40 s, cut to 11, and the first-session note now appears because
  // there is a duration to attach it to.
  facts.context.conditions.clear();
  facts.played = 700;
  rows = RunReportCopy::includedRows(facts, false);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1].value, "11 min, first session");
}

TEST(RunReportCopy, ListingLimitsAndLogsFollowTheForcedValuesFirst) {
  struct Case {
    std::optional<bool> demoListed, demoLogs;
    bool fixed, canSend, canLogs;
    bool listed, logs;
  };
  // A forced value wins over the rest. Otherwise a report is listed when it is not fixed and can
  // be sent, and logs are offered when it is listed and logs are possible. In the fifth row the
  // forced listing carries the logs with it although sending is off; in the last row forced logs
  // appear on an unlisted report.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, false, true, true, true, true},
      {std::nullopt, std::nullopt, false, true, false, true, false},
      {std::nullopt, std::nullopt, true, true, true, false, false},
      {std::nullopt, std::nullopt, false, false, true, false, false},
      {true, std::nullopt, true, false, true, true, true},
      {false, std::nullopt, false, true, true, false, false},
      {std::nullopt, true, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunReportCopy::isListed(c.demoListed, c.fixed, c.canSend), c.listed);
    EXPECT_EQ(RunReportCopy::offersLogs(c.demoLogs, c.demoListed, c.fixed, c.canSend, c.canLogs),
              c.logs);
  }
  EXPECT_EQ(RunReportCopy::noteLimit(true), 2000u);
  EXPECT_EQ(RunReportCopy::noteLimit(false), 500u);
}

TEST(RunReportCopy, TheNoteIsClippedByCharactersAndCountedFromFourFifths) {
  EXPECT_EQ(RunReportCopy::clipped(std::string(700, 'a'), 500), std::string(500, 'a'));
  // A flag is one character of two code points: never split.
  const std::string flags = "ab\U0001F1EC\U0001F1E7cd";
  // The two letters, the flag and the two last letters make 5 characters, though there are 6 code
  // points and 12 bytes. Clipping to 3 keeps "ab" and the whole flag, so neither bytes nor code
  // points may be used as the measure.
  EXPECT_EQ(RunReportCopy::characterCount(flags), 5u);
  EXPECT_EQ(RunReportCopy::clipped(flags, 3), "ab\U0001F1EC\U0001F1E7");
  EXPECT_EQ(RunReportCopy::clipped("short", 500), "short");
  struct Case {
    std::size_t length, limit;
    std::optional<std::string> count;
    bool atLimit;
  };
  // The count appears from four fifths of the limit: 400 of 500, or 1600 of 2000, so 399 and 1599
  // show nothing. Thousands are grouped in the text. The limit counts as reached at exactly 500,
  // not one past it.
  for (const Case& c : std::vector<Case>{{399, 500, std::nullopt, false},
                                         {400, 500, "400 of 500", false},
                                         {500, 500, "500 of 500", true},
                                         {1599, 2000, std::nullopt, false},
                                         {1850, 2000, "1,850 of 2,000", false}}) {
    const std::string note(c.length, 'x');
    EXPECT_EQ(RunReportCopy::noteCount(note, c.limit), c.count) << c.length;
    EXPECT_EQ(RunReportCopy::atLimit(note, c.limit), c.atLimit) << c.length;
  }
  EXPECT_EQ(RunReportCopy::trimmed(" \n\t \n"), "");
  // Spaces and line breaks go from both ends, while those between words stay.
  EXPECT_EQ(RunReportCopy::trimmed("\n stutters in town \n"), "stutters in town");
  EXPECT_EQ(RunReportCopy::noteQuestion(RunVerdict::playable), "What were the rough edges?");
  EXPECT_EQ(RunReportCopy::noteQuestion(std::nullopt), "Anything we should know?");
}

TEST(FrameRateAsk, AskedOnceByEitherKeyAndNeverWhileSharing) {
  struct Case {
    const char* what;
    std::map<std::string, nlohmann::json> stored;
    bool asked;
  };
  // The asked key counts only when it holds a true flag; false or a string reads as not asked. The
  // share key counts by being there, whatever its value, since a stored choice means the player
  // has already decided.
  const std::vector<Case> cases{
      {"nothing stored", {}, false},
      {"asked", {{FrameRateAsk::askedKey, true}}, true},
      {"asked key false", {{FrameRateAsk::askedKey, false}}, false},
      {"asked key not a flag", {{FrameRateAsk::askedKey, "yes"}}, false},
      {"sharing turned off in the settings", {{FrameRateAsk::shareKey, false}}, true},
      {"sharing on", {{FrameRateAsk::shareKey, true}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameRateAsk::wasAsked(MemoryPreferenceStore(c.stored)), c.asked) << c.what;
  MemoryPreferenceStore store;
  FrameRateAsk::markAsked(store);
  EXPECT_TRUE(FrameRateAsk::wasAsked(store));
  // The first argument has to be true and the other two false; each of the last three checks flips
  // one of them.
  EXPECT_TRUE(FrameRateAsk::shouldAsk(true, false, false));
  EXPECT_FALSE(FrameRateAsk::shouldAsk(false, false, false));
  EXPECT_FALSE(FrameRateAsk::shouldAsk(true, true, false));
  EXPECT_FALSE(FrameRateAsk::shouldAsk(true, false, true));
}

}  // namespace
}  // namespace ombrel
