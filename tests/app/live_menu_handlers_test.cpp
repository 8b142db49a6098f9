// Every menu item the live app shows has a handler: the tray's and Game menu's menu model, the
// palette's services in the wired library window and the covers' context menu. An item whose
// service the app doesn't have yet is hidden rather than left doing nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/scene_registry.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/menu_actions.h"
#include "ui/library/game_context_menu.h"
#include "ui/library/library_window_root.h"
#include "ui/library/palette_services.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

struct Handler {
  const char* name;
  bool set;
};

std::vector<std::string> emptyOf(const std::vector<Handler>& handlers) {
  std::vector<std::string> empty;
  for (const Handler& handler : handlers)
    if (!handler.set) empty.emplace_back(handler.name);
  return empty;
}

class LiveMenuHandlersTest : public ::testing::Test {
 protected:
  LiveMenuHandlersTest() {
    testing::qtApp();
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    setup.engineVersion = [] { return std::optional<std::string>("ombrel-9.0"); };
    setup.engineFeatures = [] { return std::set<std::string>{}; };
    setup.profiles = [] { return std::vector<TuningProfile>{}; };
    setup.removeImportLeftovers = [] {};
    setup.snapshot = [](const GameLibrary&) { return Processes::Snapshot{}; };
    model = AppModel::makeLive(std::move(setup));
    main->drain();
    views = std::make_unique<ViewStore>(model->currentView());
    scenes = std::make_unique<SceneRegistry>(SceneRegistry::Setup{
        .demoScene = false,
        .model = [this] { return model; },
        .views = [this] { return views.get(); },
        .quit = {},
    });
  }
  ~LiveMenuHandlersTest() override {
    scenes.reset();
    model->stopAllWork(std::chrono::seconds(1), [](bool) {});
    for (int i = 0; i < 2000 && model->runner().runningCount() > 0; ++i) {
      main->drain();
      main->waitForWork(std::chrono::milliseconds(5));
    }
    main->drain();
    QCoreApplication::processEvents();
  }

  LibraryWindowRoot* libraryRoot() {
    auto* window = qobject_cast<QMainWindow*>(scenes->open(SceneID::library));
    return window ? dynamic_cast<LibraryWindowRoot*>(window->centralWidget()) : nullptr;
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::unique_ptr<ViewStore> views;
  std::unique_ptr<SceneRegistry> scenes;
};

TEST_F(LiveMenuHandlersTest, TheTrayAndGameMenuReachTheLiveModelForEveryItem) {
  const MenuModel menus = MenuModel::of(model);
  EXPECT_EQ(emptyOf({
                {"currentView", bool(menus.currentView)},
                {"showGame", bool(menus.showGame)},
                {"stop", bool(menus.stop)},
                {"forceStop", bool(menus.forceStop)},
                {"play", bool(menus.play)},
                {"openStore", bool(menus.openStore)},
                {"bringStoreToFront", bool(menus.bringStoreToFront)},
                {"quitStore", bool(menus.quitStore)},
                {"addGame", bool(menus.addGame)},
                {"openApp", bool(menus.openApp)},
                {"openGameStore", bool(menus.openGameStore)},
                {"removeGame", bool(menus.removeGame)},
                {"removalKind", bool(menus.removalKind)},
                {"offersTrashFolder", bool(menus.offersTrashFolder)},
            }),
            std::vector<std::string>{});
  // The tray, the Game menu, the palette and the covers share one set of menu actions.
  EXPECT_EQ(MenuActions::shared(model), MenuActions::shared(model));
}

TEST_F(LiveMenuHandlersTest, ThePaletteOfTheWiredWindowHasAHandlerForWhatItOffers) {
  LibraryWindowRoot* library = libraryRoot();
  ASSERT_NE(library, nullptr);
  const PaletteServices& palette = library->actions().palette;
  EXPECT_EQ(emptyOf({
                {"perform", bool(palette.perform)},
                {"select", bool(palette.select)},
                {"showHelp", bool(palette.showHelp)},
                {"exportDiagnostics", bool(palette.exportDiagnostics)},
                {"showLogs", bool(palette.showLogs)},
                {"checkForUpdates", bool(palette.checkForUpdates)},
                {"revealInFinder", bool(palette.revealInFinder)},
                {"stop", bool(palette.stop)},
                {"remove", bool(palette.remove)},
                {"openStore", bool(palette.openStore)},
                {"gameSettingKeys", bool(palette.gameSettingKeys)},
                {"usesPreviousEngine", bool(palette.usesPreviousEngine)},
                {"openSettingsWindow", bool(palette.openSettingsWindow)},
                {"settingsRouter", palette.settingsRouter != nullptr},
                {"address", bool(palette.address)},
                {"openURL", bool(palette.openURL)},
                {"shortcutsAvailable", bool(palette.shortcutsAvailable)},
                {"shortcuts", bool(palette.shortcuts)},
                {"addShortcut", bool(palette.addShortcut)},
                {"removeShortcut", bool(palette.removeShortcut)},
                {"showsAdvanced", bool(palette.showsAdvanced)},
            }),
            std::vector<std::string>{});

  // What has no service yet is not offered: the app updater, controllers and save folders.
  const Palette::Context facts =
      paletteContext(*model->currentView(), library->context(), palette, false);
  EXPECT_FALSE(palette.refreshSaves);
  EXPECT_TRUE(facts.gamesWithSaves.empty());
  EXPECT_FALSE(facts.updaterRuns);
  EXPECT_FALSE(facts.canCheckForUpdates);
  EXPECT_TRUE(facts.controllers.empty());
}

TEST_F(LiveMenuHandlersTest, TheCoversMenuOfTheWiredWindowHasAHandlerForEveryEntry) {
  LibraryWindowRoot* library = libraryRoot();
  ASSERT_NE(library, nullptr);
  const GameContextMenu::Calls calls =
      GameContextMenu::windowCalls(library->context(), MenuActions::shared(model));
  EXPECT_EQ(emptyOf({
                {"perform", bool(calls.perform)},
                {"stop", bool(calls.stop)},
                {"toggleFavorite", bool(calls.toggleFavorite)},
                {"pickCollection", bool(calls.pickCollection)},
                {"show", bool(calls.show)},
                {"revealInFinder", bool(calls.revealInFinder)},
                {"openStore", bool(calls.openStore)},
                {"remove", bool(calls.remove)},
            }),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace ombrel
