/*
 * Checks the state of one library window: its route, palette, search text, shown and waiting
 * sheets, couch mode and the notices it sends. Window builds a LibraryUIState over memory-only
 * parts and records each notice in order. The table suites make a fresh window for a row, run its
 * steps and compare the state or the notices left behind; where notices matter, those of the
 * set-up are cleared first. Later tests cover which preferences a new window takes and how the
 * app's commands turn into changes of this state.
 */
#include "ui/library/library_ui_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library/library_collections.h"
#include "model/library_command.h"
#include "model/ports/demo_run.h"
#include "ui/library/fake_preview_timer.h"

namespace ombrel {
namespace {

// Failures name the case rather than dumping its bytes.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using Route = LibraryUIState::Route;
using Sheet = LibraryUIState::Sheet;
using Field = LibraryUIState::Field;

Sheet addGame(AddGameStart start = AddGameStart::chooser()) { return {Sheet::AddGame{start}}; }
Sheet settings(std::string id) { return {Sheet::GameSettings{std::move(id)}}; }
Sheet vote() { return {Sheet::Vote{}}; }
// Left at their defaults, the note and logs make the empty report that the report command is
// expected to open.
Sheet runReport(std::string id, std::optional<RunVerdict> verdict, std::string note = "",
                bool logs = false) {
  return {Sheet::RunReport{std::move(id), verdict, std::move(note), logs}};
}
Sheet gameCheck(std::optional<std::string> query) { return {Sheet::GameCheck{std::move(query)}}; }
Sheet palette(PaletteSheet sheet) { return {Sheet::Palette{std::move(sheet)}}; }

// One library window over memory-only collections and preferences, outside any demo scene.
struct Window {
  // The defaults give a window at home with nothing open and no search text. A test that needs
  // leftovers passes them here, because the state takes them as they are, whereas setting them
  // later would go through the operations under test.
  explicit Window(Route route = Route::home, bool paletteOpen = false, std::string query = "") {
    LibraryUIState::Inputs inputs;
    inputs.route = route;
    inputs.paletteOpen = paletteOpen;
    inputs.allGames =
        std::make_shared<AllGamesState>(AllGamesState::Choices{std::move(query)}, collections);
    inputs.userPreferences = user;
    inputs.demo = std::make_shared<FixedDemoRun>();
    // The state owns the timer, while the window keeps its own share of the waits behind it.
    inputs.previewTimer = std::make_unique<testing::FakePreviewTimer>(waits);
    ui = std::make_unique<LibraryUIState>(std::move(inputs));
    // Captures this, so a Window has to stay where it was made; a moved one would leave the
    // callback with the old address. Observing starts once the state exists, so nothing set during
    // its construction is recorded.
    observing = ui->changes().observe([this](Field field) { notices.push_back(field); });
  }

  const std::string& query() const { return ui->allGames().query(); }

