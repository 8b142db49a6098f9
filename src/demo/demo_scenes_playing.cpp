/*
 * Follows a play through its stages, one state for each. launching() and DemoPage::playingState()
 * give the stages up to and during the play, played() ends it, and afterShortPlay() adds the
 * page's facts about the run. played() and context() place the end 4 s before the demo clock, and
 * build() repeats that number in its run questions, so the three have to change together.
 * playing() builds the list on its first call and returns copies of it afterwards.
 */
#include <string>
#include <vector>

#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/game_settings_fixtures.h"
#include "demo/page_scene_window.h"
#include "model/run_settings_summary.h"

// One play of Overwatch from the moment its window is awaited, through the first minutes and
// the battery offer, to what the page shows after it, and the first short play of an added game.
namespace ombrel {

namespace {

using DemoPage::before;
using DemoPage::edit;

constexpr const char* overwatch = "overwatch-2";
constexpr const char* citadelID = "user:5b1e7c2a-0000-4000-8000-00000000c0a1";
constexpr const char* citadelTitle = "Northern Citadel";

// Filled while the program starts, in no fixed order against the globals of other source files.
// Code that runs in such a global's initialiser must therefore not ask for these scenes.
const std::vector<LaunchProgress::Step> battlenetSteps{
    LaunchProgress::Step::preparingShaders(), LaunchProgress::Step::openingStore(Store::battlenet),
    LaunchProgress::Step::startingGame()};

// The last step, 23 s in, with the request sent and the store open, so only the window is awaited.
// Both launch-window and the landing of launch-landed use it, and so show the same launch.
LaunchProgress windowProgress() {
  LaunchProgress progress =
      DemoPage::progress(battlenetSteps, LaunchProgress::Step::startingGame(), 23);
  progress.requestSent = true;
  progress.storeOpen = true;
  progress.waitingForWindow = true;
  return progress;
}

ViewState launching(LaunchProgress progress) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = overwatch;
  edit(state, overwatch, [&](GameItem& game) {
    // Moving out of the captured progress works because edit() calls the change at most once.
    game.state = GameState::starting(std::move(progress));
    game.primary = PrimaryAction::disabled(localized("Starting…"));
  });
  return state;
}

GameItem citadelGame() {
  GameItem game;
  game.id = citadelID;
  game.title = citadelTitle;
  game.number = DemoFixtures::nextGameNumber();
  game.origin = Origin::added;
  game.support = DemoFixtures::compatLabel(CompatVerdict::unknown, {}, false);
  game.art = GameItem::Art::label();
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  // In seconds, and equal to the 4 minutes that build() gives its only session (4 * 60 = 240), as
  // fits a first play.
  game.playtime = 240;
  game.labelRows = DemoFixtures::labelRows(game, false);
  std::erase_if(game.labelRows,
                [](const LabelRow& row) { return row.label == localized("Renderer"); });
  return game;
}

// Just after a session of this game ended: nothing plays any more.
void played(ViewState& state, const std::string& gameID, double minutes) {
  // Every playing game is stopped, not just the one named, so another game at play in the base
  // state does not stay so beside the session's end.
  for (GameItem& game : state.games.edit()) {
    if (!game.state.is<GameState::Playing>()) continue;
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
  }
  // lastPlayed is set before the label rows are made, because labelRows is given the game itself.
  // Its second argument is true for Overwatch alone.
  edit(state, gameID, [&](GameItem& game) {
    game.lastPlayed = before(4);
    game.labelRows = DemoFixtures::labelRows(game, gameID == overwatch);
  });
  // Minutes become seconds here: 72 gives 4320. No report is offered unless the caller turns that
  // on afterwards.
  state.sessionEnd =
      SessionEnd{.gameID = gameID, .played = minutes * 60, .ended = before(4), .offersReport = false};
}

// The Overwatch play ran on a newer engine than the base state's; the added game's on that one.
RunContext context(std::string gameID, std::string title, double minutes, bool firstSession) {
  // Worked out before gameID is moved into the result; comparing it afterwards would read a
  // moved-from string. For the same reason catalogID below is made from the constant, not from
  // gameID.
  const bool catalogue = gameID == overwatch;
  // The start leaves room for the 4 s since the end: 72 minutes give 72 * 60 + 4 = 4324 s before
  // the demo clock, so the run lasts 4320 s, the length its question states.
  return RunContext{.gameID = std::move(gameID),
                    .steamAppID = std::nullopt,
                    .started = before(minutes * 60 + 4),
                    .title = std::move(title),
                    .catalogID = catalogue ? std::optional<std::string>(overwatch) : std::nullopt,
                    .engine = catalogue ? "ombrel-20261015.6" : "ombrel-20261007.4",
                    .appVersion = "1.0.0",
                    .mac = "AMD Ryzen 7 7840U, 32 GB",
                    .macOS = "Debian 12",
                    // The Overwatch play ran with the fixture game's settings.
                    .settings = catalogue
                                    ? RunSettingsSummary::lines(GameSettingsFixtures::snapshot())
                                    : std::vector<std::string>{},
                    .firstSession = firstSession,
                    .conditions = {}};
}

ViewState afterShortPlay(double minutes) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = overwatch;
  // The same minutes go to played() and to lastRun(), so the session's end and the page's last run
  // agree on the length: 8 minutes are 480 s in both.
  played(state, overwatch, minutes);
  state.gamePages[overwatch] = GamePageFacts::make(
      overwatch, ShaderStatus::ready(20029),
      DemoPage::lastRun(DemoPage::overwatchFrames(), 0, minutes));
  return state;
}

