/*
 * Checks the sheet that lists played games and takes a verdict for each. callsFor builds the
 * callbacks the sheet is given and ties them to an Asked record, so a test builds the sheet from
 * games, clicks a button and reads from the record what was sent, opened or refreshed. The record
 * works the other way too: a stored verdict or thanks note put into it is what the sheet reads
 * back. The callbacks hold the record by reference, so it is declared before the sheet and has to
 * outlive it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <map>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/community/community_views_copy.h"
#include "ui/community/report_games_sheet.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// The id doubles as the title, and 1800 seconds of playtime is what a row words as "Played 30
// minutes". Passing nullopt for steam makes a game without a Steam id.
GameItem played(std::string id, double lastPlayed, std::optional<std::int64_t> steam) {
  GameItem game;
  game.id = id;
  game.title = id;
  game.inLibrary = true;
  game.playtime = 1800;
  game.lastPlayed = Date::fromUnixSeconds(lastPlayed);
  game.steamAppID = steam;
  return game;
}

// What the sheet asked of the model and the window.
struct Asked {
  std::vector<std::pair<std::string, RunVerdict>> recorded;
  std::vector<std::pair<std::string, RunVerdict>> opened;
  std::vector<std::string> urls;
  int refreshes = 0;
  std::map<std::string, RunVerdict> stored;
  std::optional<PlayerReports::Thanks> thanks;
};

// The lambdas read the record when they are called, not when they are made, so a test can set the
// thanks note after building the sheet and the next update picks it up.
ReportGamesSheet::Calls callsFor(Asked& asked, bool demo = false) {
  ReportGamesSheet::Calls calls;
  calls.demo = demo;
  // Steam games go to the list.
  calls.onList = [](const std::string& id) { return id.starts_with("steam"); };
  calls.listTakesReports = [] { return true; };
  calls.stored = [&asked](const std::string& id) -> std::optional<RunVerdict> {
    auto found = asked.stored.find(id);
    if (found == asked.stored.end()) return std::nullopt;
    return found->second;
  };
  calls.thanks = [&asked] { return asked.thanks; };
  // Each id gets the same board: 3 for Great and the defaults for the rest, which a row prints as
  // "Great 3 · Playable 0 · Had problems 0".
  calls.board = [](std::int64_t) -> std::optional<PlayerReportBoard::Game> {
    PlayerReportBoard::Game game;
    game.great = 3;
    return game;
  };
  // Logs the verdict without putting it into stored, so a selection seen after a tap comes from
  // the sheet's own answers and not from a stored report.
  calls.record = [&asked](const std::string& id, RunVerdict verdict) {
    asked.recorded.emplace_back(id, verdict);
  };
  calls.openRunReport = [&asked](const std::string& id, RunVerdict verdict) {
    asked.opened.emplace_back(id, verdict);
  };
  // Runs done before returning, so a refresh is complete within the sheet's own call and no test
  // has to wait for one.
  calls.refresh = [&asked](std::function<void()> done) {
    ++asked.refreshes;
    done();
  };
  calls.openURL = [&asked](const std::string& url) { asked.urls.push_back(url); };
  return calls;
}

std::vector<std::string> rowIDs(const ReportGamesSheet& sheet) {
  std::vector<std::string> ids;
  for (ReportGameRow* row : sheet.rows()) ids.push_back(row->gameID());
  return ids;
}

// Null when the row carries no button for the verdict.
VerdictButton* button(ReportGameRow* row, RunVerdict verdict) {
  for (VerdictButton* each : row->buttons())
    if (each->verdict() == verdict) return each;
  return nullptr;
}

TEST(ReportGamesSheet, WithoutPlayedGamesOnlyTheEmptyLineShowsInAShortList) {
  // The Qt application has to exist before the first widget is built.
  testing::qtApp();
  Asked asked;
  GameItem never = played("steam-never", 10, 1);
  // The last-played date and the library flag stay set, so zero playtime alone is what keeps the
  // game out of the rows.
  never.playtime = 0;
  ReportGamesSheet sheet(callsFor(asked), nullptr, {never});
  sheet.show();
  QApplication::processEvents();
  EXPECT_TRUE(sheet.rows().empty());
  EXPECT_TRUE(sheet.emptyText()->isVisible());
  EXPECT_EQ(sheet.emptyText()->text(), "Games you’ve played on this computer show here.");
  EXPECT_EQ(sheet.list()->height(), 84);
  EXPECT_EQ(asked.refreshes, 1);
}

TEST(ReportGamesSheet, ATapOnAListGameSelectsItAtOnceAndSendsIt) {
  testing::qtApp();
  Asked asked;
  ReportGamesSheet sheet(callsFor(asked), nullptr,
                         {played("steam-portal", 100, 400), played("steam-hades", 200, 1145360)});
  sheet.show();
  QApplication::processEvents();
  // Newest play first: 200 comes before 100 although the games were passed the other way round.
  // The steps below count on steam-hades being the front row.
  ASSERT_EQ(rowIDs(sheet), (std::vector<std::string>{"steam-hades", "steam-portal"}));
  ReportGameRow* hades = sheet.rows().front();
  EXPECT_EQ(hades->statusText()->text(), "Played 30 minutes · Players: Great 3 · Playable 0 · Had problems 0");
  VerdictButton* playable = button(hades, RunVerdict::playable);
  EXPECT_EQ(playable->accessibleDescription().toStdString(), "Sends Playable to the players’ list");
  playable->click();
  EXPECT_EQ(asked.recorded, (std::vector<std::pair<std::string, RunVerdict>>{
                                {"steam-hades", RunVerdict::playable}}));
  EXPECT_EQ(sheet.answered().at("steam-hades"), RunVerdict::playable);
  // Taken from the sheet again after the click, so the checks look at the row shown now even if
  // the tap replaced the widgets.
  hades = sheet.rows().front();
  for (VerdictButton* each : hades->buttons()) {
    SCOPED_TRACE(RunVerdicts::title(each->verdict()));
    // One verdict is chosen at a time: its dot is fully opaque with a border at 0.55, while the
    // others fade to 0.45 and have no border.
    const bool chosen = each->verdict() == RunVerdict::playable;
    EXPECT_EQ(each->current(), chosen);
    EXPECT_EQ(each->dotOpacity(), chosen ? 1 : 0.45);
    EXPECT_EQ(each->borderOpacity(), chosen ? 0.55 : 0);
  }
  // A second tap moves the selection, so the first verdict must let go of it.
  button(hades, RunVerdict::great)->click();
  EXPECT_TRUE(button(sheet.rows().front(), RunVerdict::great)->current());
  EXPECT_FALSE(button(sheet.rows().front(), RunVerdict::playable)->current());
  // The other row never moved.
  EXPECT_FALSE(button(sheet.rows().back(), RunVerdict::great)->current());
  EXPECT_TRUE(asked.opened.empty());
}

TEST(ReportGamesSheet, AGameOffTheListOpensTheShortReportAndKeepsItsSelection) {
  testing::qtApp();
  Asked asked;
  asked.stored["local"] = RunVerdict::problems;
  // The id doesn't start with "steam", so onList says no and the taps take the e-mail route.
  ReportGamesSheet sheet(callsFor(asked), nullptr, {played("local", 100, std::nullopt)});
  ReportGameRow* row = sheet.rows().front();
  EXPECT_EQ(row->statusText()->text(), "Played 30 minutes · Reports go by e-mail");
  // The stored report's verdict shows until another is tapped.
  EXPECT_TRUE(button(row, RunVerdict::problems)->current());
  VerdictButton* great = button(row, RunVerdict::great);
  EXPECT_EQ(great->accessibleDescription().toStdString(), "Opens a short report with Great picked");
  great->click();
  EXPECT_EQ(asked.opened, (std::vector<std::pair<std::string, RunVerdict>>{
                              {"local", RunVerdict::great}}));
  EXPECT_TRUE(asked.recorded.empty());
  // Opening the report is not an answer yet, so the sheet notes none and the stored verdict stays
  // selected instead of the tapped one.
  EXPECT_TRUE(sheet.answered().empty());
  EXPECT_TRUE(button(sheet.rows().front(), RunVerdict::problems)->current());
  EXPECT_FALSE(button(sheet.rows().front(), RunVerdict::great)->current());
}

TEST(ReportGamesSheet, InADemoNothingIsOnTheListAndNothingIsRefreshed) {
  testing::qtApp();
  Asked asked;
  // The id would count as listed by onList; the demo flag overrides that, so the row names the
  // e-mail route and the tap opens the report.
  ReportGamesSheet sheet(callsFor(asked, true), nullptr, {played("steam-hades", 100, 1145360)});
  sheet.show();
  QApplication::processEvents();
  EXPECT_EQ(asked.refreshes, 0);
  EXPECT_TRUE(sheet.rows().front()->statusText()->text().ends_with(" · Reports go by e-mail"));
  button(sheet.rows().front(), RunVerdict::great)->click();
  EXPECT_TRUE(asked.recorded.empty());
  EXPECT_EQ(asked.opened.size(), 1u);
  sheet.howReportsWorkButton()->click();
  EXPECT_EQ(asked.urls, std::vector<std::string>{ReportGamesCopy::howReportsWorkURL()});
}

TEST(ReportGamesSheet, RowsFollowTheThanksNoteAndTheListStopsGrowingAtSeven) {
  testing::qtApp();
  Asked asked;
  std::vector<GameItem> games;
  // Last-played times run from 100 to 105, so the game added later with 500 sorts to the front.
  for (int i = 0; i < 6; ++i) games.push_back(played("steam-" + std::to_string(i), 100 + i, 10 + i));
  ReportGamesSheet sheet(callsFor(asked), nullptr, games);
  EXPECT_EQ(sheet.list()->height(), 384);
  PlayerReports::Thanks thanks;
  thanks.gameID = "steam-2";
  thanks.phase = PlayerReports::Thanks::Phase::sending;
  // Set after the sheet was built; the note reaches the rows through the apply below.
  asked.thanks = thanks;
  games.push_back(played("steam-new", 500, 99));
  sheet.apply(games);
  // The seventh row adds 56 to the 384 that six rows take.
  EXPECT_EQ(sheet.list()->height(), 440);
  ASSERT_EQ(sheet.rows().size(), 7u);
  EXPECT_EQ(sheet.rows().front()->gameID(), "steam-new");
  // Comparing the two conditions checks both directions: the row of steam-2 reads "Sending…" and
  // no other row does.
  for (ReportGameRow* row : sheet.rows())
    EXPECT_EQ(row->statusText()->text() == "Sending…", row->gameID() == "steam-2") << row->gameID();
  EXPECT_TRUE(testing::savePicture(sheet, "report-games-sheet"));
}

// A window gives the sheet its size hint: the intro keeps every line it wraps onto, with or
// without games on the list.
TEST(ReportGamesSheet, AtItsSizeHintTheIntroKeepsEveryLine) {
  testing::qtApp();
  for (int count : {0, 3, 7}) {
    SCOPED_TRACE(count);
    Asked asked;
    std::vector<GameItem> games;
    for (int i = 0; i < count; ++i)
      games.push_back(played("steam-" + std::to_string(i), 100 + i, 10 + i));
    QWidget window;
    window.resize(700, 1200);
    // The window owns the sheet and is declared after asked, so the sheet is gone before the
    // record its callbacks point to.
    auto* sheet = new ReportGamesSheet(callsFor(asked), nullptr, games, &window);
    sheet->setGeometry(QRect(QPoint(0, 0), sheet->sizeHint()));
    window.show();
    // Settles the layout now, so the heights read below are final and not those from before the
    // resize.
    sheet->layout()->activate();
    TextBlock* intro = sheet->explainerText();
    // An intro of one or two lines would hardly show whether wrapped lines get cut off, so the
    // test stops here if the text is that short.
    ASSERT_GT(intro->lineCount(intro->width()), 2);
    EXPECT_GE(intro->height(), intro->heightForWidth(intro->width()));
    EXPECT_EQ(sheet->list()->height(), sheet->list()->minimumHeight()) << "the list keeps its height";
  }
}

// The intro says what a tap does for the games listed: in a copy whose reports all go by
// e-mail no sentence claims an answer is sent, and the intro follows the list as it changes.
TEST(ReportGamesSheet, TheIntroSaysWhereTheListedGamesAnswersGo) {
  testing::qtApp();
  using Route = ReportGamesCopy::Route;
  Asked asked;
  ReportGamesSheet::Calls noList = callsFor(asked);
  // Both callbacks change together: no game is on the list and the list takes no reports. That
  // makes even steam-portal a mail game, and an empty sheet speaks of mail too.
  noList.onList = [](const std::string&) { return false; };
  noList.listTakesReports = [] { return false; };
  ReportGamesSheet offList(noList, nullptr,
                           {played("steam-portal", 100, 400), played("added-quake", 200, {})});
  EXPECT_EQ(offList.explainerText()->text(), ReportGamesCopy::explainer(false, Route::mail));
  ReportGamesSheet empty(noList, nullptr, {});
  EXPECT_EQ(empty.explainerText()->text(), ReportGamesCopy::explainer(false, Route::mail));

  ReportGamesSheet sheet(callsFor(asked), nullptr, {played("steam-portal", 100, 400)});
  EXPECT_EQ(sheet.explainerText()->text(), ReportGamesCopy::explainer(false, Route::list));
  // One game on the list and one off it make the route mixed; dropping the Steam game next leaves
  // mail alone. The same sheet is kept throughout, so apply has to rewrite the intro.
  sheet.apply({played("steam-portal", 100, 400), played("added-quake", 200, {})});
  EXPECT_EQ(sheet.explainerText()->text(), ReportGamesCopy::explainer(false, Route::mixed));
  sheet.apply({played("added-quake", 200, {})});
  EXPECT_EQ(sheet.explainerText()->text(), ReportGamesCopy::explainer(false, Route::mail));

  // A demo model's taps all open the short report.
  ReportGamesSheet demo(callsFor(asked, true), nullptr, {played("steam-portal", 100, 400)});
  EXPECT_EQ(demo.explainerText()->text(), ReportGamesCopy::explainer(false, Route::mail));
}

TEST(ReportGamesSheet, ATestBuildSaysReportsStayHere) {
  testing::qtApp();
  Asked asked;
  ReportGamesSheet::Calls calls = callsFor(asked);
  calls.practice = true;
  // The calls are moved because nothing uses them afterwards. With no games given, the practice
  // flag alone decides the intro.
  ReportGamesSheet sheet(std::move(calls), nullptr, {});
  EXPECT_EQ(sheet.explainerText()->text(), "Test build: reports stay on this computer.");
  EXPECT_EQ(sheet.width(), 620);
}

}  // namespace
}  // namespace ombrel
