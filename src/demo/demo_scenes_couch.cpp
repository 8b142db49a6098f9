/*
 * Builds the scenes that show couch mode and its TV card over fixed data. A scene pairs a view
 * state with a root, and couchRoot makes that root from a copy of the state plus a set of demo
 * values for pads, panel, notice and displays. When the root is asked for its widget, CouchDemo
 * takes both over, holds the state and the library UI state, and gives CouchView callbacks that
 * read them. The states come from the fixtures' base state, changed by small helpers that return a
 * new value, so no scene alters another.
 */
#include <QVBoxLayout>

#include "base/brand.h"
#include "controllers/couch_primary.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_launch.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "model/issue_texts.h"
#include "model/ports/ui_preferences.h"
#include "ui/couch/couch_view.h"
#include "ui/couch/still_couch_model.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"
#include "ui/settings/couch_settings_rules.h"

namespace ombrel {

namespace {

// Quitting asks while the scene's game plays, in the words the app uses.
std::optional<std::string> playingQuitReason(const ViewState& state) {
  // Stops at the first playing row, so with two games playing only the earlier one is named. A row
  // titled "Foo" gives "Foo keeps running." followed by the app's name and the rest of the
  // sentence; with no playing row there is no reason and the result is empty.
  for (const GameItem& game : state.games.rows()) {
    if (game.state.is<GameState::Playing>()) {
      return game.title + " keeps running. " + Brand::name +
             " stops tracking play time until you open it again.";
    }
  }
  return std::nullopt;
}

// The played game of the base state, whose settings panel shows it running, and a Steam game
// of the library whose performance HUD acts on the whole Steam bottle.
constexpr const char* playingID = "hades";
constexpr const char* steamID = "cyberpunk-2077";

// Picks a snapshot by game ID: a changed fixture for Overwatch, a running one for the played game,
// and for any other ID a snapshot that carries nothing but that ID.
GameSettingsSnapshot couchSettings(const std::string& gameID) {
  using K = GameSettingKey;
  using V = GameSettingValue;
  if (gameID == GameSettingsFixtures::overwatchID) {
    GameSettingsSnapshot snapshot = GameSettingsFixtures::snapshot();
    snapshot.values[K::upscaling] = V::text("off");
    snapshot.values[K::frameRateLimit] = V::integer(120);
    // The default gets the same "off" as the value, so upscaling counts as unchanged here.
    // couchUpscalingSettings builds on this and changes the value alone.
    snapshot.defaults[K::upscaling] = V::text("off");
    return snapshot;
  }
  if (gameID == playingID) {
    GameSettingsSnapshot snapshot = GameSettingsFixtures::fallout4Snapshot();
    // The borrowed fixture takes on the requested ID, so the snapshot names the game whose panel
    // reads it.
    snapshot.gameID = GameID{gameID};
    snapshot.values[K::gameMode] = V::boolean(true);
    snapshot.defaults[K::gameMode] = V::boolean(true);
    snapshot.running = true;
    return snapshot;
  }
  return GameSettingsSnapshot{.gameID = GameID{gameID}};
}

// The variant for scenes with upscaling on. It answers for two games itself and hands other IDs to
// couchSettings, so both variants agree on the rest.
GameSettingsSnapshot couchUpscalingSettings(const std::string& gameID) {
  using K = GameSettingKey;
  using V = GameSettingValue;
  if (gameID == GameSettingsFixtures::overwatchID) {
    GameSettingsSnapshot snapshot = couchSettings(gameID);
    // Only the value changes; the default stays "off" from couchSettings, so the row differs from
    // its default.
    snapshot.values[K::upscaling] = V::text("balanced");
    return snapshot;
  }
  if (gameID == steamID) {
    GameSettingsSnapshot snapshot{.gameID = GameID{gameID}};
    snapshot.values = {{K::gameMode, V::boolean(true)},
                       {K::frameRateLimit, V::integer(0)},
                       {K::performanceHUD, V::boolean(false)},
                       {K::upscaling, V::text("performance")},
                       {K::fullscreenCanvas, V::boolean(false)}};
    // The defaults are copied first and then changed in one place, which leaves upscaling as the
    // only difference: "performance" against "off". Copying after the next line would undo it.
    snapshot.defaults = snapshot.values;
    snapshot.defaults[K::upscaling] = V::text("off");
    snapshot.scopes = {{K::performanceHUD, SettingScope::bottle(BottleID::steam())}};
    return snapshot;
  }
  return couchSettings(gameID);
}

// What a scene can vary about couch mode besides the view state. A default value means no pad, no
// panel, no notice and no displays.
struct CouchDemoValues {
  std::optional<GamepadInfo> pad;
  // Which of the two settings fixtures the settings panel reads.
  bool upscaling = false;
  // Empty shows the home without a panel over it.
  std::optional<CouchPanel> panel;
  std::optional<std::string> notice;
  std::vector<ControllerInfo> pads;
  std::vector<TVDisplay> displays;
  // The display couch mode is on, as the first value of one of the displays: 1 for the built-in
  // one and 3 for the TV in the scenes below.
  std::optional<std::uint32_t> couchOn;
};

// Hosts one CouchView. The model and the callbacks point at this widget's members instead of
// copies, so a selection written through the model shows up the next time the view reads the
// state.
class CouchDemo : public QWidget {
 public:
  CouchDemo(ViewState state, CouchDemoValues values, QWidget* parent)
      : QWidget(parent),
        state_(std::move(state)),
        ui_(LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                   .preferences = std::make_shared<UIPreferencesStandIn>(),
                                   .paletteOpen = false,
                                   .allGames = nullptr,
                                   .userPreferences = nullptr,
                                   .demo = nullptr,
                                   .previewTimer = std::make_unique<QtPreviewTimer>()}) {
    setObjectName("couchDemo");
    ui_.enterCouchMode();
    ui_.setCouchPanel(values.panel);
    CouchView::Inputs inputs;
    inputs.ui = &ui_;
    // Couch mode over the scene's fixed state: only the selection moves.
    inputs.model = std::make_shared<StillCouchModel>(StillCouchModel::Inputs{
        .select = [state = &state_](const std::string& id) { state->selectedID = id; },
        .quitReason = playingQuitReason,
        .canStop = true});
    // The return type is spelled out because a lambda would otherwise return a copy of the state,
    // and the reference handed on would then refer to a temporary.
    inputs.state = [this]() -> const ViewState& { return state_; };
    inputs.pad = values.pad;
    inputs.pads = values.pads;
    inputs.displays = values.displays.empty() ? std::vector<TVDisplay>{} : values.displays;
    inputs.fixedNotice = values.notice;
    // The view fills this widget's layout, so the scene decides its size.
    inputs.fullScreen = false;
    inputs.couchOn = values.couchOn;
    SnapshotCouchSettings::Inputs settings;
    // Both functions take an ID and return a snapshot, so the flag chooses the function here and
    // the snapshot is made later, for the game that is asked about.
    settings.snapshot = values.upscaling ? couchUpscalingSettings : couchSettings;
    settings.context = [] { return GameSettingsFixtures::context(); };
    // Looks the game up at each call and returns a copy, or nothing for an ID the state does not
    // hold.
    settings.game = [this](const std::string& gameID) -> std::optional<GameItem> {
      const GameItem* game = state_.game(gameID);
      return game ? std::optional(*game) : std::nullopt;
    };
    inputs.settings = std::make_shared<SnapshotCouchSettings>(std::move(settings));
    auto* layout = new QVBoxLayout(this);
    // A layout has margins from the style by default, which would leave a border around the couch
    // view.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CouchView(std::move(inputs), this));
  }

