/*
 * Builds the list of game-page scenes once and hands out copies of it. Each scene starts from its
 * own copy of the base fixtures, which small helpers then change: they select a game, add a
 * made-up one, put a game into a launch, or attach shader and last-run facts. The finished state
 * goes to DemoPage::scene or DemoScenes::planned. Label rows are computed from a game's fields, so
 * code that rebuilds them sets the fields first, and text written by hand into a row has to come
 * after the rebuild.
 */
#include <string>
#include <vector>

#include "compat/compat_db.h"
#include "compat/compat_labels.h"
#include "compat/game_page_facts.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_activity.h"
#include "demo/demo_scenes_page.h"
#include "demo/page_scene_window.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "model/ports/issue_catalog.h"

// The home topic: the game page in every state a game goes through, from a store not set up
// to playing, with the shader and last-run facts, and the crowded library.
namespace ombrel {

namespace {

using DemoPage::before;
using DemoPage::edit;

constexpr const char* overwatch = "overwatch-2";
// The base fixtures' Steam game that plays, downloads, is in CrossOver and is brought over.
constexpr const char* playingSteam = "hades";
constexpr const char* downloading = "cyberpunk-2077";
constexpr const char* crossOver = "elden-ring";
constexpr const char* importing = "lanternfall";

// A game about to be played for the first time, with its labels for that.
void firstSession(GameItem& game) {
  game.playtime = 0;
  game.lastPlayed.reset();
  game.firstSession = true;
  // Comes last because the rows are computed from the game as it stands; built earlier they would
  // still reflect the old playtime and last-played date.
  game.labelRows = DemoFixtures::labelRows(game, true);
}
// The Steam game the waiting, attention and update scenes show.
constexpr const char* steamGame = "elden-ring";
constexpr const char* updatedGame = "diablo-iv";
constexpr const char* added = "added-copper-harbor";

// The texts are made on first use and live until the program ends, so the returned reference stays
// valid.
const IssueCatalog& issueCatalog() {
  static const IssueTexts catalogue;
  return catalogue;
}

StoreItem storeRow(Store store, StoreItem::State state) {
  return StoreItem{.store = store,
                   .state = std::move(state),
                   .signInNote = std::nullopt,
                   .signInBlocked = false,
                   .setUpBlockedBy = std::nullopt};
}

// Takes the state by value, so the caller's copy keeps its own selection. The id is not checked
// against the rows.
ViewState selected(ViewState state, const std::string& id) {
  state.selectedID = id;
  return state;
}

// Every game as before any store is set up.
void resetBeforeSetUp(ViewState& state) {
  for (GameItem& game : state.games.edit()) {
    game.inLibrary = false;
    game.crossOver.reset();
    game.playtime = 0;
    game.lastPlayed.reset();
    game.firstSession = true;
    // A game from a store asks for that store to be set up first; one without a store has nothing
    // to wait for and offers the install directly.
    if (game.store) {
      game.state = GameState::storeNotSetUp(*game.store);
      game.primary = PrimaryAction::setUpStore(*game.store);
    } else {
      game.state = GameState::notInstalled();
      game.primary = PrimaryAction::install();
    }
    game.labelRows = DemoFixtures::labelRows(game, true);
  }
}

// Varies one shared setup item: withDetail keeps or drops its detail text, and cancellable
// overrides whatever the item came with.
ActivityItem steamSetup(bool withDetail, bool cancellable) {
  ActivityItem item = DemoScenes::steamSetupItem();
  if (!withDetail) item.detail.reset();
  item.cancellable = cancellable;
  return item;
}

// The made-up installed game that several scenes build on. Its id is the one withGame selects, so
// callers may change the title, store or state but have to keep the id.
GameItem copperHarbor(GameItem::Support support) {
  GameItem game;
  game.id = added;
  game.title = "Copper Harbor";
  game.origin = Origin::added;
  game.support = std::move(support);
  game.art = GameItem::Art::label();
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  game.playtime = 7200;
  game.lastPlayed = before(10800);
  game.labelRows = DemoFixtures::labelRows(game, false);
  // Replaces the computed text of the first row, so labelRows must have returned at least one. A
  // later rebuild of the rows drops this text again.
  game.labelRows.front().value = "DirectX 11 → Wine’s OpenGL renderer";
  return game;
}

// A DirectX-12-only variant of the added game whose tag, line and renderer text come from the real
// label code rather than from fixed strings. It keeps the id "added-copper-harbor" although the
// title and store change, which is what lets withGame select it.
GameItem northernCitadel(const EngineFeatures& features, bool defaultDirectX12) {
  CompatReport report;
  report.verdict = CompatVerdict::notYet;
  report.confidence = CompatConfidence::low;
  report.apis = {GraphicsAPI::d3d12};
  report.dx12Only = true;
  // Only the by-default case carries scan evidence, a scanner version and a program key; the other
  // two DirectX 12 scenes leave these fields as a new report has them.
  if (defaultDirectX12) {
    report.evidence = {"imports d3d12.dll", "imports dxgi.dll", "d3d12.dll is its only renderer"};
    report.scannerVersion = CompatDB::bundled().scannerVersion();
    report.programKey = "24705561|1790386172";
  }
  // An empty database entry is passed, so the label rests on the report, the engine features and
  // the default flag alone.
  const CompatLabel label =
      CompatLabels::label(report, CompatDB::Entry{}, features, defaultDirectX12);
  GameItem game = copperHarbor(
      GameItem::Compat{.tag = label.tag, .line = label.line, .blocksPlay = label.blocksPlay});
  game.title = "Northern Citadel: The Long Road Home";
  game.origin = Origin::steam;
  game.store = Store::steam;
  // The rows made by copperHarbor describe the game before its store and title changed, and their
  // first row names DirectX 11. They are rebuilt here, and the first row then takes the renderer
  // line for this report, or the fixed text when there is none.
  game.labelRows = DemoFixtures::labelRows(game, false);
  game.labelRows.front().value =
      CompatLabels::rendererLine(report, features).value_or("DirectX 12 · not yet");
  return game;
}

// Appends the game to a copy of the rows and puts the whole list back. The selection is set to the
// constant id, not to game.id, so a game with another id would be added but not selected.
ViewState withGame(ViewState state, GameItem game) {
  std::vector<GameItem> rows = state.games.rows();
  rows.push_back(std::move(game));
  state.games = std::move(rows);
  state.selectedID = added;
  return state;
}

// Compares with the localized label, so the row is found in whichever language the rows were built
// in. Rows without a match come back unchanged.
std::vector<LabelRow> withoutRenderer(std::vector<LabelRow> rows) {
  std::erase_if(rows, [](const LabelRow& row) { return row.label == localized("Renderer"); });
  return rows;
}

// Both cases are in the missing state and differ in what the player can do: with the drive
// unplugged, Play is shown disabled beside the drive's name, while a folder that is gone offers to
// locate the game.
ViewState addedGameMissing(bool driveNotConnected) {
  GameItem game = copperHarbor(DemoFixtures::compatLabel(CompatVerdict::shouldRun,
                                                         {GraphicsAPI::d3d11}, false));
  if (driveNotConnected) {
    game.origin = Origin::steam;
    game.store = Store::steam;
    game.primary = PrimaryAction::disabled(localized("Play"));
    game.driveNotConnected = "Games SSD";
  } else {
    game.primary = PrimaryAction::locate();
  }
  game.state = GameState::missing();
  // This rebuild also discards the renderer text that copperHarbor wrote by hand, so the first row
  // shows what is computed for the missing game.
  game.labelRows = DemoFixtures::labelRows(game, false);
  return withGame(DemoFixtures::baseState(), std::move(game));
}

// Battle.net launches go through three steps, with the shaders before the store. Both lists are
// set up during static initialization, so home() must not be called before this file's globals
// exist.
const std::vector<LaunchProgress::Step> battlenetSteps{
    LaunchProgress::Step::preparingShaders(), LaunchProgress::Step::openingStore(Store::battlenet),
    LaunchProgress::Step::startingGame()};
// The Steam list has no shader step, so a progress built on it should name only one of these two
// steps.
const std::vector<LaunchProgress::Step> steamSteps{
    LaunchProgress::Step::openingStore(Store::steam), LaunchProgress::Step::startingGame()};

// Puts a game of the base fixtures into the starting state with its button disabled. The labels
// are left alone; a scene that needs first-session labels applies firstSession afterwards.
ViewState launching(const char* id, LaunchProgress progress) {
  ViewState state = selected(DemoFixtures::baseState(), id);
  edit(state, id, [&](GameItem& game) {
    // progress is moved out inside the callback, so the callback may run only once per call of
    // launching.
    game.state = GameState::starting(std::move(progress));
    game.primary = PrimaryAction::disabled(localized("Starting…"));
  });
  return state;
}

// Stores the facts under the game's id, replacing an entry already there. The id should be the
// selected game's, or the page on show has no use for them.
ViewState withPage(ViewState state, const char* id, ShaderStatus shaders,
                   std::optional<LastRun> lastRun) {
  state.gamePages[id] = GamePageFacts::make(id, shaders, std::move(lastRun));
  return state;
}

// Both times are seconds before the fixtures' present, so startAgo has to be the larger. With
// 84240 and 72000 the session lasted 12240 seconds, or 3 hours 24 minutes, and ended 20 hours ago.
LastRun lastRunBetween(double startAgo, double endAgo, std::optional<FrameSummary> frames) {
  return LastRun{.started = before(startAgo),
                 .ended = before(endAgo),
                 .frames = std::move(frames),
                 .engine = std::nullopt};
}

std::vector<DemoScene> build() {
  const auto library = [](std::string id, ViewState state,
                          DemoScene::Size size = DemoScene::defaultSize) {
    return DemoPage::scene(std::move(id), std::move(state), size);
  };
  const auto base = [] { return DemoFixtures::baseState(); };
  std::vector<DemoScene> scenes;

  scenes.push_back(library("home-overwatch", selected(base(), overwatch)));
  {
    ViewState state = selected(base(), overwatch);
    // The game keeps its state and button from the fixtures; only the play history, the
    // first-session flag and the labels change.
    edit(state, overwatch, firstSession);
    scenes.push_back(library("home-overwatch-first-session", std::move(state)));
  }
  {
    ViewState state = base();
    state.selectedID.reset();
    state.stores = {storeRow(Store::battlenet, StoreItem::State::notSetUp()),
                    storeRow(Store::steam, StoreItem::State::notSetUp())};
    resetBeforeSetUp(state);
    // resetBeforeSetUp clears the CrossOver data of each game but not this total, so it is zeroed
    // here to agree with the rows.
    state.crossOverCount = 0;
    scenes.push_back(library("home-fresh", std::move(state)));
  }
  {
    ViewState state = base();
    state.selectedID.reset();
    state.stores = {storeRow(Store::battlenet, StoreItem::State::ready()),
                    storeRow(Store::steam, StoreItem::State::ready())};
    // Unlike resetBeforeSetUp, this gives every game the install button, since a store that is
    // ready no longer needs setting up.
    for (GameItem& game : state.games.edit()) {
      game.inLibrary = false;
      game.crossOver.reset();
      game.playtime = 0;
      game.lastPlayed.reset();
      game.firstSession = true;
      game.state = GameState::notInstalled();
      game.primary = PrimaryAction::install();
      game.labelRows = DemoFixtures::labelRows(game, true);
    }
    state.crossOverCount = 0;
    scenes.push_back(library("home-stores-ready-empty", std::move(state)));
  }
  {
    ViewState state = base();
    state.selectedID.reset();
    state.stores = {storeRow(Store::steam, StoreItem::State::settingUp("setup-steam")),
                    storeRow(Store::battlenet, StoreItem::State::notSetUp())};
    state.activities = {steamSetup(true, true)};
    resetBeforeSetUp(state);
    state.crossOverCount = 0;
    scenes.push_back(library("home-setting-up-steam", std::move(state)));
  }
  {
    ViewState state = base();
    state.selectedID.reset();
    const Issue issue = DemoScenes::steamInstallIssue();
    // The store row refers to the issue by id only, so the same issue has to be put into
    // state.issues as well.
    state.stores = {storeRow(Store::steam, StoreItem::State::needsAttention(issue.id)),
                    storeRow(Store::battlenet, StoreItem::State::notSetUp())};
    state.issues = {issue};
    resetBeforeSetUp(state);
    state.crossOverCount = 0;
    scenes.push_back(library("home-setup-failed", std::move(state)));
  }
  {
    ViewState state = selected(base(), downloading);
    state.stores = {storeRow(Store::battlenet, StoreItem::State::ready()),
                    storeRow(Store::steam, StoreItem::State::notSetUp())};
    for (GameItem& game : state.games.edit()) {
      // Only Steam games change, as Battle.net is ready here. A game also found in CrossOver keeps
      // its playtime and library flag and shows as being there; the others are reset to never
      // played. Both kinds get the button that sets up Steam.
      if (game.store != Store::steam) continue;
      if (game.crossOver) {
        game.state = GameState::inCrossOver();
      } else {
        game.state = GameState::storeNotSetUp(Store::steam);
        game.inLibrary = false;
        game.playtime = 0;
        game.lastPlayed.reset();
        game.firstSession = true;
      }
      game.primary = PrimaryAction::setUpStore(Store::steam);
      game.labelRows = DemoFixtures::labelRows(game, true);
    }
    scenes.push_back(library("home-cs2-setup-steam", std::move(state)));
  }
  scenes.push_back(library("home-skyrim-in-crossover", selected(base(), crossOver)));
  scenes.push_back(library("home-downloading", selected(base(), downloading)));
  {
    ViewState state = selected(base(), importing);
    // The lookup gives null when the fixtures lack this id; the title then falls back to the id
    // itself.
    const GameItem* game = state.game(importing);
    state.activities = {ActivityItem{
        .id = std::string("import-") + importing,
        .scope = ActivityItem::Scope::game(importing),
        .title = AppModel::bringingOverTitle(game ? game->title : importing),
        .detail = std::nullopt,
        .fraction = 0.6,
        .cancellable = true,
        .startedAt = before(140),
        .action = std::nullopt,
        .finished = false,
        .kind = ActivityItem::Kind::bringingOver}};
    scenes.push_back(library("home-importing", std::move(state)));
  }
  {
    ViewState state = selected(base(), steamGame);
    state.stores = {storeRow(Store::battlenet, StoreItem::State::ready()),
                    storeRow(Store::steam, StoreItem::State::settingUp("setup-steam"))};
    // With neither detail nor cancel button, the setup appears in its plainest form while the game
    // below waits for it.
    state.activities = {steamSetup(false, false)};
    edit(state, steamGame, [](GameItem& game) {
      game.state = GameState::waitingForStore(Store::steam);
      game.primary = PrimaryAction::disabled(localized("Play"));
    });
    scenes.push_back(library("home-waiting-for-store", std::move(state)));
  }
  {
    GameItem game = copperHarbor(DemoFixtures::compatLabel(CompatVerdict::unknown, {}, false));
    // copperHarbor always writes a renderer into the first row, which would contradict a game
    // whose graphics API is unknown, so that row is taken out afterwards.
    game.labelRows = withoutRenderer(std::move(game.labelRows));
    scenes.push_back(library("home-added-untested", withGame(base(), std::move(game))));
  }
  {
    GameItem game = copperHarbor(GameItem::Compat{
        .tag = "Kernel anti-cheat · won't run",
        .line = "Uses a kernel anti-cheat, which needs the Windows kernel. No Wine engine can run it.",
        .blocksPlay = true});
    // copperHarbor gives the game a Play button, which has to go because this support value blocks
    // play.
    game.primary = PrimaryAction::none();
    scenes.push_back(library("home-notyet", withGame(base(), std::move(game))));
  }
  scenes.push_back(
      library("home-dx12", withGame(base(), northernCitadel(EngineFeatures::none(), false))));
  // Both scenes switch on the same experimental feature. The first pass makes
  // "home-dx12-experimental" and the second "home-dx12-default", where the default flag changes
  // the label and adds the evidence.
  for (const bool byDefault : {false, true}) {
    const EngineFeatures features{{std::string(EngineFeature::dxmtD3D12Experimental)}};
    ViewState state = base();
    // The state must carry the same features that northernCitadel uses for its label, or the page
    // and the game's row could disagree about the renderer.
    state.engine.labelFeatures = features;
    scenes.push_back(library(byDefault ? "home-dx12-default" : "home-dx12-experimental",
                             withGame(std::move(state), northernCitadel(features, byDefault))));
  }
  scenes.push_back(library("home-folder-missing", addedGameMissing(false)));
  scenes.push_back(library("home-drive-not-connected", addedGameMissing(true)));
  {
    ViewState state = selected(base(), steamGame);
    IssueContext context;
    const GameItem* game = state.game(steamGame);
    context.game = game ? game->title : steamGame;
    context.gameID = steamGame;
    context.store = Store::steam;
    Issue issue = issueCatalog().issue(IssueCode::gameClosedAtStart, std::nullopt, context);
    issue.log = "steam-client.log";
    // The callback reads issue.id by reference, so it has to run before the issue is moved into
    // the state below.
    edit(state, steamGame, [&](GameItem& row) {
      row.state = GameState::needsAttention(issue.id);
      row.labelRows = DemoFixtures::labelRows(row, false);
    });
    state.issues = {std::move(issue)};
    scenes.push_back(library("home-needs-attention", std::move(state)));
  }
  {
    ViewState state = selected(base(), overwatch);
    std::vector<GameItem> rows = state.games.rows();
    for (GameItem& game : DemoFixtures::manyGames()) rows.push_back(std::move(game));
    state.games = std::move(rows);
    scenes.push_back(library("home-100", std::move(state)));
  }

  // Launching, playing and the page's shader and last-run facts.
  {
    ViewState state = launching(
        overwatch, DemoPage::progress(battlenetSteps,
                                      LaunchProgress::Step::openingStore(Store::battlenet), 12));
    // Applied after launching, this changes the history and labels but leaves the starting state
    // and the disabled button in place.
    edit(state, overwatch, firstSession);
    scenes.push_back(library("launch-step2", std::move(state)));
  }
  scenes.push_back(library(
      "launch-warmup",
      launching(overwatch, DemoPage::progress(battlenetSteps,
                                              LaunchProgress::Step::preparingShaders(), 8))));
  {
    LaunchProgress progress =
        DemoPage::progress(battlenetSteps, LaunchProgress::Step::preparingShaders(), 18);
    progress.detail = "Preparing shaders after an update, 1,200 of 4,779";
    // The bar matches the numbers in the detail text: 1200.0 / 4779.0 is about 0.25. Written as
    // whole numbers the division would give 0.
    progress.fraction = 1200.0 / 4779.0;
    scenes.push_back(library("launch-warmup-update", launching(overwatch, std::move(progress))));
  }
  {
    LaunchProgress progress =
        DemoPage::progress(battlenetSteps, LaunchProgress::Step::startingGame(), 75);
    progress.requestSent = true;
    progress.storeOpen = true;
    progress.storeStarting = true;
    progress.detail = "Battle.net is still starting Overwatch";
    ViewState state = launching(overwatch, std::move(progress));
    // progress.storeOpen is set above, so the store row for Battle.net is made to say open too.
    state.stores = {storeRow(Store::battlenet, StoreItem::State::open()),
                    storeRow(Store::steam, StoreItem::State::open())};
    scenes.push_back(library("launch-store-starting", std::move(state)));
  }
  scenes.push_back(library(
      "launch-slow", launching(overwatch, DemoPage::progress(
                                              battlenetSteps, LaunchProgress::Step::startingGame(), 41))));
  {
    LaunchProgress progress =
        DemoPage::progress(steamSteps, LaunchProgress::Step::startingGame(), 18);
    progress.requestSent = true;
    scenes.push_back(library("launch-request-sent", launching(steamGame, std::move(progress))));
  }
  {
    ViewState state = selected(base(), overwatch);
    edit(state, overwatch, [](GameItem& game) {
      // The session began 2520 seconds, or 42 minutes, before the fixtures' present.
      game.state = GameState::playing(before(2520));
      game.primary = PrimaryAction::showGame();
      game.lastPlayed = DemoFixtures::now();
      game.labelRows = DemoFixtures::labelRows(game, true);
    });
    scenes.push_back(library("playing-battlenet", std::move(state)));
  }
  scenes.push_back(library("playing-steam", selected(base(), playingSteam)));
  {
    ViewState state = selected(base(), overwatch);
    // The base fixtures have this game running; it is set back to installed so that the busy top
    // bar comes from the update and the Steam setup alone.
    edit(state, playingSteam, [](GameItem& game) {
      game.state = GameState::installed();
      game.primary = PrimaryAction::play();
    });
    state.update = UpdateBadge::ready("3.1", ReleaseNotes{}, std::nullopt, false, false);
    state.stores = {storeRow(Store::steam, StoreItem::State::settingUp("setup-steam")),
                    storeRow(Store::battlenet, StoreItem::State::ready())};
    state.activities = {steamSetup(false, false)};
    scenes.push_back(library("home-topbar-busy", std::move(state), {1060, 700}));
  }
  scenes.push_back(library(
      "home-shaders-ready",
      withPage(selected(base(), overwatch), overwatch, ShaderStatus::ready(20029),
               lastRunBetween(84240, 72000, DemoPage::overwatchFrames()))));
  // The page says 1,240 are getting ready; the cache stands in with 20,029 learned.
  scenes.push_back(DemoPage::scene("home-shaders-preparing",
                                   withPage(selected(base(), overwatch), overwatch,
                                            ShaderStatus::gettingReady(1240),
                                            lastRunBetween(74520, 72000, std::nullopt)),
                                   DemoScene::defaultSize, {{overwatch, 20029}}));
  {
    ViewState state = selected(base(), overwatch);
    edit(state, overwatch, firstSession);
    scenes.push_back(library(
        "home-shaders-first-play",
        withPage(std::move(state), overwatch, ShaderStatus::nothingSaved(), std::nullopt)));
  }
  // An installed game played nine days ago stands for one the catalogue lacks.
  scenes.push_back(library("home-game-updated",
                           withPage(selected(base(), updatedGame), updatedGame,
                                    ShaderStatus::updated(),
                                    lastRunBetween(781500, 777600, DemoPage::sekiroFrames()))));
  {
    ViewState state = base();
    std::vector<GameItem> rows = state.games.rows();
    for (GameItem& game : DemoFixtures::manyGames()) rows.push_back(std::move(game));
    state.games = std::move(rows);
    // The root is made in a statement of its own because state is moved from in the next call, and
    // the order in which arguments are evaluated is not fixed.
    DemoRootKind allGames = PageSceneWindow::root(
        state,
        PageSceneOpening{.route = LibraryUIState::Route::allGames, .query = {}, .landing = {}});
    scenes.push_back(DemoScenes::planned("home-all-games", DemoScene::defaultSize,
                                         std::move(allGames), std::move(state)));
  }
  return scenes;
}

}  // namespace

std::vector<DemoScene> DemoScenes::home() {
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
