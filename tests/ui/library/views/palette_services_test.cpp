/*
 * Tests how the palette gets its facts and carries out a chosen row. RecordedServices supplies
 * callbacks that note each action as a line of text and answer questions from fields a test sets.
 * paletteContext combines them with the window's collections and the view state. In the other
 * direction, Palette::run hands an action to WindowPaletteTargets, which calls a service or
 * changes the window, depending on the action and on whether a demo is running. The last test
 * covers callbacks filled in from an AppModel.
 */
#include "ui/library/palette_services.h"

#include <gtest/gtest.h>

#include "model/app_model.h"
#include "model/palette_run.h"
#include "model/ports/settings_router.h"
#include "support/data_root.h"
#include "ui/library/views/palette_window.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using testing::Calls;
using testing::WindowState;

// Services that write one line per call, with facts a test sets.
struct RecordedServices {
  Calls calls;
  bool updaterRuns = false;
  bool canCheck = false;
  bool previousEngine = false;
  std::vector<Palette::Context::Controller> controllers;
  std::set<std::string> shortcuts;
  std::set<std::string> saves;
  std::set<GameSettingKey> keys{GameSettingKey::arguments};
  // Kept here as well as in the services, so a test can read the chosen pane after an action has
  // run.
  std::shared_ptr<LiveSettingsRouter> router = std::make_shared<LiveSettingsRouter>();

  // The callbacks capture this object by pointer, so it must stay in place and outlive the
  // returned services. A field changed after this call still shows in later answers. Tests that
  // build targets declare the recorder before them, so it is destroyed after them.
  PaletteServices services() {
    PaletteServices s;
    auto note = [this](std::string line) { calls.push_back(std::move(line)); };
    // Only play has its own word; any other primary action is written as act.
    s.perform = [note](const PrimaryAction& action, const std::string& id) {
      note(std::string(action.kind == PrimaryAction::Kind::play ? "play " : "act ") + id);
    };
    s.select = [note](const std::string& id) { note("select " + id); };
    s.revealInFinder = [note](const std::string& id) { note("reveal " + id); };
    // The quotes keep an empty title visible in the line, as in remove gone ''.
    s.stop = [note](const std::string& id, const std::string& title) {
      note("stop " + id + " '" + title + "'");
    };
    s.remove = [note](const std::string& id, const std::string& title) {
      note("remove " + id + " '" + title + "'");
    };
    s.openStore = [note](Store store) { note("openStore " + std::string(rawValue(store))); };
    s.openSettingsWindow = [note] { note("openSettings"); };
    s.settingsRouter = router;
    // The support website has no address here, which lets a test check that its row opens nothing.
    s.address = [](PaletteLink link) -> std::optional<std::string> {
      switch (link) {
        case PaletteLink::supportMail:
          return "mailto:help@example.com";
        case PaletteLink::changelog:
          return "https://example.com/changelog/";
        case PaletteLink::supportWebsite:
          return std::nullopt;
        case PaletteLink::gamesPage:
          return "https://example.com/games/";
      }
      return std::nullopt;
    };
    s.openURL = [note](const std::string& url) { note("open " + url); };
    s.updaterRuns = [this] { return updaterRuns; };
    s.canCheckForUpdates = [this] { return canCheck; };
    s.shortcutsAvailable = [] { return true; };
    s.shortcuts = [this] { return shortcuts; };
    s.addShortcut = [note](const std::string& id) { note("addShortcut " + id); };
    s.controllers = [this] { return controllers; };
    s.gamesWithSaves = [this] { return saves; };
    s.refreshSaves = [note] { note("refreshSaves"); };
    // Notes the question as well as answering it, so a test can see whether the service was asked
    // at all.
    s.gameSettingKeys = [this, note](const std::string& id) {
      note("keys " + id);
      return keys;
    };
    s.usesPreviousEngine = [this] { return previousEngine; };
    s.focusGameSetting = [note](GameSettingKey key) {
      note("focus " + std::string(rawValue(key)));
    };
    return s;
  }
};

ViewState selecting(ViewState state, std::optional<std::string> id) {
  state.selectedID = std::move(id);
  return state;
}

