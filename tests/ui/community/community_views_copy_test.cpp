/*
 * Checks the wording, order, sizes and opacities behind the community views by calling plain
 * functions with hand-built games, notes, board counts and votes. Results are compared exactly,
 * apart from two long explainer texts that are checked by their start and end. Many cases supply
 * several inputs that could each decide the result, which pins down the one that wins. Names and
 * addresses come from Brand, so the expected texts follow a change there. The tests share no
 * changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/brand.h"
#include "ui/community/community_views_copy.h"

namespace ombrel {
namespace {

// The id doubles as the title, so an order by title can be read from the ids. Play time is in
// seconds, and a game without lastPlayed stays undated.
GameItem game(std::string id, double playtime, std::optional<double> lastPlayed,
              bool inLibrary = true, std::optional<std::int64_t> steam = std::nullopt) {
  GameItem item;
  item.id = id;
  item.title = id;
  item.playtime = playtime;
  if (lastPlayed) item.lastPlayed = Date::fromUnixSeconds(*lastPlayed);
  item.inLibrary = inLibrary;
  item.steamAppID = steam;
  return item;
}

// Keeps the order of the games, so one comparison covers both which games were picked and how they
// were sorted.
std::vector<std::string> ids(const std::vector<GameItem>& games) {
  std::vector<std::string> out;
  for (const GameItem& item : games) out.push_back(item.id);
  return out;
}

TEST(ReportGamesCopy, ListsPlayedLibraryGamesNewestFirstUndatedLastTiesByTitle) {
  // The first two games have recent dates, 900 and 950, and would land near the top if they
  // weren't dropped: one for its zero play time, the other for not being in the library. Play time
  // doesn't affect the order, so "old" with 600 seconds still comes after "newest" with 5.
  const std::vector<GameItem> games{
      game("never played", 0, 900),   game("not in library", 500, 950, false),
      game("b undated", 60, std::nullopt), game("a undated", 60, std::nullopt),
      game("old", 600, 100),          game("Zeta same time", 30, 800),
      game("alpha same time", 30, 800), game("newest", 5, 1000)};
  // Byte order: capitals before small letters.
  EXPECT_EQ(ids(ReportGamesCopy::playedGames(games)),
            (std::vector<std::string>{"newest", "Zeta same time", "alpha same time", "old",
                                      "a undated", "b undated"}));
}

TEST(ReportGamesCopy, TheListGrowsWithItsRowsUpToSevenThenScrolls) {
  // The heights fit 84 for the first row and 60 for each further one: six rows give 84 + 5 * 60 =
  // 384. Seven would give 444, so the cap of 440 already applies there. An empty list keeps the
  // height of one row.
  const std::vector<std::pair<std::size_t, double>> cases{
      {0, 84}, {1, 84}, {2, 144}, {6, 384}, {7, 440}, {40, 440}};
  for (const auto& [count, height] : cases)
    EXPECT_EQ(ReportGamesCopy::listHeight(count), height) << count;
}

TEST(ReportGamesCopy, TheStatusLineFollowsThisGamesThanksNoteThenPlayTimeAndTheBoard) {
  using Phase = PlayerReports::Thanks::Phase;
  // 7500 seconds is 2 hours and 5 minutes, and the status line drops the 5 minutes.
  const GameItem hades = game("hades", 2 * 3600 + 300, 10, true, 1145360);
  const GameItem local = game("local", 45, 10);
  PlayerReportBoard::Game board;
  board.great = 4;
  board.playable = 1;
  board.problems = 2;
  // The gameID ties a note to its game, which lets a case hand over a note that belongs to another
  // one.
  const auto note = [](std::string id, Phase phase, std::string message = {}) {
    PlayerReports::Thanks thanks;
    thanks.gameID = std::move(id);
    thanks.phase = phase;
    thanks.message = std::move(message);
    return std::optional(thanks);
  };
  struct Case {
    const char* name;
    GameItem game;
    bool onList;
    std::optional<PlayerReports::Thanks> thanks;
    // Having no entry and having an entry with no counts must read the same: the line ends after
    // the play time.
    std::optional<PlayerReportBoard::Game> board;
    std::string line;
  };
  // The first four cases also pass a filled board, so they show that a waiting, sending, queued or
  // refused note replaces the play time and counts. A sent note gives way to them again. The note
  // for "portal" must not show on "hades", although its phase alone would read "Sending…".
  const std::vector<Case> cases{
      {"waiting", hades, true, note("hades", Phase::waiting), board, "Sending in a moment."},
      {"sending", hades, true, note("hades", Phase::sending), board, "Sending…"},
      {"queued", hades, true, note("hades", Phase::queued), board,
       std::string("No connection right now. ") + Brand::name + " sends it later by itself."},
      {"refused keeps the reason", hades, true,
       note("hades", Phase::refused, "Too many reports today."), board,
       "Too many reports today."},
      {"sent shows the counts", hades, true, note("hades", Phase::sent), board,
       "Played 2 hours · Players: Great 4 · Playable 1 · Had problems 2"},
      {"another game's note", hades, true, note("portal", Phase::sending), std::nullopt,
       "Played 2 hours"},
      {"off the list", local, false, std::nullopt, std::nullopt,
       "Played under a minute · Reports go by e-mail"},
      {"empty board entry", hades, true, std::nullopt, PlayerReportBoard::Game{},
       "Played 2 hours"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReportGamesCopy::statusLine(c.game, c.onList, c.thanks, c.board), c.line) << c.name;
}

TEST(ReportGamesCopy, HintsAndHeaderSayWhereTheAnswerGoes) {
  // The second argument tells whether the game is on the list. It changes the promise from sending
  // at once to opening a report first.
  EXPECT_EQ(ReportGamesCopy::hint(RunVerdict::great, true), "Sends Great to the players’ list");
  EXPECT_EQ(ReportGamesCopy::hint(RunVerdict::great, false),
            "Opens a short report with Great picked");
  using Route = ReportGamesCopy::Route;
  // In a test build the route makes no difference, so no text there says that an answer leaves the
  // computer.
  for (Route route : {Route::list, Route::mail, Route::mixed})
    EXPECT_EQ(ReportGamesCopy::explainer(true, route),
              "Test build: reports stay on this computer.");
  const std::string listed = ReportGamesCopy::explainer(false, Route::list);
  EXPECT_TRUE(listed.starts_with("Tap how each game ran. One tap sends your answer")) << listed;
  EXPECT_TRUE(listed.ends_with("never with anything about you.")) << listed;
  // Off the list a tap opens the e-mail report; nothing claims an answer was sent.
  const std::string mailed = ReportGamesCopy::explainer(false, Route::mail);
  EXPECT_EQ(mailed,
            "Tap how each game ran. A tap opens a short report with your answer picked, which you "
            "can send by e-mail. Nothing is sent until you send it.");
  const std::string mixed = ReportGamesCopy::explainer(false, Route::mixed);
  EXPECT_TRUE(
      mixed.starts_with("Tap how each game ran. For a game on the players’ list, one tap "
                        "sends your answer"))
      << mixed;
  EXPECT_TRUE(
      mixed.ends_with("For the others, a tap opens a short report with your answer "
                      "picked, which you can send by e-mail."))
      << mixed;
  struct Case {
    std::size_t onList;
    std::size_t byMail;
    bool listTakesReports;
    Route route;
  };
  // With games on one side only, that side names the route, and one of each gives mixed.
  // listTakesReports changes the result in this table only when both counts are zero: mixed if
  // true, mail if false.
  for (const Case& c : {Case{3, 0, true, Route::list}, Case{0, 2, true, Route::mail},
                        Case{0, 2, false, Route::mail}, Case{1, 1, true, Route::mixed},
                        Case{0, 0, true, Route::mixed}, Case{0, 0, false, Route::mail}})
    EXPECT_EQ(ReportGamesCopy::route(c.onList, c.byMail, c.listTakesReports), c.route)
        << c.onList << " " << c.byMail << " " << c.listTakesReports;
  EXPECT_EQ(ReportGamesCopy::howReportsWorkURL(), std::string(Brand::site) + "/community/");
  // Times are rounded down to whole units: 119 minutes is still "1 hour", and 59 seconds past
  // three hours are dropped. A negative time reads like zero, and a single minute or hour takes
  // the singular.
  const std::vector<std::pair<double, std::string>> played{
      {0, "Not played yet"},   {-5, "Not played yet"}, {59, "Under a minute"},    {60, "1 minute"},
      {59 * 60, "59 minutes"}, {119 * 60, "1 hour"},   {3 * 3600 + 59, "3 hours"}};
  for (const auto& [seconds, text] : played)
    EXPECT_EQ(ReportGamesCopy::playtimeText(seconds), text) << seconds;
}

TEST(CameTrueCopy, OneNoteShowsAtATimeWithHowManyWaitAndNeverOverThePalette) {
  const VoteCameTrue hades{1145360, "Hades", std::string("1.4")};
  const VoteCameTrue portal{400, "Portal", std::nullopt};
  EXPECT_EQ(CameTrueCopy::shown({}, false), std::nullopt);
  // Two notes are waiting, yet the open palette alone holds both back.
  EXPECT_EQ(CameTrueCopy::shown({hades, portal}, true), std::nullopt);
  // The count leaves out the note on show, so four notes give 3, and a single note gives no line
  // at all. The repeated Portal votes each count, as duplicates aren't merged.
  const std::vector<std::pair<std::vector<VoteCameTrue>, std::optional<std::string>>> cases{
      {{hades}, std::nullopt},
      {{hades, portal}, "1 more vote came true."},
      {{hades, portal, portal, portal}, "3 more votes came true."}};
  for (const auto& [notes, line] : cases) {
    const auto shown = CameTrueCopy::shown(notes, false);
    // ASSERT ends the test here, because the lines below read through the optional.
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->news, hades);
    EXPECT_EQ(CameTrueCopy::moreLine(shown->more), line);
  }
  EXPECT_EQ(CameTrueCopy::detail(hades), std::string("Hades is now Tuned in ") + Brand::name + " 1.4.");
  // A vote without a version ends the sentence right after the brand name, with no gap before the
  // full stop.
  EXPECT_EQ(CameTrueCopy::detail(portal), std::string("Portal is now Tuned in ") + Brand::name + ".");
  // Built from detail(), whose own wording the lines above check.
  EXPECT_EQ(CameTrueCopy::announcement(portal),
            "Your vote came true. " + CameTrueCopy::detail(portal));
  EXPECT_EQ(CameTrueCopy::showGameName(hades), "Show Hades");
}

TEST(CommunityPanelCopy, ThePressedChatButtonIsDimmestWhateverThePointerDoes) {
  struct Case {
    bool pressed, hovering;
    double fill;
  };
  // Pressed wins over hovering, giving 0.8 either way, while hovering alone gives 0.92. EXPECT_EQ
  // compares doubles exactly, so a computed value that is merely close would fail.
  for (const Case& c : std::vector<Case>{{false, false, 1}, {false, true, 0.92}, {true, true, 0.8},
                                         {true, false, 0.8}})
    EXPECT_EQ(CommunityPanelCopy::chatFillOpacity(c.pressed, c.hovering), c.fill)
        << c.pressed << c.hovering;
  EXPECT_EQ(CommunityPanelCopy::chatBorderOpacity(true), 0.25);
  EXPECT_EQ(CommunityPanelCopy::chatBorderOpacity(false), 0.12);
  EXPECT_EQ(CommunityPanelCopy::buttonTooltip({.chat = true, .vote = false}),
            std::string("The ") + Brand::name + " community on Discord, and other ways to get help");
}

}  // namespace
}  // namespace ombrel