 private:
  // This widget's own copy. Moving the selection changes it here and leaves the state kept by the
  // scene as it was.
  ViewState state_;
  LibraryUIState ui_;
};

// Captures the state and the values by copy, because the root is used after the caller's locals
// are gone. Each run of the lambda makes a new widget that starts from the same values.
DemoRootKind couchRoot(const ViewState& state, CouchDemoValues values) {
  return DemoRootKind::content([state, values](QWidget* parent) -> QWidget* {
    return new CouchDemo(state, values, parent);
  });
}

// The four labels stand in the same order as in dualSensePad: A with Cross, B with Circle, Y with
// Triangle and Menu with Options. Keep the two lists aligned when one changes.
GamepadInfo xboxPad() {
  return {"Xbox Wireless Controller",
          {{std::nullopt, "A"}, {std::nullopt, "B"}, {std::nullopt, "Y"}, {std::nullopt, "Menu"}}};
}

GamepadInfo dualSensePad() {
  return {"DualSense Wireless Controller",
          {{std::nullopt, "Cross"}, {std::nullopt, "Circle"}, {std::nullopt, "Triangle"},
           {std::nullopt, "Options"}}};
}

// Takes the state by value and returns the changed copy, so the caller's state stays as it is. The
// ID is not checked against the games.
ViewState withSelected(ViewState state, std::optional<std::string> id) {
  state.selectedID = std::move(id);
  return state;
}

// No game plays: the playing one is only installed.
ViewState nothingPlaying(ViewState state) {
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& game : rows) {
    if (game.state.is<GameState::Playing>()) {
      // The state and the primary action change together; with the state alone, the game would be
      // installed but still offer the action of a playing game.
      game.state = GameState::installed();
      game.primary = PrimaryAction::play();
    }
  }
  state.games = std::move(rows);
  return state;
}