// Favourites come from the window's collections, the other facts checked here from the service
// callbacks. The ids differ between the sets, so one filled from the wrong source is noticed. A
// running updater and permission to check now are separate facts, and just the first is set.
TEST(PaletteContext, GathersTheWindowsFavouritesTheStateAndTheServicesFacts) {
  WindowState window;
  window.collections->toggleFavorite("g2");
  RecordedServices recorded;
  recorded.updaterRuns = true;
  recorded.shortcuts = {"g1"};
  recorded.saves = {"g3"};
  recorded.controllers = {{7, "1P Pad"}};
  ViewState state = testing::paletteState();
  const Palette::Context facts = paletteContext(state, window.context, recorded.services(), false);
  EXPECT_EQ(facts.favorites, std::set<std::string>{"g2"});
  EXPECT_TRUE(facts.updaterRuns);
  EXPECT_FALSE(facts.canCheckForUpdates) << "the updater runs but may not check now";
  EXPECT_TRUE(facts.shortcutsAvailable);
  EXPECT_EQ(facts.shortcuts, std::set<std::string>{"g1"});
  EXPECT_EQ(facts.gamesWithSaves, std::set<std::string>{"g3"});
  EXPECT_EQ(facts.controllers, (std::vector<Palette::Context::Controller>{{7, "1P Pad"}}));

  // Without services nothing is offered that needs one.
  const Palette::Context bare = paletteContext(state, window.context, PaletteServices{}, false);
  // The callbacks are all unset here, so the context has to do without them and fall back to false
  // or an empty list. Favourites remain, because they do not come from a service.
  EXPECT_FALSE(bare.updaterRuns);
  EXPECT_FALSE(bare.shortcutsAvailable);
  EXPECT_TRUE(bare.controllers.empty());
  EXPECT_EQ(bare.favorites, std::set<std::string>{"g2"});
}

// China is shown when the store choice lists it. Engine sources need a version that is not empty,
// so "" counts as none. The previous engine row has two possible reasons: a previous version is
// known, or the previous engine is in use. The last case has only the second reason and no
// version, so it gives that row without the sources.
TEST(PaletteContext, RegionsAndEngineRowsFollowTheStoreChoiceAndTheEngine) {
  struct Case {
    const char* name;
    std::vector<BattlenetRegion> shown;
    std::optional<std::string> version;
    std::optional<std::string> previousVersion;
    bool usesPrevious;
    bool china;
    bool previous;
    bool sources;
  };
  using R = BattlenetRegion;
  for (const Case& c : {
           Case{"nothing", {R::global}, std::nullopt, std::nullopt, false, false, false, false},
           Case{"china listed",
                {R::global, R::china},
                "9.0",
                std::nullopt,
                false,
                true,
                false,
                true},
           Case{"an empty version", {}, "", std::nullopt, false, false, false, false},
           Case{"a previous engine", {}, "9.0", "8.2", false, false, true, true},
           Case{"the previous engine chosen",
                {},
                std::nullopt,
                std::nullopt,
                true,
                false,
                true,
                false},
       }) {
    WindowState window;
    RecordedServices recorded;
    recorded.previousEngine = c.usesPrevious;
    ViewState state;
    state.storeChoice.shown = c.shown;
    state.engine.version = c.version;
    state.engine.previousVersion = c.previousVersion;
    const Palette::Context facts =
        paletteContext(state, window.context, recorded.services(), false);
    EXPECT_EQ(facts.chinaShown, c.china) << c.name;
    EXPECT_EQ(facts.previousEngineShown, c.previous) << c.name;
    EXPECT_EQ(facts.engineSourcesShown, c.sources) << c.name;
  }
}

