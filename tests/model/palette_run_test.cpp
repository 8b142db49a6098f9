#include "model/palette_run.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "compat/game_page_facts.h"
#include "model/ports/settings_router.h"
#include "palette_fixtures.h"
#include "support/palette_calls.h"

namespace ombrel::testing {
namespace {

using A = PaletteAction::Kind;

// The settings router the window would have, telling what the palette asked of it.
class RecordingRouter final : public SettingsRouter {
 public:
  // Takes the list by reference, so router calls land between the other recorded calls in the
  // order they happen.
  explicit RecordingRouter(Calls& calls) : calls_(calls) {}
  std::optional<SettingsPane> pane() const override { return places_.pane(); }
  void setPane(SettingsPane pane) override {
    // Records the request, then forwards it to a real router, so a test can check both the call
    // and the pane that ends up open.
    calls_.push_back("router.pane " + std::string(rawValue(pane)));
    places_.setPane(pane);
  }
  void show(const SettingsRow& row) override {
    calls_.push_back("router.show " + std::string(rawValue(row)));
    places_.show(row);
  }
  std::optional<SettingsPane> paneFor(const SettingsRow& row) const override {
    // While misplaced is empty this comparison is false for every row, and the real router
    // answers. Once set, that one row is reported under the about pane.
    if (row == misplaced) return SettingsPane::about;
    return places_.paneFor(row);
  }
  // A row the window has moved to another pane.
  std::optional<SettingsRow> misplaced;

 private:
  Calls& calls_;
  LiveSettingsRouter places_;
};

// Joins the router to the inherited call list. The base, and with it calls, is constructed before
// the router member, so the reference handed over here is already valid.
class RecordingTargets final : public PaletteCallRecorder {
 public:
  RecordingRouter router{calls};