// Overwatch 2 partway through its launch: of three steps the second, opening the store, is the
// current one. The played game is set back to installed first, so the launch is not shown beside a
// running game.
ViewState launching() {
  ViewState state = nothingPlaying(DemoFixtures::baseState());
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& game : rows) {
    if (game.id != "overwatch-2") continue;
    LaunchProgress progress;
    progress.steps = {LaunchProgress::Step::preparingShaders(),
                      LaunchProgress::Step::openingStore(Store::battlenet),
                      LaunchProgress::Step::startingGame()};
    progress.current = LaunchProgress::Step::openingStore(Store::battlenet);
    // The start is counted back from the fixtures' own now, not the clock, so it keeps its
    // distance from the other times of the scene.
    progress.startedAt = DemoFixtures::now().adding(-12);
    game.state = GameState::starting(progress);
    game.primary = PrimaryAction::disabled("Starting…");
  }
  state.games = std::move(rows);
  return state;
}

// Replaces the whole store list with a ready Battle.net and a Steam that is not set up, then
// brings the Steam games in line with it.
ViewState steamNotSetUp() {
  ViewState state = DemoFixtures::baseState();
  state.stores = {StoreItem{.store = Store::battlenet,
                            .state = StoreItem::State::ready(),
                            .signInNote = std::nullopt,
                            .signInBlocked = false,
                            .setUpBlockedBy = std::nullopt},
                  StoreItem{.store = Store::steam,
                            .state = StoreItem::State::notSetUp(),
                            .signInNote = std::nullopt,
                            .signInBlocked = false,
                            .setUpBlockedBy = std::nullopt}};
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& game : rows) {
    // A Steam game outside the library, or one with crossOver set, keeps its state and action. The
    // others change both, so the button offers to set up the store the state complains about.
    if (game.store == Store::steam && game.inLibrary && !game.crossOver) {
      game.state = GameState::storeNotSetUp(Store::steam);
      game.primary = PrimaryAction::setUpStore(Store::steam);
    }
  }
  state.games = std::move(rows);
  return state;
}

// The rows stay and only leave the library, so playingQuitReason still finds a game that plays.
// The selection is cleared because it would point at a game the library no longer shows.
ViewState empty() {
  ViewState state = DemoFixtures::baseState();
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& game : rows) game.inLibrary = false;
  state.games = std::move(rows);
  state.selectedID.reset();
  return state;
}

// Makes one issue for a game and ties the game's row to it. The store is taken from the argument,
// not from the row, so a scene can show an issue of another store than the game's own.
ViewState attention(IssueCode code, const std::string& gameID, std::optional<Store> store,
                    std::optional<std::string> detail) {
  ViewState state = nothingPlaying(DemoFixtures::baseState());
  IssueContext context;
  // Points into the state's games, so it has to be read before the list is replaced further down.
  // For an unknown ID the title becomes the ID itself, and no row changes.
  const GameItem* game = state.game(gameID);
  context.game = game ? game->title : gameID;
  context.gameID = gameID;
  context.store = store;
  context.detail = std::move(detail);
  Issue issue = IssueTexts{}.issue(code, std::nullopt, context);
  // The issue replaces those of the base state, so it is the only one the scene holds.
  state.issues = {issue};
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& row : rows) {
    // The row refers to the issue by its ID, so it must come from the same issue that was put into
    // the list.
    if (row.id == gameID) row.state = GameState::needsAttention(issue.id);
  }
  state.games = std::move(rows);
  return state;
}

// Asks about a run that has just ended, so no game may still play. The title is taken as given and
// not looked up, so the caller has to pass the one that belongs to the ID.
ViewState runQuestion(double played, const std::string& gameID, const std::string& title) {
  ViewState state = nothingPlaying(DemoFixtures::baseState());
  RunQuestion question;
  question.context.gameID = gameID;
  question.context.title = title;
  question.played = played;
  question.ended = DemoFixtures::now().adding(-60);
  state.runQuestion = question;
  return state;
}