  std::shared_ptr<testing::FakeWaits> waits = std::make_shared<testing::FakeWaits>();
  std::shared_ptr<LibraryCollections> collections =
      std::make_shared<LibraryCollections>(std::nullopt);
  std::shared_ptr<UIPreferences> user = std::make_shared<UIPreferencesStandIn>();
  std::unique_ptr<LibraryUIState> ui;
  std::vector<Field> notices;
  // Declared last so that it is destroyed first. Observing then ends while the notices and the
  // state it refers to still exist.
  ChangeNotice<Field>::Handle observing;
};

using Op = std::function<void(LibraryUIState&)>;

// Returns a step instead of doing it, because the rows are built before there is a window. The
// sheet is captured by value so that it outlives the call that made the step.
Op show(std::optional<Sheet> sheet) {
  return [sheet](LibraryUIState& ui) { ui.show(sheet); };
}
Op busy(bool on) {
  return [on](LibraryUIState& ui) { ui.setAddGameBusy(on); };
}
// A step of its own because closing a sheet does not bring up the waiting one; something has to
// ask for it afterwards.
Op showWaiting() {
  return [](LibraryUIState& ui) { ui.showWaitingSheet(); };
}

// The sheet queue.

struct QueueCase {
  const char* name;
  std::vector<Op> ops;
  std::optional<Sheet> shown;
  std::optional<Sheet> waiting;
};

class SheetQueue : public ::testing::TestWithParam<QueueCase> {};

TEST_P(SheetQueue, ShowsQueuesOrDrops) {
  Window window;
  // The steps share one window and run in the listed order. Both places are compared afterwards,
  // which tells a dropped sheet from one that waits.
  for (const Op& op : GetParam().ops) op(*window.ui);
  EXPECT_EQ(window.ui->shownSheet(), GetParam().shown);
  EXPECT_EQ(window.ui->waitingSheet(), GetParam().waiting);
}

// A sheet waits only while the add-game sheet is shown and busy; with either missing it is shown
// at once. There is one waiting place: after addGame, busy, settings and vote, addGame is shown
// and vote waits, settings being lost. A second add-game sheet is dropped and leaves the waiting
// one alone. Showing a sheet directly forgets the waiting one, while closing keeps it. Bringing up
// the waiting sheet empties the place, so asking again does nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetQueue,
    ::testing::Values(
        QueueCase{"ASheetOpensWhenNoneIsShown", {show(vote())}, vote(), std::nullopt},
        QueueCase{"ASheetReplacesAnotherAtOnce",
                  {show(settings("g")), show(vote())},
                  vote(),
                  std::nullopt},
        QueueCase{"ASheetWaitsBehindTheBusyAddGameSheet",
                  {show(addGame()), busy(true), show(settings("g"))},
                  addGame(),
                  settings("g")},
        QueueCase{"ANewerSheetReplacesTheWaitingOne",
                  {show(addGame()), busy(true), show(settings("g")), show(vote())},
                  addGame(),
                  vote()},
        QueueCase{"ASecondAddGameSheetIsDropped",
                  {show(addGame()), busy(true), show(settings("g")),
                   show(addGame(AddGameStart::named("Portal")))},
                  addGame(),
                  settings("g")},
        QueueCase{"NotBusyTheAddGameSheetIsReplacedAndTheWaitingOneForgotten",
                  {show(addGame()), busy(true), show(settings("g")), busy(false), show(vote())},
                  vote(),
                  std::nullopt},
        QueueCase{"BusyWithoutASheetShowsAtOnce", {busy(true), show(vote())}, vote(), std::nullopt},
        QueueCase{"BusyOverAnotherKindOfSheetReplacesIt",
                  {show(vote()), busy(true), show(settings("g"))},
                  settings("g"),
                  std::nullopt},
        QueueCase{"TheBusyFlagFallingAloneShowsNothing",
                  {show(addGame()), busy(true), show(settings("g")), busy(false)},
                  addGame(),
                  settings("g")},
        QueueCase{"ClosingKeepsTheWaitingSheet",
                  {show(addGame()), busy(true), show(settings("g")), show(std::nullopt)},
                  std::nullopt,
                  settings("g")},
        QueueCase{
            "TheWaitingSheetComesUpOnceNoneIsShown",
            {show(addGame()), busy(true), show(settings("g")), show(std::nullopt), showWaiting()},
            settings("g"),
            std::nullopt},
        QueueCase{"ShowingTheWaitingSheetTwiceDoesNothingMore",
                  {show(addGame()), busy(true), show(settings("g")), show(std::nullopt),
                   showWaiting(), show(std::nullopt), showWaiting()},
                  std::nullopt,
                  std::nullopt},
        QueueCase{"TheWaitingSheetStaysWhileASheetIsShown",
                  {show(addGame()), busy(true), show(settings("g")), showWaiting()},
                  addGame(),
                  settings("g")},
        QueueCase{"ClosingWithNothingShownIsHarmless",
                  {show(std::nullopt), showWaiting()},
                  std::nullopt,
                  std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SheetQueueAndSearch, ShowingASheetClosesThePaletteAndClearsAnIdleSearch) {
  // At home only the open palette shows the search text. Once the sheet has closed the palette,
  // nothing shows the text, so it is emptied.
  Window home(Route::home, true, "doom");
  home.ui->show(vote());
  EXPECT_FALSE(home.ui->paletteOpen());
  EXPECT_EQ(home.query(), "");

  Window allGames(Route::allGames, true, "doom");
  allGames.ui->show(vote());
  EXPECT_FALSE(allGames.ui->paletteOpen());
  EXPECT_EQ(allGames.query(), "doom") << "the grid still shows the search";
}

TEST(SheetQueueAndSearch, AQueuedSheetLeavesThePaletteFlagAlone) {
  Window window;
  window.ui->show(addGame());
  window.ui->setAddGameBusy(true);
  // Showing the add-game sheet has already sent notices. Dropping them leaves only what the queued
  // sheet causes.
  window.notices.clear();
  window.ui->show(settings("g"));
  EXPECT_TRUE(window.notices.empty()) << "the waiting place is not announced";
}

// Identities.

struct IdentityCase {
  const char* name;
  Sheet sheet;
  // The kind of sheet, followed for some kinds by the game or item it is about. The rest of the
  // payload stays out.
  std::string id;
};

class SheetIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(SheetIdentity, NamesTheSheet) { EXPECT_EQ(GetParam().sheet.id(), GetParam().id); }

// The report row fills in verdict, note and logs, and its identity is still "runReport:g", so
// editing a report does not make it another sheet. Palette sheets share the "palette:" prefix and
// add their own kind. A save backup without a game says "all" in the place of the id.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetIdentity,
    ::testing::Values(
        IdentityCase{"AddGame", addGame(AddGameStart::named("Portal")), "addGame"},
        IdentityCase{"GameSettings", settings("steam-220"), "gameSettings:steam-220"},
        IdentityCase{"PerformanceResult", {Sheet::PerformanceResult{"g"}}, "performanceResult:g"},
        IdentityCase{"Update", {Sheet::Update{}}, "update"},
        IdentityCase{"WhatsNew", {Sheet::WhatsNew{}}, "whatsNew"},
        IdentityCase{"RunReport", runReport("g", RunVerdict::problems, "crashes", true),
                     "runReport:g"},
        IdentityCase{"InstallNotice", {Sheet::InstallNotice{"g"}}, "installNotice:g"},
        IdentityCase{"Vote", vote(), "vote"},
        IdentityCase{"ReportGames", {Sheet::ReportGames{}}, "reportGames"},
        IdentityCase{"GameCheck", gameCheck("Portal"), "gameCheck"},
        IdentityCase{"ControllerTest", palette({PaletteSheet::ControllerTest{7}}),
                     "palette:controller:7"},
        IdentityCase{"Screenshots", palette({PaletteSheet::Screenshots{"Portal 2", {}}}),
                     "palette:screenshots:Portal 2"},
        IdentityCase{"SavesOfAGame", palette({PaletteSheet::SaveBackup{"g"}}), "palette:saves:g"},
        IdentityCase{"SavesOfAllGames", palette({PaletteSheet::SaveBackup{std::nullopt}}),
                     "palette:saves:all"},
        IdentityCase{"Week", palette({PaletteSheet::Week{}}), "palette:week"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SheetValues, EveryPayloadFieldCountsButOnlyTheGameNamesTheSheet) {
  // The two sheets of a pair differ in one payload field. Equality has to see that difference
  // while the identity ignores it. The installer and folder pair has the same path on both sides,
  // so there only the kind of start differs.
  const std::vector<std::pair<Sheet, Sheet>> sameIdentity{
      {runReport("g", RunVerdict::great), runReport("g", RunVerdict::problems)},
      {runReport("g", std::nullopt), runReport("g", RunVerdict::great)},
      {runReport("g", std::nullopt, "a"), runReport("g", std::nullopt, "b")},
      {runReport("g", std::nullopt, "", false), runReport("g", std::nullopt, "", true)},
      {gameCheck("Portal"), gameCheck(std::nullopt)},
      {addGame(AddGameStart::chooser()), addGame(AddGameStart::named("Portal"))},
      {addGame(AddGameStart::installer("/tmp/setup.exe")),
       addGame(AddGameStart::folder("/tmp/setup.exe"))},
      {palette({PaletteSheet::Screenshots{"Portal", {}}}),
       palette({PaletteSheet::Screenshots{
           "Portal", {GamePageScreenshot{"/shots/1.jpg", std::nullopt, {}}}}})},
  };
  for (const auto& [a, b] : sameIdentity) {
    EXPECT_NE(a, b) << a.id();
    EXPECT_EQ(a.id(), b.id());
  }
  const std::hash<Sheet> hash;
  // Equal sheets must have equal hashes, or an unordered set could keep both.
  EXPECT_EQ(hash(runReport("g", RunVerdict::great, "n", true)),
            hash(runReport("g", RunVerdict::great, "n", true)));
  // Five sheets go in and the first and third are equal, so four remain. The report without a
  // verdict stays as a value of its own, although its identity matches the other reports on "g".
  std::unordered_set<Sheet> sheets{runReport("g", RunVerdict::great), runReport("g", std::nullopt),
                                   runReport("g", RunVerdict::great), settings("g"),
                                   palette({PaletteSheet::SaveBackup{"g"}})};
  EXPECT_EQ(sheets.size(), 4u);
}

// The search text's life.

struct IdleCase {
  const char* name;
  bool couch;
  bool paletteOpen;
  Route route;
  // Whether the text is in use, and so whether it survives clearSearchIfIdle.
  bool kept;
};

class ClearSearchIfIdle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(ClearSearchIfIdle, EmptiesTheSearchNothingShows) {
  const IdleCase& c = GetParam();
  Window window;
  window.ui->setRoute(c.route);
  window.ui->setPaletteOpen(c.paletteOpen);
  window.ui->setCouchMode(c.couch);
  // Set after the route, palette and couch mode, so that none of those setters can empty it first.
  // What is measured is then clearSearchIfIdle alone.
  window.ui->allGames().setQuery("doom");
  // The question and the clearing are checked together, as they must agree: text reported as in
  // use has to be kept.
  EXPECT_EQ(window.ui->searchInUse(), c.kept);
  window.ui->clearSearchIfIdle();
  EXPECT_EQ(window.query(), c.kept ? "doom" : "");
}

// Outside couch mode the text is kept when the palette is open or the route is all games; either
// is enough. Couch mode overrules both, as the first row shows with palette and route set
// together.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearSearchIfIdle,
    ::testing::Values(IdleCase{"CouchWithThePaletteOnAllGames", true, true, Route::allGames, false},
                      IdleCase{"CouchOnAllGames", true, false, Route::allGames, false},
                      IdleCase{"CouchAtHome", true, false, Route::home, false},
                      IdleCase{"PaletteAtHome", false, true, Route::home, true},
                      IdleCase{"PaletteOnAllGames", false, true, Route::allGames, true},
                      IdleCase{"AllGames", false, false, Route::allGames, true},
                      IdleCase{"Home", false, false, Route::home, false}),
    [](const auto& test) { return std::string(test.param.name); });

struct SearchCase {
  const char* name;
  Route route;
  bool paletteOpen;
  Op op;
  std::string query;
  bool paletteAfter;
  Route routeAfter;
};

class PaletteAndSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(PaletteAndSearch, KeepTheTextWhereItShows) {
  const SearchCase& c = GetParam();
  // The row starts with text already there, so an empty query afterwards means that the operation
  // cleared it.
  Window window(c.route, c.paletteOpen, "doom");
  c.op(*window.ui);
  EXPECT_EQ(window.query(), c.query);
  EXPECT_EQ(window.ui->paletteOpen(), c.paletteAfter);
  EXPECT_EQ(window.ui->route(), c.routeAfter);
}

// The text lives as long as something shows it. Closing the palette at home clears it, closing it
// on all games does not, and going home keeps it while the palette is open. showAllGames changes
// the route before it closes the palette; in the other order the close would happen at home and
// lose the text. closePaletteClearingSearch empties it even where the grid still shows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteAndSearch,
    ::testing::Values(
        SearchCase{"ClosingAtHomeEmptiesTheText", Route::home, true,
                   [](LibraryUIState& ui) { ui.closePalette(); }, "", false, Route::home},
        SearchCase{"ClosingOnAllGamesKeepsTheText", Route::allGames, true,
                   [](LibraryUIState& ui) { ui.closePalette(); }, "doom", false, Route::allGames},
        SearchCase{"ShowAllGamesFromThePaletteKeepsTheText", Route::home, true,
                   [](LibraryUIState& ui) { ui.showAllGames(); }, "doom", false, Route::allGames},
        SearchCase{"ClosingWithClearingEmptiesTheTextEvenOnAllGames", Route::allGames, true,
                   [](LibraryUIState& ui) { ui.closePaletteClearingSearch(); }, "", false,
                   Route::allGames},
        SearchCase{"GoingHomeFromAllGamesEmptiesTheText", Route::allGames, false,
                   [](LibraryUIState& ui) { ui.goHome(); }, "", false, Route::home},
        SearchCase{"GoingHomeWithThePaletteOpenKeepsTheText", Route::allGames, true,
                   [](LibraryUIState& ui) { ui.goHome(); }, "doom", true, Route::home},
        SearchCase{"OpeningSearchOnAllGamesKeepsTheText", Route::allGames, false,
                   [](LibraryUIState& ui) { ui.openSearch(); }, "doom", true, Route::allGames},
        SearchCase{"CouchModeEmptiesTheTextAndClosesThePalette", Route::allGames, true,
                   [](LibraryUIState& ui) { ui.enterCouchMode(); }, "", false, Route::home}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PaletteOpening, IsRefusedInCouchModeAndOverASheet) {
  Window couch;
  couch.ui->enterCouchMode();
  // The refusal shows only in the flag, which stays false; the call reports nothing back.
  couch.ui->openPalette();
  EXPECT_FALSE(couch.ui->paletteOpen());

  Window sheet;
  sheet.ui->show(vote());
  sheet.ui->openPalette();
  EXPECT_FALSE(sheet.ui->paletteOpen());
  // The refusal lasts only as long as the sheet is shown. Once it is closed, the same call opens
  // the palette.
  sheet.ui->show(std::nullopt);
  sheet.ui->openPalette();
  EXPECT_TRUE(sheet.ui->paletteOpen());
}

TEST(PaletteOpening, OpenSearchInCouchModeEmptiesALeftoverText) {
  Window window;
  window.ui->enterCouchMode();
  // Written after couch mode was entered, because entering empties the text and would leave
  // nothing to test.
  window.ui->allGames().setQuery("doom");
  // In couch mode this call cannot open the palette, but it still clears text that nothing shows.
  window.ui->openSearch();
  EXPECT_FALSE(window.ui->paletteOpen());
  EXPECT_EQ(window.query(), "");
}

TEST(PaletteOpening, AWindowOpenedWithASearchKeepsIt) {
  // Making the window must not run the idle clearing against this text: at home the open palette
  // is what shows it.
  Window window(Route::home, true, "doom");
  EXPECT_TRUE(window.ui->paletteOpen());
  EXPECT_EQ(window.query(), "doom");
}

// Couch mode.

TEST(CouchMode, EntryGoesHomeClosesThePaletteAndPanelAndDisarms) {
  // Starts with everything that entry has to undo: another route, an open palette, search text
  // and, in the next lines, a panel and an armed auto-enter.
  Window window(Route::allGames, true, "doom");
  window.ui->setCouchPanel(CouchPanel{CouchPanel::Menu{2}});
  window.ui->autoEnter().arm();
  window.notices.clear();
  window.ui->enterCouchMode();
  EXPECT_TRUE(window.ui->couchMode());
  EXPECT_EQ(window.ui->route(), Route::home);
  EXPECT_EQ(window.ui->couchPanel(), std::nullopt);
  EXPECT_FALSE(window.ui->paletteOpen());
  EXPECT_FALSE(window.ui->autoEnter().armed);
  EXPECT_EQ(window.query(), "");
  // The order counts as well as the content: couchMode comes last, after the route, panel and
  // palette have been announced. Disarming and emptying the text send no notice of this kind.
  EXPECT_EQ(window.notices, (std::vector<Field>{Field::route, Field::couchPanel, Field::paletteOpen,
                                                Field::couchMode}));

  // A second entry runs nothing.
  window.notices.clear();
  window.ui->autoEnter().arm();
  window.ui->enterCouchMode();
  EXPECT_TRUE(window.notices.empty());
}

TEST(CouchMode, ExitClearsThePanelAndDisarmsButKeepsTheSheetAndRoute) {
  Window window;
  window.ui->enterCouchMode();
  // The sheet is shown while couch mode is on, and leaving the mode must not close it.
  window.ui->show(vote());
  window.ui->showCouchSettings("g");
  window.ui->autoEnter().arm();
  window.notices.clear();
  window.ui->exitCouchMode();
  EXPECT_FALSE(window.ui->couchMode());
  EXPECT_EQ(window.ui->couchPanel(), std::nullopt);
  EXPECT_FALSE(window.ui->autoEnter().armed);
  EXPECT_EQ(window.ui->shownSheet(), vote());
  EXPECT_EQ(window.ui->route(), Route::home);
  // Only the panel and the mode are announced. Route, palette and sheet are missing because exit
  // does not assign them, and even an assignment of the same value would have been announced.
  EXPECT_EQ(window.notices, (std::vector<Field>{Field::couchPanel, Field::couchMode}));
}

TEST(CouchMode, ExitOutsideCouchModeDoesNothing) {
  Window window;
  // Armed beforehand to show that exit stops before its disarming step when couch mode is off. If
  // it went on, the last check would fail.
  window.ui->autoEnter().arm();
  window.ui->exitCouchMode();
  EXPECT_TRUE(window.notices.empty());
  EXPECT_TRUE(window.ui->autoEnter().armed);
}

// The game check.

struct GameCheckCase {
  const char* name;
  std::optional<std::string> query;
  // The query the sheet ends up with. Empty means the sheet opens without one.
  std::optional<std::string> shown;
};

class ShowGameCheck : public ::testing::TestWithParam<GameCheckCase> {};

TEST_P(ShowGameCheck, LeavesCouchModeAndTrimsTheQuery) {
  Window window;
  // Entered first so that the test can see the game check leave the mode; a sheet shown with
  // show() alone would not.
  window.ui->enterCouchMode();
  window.ui->showGameCheck(GetParam().query);
  EXPECT_FALSE(window.ui->couchMode());
  EXPECT_EQ(window.ui->shownSheet(), gameCheck(GetParam().shown));
}

// Blanks are cut from the ends only, so "  Portal 2 \n" becomes "Portal 2" while the double space
// in "Half  Life" stays. Blanks beyond ASCII, such as the no-break space, count too. A query of
// nothing but blanks becomes no query at all, not an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowGameCheck,
    ::testing::Values(GameCheckCase{"NoQuery", std::nullopt, std::nullopt},
                      GameCheckCase{"OnlyBlanksAndLineBreaks", " \n\t\r\n ", std::nullopt},
                      GameCheckCase{"NoBreakSpaces", "\u00a0\u2003", std::nullopt},
                      GameCheckCase{"ATitleInBlanks", "  Portal 2 \n", "Portal 2"},
                      GameCheckCase{"InnerBlanksStay", "Half  Life", "Half  Life"}),
    [](const auto& test) { return std::string(test.param.name); });

// What every operation announces.

struct NoticeCase {
  const char* name;
  std::vector<Op> setUp;
  Op op;
  std::vector<Field> notices;
};

class Announcements : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Announcements, EveryAssignmentIsAnnouncedOnce) {
  Window window;
  for (const Op& op : GetParam().setUp) op(*window.ui);
  // Set-up steps announce as well, and without this their notices would stand before those of the
  // operation.
  window.notices.clear();
  GetParam().op(*window.ui);
  EXPECT_EQ(window.notices, GetParam().notices);
}

// An assignment is announced even when the value stays the same: going home at home sends route,
// and closing a closed palette sends paletteOpen. Showing a sheet sends shownSheet and then
// paletteOpen, because it also closes the palette; closing a sheet sends shownSheet alone. The
// busy flag sends nothing, and neither does asking for a waiting sheet when there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, Announcements,
    ::testing::Values(
        NoticeCase{
            "GoingHomeWhenHome", {}, [](LibraryUIState& ui) { ui.goHome(); }, {Field::route}},
        NoticeCase{"ShowAllGamesWithThePaletteClosed",
                   {},
                   [](LibraryUIState& ui) { ui.showAllGames(); },
                   {Field::route}},
        NoticeCase{"ShowAllGamesWithThePaletteOpen",
                   {[](LibraryUIState& ui) { ui.openPalette(); }},
                   [](LibraryUIState& ui) { ui.showAllGames(); },
                   {Field::route, Field::paletteOpen}},
        NoticeCase{"ShowingASheet", {}, show(vote()), {Field::shownSheet, Field::paletteOpen}},
        NoticeCase{"ClosingASheet", {show(vote())}, show(std::nullopt), {Field::shownSheet}},
        NoticeCase{"ShowingTheWaitingSheet",
                   {show(addGame()), busy(true), show(vote()), show(std::nullopt)},
                   showWaiting(),
                   {Field::shownSheet}},
        NoticeCase{"NoWaitingSheet", {}, showWaiting(), {}},
        NoticeCase{"TheBusyFlag", {}, busy(true), {}},
        NoticeCase{"OpeningThePalette",
                   {},
                   [](LibraryUIState& ui) { ui.openPalette(); },
                   {Field::paletteOpen}},
        NoticeCase{"ClosingAClosedPalette",
                   {},
                   [](LibraryUIState& ui) { ui.closePalette(); },
                   {Field::paletteOpen}},
        NoticeCase{"TheCouchPanel",
                   {},
                   [](LibraryUIState& ui) { ui.setCouchPanel(CouchPanel{CouchPanel::Quit{1}}); },
                   {Field::couchPanel}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Announcements, ObservingEndsWithTheHandle) {
  Window window;
  int told = 0;
  {
    // The handle lives only inside these braces. Its end is what stops the observing, so the
    // second goHome is not counted.
    const auto handle = window.ui->changes().observe([&told](Field) { ++told; });
    window.ui->goHome();
  }
  window.ui->goHome();
  EXPECT_EQ(told, 1);
  // The version counts announcements, not listeners. Both calls raise it, the second one after
  // this observer has gone, and the window's own observer adds nothing.
  EXPECT_EQ(window.ui->changes().version(), 2u);
}

TEST(Announcements, AnObserverMayStopObservingWhileTold) {
  Window window;
  // Declared before observing starts so that the callback can refer to it. It has been assigned by
  // the time goHome first runs the callback.
  ChangeNotice<Field>::Handle self;
  int told = 0;
  self = window.ui->changes().observe([&](Field) {
    ++told;
    // Ends the observation from inside its own callback, so the notice has to cope with an
    // observer leaving in the middle of being told.
    self.reset();
  });
  window.ui->goHome();
  window.ui->goHome();
  EXPECT_EQ(told, 1);
}

// What the window is made with.

struct PreferencesCase {
  const char* name;
  bool given;
  bool demoScene;
  bool user;
  // Which object the window must end up with: the caller's, the user's, or a new one that is
  // neither.
  enum class Expect { given, user, ownMemory } expect;
};

class WindowPreferences : public ::testing::TestWithParam<PreferencesCase> {};

TEST_P(WindowPreferences, ComeFromTheCallerTheUserOrMemory) {
  const PreferencesCase& c = GetParam();
  const auto given = std::make_shared<UIPreferencesStandIn>();
  const auto user = std::make_shared<UIPreferencesStandIn>();
  DemoRun::Scene scene;
  scene.id = "grid";
  LibraryUIState::Inputs inputs;
  if (c.given) inputs.preferences = given;
  if (c.user) inputs.userPreferences = user;
  // Having a scene at all is what marks a demo run here; the row decides between a scene and none.
  inputs.demo = std::make_shared<FixedDemoRun>(c.demoScene ? std::optional(scene) : std::nullopt);
  inputs.allGames = std::make_shared<AllGamesState>(
      AllGamesState::Choices{}, std::make_shared<LibraryCollections>(std::nullopt));
  inputs.previewTimer =
      std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>());
  LibraryUIState ui(std::move(inputs));

  // Stops the test before the pointer is used below. A window has preferences even when the caller
  // passes none.
  ASSERT_NE(ui.preferences(), nullptr);
  switch (c.expect) {
    case PreferencesCase::Expect::given:
      EXPECT_EQ(ui.preferences(), given);
      break;
    case PreferencesCase::Expect::user:
      EXPECT_EQ(ui.preferences(), user);
      break;
    case PreferencesCase::Expect::ownMemory:
      // Told apart by address from both objects made in this test. When the row passes no user
      // preferences, these exist all the same and must stay untouched.
      EXPECT_NE(ui.preferences(), given);
      EXPECT_NE(ui.preferences(), user);
      // Nothing the window writes reaches the player's preferences.
      ui.preferences()->dismissTip("ui.tip");
      EXPECT_FALSE(user->isTipDismissed("ui.tip"));
      break;
  }
}

// Preferences from the caller win, even in a demo scene and with the user's also on offer. Next
// come the user's, but only outside a demo scene. In a scene, or without any to use, the window
// makes its own in memory, so a demo leaves no trace in what the player has stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPreferences,
    ::testing::Values(
        PreferencesCase{"GivenOnes", true, false, true, PreferencesCase::Expect::given},
        PreferencesCase{"GivenOnesInADemoScene", true, true, true, PreferencesCase::Expect::given},
        PreferencesCase{"TheUsersOutsideADemoScene", false, false, true,
                        PreferencesCase::Expect::user},
        PreferencesCase{"OwnMemoryInADemoScene", false, true, true,
                        PreferencesCase::Expect::ownMemory},
        PreferencesCase{"OwnMemoryWithoutUserPreferences", false, false, false,
                        PreferencesCase::Expect::ownMemory}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WindowMaking, StartsHomeWithNothingOpenAndItsOwnObjects) {
  Window a;
  Window b;
  EXPECT_EQ(a.ui->route(), Route::home);
  EXPECT_FALSE(a.ui->paletteOpen());
  EXPECT_FALSE(a.ui->couchMode());
  EXPECT_EQ(a.ui->shownSheet(), std::nullopt);
  EXPECT_FALSE(a.ui->autoEnter().armed);
  // Two windows must not share a preview, or one would change the other's.
  EXPECT_NE(&a.ui->backdropPreview(), &b.ui->backdropPreview());
  // The collections are the object that was passed in, not a copy, which is how tests can read a
  // change through their own pointer.
  EXPECT_EQ(a.ui->allGames().collections(), a.collections);
}

TEST(WindowMaking, MakesItsOwnAllGamesStateOverTheSharedCollections) {
  const auto shared = std::make_shared<LibraryCollections>(std::nullopt);
  // Has to be in place before the state is made: given no allGames, the state builds its own over
  // the collections found through this holder.
  const auto scope = LibraryCollections::sharedHolder().override(shared);
  LibraryUIState::Inputs inputs;
  inputs.demo = std::make_shared<FixedDemoRun>();
  inputs.previewTimer =
      std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>());
  LibraryUIState ui(std::move(inputs));
  EXPECT_EQ(ui.allGames().collections(), shared);
  EXPECT_EQ(ui.allGames().query(), "");
  EXPECT_EQ(ui.allGames().tab(), AllGamesState::Tab::yourGames);
}