// With no selection, or with g4, which is outside the library, the service is not asked, as the
// empty call list shows. For g1 it is asked once. In a demo the keys come from demoGameSettingKeys
// and the service is again left alone.
TEST(PaletteContext, GameSettingKeysOnlyForASelectedLibraryGame) {
  struct Case {
    const char* name;
    std::optional<std::string> selected;
    bool demo;
    std::set<GameSettingKey> keys;
    Calls calls;
  };
  for (const Case& c : {
           Case{"no selection", std::nullopt, false, {}, {}},
           Case{"not in the library", "g4", false, {}, {}},
           Case{"a library game", "g1", false, {GameSettingKey::arguments}, {"keys g1"}},
           Case{"a demo's game", "g1", true, demoGameSettingKeys(), {}},
       }) {
    WindowState window;
    RecordedServices recorded;
    const Palette::Context facts = paletteContext(selecting(testing::paletteState(), c.selected),
                                                  window.context, recorded.services(), c.demo);
    EXPECT_EQ(facts.gameSettingKeys, c.keys) << c.name;
    EXPECT_EQ(recorded.calls, c.calls) << c.name;
  }
  // Fixes the size of the demo set, which the demo case above compares only with itself.
  EXPECT_EQ(demoGameSettingKeys().size(), 11u);
}

// Each row's action as the targets carry it out, outside a demo and in one.
TEST(WindowPaletteTargets, ActionsReachTheServicesAndTheWindowState) {
  using K = PaletteAction::Kind;
  // The two lists hold the calls expected outside a demo and in one. In a demo, rows that would
  // open an address, reveal a game or open settings leave no call, while the others reach the same
  // services. Two empty lists mean that the action stayed in the window, as for controller 7, or
  // had nothing to open, as for the page without an address.
  struct Case {
    const char* name;
    PaletteAction action;
    Calls live;
    Calls demo;
  };
  for (const Case& c : {
           Case{"support mail",
                PaletteAction::of(K::contactSupport),
                {"open mailto:help@example.com"},
                {}},
           Case{"reveal", PaletteAction::forGame(K::showInFinder, "g1"), {"reveal g1"}, {}},
           Case{"stop with the title",
                PaletteAction::forGame(K::stop, "g1"),
                {"stop g1 'Lantern Lane'"},
                {"stop g1 'Lantern Lane'"}},
           Case{"remove a game the state lost",
                PaletteAction::forGame(K::remove, "gone"),
                {"remove gone ''"},
                {"remove gone ''"}},
           Case{"open a store",
                PaletteAction::openStore(Store::steam),
                {"openStore steam"},
                {"openStore steam"}},
           Case{"settings pane",
                PaletteAction::settingsPane(SettingsPane::engine),
                {"openSettings"},
                {}},
           Case{"add a shortcut",
                PaletteAction::forGame(K::addToApplications, "g1"),
                {"addShortcut g1"},
                {"addShortcut g1"}},
           Case{"back up saves",
                PaletteAction::of(K::backUpSaves),
                {"refreshSaves"},
                {"refreshSaves"}},
           Case{"a connected controller", PaletteAction::testController(7), {}, {}},
           Case{"a controller that left", PaletteAction::testController(9), {"openSettings"}, {}},
           Case{"the changelog without notes",
                PaletteAction::of(K::whatsNew),
                {"open https://example.com/changelog/"},
                {}},
           Case{"a page without an address", PaletteAction::of(K::supportWebsite), {}, {}},
           Case{"the games page",
                PaletteAction::of(K::whatRuns),
                {"open https://example.com/games/"},
                {}},
           Case{"a game setting",
                PaletteAction::gameSetting("g1", GameSettingKey::voice),
                {"focus voice"},
                {"focus voice"}},
           Case{"play", PaletteAction::forGame(K::play, "g1"), {"play g1"}, {"play g1"}},
       }) {
    for (const bool demo : {false, true}) {
      // Window, recorder and targets are new for each run, so a call or change from one case
      // cannot show up in the next.
      WindowState window(testing::paletteState());
      RecordedServices recorded;
      // Controller 7 is connected and 9 is not, so outside a demo a test of 9 ends at the settings
      // window instead.
      recorded.controllers = {{7, "1P Pad"}};
      WindowPaletteTargets targets(window.context, recorded.services(), demo);
      // The title for stop and remove comes from the state passed here: g1 gives 'Lantern Lane',
      // an unknown id an empty title. The last argument picks an index, and a fixed 0 keeps the
      // run repeatable.
      Palette::run(c.action, window.views->view(), targets,
                   [](std::size_t) { return std::size_t{0}; });
      EXPECT_EQ(recorded.calls, demo ? c.demo : c.live) << c.name << (demo ? " (demo)" : "");
    }
  }
}