// Main by default, while tv() is not, so the plain pair has exactly one main display. To make the
// TV main, both arguments have to be turned round, as in tv(true) with builtIn(false).
TVDisplay builtIn(bool main = true) {
  return {1, "Built-in Display", true, main, std::nullopt, 1728, 1117, 120};
}
TVDisplay tv(bool main = false) { return {3, "LG TV SSCR2", false, main, std::nullopt, 1920, 1080, 60}; }
// The 1u is the first value of builtIn(), the display this TV mirrors, so the two must change
// together.
TVDisplay mirroringTV() { return {3, "Living Room", false, false, 1u, 1920, 1080, 60}; }

ControllerInfo xboxInfo() {
  return {1, "Xbox Wireless Controller", ControllerKind::xbox, 1,
          ControllerBattery::make(0.82, ControllerBattery::Charge::discharging), true};
}
// Player 1 by default, for scenes where it is the only pad. Beside xboxInfo, which is player 1
// too, the scene passes 2.
ControllerInfo dualSenseInfo(int player = 1, double level = 0.64) {
  return {2, "DualSense Wireless Controller", ControllerKind::playstation, player,
          ControllerBattery::make(level, ControllerBattery::Charge::discharging), true};
}

// Opens the TV card on the row that the displays and the couch's own display make the default.
// Rows and pad are worked out first, because the lists are moved into the values at the end and
// are empty or unspecified after that.
CouchDemoValues tvPanel(std::vector<TVDisplay> displays, std::uint32_t couchOn,
                        std::vector<ControllerInfo> pads) {
  std::vector<TVRow> rows = TVDisplays::tvChoices(displays, couchOn);
  CouchDemoValues values;
  // Any connected pad gives the Xbox button names, also a lone DualSense; an empty list gives
  // none.
  values.pad = pads.empty() ? std::nullopt : std::optional(xboxPad());
  values.panel = CouchPanel{CouchPanel::TV{TVRow::defaultRow(rows, displays, couchOn)}};
  values.pads = std::move(pads);
  values.displays = std::move(displays);
  values.couchOn = couchOn;
  return values;
}

}  // namespace