TEST(WindowMaking, NeedsAPreviewTimer) {
  LibraryUIState::Inputs inputs;
  inputs.allGames = std::make_shared<AllGamesState>(
      AllGamesState::Choices{}, std::make_shared<LibraryCollections>(std::nullopt));
  // The other inputs are filled in so that the missing timer is the only reason left to throw.
  inputs.demo = std::make_shared<FixedDemoRun>();
  EXPECT_THROW(LibraryUIState{std::move(inputs)}, std::invalid_argument);
}

// The app's commands, carried out on the real state.

struct CommandCase {
  const char* name;
  bool inCouch;
  // Sent through handleLibraryCommand rather than by calling the state, so a row covers the choice
  // of operation as well as its result.
  LibraryCommand command;
  std::optional<Sheet> shown;
  bool couchAfter;
  Route routeAfter;
  bool paletteAfter;
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, ReachTheWindowsState) {
  const CommandCase& c = GetParam();
  Window window(Route::home);
  if (c.inCouch) window.ui->enterCouchMode();
  // The route starts at home and the palette closed, so for the last two checks a changed value
  // comes from this command or from entering couch mode.
  handleLibraryCommand(*window.ui, c.command);
  EXPECT_EQ(window.ui->shownSheet(), c.shown);
  EXPECT_EQ(window.ui->couchMode(), c.couchAfter);
  EXPECT_EQ(window.ui->route(), c.routeAfter);
  EXPECT_EQ(window.ui->paletteOpen(), c.paletteAfter);
}