std::vector<DemoScene> build() {
  const auto library = [](std::string id, ViewState state) {
    return DemoPage::scene(std::move(id), std::move(state));
  };
  std::vector<DemoScene> scenes;
  // One place for each scene added below; a wrong number would cost no more than a reallocation.
  scenes.reserve(10);
  scenes.push_back(library("launch-window", launching(windowProgress())));
  {
    // The home holds the finished launch over the game that has just come up.
    ViewState state = DemoPage::playingState(0);
    // Made through PageSceneWindow directly, since DemoPage::scene has no parameter for a landing.
    // It reads the state, which is moved away only when the scene is planned.
    DemoRootKind landed = PageSceneWindow::root(
        state, PageSceneOpening{.route = LibraryUIState::Route::home,
                                .query = {},
                                .landing = LaunchLanding{overwatch, windowProgress()}});
    scenes.push_back(DemoScenes::planned("launch-landed", DemoScene::defaultSize,
                                         std::move(landed), std::move(state)));
  }
  // With 0 minutes the game has been playing for 20 s, which is still within the first minute.
  scenes.push_back(library("playing-first-minute", DemoPage::playingState(0)));
  {
    // Nine seconds in and still opening the store, so the battery tip appears before the game has
    // started.
    LaunchProgress progress =
        DemoPage::progress(battlenetSteps, LaunchProgress::Step::openingStore(Store::battlenet), 9);
    ViewState state = launching(std::move(progress));
    state.batteryTip = BatteryTip{.gameID = overwatch, .applied = false};
    scenes.push_back(library("launch-battery", std::move(state)));
  }
  // The two tuples must have the same type for the braced list to compile, so the minutes are
  // written as doubles in both. The plays began 200 s and 260 s before the demo clock.
  for (const auto& [id, minutes, applied] :
       {std::tuple{"playing-battery", 3.0, false}, std::tuple{"playing-battery-done", 4.0, true}}) {
    ViewState state = DemoPage::playingState(minutes);
    state.batteryTip = BatteryTip{.gameID = overwatch, .applied = applied};
    scenes.push_back(library(id, std::move(state)));
  }
  {
    ViewState state = DemoFixtures::baseState();
    state.selectedID = overwatch;
    played(state, overwatch, 72);
    // played is the 72 minutes passed to context(), in seconds; change them together.
    state.runQuestion = RunQuestion{.context = context(overwatch, "Overwatch", 72, false),
                                    .played = 4320,
                                    .ended = before(4)};
    scenes.push_back(library("played-question", std::move(state)));
  }
  scenes.push_back(library("played-short", afterShortPlay(8)));
  {
    ViewState state = DemoFixtures::baseState();
    state.selectedID = citadelID;
    // The game has to be in the list before played() runs, because edit() passes over an id it
    // cannot find.
    state.games.push_back(citadelGame());
    played(state, citadelID, 4);
    // There is no last run to give for this game, so the facts hold just its shader status.
    state.gamePages[citadelID] =
        GamePageFacts::make(citadelID, ShaderStatus::ready(1204), std::nullopt);
    state.runQuestion = RunQuestion{
        .context = context(citadelID, citadelTitle, 4, true), .played = 240, .ended = before(4)};
    scenes.push_back(library("played-short-first", std::move(state)));
  }
  {
    ViewState state = afterShortPlay(4);
    // sessionEnd may be dereferenced here because afterShortPlay() has set it through played().
    state.sessionEnd->offersReport = true;
    scenes.push_back(library("played-short-report", std::move(state)));
  }
  return scenes;
}

}  // namespace

std::vector<DemoScene> DemoScenes::playing() {
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