// Couch mode full screen with its pads, panels and notices, at the size of a laptop screen.
std::vector<DemoScene> DemoScenes::couch() {
  // Built once, on the first call; later calls return copies of the same list.
  static const std::vector<DemoScene> scenes = [] {
    const DemoScene::Size size{1512, 982};
    const ViewState base = withSelected(DemoFixtures::baseState(), "overwatch-2");
    // Keeps the scene list short: just the pad is required, and what is left out stays empty or
    // off.
    auto with = [](std::optional<GamepadInfo> pad, std::optional<CouchPanel> panel = std::nullopt,
                   std::optional<std::string> notice = std::nullopt, bool upscaling = false) {
      CouchDemoValues values;
      values.pad = std::move(pad);
      values.upscaling = upscaling;
      values.panel = std::move(panel);
      values.notice = std::move(notice);
      return values;
    };
    // Holds the same state as the next one, since playingID is "hades" too.
    const ViewState hades = withSelected(DemoFixtures::baseState(), "hades");
    const ViewState playing = withSelected(DemoFixtures::baseState(), playingID);
    const ViewState steam = withSelected(DemoFixtures::baseState(), steamID);
    const ViewState needsMac = withSelected(steamNotSetUp(), "elden-ring");
    const ViewState closed = withSelected(
        attention(IssueCode::gameClosedAtStart, "diablo-iv", Store::battlenet, std::nullopt),
        "diablo-iv");
    const ViewState didntStart = withSelected(
        attention(IssueCode::gameDidntStart, "overwatch-2", Store::battlenet, std::nullopt),
        "overwatch-2");
    const ViewState dx11 = withSelected(
        attention(IssueCode::steamRendererOption, "diablo-iv", Store::steam, "-vulkan"), "diablo-iv");
    // The two runs differ in the played time alone, 2520 against 240, which leads to the long and
    // the short form of the question.
    const ViewState longRun = withSelected(runQuestion(2520, "overwatch-2", "Overwatch 2"), "overwatch-2");
    const ViewState shortRun = withSelected(runQuestion(240, "overwatch-2", "Overwatch 2"), "overwatch-2");
    // Each scene passes its state twice, once for the widget and once for the scene itself. Both
    // have to be the same state, or the scene would describe something else than it shows.
    return std::vector<DemoScene>{
        planned("couch-home", size, couchRoot(base, with(xboxPad())), base),
        planned("couch-home-playstation", size, couchRoot(base, with(dualSensePad())), base),
        planned("couch-keyboard", size, couchRoot(base, with(std::nullopt)), base),
        planned("couch-settings", size,
                couchRoot(base, with(xboxPad(), CouchPanel::settings(GameSettingsFixtures::overwatchID, 1))),
                base),
        planned("couch-settings-playing", size,
                couchRoot(playing, with(xboxPad(), CouchPanel::settings(playingID, 0))), playing),
        planned("couch-settings-upscaling", size,
                couchRoot(base, with(xboxPad(), CouchPanel::settings(GameSettingsFixtures::overwatchID, 6),
                                     std::nullopt, true)),
                base),
        planned("couch-settings-upscaling-steam", size,
                couchRoot(steam, with(xboxPad(), CouchPanel::settings(steamID, 3), std::nullopt, true)),
                steam),
        planned("couch-menu", size, couchRoot(base, with(xboxPad(), CouchPanel{CouchPanel::Menu{2}})), base),
        planned("couch-quit-confirm", size,
                couchRoot(hades, with(xboxPad(), CouchPanel{CouchPanel::Quit{0}})), hades),
        planned("couch-launching", size, couchRoot(withSelected(launching(), "overwatch-2"), with(xboxPad())),
                withSelected(launching(), "overwatch-2")),
        planned("couch-needs-mac", size,
                couchRoot(needsMac, with(xboxPad(), std::nullopt,
                                         CouchPrimary::needsKeyboardText("Bring It Over"))),
                needsMac),
        planned("couch-needs-attention", size, couchRoot(closed, with(xboxPad())), closed),
        planned("couch-needs-attention-mac", size, couchRoot(didntStart, with(xboxPad())), didntStart),
        planned("couch-needs-attention-dx11", size, couchRoot(dx11, with(xboxPad())), dx11),
        planned("couch-empty", size, couchRoot(empty(), with(xboxPad())), empty()),
        planned("couch-run-question", size,
                couchRoot(longRun, with(xboxPad(), CouchRunRow::openPanel("overwatch-2"))), longRun),
        planned("couch-run-answered", size,
                couchRoot(base, with(xboxPad(), std::nullopt, "Thanks. Sent to the players’ list.")), base),
        planned("couch-run-question-short", size,
                couchRoot(shortRun, with(xboxPad(), CouchRunRow::openPanel("overwatch-2"))), shortRun),
    };
  }();
  return scenes;
}

// Couch mode's TV card over a laptop with a TV beside it, mirrored, made main or absent, the
// menu row that opens it, and the palette's search for it.
std::vector<DemoScene> DemoScenes::playOnTV() {
  static const std::vector<DemoScene> scenes = [] {
    const DemoScene::Size size{1512, 982};
    const ViewState base = withSelected(DemoFixtures::baseState(), "overwatch-2");
    return std::vector<DemoScene>{
        planned("play-on-tv", size, couchRoot(base, tvPanel({builtIn(), tv()}, 1, {xboxInfo()})), base),
        planned("play-on-tv-mirrored", size,
                couchRoot(base, tvPanel({builtIn(), mirroringTV()}, 1, {dualSenseInfo()})), base),
        planned("play-on-tv-tv-main", size,
                couchRoot(base, tvPanel({tv(true), builtIn(false)}, 3, {xboxInfo(), dualSenseInfo(2, 0.15)})),
                base),
        planned("play-on-tv-no-tv", size, couchRoot(base, tvPanel({builtIn()}, 1, {})), base),
        planned("couch-menu-tv", size, [&] {
          // Takes the displays and pads of the TV card's scene and then swaps the card for the
          // menu, so the menu knows about the TV.
          CouchDemoValues values = tvPanel({builtIn(), tv()}, 1, {xboxInfo()});
          values.panel = CouchPanel{CouchPanel::Menu{1}};
          return couchRoot(base, values);
        }(), base),
        // The palette's way to the TV card: its search for "tv" in the library window.
        planned("palette-tv", DemoScene::defaultSize, LaunchDemo::paletteRoot("tv"),
                DemoFixtures::baseState()),
    };
  }();
  return scenes;
}

}  // namespace ombrel