  SettingsRouter& settingsRouter() override { return router; }
};

// Builds the expected text for a library command from the number of its enum value, plus the id if
// there is one: with "g1" it ends in " g1", without an id it stops after the number. Taking the
// number from the enum means reordering the enum does not break the expectations.
std::string handled(LibraryCommand::Kind kind, std::optional<std::string> id = std::nullopt) {
  std::string text = "handle " + std::to_string(static_cast<int>(kind));
  if (id) text += " " + *id;
  return text;
}

// Ignores the range it is given and picks index 0, so a draw takes the first candidate.
Palette::RandomSource firstDraw() {
  return [](std::size_t) { return std::size_t{0}; };
}

// Both games are installed and playable, but only g1 has playtime, and g1 is selected. The tables
// depend on this difference: reporting a game picks up g1, while the surprise action lands on g2
// even though g1 comes first in the list.
ViewState sampleState() {
  ViewState state;
  GameItem played = paletteGame("g1", "Quiet Harbor");
  played.playtime = 90;
  state.games = {played, paletteGame("g2", "Open Road")};
  state.selectedID = "g1";
  return state;
}

// An absent demo value and an empty one mean different things: leaving it out expects the live
// calls again, while Calls{} expects a demo model to do nothing.
struct RunCase {
  const char* name;
  PaletteAction action;
  Calls live;
  // What a demo model does; the same as live when absent.
  std::optional<Calls> demo{};
};

class PaletteRuns : public ::testing::TestWithParam<RunCase> {};

// Each mode gets its own recorder, so calls from the live run cannot leak into the demo
// comparison. The demo flag has to be set before the run that is meant to see it.
TEST_P(PaletteRuns, CallWhatTheActionNames) {
  const ViewState state = sampleState();
  RecordingTargets live;
  Palette::run(GetParam().action, state, live, firstDraw());
  EXPECT_EQ(live.calls, GetParam().live);
  RecordingTargets demo;
  demo.demo = true;
  Palette::run(GetParam().action, state, demo, firstDraw());
  EXPECT_EQ(demo.calls, GetParam().demo.value_or(GetParam().live)) << "demo model";
}

using C = LibraryCommand::Kind;

// The name of each case becomes part of the test name, so it must be unique and use only letters,
// digits or underscores. Some rows fix an order, such as focusing the setting before opening the
// game's settings, or refreshing saves before backing them up. Others cover ids that match
// nothing: stopping "gone" still goes through with an empty title, and controller 7, which is not
// connected, ends in the general pane just like no controller at all.
INSTANTIATE_TEST_SUITE_P(
    Table, PaletteRuns,
    ::testing::Values(
        RunCase{"Play", PaletteAction::forGame(A::play, "g2"), {"play g2"}},
        RunCase{"TryAnyway", PaletteAction::forGame(A::tryAnyway, "g2"), {"play g2"}},
        RunCase{"GameSettings",
                PaletteAction::forGame(A::gameSettings, "g1"),
                {handled(C::gameSettings, "g1")}},
        RunCase{"GameSettingFocusesFirst",
                PaletteAction::gameSetting("g1", GameSettingKey::voice),
                {"focus voice", handled(C::gameSettings, "g1")}},
        RunCase{"SettingsPane",
                PaletteAction::settingsPane(SettingsPane::engine),
                {"router.pane engine", "openSettings"},
                Calls{}},
        RunCase{"CouchMode", PaletteAction::of(A::couchMode), {handled(C::couchMode)}},
        RunCase{"PlayOnTV", PaletteAction::of(A::playOnTV), {"playOnTV"}},
        RunCase{
            "CheckForUpdates", PaletteAction::of(A::checkForUpdates), {"checkForUpdates"}, Calls{}},
        RunCase{"Help", PaletteAction::of(A::help), {"help"}},
        RunCase{"AddGame", PaletteAction::of(A::addGame), {handled(C::addGame)}},
        RunCase{"ReportGames", PaletteAction::of(A::reportGames), {handled(C::reportGames)}},
        RunCase{"Vote", PaletteAction::of(A::vote), {handled(C::vote)}},
        RunCase{
            "ExportDiagnostics", PaletteAction::of(A::exportDiagnostics), {"exportDiagnostics"}},
        RunCase{"SurpriseShowsWithoutStarting",
                PaletteAction::of(A::surprise),
                {"select g2", "goHome"}},
        RunCase{"Home", PaletteAction::of(A::home), {handled(C::home)}},
        RunCase{"AllGames", PaletteAction::of(A::allGames), {handled(C::allGames)}},
        RunCase{"YourWeek", PaletteAction::of(A::yourWeek), {"week"}},
        RunCase{"TestWithoutControllerOpensGeneral",
                PaletteAction::testController(std::nullopt),
                {"router.pane general", "openSettings"},
                Calls{}},
        RunCase{"TestOfAGoneController",
                PaletteAction::testController(7),
                {"router.pane general", "openSettings"},
                Calls{}},
        RunCase{"Favorite", PaletteAction::forGame(A::favorite, "g1"), {"favorite g1"}},
        RunCase{"AddToCollection",
                PaletteAction::forGame(A::addToCollection, "g1"),
                {handled(C::addToCollection, "g1")}},
        RunCase{"AddToApplications",
                PaletteAction::forGame(A::addToApplications, "g1"),
                {"addShortcut g1"}},
        RunCase{"RemoveFromApplications",
                PaletteAction::forGame(A::removeFromApplications, "g1"),
                {"removeShortcut g1"}},
        RunCase{"PerformanceSummary",
                PaletteAction::forGame(A::performanceSummary, "g1"),
                {"performance g1"}},
        RunCase{"ScreenshotsWithoutFactsDoNothing",
                PaletteAction::forGame(A::showScreenshots, "g1"),
                {}},
        RunCase{
            "ShowInFinder", PaletteAction::forGame(A::showInFinder, "g1"), {"reveal g1"}, Calls{}},
        RunCase{"ShowLogs", PaletteAction::of(A::showLogs), {"showLogs"}, Calls{}},
        RunCase{"OpenStore", PaletteAction::openStore(Store::gog), {"openStore gog"}},
        RunCase{
            "ReportHowItRuns", PaletteAction::forGame(A::reportHowItRuns, "g1"), {"runReport g1"}},
        RunCase{"StopLooksTheTitleUp",
                PaletteAction::forGame(A::stop, "g1"),
                {"stop g1 'Quiet Harbor'"}},
        RunCase{
            "StopOfAGoneGameHasNoTitle", PaletteAction::forGame(A::stop, "gone"), {"stop gone ''"}},
        RunCase{"Remove", PaletteAction::forGame(A::remove, "g2"), {"remove g2 'Open Road'"}},
        RunCase{"WhatsNewWithoutNotesOpensTheChangelog",
                PaletteAction::of(A::whatsNew),
                {"changelog"},
                Calls{}},
        RunCase{"ReportGameTakesThePlayedSelection",
                PaletteAction::of(A::reportGame),
                {handled(C::reportGame, "g1")}},
        RunCase{"ContactSupport", PaletteAction::of(A::contactSupport), {"contactSupport"}},
        RunCase{
            "SupportWebsite", PaletteAction::of(A::supportWebsite), {"supportWebsite"}, Calls{}},
        RunCase{"WhatRuns", PaletteAction::of(A::whatRuns), {"gamesPage"}, Calls{}},
        RunCase{"CheckGame", PaletteAction::of(A::checkGame), {"gameCheck"}},
        RunCase{"BackUpEverySave",
                PaletteAction::backUpSaves(std::nullopt),
                {"refreshSaves", "saveBackup all"}},
        RunCase{
            "BackUpOneGame", PaletteAction::backUpSaves("g1"), {"refreshSaves", "saveBackup g1"}},
        RunCase{"ShowAllMatches", PaletteAction::of(A::showAllMatches), {"showAllGames"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Whether a chat address exists depends on the build, so the live expectation branches on the
// first character of the constant. A demo model stays silent either way.
TEST(PaletteRun, DiscordOpensTheCommunityChatWhenTheBuildHasOne) {
  RecordingTargets targets;
  Palette::run(PaletteAction::of(A::discord), ViewState{}, targets, firstDraw());
  if (*Brand::communityChat == '\0')
    EXPECT_TRUE(targets.calls.empty());
  else
    EXPECT_EQ(targets.calls, Calls{"browse " + std::string(Brand::communityChat)});
  RecordingTargets demo;
  demo.demo = true;
  Palette::run(PaletteAction::of(A::discord), ViewState{}, demo, firstDraw());
  EXPECT_TRUE(demo.calls.empty());
}

TEST(PaletteRun, AConnectedControllerGetsItsTestSheet) {
  RecordingTargets targets;
  // The id must be in this list for the test sheet to open; otherwise the action falls back to the
  // general settings pane, as the table shows.
  targets.connected = {3};
  Palette::run(PaletteAction::testController(3), ViewState{}, targets, firstDraw());
  EXPECT_EQ(targets.calls, Calls{"controllerTest 3"});
}

TEST(PaletteRun, WhatsNewWithNotesShowsTheSheet) {
  ViewState state;
  WhatsNew notes;
  notes.version = "1.2";
  // One section with one entry gives the notes some content. With no notes in the state, the same
  // action opens the changelog instead.
  notes.notes.sections = {{ReleaseNotes::Section::Kind::fresh, "New", {"Faster"}}};
  state.whatsNew = notes;
  RecordingTargets targets;
  Palette::run(PaletteAction::of(A::whatsNew), state, targets, firstDraw());
  EXPECT_EQ(targets.calls, Calls{handled(C::whatsNew)});
}

TEST(PaletteRun, ReportGameWithoutAPlayedSelectionAsksAboutEveryGame) {
  ViewState state = sampleState();
  // g2 is selected but has no playtime, so the command goes out without an id. With g1 selected,
  // the table expects the id to be passed along.
  state.selectedID = "g2";
  RecordingTargets targets;
  Palette::run(PaletteAction::of(A::reportGame), state, targets, firstDraw());
  EXPECT_EQ(targets.calls, Calls{handled(C::reportGame)});
}

// The only game is a catalog entry to install, leaving no candidate to draw. The empty list also
// shows that the palette does not go home in that case.
TEST(PaletteRun, SurpriseWithNothingPlayableDoesNothing) {
  ViewState state;
  state.games = {paletteGame("c", "Catalog", false)};
  RecordingTargets targets;
  Palette::run(PaletteAction::of(A::surprise), state, targets, firstDraw());
  EXPECT_TRUE(targets.calls.empty());
}

// The sheet needs the facts stored under the game's own id. The expected text combines the title
// from the game list with the number of screenshots, here two; without facts the table expects no
// call.
TEST(PaletteRun, ScreenshotsOfASteamGameShowTheSheet) {
  ViewState state = sampleState();
  state.games.edit()[0].store = Store::steam;
  GamePageFacts facts;
  facts.gameID = "g1";
  facts.screenshots = {GamePageScreenshot{"/a.jpg", std::nullopt, {}},
                       GamePageScreenshot{"/b.jpg", std::nullopt, {}}};
  state.gamePages["g1"] = facts;
  RecordingTargets targets;
  Palette::run(PaletteAction::forGame(A::showScreenshots, "g1"), state, targets, firstDraw());
  EXPECT_EQ(targets.calls, Calls{"screenshots 'Quiet Harbor' 2"});
}

// The calls apply to a live model; the test itself expects none from a demo model.
struct RowCase {
  PaletteSetting setting;
  Calls calls;
};

class SettingRowRuns : public ::testing::TestWithParam<RowCase> {};

TEST_P(SettingRowRuns, MarkTheRowWhereThePaneHoldsIt) {
  RecordingTargets targets;
  Palette::run(PaletteAction::settingRow(GetParam().setting), ViewState{}, targets, firstDraw());
  EXPECT_EQ(targets.calls, GetParam().calls);
  RecordingTargets demo;
  demo.demo = true;
  Palette::run(PaletteAction::settingRow(GetParam().setting), ViewState{}, demo, firstDraw());
  EXPECT_TRUE(demo.calls.empty());
}

// The cases show both outcomes. The fullscreen size has a row to mark, so the router shows that
// row, while clips only opens the graphics pane. The test names come from the raw value of each
// setting, so a setting can appear only once.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingRowRuns,
    ::testing::Values(
        RowCase{PaletteSetting::fullscreenSize, {"router.show graphics", "openSettings"}},
        RowCase{PaletteSetting::clips, {"router.pane graphics", "openSettings"}},
        RowCase{PaletteSetting::status, {"router.pane support", "openSettings"}},
        RowCase{PaletteSetting::notifications, {"router.show notifications", "openSettings"}}),
    [](const auto& test) { return std::string(rawValue(test.param.setting)); });

// The router places the storage row under about while the setting belongs to games. On that
// disagreement the palette opens games by pane and marks no row.
TEST(PaletteRun, ARowTheWindowKeepsElsewhereOpensTheSettingsPaneUnmarked) {
  RecordingTargets targets;
  targets.router.misplaced = SettingsRow::storage;
  Palette::run(PaletteAction::settingRow(PaletteSetting::storage), ViewState{}, targets,
               firstDraw());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(targets.calls, (Calls{"router.pane games", "openSettings"}));
  EXPECT_EQ(targets.router.pane(), SettingsPane::games);
}

// The primary choice stops at selecting g2 and going home. No play call follows, even though the
// game could be started.
TEST(PaletteChoose, AGameRowClosesSelectsAndGoesHome) {
  const ViewState state = sampleState();
  const PaletteItem row = PaletteItem::game(state.games[1]);
  RecordingTargets targets;
  Palette::choose(row, Palette::Choice::primary, state, targets, firstDraw());
  EXPECT_EQ(targets.calls, (Calls{"closePalette", "select g2", "goHome"}));
}

TEST(PaletteChoose, TheAlternateGestureAlsoStartsAPlayableGame) {
  ViewState state = sampleState();
  RecordingTargets targets;
  Palette::choose(PaletteItem::game(state.games[1]), Palette::Choice::alternate, state, targets,
                  firstDraw());
  EXPECT_EQ(targets.calls, (Calls{"closePalette", "select g2", "goHome", "play g2"}));
  // Only the primary action changes; the game still counts as installed. That is enough to drop
  // the play call, so the primary action decides what can be started. The row is built again from
  // the edited game.
  state.games.edit()[1].primary = PrimaryAction::install();
  RecordingTargets notPlayable;
  Palette::choose(PaletteItem::game(state.games[1]), Palette::Choice::alternate, state, notPlayable,
                  firstDraw());
  EXPECT_EQ(notPlayable.calls, (Calls{"closePalette", "select g2", "goHome"}));
}

// Unlike the other rows chosen here, this one records no closePalette. The count of 4 does not
// appear in the call either.
TEST(PaletteChoose, ShowAllMatchesKeepsTheSearchText) {
  RecordingTargets targets;
  Palette::choose(PaletteItem::showAllMatches(4), Palette::Choice::primary, ViewState{}, targets,
                  firstDraw());
  EXPECT_EQ(targets.calls, Calls{"showAllGames"});
}

TEST(PaletteChoose, AnActionRowClosesThePaletteBeforeRunning) {
  const ViewState state = sampleState();
  const auto rows = Palette::actions(state, Palette::Context{});
  // The title is built from the brand name, so the lookup still works under another name. The
  // pointer leads into rows, which must stay alive until the choice is made.
  const PaletteItem* help = itemTitled(rows, std::string(Brand::name) + " Help");
  ASSERT_NE(help, nullptr);
  RecordingTargets targets;
  Palette::choose(*help, Palette::Choice::primary, state, targets, firstDraw());
  EXPECT_EQ(targets.calls, (Calls{"closePalette", "help"}));
}

}  // namespace
}  // namespace ombrel::testing