using Kind = LibraryCommand::Kind;

// Rows that start in couch mode show which commands leave it. Find has to leave before it can open
// the palette, since couch mode refuses it; search stays in the mode and so opens nothing. The
// couch mode command turns it off when it is on. A report without a game opens the list of games
// to report, and a save backup without a game covers them all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Commands,
    ::testing::Values(
        CommandCase{"AddGameOpensTheChooser", false, LibraryCommand::of(Kind::addGame), addGame(),
                    false, Route::home, false},
        CommandCase{"GameSettings", false, LibraryCommand::gameSettings("g"), settings("g"), false,
                    Route::home, false},
        CommandCase{"ReportGameOpensAnEmptyReport", true, LibraryCommand::reportGame("g"),
                    runReport("g", std::nullopt, "", false), false, Route::home, false},
        CommandCase{"ReportGames", false, LibraryCommand::reportGame(std::nullopt),
                    Sheet{Sheet::ReportGames{}}, false, Route::home, false},
        CommandCase{"BackUpSavesOfEveryGame", true, LibraryCommand::of(Kind::backUpSaves),
                    palette({PaletteSheet::SaveBackup{std::nullopt}}), false, Route::home, false},
        CommandCase{"CheckGame", true, LibraryCommand::of(Kind::checkGame), gameCheck(std::nullopt),
                    false, Route::home, false},
        CommandCase{"WhatsNew", false, LibraryCommand::of(Kind::whatsNew), Sheet{Sheet::WhatsNew{}},
                    false, Route::home, false},
        CommandCase{"Vote", true, LibraryCommand::of(Kind::vote), vote(), false, Route::home,
                    false},
        CommandCase{"AllGames", true, LibraryCommand::of(Kind::allGames), std::nullopt, false,
                    Route::allGames, false},
        CommandCase{"FindLeavesCouchModeForThePalette", true, LibraryCommand::of(Kind::find),
                    std::nullopt, false, Route::home, true},
        CommandCase{"SearchInCouchModeDoesNothing", true, LibraryCommand::of(Kind::search),
                    std::nullopt, true, Route::home, false},
        CommandCase{"CouchModeToggles", true, LibraryCommand::of(Kind::couchMode), std::nullopt,
                    false, Route::home, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandsInCouchMode, GameSettingsOpenTheCouchPanelOnItsFirstRow) {
  Window window;
  window.ui->enterCouchMode();
  handleLibraryCommand(*window.ui, LibraryCommand::gameSettings("g"));
  // Outside couch mode the same command opens a sheet. Here it opens the couch panel at row 0, and
  // the mode stays on.
  EXPECT_EQ(window.ui->couchPanel(), CouchPanel::settings("g", 0));
  EXPECT_EQ(window.ui->shownSheet(), std::nullopt);
  EXPECT_TRUE(window.ui->couchMode());
}

TEST(CommandsInCouchMode, AddToCollectionLeavesCouchModeAndPicks) {
  Window window;
  window.ui->enterCouchMode();
  handleLibraryCommand(*window.ui, LibraryCommand::addToCollection("g"));
  EXPECT_FALSE(window.ui->couchMode());
  // The pick is left on the collections object that the window and the test share, not in the
  // window's own state.
  EXPECT_EQ(window.collections->picking, CollectionPick{"g"});
}

TEST(CommandsOverABusyAddGameSheet, WaitBehindIt) {
  Window window;
  handleLibraryCommand(*window.ui, LibraryCommand::of(Kind::addGame));
  window.ui->setAddGameBusy(true);
  // Commands go through the same queue as direct calls, so this sheet waits behind the busy
  // add-game sheet instead of replacing it.
  handleLibraryCommand(*window.ui, LibraryCommand::of(Kind::whatsNew));
  EXPECT_EQ(window.ui->shownSheet(), addGame());
  EXPECT_EQ(window.ui->waitingSheet(), Sheet{Sheet::WhatsNew{}});
}

}  // namespace
}  // namespace ombrel