// The results are read back from the window and the router, not from the recorded lines. The steps
// share one window, so their order matters.
TEST(WindowPaletteTargets, PagesSheetsFavouritesAndTheRouterStayInTheWindow) {
  WindowState window(testing::paletteState());
  RecordedServices recorded;
  recorded.controllers = {{7, "1P Pad"}};
  WindowPaletteTargets targets(window.context, recorded.services(), false);
  const auto run = [&](PaletteAction action) {
    Palette::run(action, window.views->view(), targets, [](std::size_t) { return std::size_t{0}; });
  };

  run(PaletteAction::forGame(PaletteAction::Kind::favorite, "g3"));
  EXPECT_TRUE(window.collections->isFavorite("g3"));
  run(PaletteAction::forGame(PaletteAction::Kind::favorite, "g3"));
  EXPECT_FALSE(window.collections->isFavorite("g3"));

  run(PaletteAction::testController(7));
  // Stops the test when no sheet is up, since the next check dereferences the optional.
  ASSERT_TRUE(window.ui->shownSheet());
  EXPECT_EQ(*window.ui->shownSheet(), (LibraryUIState::Sheet{LibraryUIState::Sheet::Palette{
                                          PaletteSheet{PaletteSheet::ControllerTest{7}}}}));
  // Takes the controller sheet down so that the following steps start without one.
  window.ui->show(std::nullopt);

  run(PaletteAction::settingsPane(SettingsPane::engine));
  EXPECT_EQ(recorded.router->pane(), std::optional(SettingsPane::engine));

  run(PaletteAction::of(PaletteAction::Kind::allGames));
  EXPECT_EQ(window.ui->route(), LibraryUIState::Route::allGames);
  run(PaletteAction::of(PaletteAction::Kind::playOnTV));
  EXPECT_TRUE(window.ui->couchMode());
}

// fillFrom decides field by field: a callback that is already set stays, and an empty one gets a
// version that goes to the model. That version does not keep the model alive, so a call made after
// the model is gone does nothing, or answers with an empty set or false.
TEST(PaletteServices, TheModelFillsOnlyWhatTheAppLeftEmptyAndIsHeldWeakly) {
  testing::TempDataRoot root;
  ModelSetup setup;
  setup.main = std::make_shared<ManualMainQueue>();
  setup.startPolling = false;
  std::shared_ptr<AppModel> model = AppModel::makeDemo(
      std::move(setup), DemoRun::Scene{.id = "palette", .live = false, .state = {}});
  model->view.set(testing::paletteState());

  Calls calls;
  PaletteServices services;
  // Set before fillFrom, so the call further down shows which callback won.
  services.revealInFinder = [&](const std::string& id) { calls.push_back("app reveal " + id); };
  services.fillFrom(model);
  ASSERT_TRUE(services.select && services.perform && services.showHelp && services.stop &&
              services.remove && services.openStore && services.gameSettingKeys);
  services.revealInFinder("g1");
  EXPECT_EQ(calls, Calls{"app reveal g1"});
  // A demo model shows the selection through its own view state.
  services.select("g2");
  EXPECT_EQ(model->view->selectedID, std::optional<std::string>("g2"));
  EXPECT_FALSE(services.usesPreviousEngine());

  // Drops the test's own reference, so the callbacks used from here on find no model.
  model.reset();
  services.select("g1");
  services.showHelp();
  EXPECT_TRUE(services.gameSettingKeys("g1").empty());
  EXPECT_FALSE(services.usesPreviousEngine());

  // A null model fills nothing, and the callbacks stay empty.
  PaletteServices none;
  none.fillFrom(nullptr);
  EXPECT_FALSE(none.perform);
  EXPECT_FALSE(none.stop);
}

}  // namespace
}  // namespace ombrel
