// Every menu item the live app shows has a handler: the tray's and Game menu's menu model, the
// palette's services in the wired library window and the covers' context menu. An item whose
// service the app doesn't have yet is hidden rather than left doing nothing.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/live_library.h"
#include "app/tray_menu.h"
#include "base/brand.h"
#include "base/error.h"
#include "engine/readiness.h"
#include "engine/runtime_folder.h"
#include "menu_test_support.h"
#include "model/engine_repair.h"
#include "model/menu_entries.h"
#include "model/palette.h"
#include "model/ports/saves_center.h"
#include "model/task_center.h"
#include "ui/kit/menu_actions.h"
#include "ui/library/command_palette.h"
#include "ui/library/game_context_menu.h"
#include "ui/library/palette_services.h"
#include "ui/library/placeholder_view.h"
#include "ui/settings/save_sheets.h"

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

class LiveMenuHandlersTest : public testing::LiveLibrary {
 protected:
  void SetUp() override { start(); }
};

// The menus of the window the app opens, pressed as a player does, over library.json and
// collections.json on disk.
class LiveMenuPressTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    writeGames(3);
    start({.filePicker = true, .adjust = {}});
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    model->select("g1");
    serve();
  }

  // The tray's menu as the app makes it over the shared menu actions.
  void pressInTray(const QString& title) {
    tray = TrayMenu::forModel(model, {.actions = MenuActions::shared(model),
                                      .live = {},
                                      .preferences = {},
                                      .activate = [] {},
                                      .openSettings = [] {},
                                      .quit = [] {}});
    tray->follow(*model);
    tray->content().rebuild();
    pressIn(tray->content().menu(), title);
  }
  void pressInCoverMenu(const std::string& gameID, const QString& title) {
    ASSERT_TRUE(shelf()->openContextMenu(gameID, QPoint(40, 40)));
    ASSERT_NE(shelf()->contextMenu(), nullptr);
    pressIn(*shelf()->contextMenu(), title);
    shelf()->contextMenu()->close();
  }
  void pressIn(QMenu& menu, const QString& title) {
    QAction* found = nullptr;
    for (QAction* action : menu.actions())
      if (action->text() == title) found = action;
    ASSERT_NE(found, nullptr) << title.toStdString();
    found->trigger();
    serve();
  }
  // Types into the palette and chooses the first row, which is `row`, with Return.
  void chooseInPalette(const QString& query, const std::string& row) {
    libraryRoot()->ui().openPalette();
    serve();
    auto* palette = dynamic_cast<CommandPalette*>(libraryRoot()->commandPalette());
    ASSERT_NE(palette, nullptr);
    // Typed key by key, as a player does: a set text is no edit.
    for (const QChar letter : query) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
      QApplication::sendEvent(palette->field(), &key);
    }
    serve();
    ASSERT_NE(palette->current(), nullptr) << query.toStdString();
    ASSERT_EQ(palette->current()->title, row);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(palette->field(), &enter);
    serve();
  }
  // collections.json as the next start reads it.
  bool favouriteOnDisk(const std::string& gameID) {
    return LibraryCollections(JSONStore(root / "collections.json")).isFavorite(gameID);
  }

  std::unique_ptr<TrayMenu> tray;
};

TEST_F(LiveMenuHandlersTest, TheTrayAndGameMenuReachTheLiveModelForEveryItem) {
  const MenuModel menus = MenuModel::of(model);
  EXPECT_EQ(emptyOf({
                {"currentView", bool(menus.currentView)},
                {"showGame", bool(menus.showGame)},
                {"stop", bool(menus.stop)},
                {"forceStop", bool(menus.forceStop)},
                {"play", bool(menus.play)},
                {"playBlocker", bool(menus.playBlocker)},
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
                {"refreshSaves", bool(palette.refreshSaves)},
                {"gamesWithSaves", bool(palette.gamesWithSaves)},
                {"updaterRuns", bool(palette.updaterRuns)},
                {"canCheckForUpdates", bool(palette.canCheckForUpdates)},
            }),
            std::vector<std::string>{});

  // What doesn't run here is not offered: a build tree runs no updater, this library has
  // no saves found and controllers have no service yet.
  const Palette::Context facts =
      paletteContext(*model->currentView(), library->context(), palette, false);
  EXPECT_TRUE(facts.gamesWithSaves.empty());
  EXPECT_FALSE(facts.updaterRuns);
  EXPECT_FALSE(facts.canCheckForUpdates);
  EXPECT_FALSE(menuItem(QString::fromUtf8(Brand::name), QStringLiteral("Check for Updates\u2026"))
                   ->isVisible());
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

// A saves centre that finds saves for one game and records the backups asked of it.
class FoundSaves final : public SavesCenterStandIn {
 public:
  void lookForSaves(std::function<void(Overview)> done) override {
    ++looks;
    Overview overview;
    overview.rows.push_back(Row{
        .game = GameID{"g1"}, .title = "Game 1", .summary = "2 folders, 3 MB.", .canBackUp = true});
    overview.rows.push_back(
        Row{.game = GameID{"g2"}, .title = "Game 2", .summary = "Backups only."});
    if (done) done(std::move(overview));
  }
  void backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) override {
    backedUp.push_back(game ? game->rawValue : "every game");
    if (done) done({"Backed up.", false});
  }
  int looks = 0;
  std::vector<std::string> backedUp;
};

class LiveSavesEntriesTest : public LiveMenuPressTest {
 protected:
  void SetUp() override {
    writeGames(3);
    start(
        {.filePicker = false, .adjust = [this](ModelSetup& setup) { setup.ports.saves = saves; }});
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    model->select("g1");
    serve();
  }
  // The backup sheet the window shows, and no stand-in for it.
  SaveBackupSheet* shownBackupSheet() const {
    for (QWidget* child : window->findChildren<QWidget*>()) {
      if (child->isVisible()) {
        EXPECT_EQ(dynamic_cast<PlaceholderView*>(child), nullptr) << "a placeholder is up";
      }
      if (auto* sheet = dynamic_cast<SaveBackupSheet*>(child); sheet && sheet->isVisible())
        return sheet;
    }
    return nullptr;
  }
  std::shared_ptr<FoundSaves> saves = std::make_shared<FoundSaves>();
};

TEST_F(LiveSavesEntriesTest, TheMenuThePaletteAndAGamesRowOpenTheSavesBackupSheet) {
  // The palette knows which games have saves to back up.
  const PaletteServices& palette = libraryRoot()->actions().palette;
  const Palette::Context facts =
      paletteContext(*model->currentView(), libraryRoot()->context(), palette, false);
  EXPECT_EQ(facts.gamesWithSaves, std::set<std::string>{"g1"});
  bool gameRow = false;
  for (const PaletteItem& item : Palette::gameActions(*model->currentView(), facts))
    if (const auto* action = std::get_if<PaletteAction>(&item.kind))
      gameRow =
          gameRow || (action->kind == PaletteAction::Kind::backUpSaves && action->gameID == "g1");
  EXPECT_TRUE(gameRow) << "the selected game's own row";

  // File ▸ Back Up Saves… looks again and opens the sheet over every game with saves.
  const int looked = saves->looks;
  QAction* item = menuItem(QStringLiteral("File"), QStringLiteral("Back Up Saves\u2026"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_TRUE(serveUntil([&] { return shownBackupSheet() != nullptr; }));
  EXPECT_GT(saves->looks, looked);
  SaveBackupSheet* sheet = shownBackupSheet();
  ASSERT_EQ(sheet->covered().size(), 1u);
  EXPECT_EQ(sheet->covered()[0].game, GameID{"g1"});
  testing::savePicture(*window, "saves_backup_from_file_menu");
  sheet->confirm();
  ASSERT_TRUE(serveUntil([&] { return !saves->backedUp.empty(); }));
  EXPECT_EQ(saves->backedUp, std::vector<std::string>{"every game"});
  // The sheet says how it went, as the settings' saves section does.
  ASSERT_TRUE(serveUntil([&] { return sheet->result().has_value(); }));
  EXPECT_EQ(sheet->result()->text, "Backed up.");
  libraryRoot()->ui().show(std::nullopt);
  serve();

  // The palette's row does the same.
  chooseInPalette(QStringLiteral("Back Up Saves"), "Back Up Saves\u2026");
  ASSERT_TRUE(serveUntil([&] { return shownBackupSheet() != nullptr; }));
  libraryRoot()->ui().show(std::nullopt);
  serve();
}

TEST_F(LiveMenuPressTest, AnItemOfEachMenuDoesWhatItSays) {
  const QString app = QString::fromUtf8(Brand::name);
  const QString showInFiles = QStringLiteral("Show in the file manager");
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void()> press;
    std::function<bool()> done;
  };
  const std::vector<Case> cases = {
      {"tray: Open brings the closed library window back", [&] { window->hide(); },
       [&] { pressInTray("Open " + app); }, [&] { return window->isVisible(); }},
      {"Game menu: Favorite keeps the favourite in collections.json", [] {},
       [&] {
         QAction* item = menuItem(QStringLiteral("Game"), QStringLiteral("Favorite"));
         ASSERT_NE(item, nullptr);
         item->trigger();
         serve();
       },
       [&] { return favouriteOnDisk("g1"); }},
      {"palette: Export Diagnostics shows the save panel", [] {},
       [&] { chooseInPalette(QStringLiteral("Export Diagnostics"), "Export Diagnostics\u2026"); },
       [&] {
         QFileDialog* dialog = openFileDialog();
         return dialog && dialog->windowTitle() == QStringLiteral("Export Diagnostics");
       }},
      {"cover menu: Show in the file manager opens the game's folder", [] {},
       [&] { pressInCoverMenu("g2", showInFiles); },
       [&] { return files->revealed() == std::vector<std::filesystem::path>{root / "Games"}; }},
      {"cover menu: Game Settings shows the game's settings sheet", [] {},
       [&] { pressInCoverMenu("g0", QStringLiteral("Game Settings\u2026")); },
       [&] {
         const auto& sheet = libraryRoot()->ui().shownSheet();
         const auto* settings =
             sheet ? std::get_if<LibraryUIState::Sheet::GameSettings>(&sheet->value) : nullptr;
         return settings && settings->gameID == "g0";
       }},
      {"cover menu: Unfavorite takes the favourite out of collections.json", [] {},
       [&] { pressInCoverMenu("g1", QStringLiteral("Unfavorite")); },
       [&] { return !favouriteOnDisk("g1"); }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    item.before();
    serve();
    ASSERT_FALSE(item.done()) << "the effect is not there before the press";
    item.press();
    EXPECT_TRUE(serveUntil(item.done));
    while (QFileDialog* left = openFileDialog()) static_cast<QDialog*>(left)->reject();
    libraryRoot()->ui().show(std::nullopt);
    serve();
  }
}

// Holds a worker until it is let go, or until its work is stopped.
class Gate {
 public:
  void pass(std::stop_token stop) {
    std::unique_lock hold(lock_);
    if (!open_.wait(hold, stop, [this] { return opened_; })) throw CancellationError();
  }
  void open() {
    {
      const std::scoped_lock hold(lock_);
      opened_ = true;
    }
    open_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable_any open_;
  bool opened_ = false;
};

// How the press reaches the menu actions.
enum class PlayPress {
  // A host clicks the row of the layout it fetched before the repair began; the menu has been
  // built again since, and no longer offers it.
  hostsOldRowAfterARebuild,
  // The same click before the menu was built again: the row still counts as offered.
  hostsOldRowBeforeARebuild,
  // The menu actions' own way, as the app-icon menu goes.
  perform,
};

// The tray's Play over the live model while the engine is repaired: the repair is held at its
// install, and a start that gets past the runner is held at its program, until the test or
// the fixture's end lets them go.
class LiveTrayPlayTest : public testing::LiveLibrary,
                         public ::testing::WithParamInterface<PlayPress> {
 protected:
  void SetUp() override {
    writeGames(2);
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    Readiness::Probe roomy;
    roomy.appleSilicon = [] { return false; };
    roomy.macOS = [] { return std::optional<SystemVersion>{}; };
    roomy.rosetta = [](std::stop_token) { return true; };
    DiskSpace::Probe disk;
    disk.available = [](const std::filesystem::path&) {
      return std::optional<std::int64_t>(std::int64_t{1} << 40);
    };
    roomy.disk = DiskSpace(disk);
    roomy.translocated = [] { return false; };
    roomy.otherCopyRunning = [] { return false; };
    roomy.openRosettaCheck = [] {};
    roomy.chip = [] { return std::string("Test CPU"); };
    roomy.memoryBytes = [] { return std::uint64_t{16} << 30; };
    model->runner().readiness = std::make_shared<Readiness>(roomy, root.path(), "26.5");
    model->runner().prepareEngine = [folder = root / "engine"](std::stop_token) { return folder; };
    model->starters.direct = [started = started](const Game&, const GameLibrary&,
                                                 const std::filesystem::path&, const Preferences&,
                                                 Timeline*, LaunchControl*, const ProgressCallback&,
                                                 std::stop_token stop) { started->pass(stop); };
    EngineRepairServices& repair = model->engineRepair;
    repair.feedItems = [] { return std::vector<InstalledFeedItem>{}; };
    repair.baseline = [] { return std::vector<EngineRelease>{}; };
    repair.releases = [] { return std::vector<EngineRelease>{}; };
    repair.runtimes = [folder = root / "runtimes"] {
      return RuntimeFolder(folder, RuntimeFolder::defaultMove, RuntimeFolder::moveToTrash,
                           RuntimeFolder::defaultEnginesRunning);
    };
    repair.serverRunning = [](Store) { return false; };
    repair.settleWait = std::chrono::milliseconds(0);
    repair.info = [] { return EngineInfo{}; };
    repair.installChosen = [held = repairHeld](const ProgressCallback&, std::stop_token stop) {
      held->pass(stop);
    };
    actions = MenuActions::make(MenuModel::of(model), presenter);
    // The tray's menu over the model, as the app makes it.
    MenuBarContent::Inputs in;
    in.currentView = [weak = std::weak_ptr<AppModel>(model)] {
      std::shared_ptr<AppModel> live = weak.lock();
      return live ? *live->currentView() : ViewState{};
    };
    in.actions = actions;
    content = std::make_unique<MenuBarContent>(std::move(in));
  }
  void TearDown() override { content.reset(); }

  const IdentifiedMenuBarEntry* playRow() const {
    for (const IdentifiedMenuBarEntry& row : content->entries())
      if (row.id == "play:g1") return &row;
    return nullptr;
  }
  bool greyed() {
    const GameItem* game = model->currentView()->game("g1");
    return game && game->primary.kind == PrimaryAction::Kind::disabled;
  }
  bool repairing() {
    for (const ActivityItem& activity : model->tasks->active())
      if (activity.scope.isEngine() && activity.title == "Repairing the engine") return true;
    return false;
  }
  bool starts() {
    const GameItem* game = model->currentView()->game("g1");
    return model->launches->contains("g1") || model->works.contains(TaskCenter::launchKey("g1")) ||
           (game && std::holds_alternative<GameState::Starting>(game->state.value));
  }
  void press() {
    if (GetParam() == PlayPress::perform) {
      actions->perform(MenuBarEntry::play("g1", "Game 1"));
    } else {
      EXPECT_TRUE(content->choose("play:g1"));
    }
    serve();
  }

  std::shared_ptr<Gate> repairHeld = std::make_shared<Gate>();
  std::shared_ptr<Gate> started = std::make_shared<Gate>();
  std::shared_ptr<testing::RecordingPresenter> presenter =
      std::make_shared<testing::RecordingPresenter>();
  std::shared_ptr<MenuActions> actions;
  std::unique_ptr<MenuBarContent> content;
};

// A press that the repair blocks anyway is told, naming the repair, and starts nothing, then or
// once the repair has ended; the next press then starts the game.
TEST_P(LiveTrayPlayTest, APlayTheRepairBlocksIsToldAndTheNextPressAfterItStarts) {
  // The layout a host fetched before the repair began offers the game's Play.
  content->rebuild();
  ASSERT_NE(playRow(), nullptr);
  ASSERT_TRUE(content->offered(playRow()->entry));

  model->repairEngine();
  ASSERT_TRUE(repairing());
  ASSERT_TRUE(serveUntil([&] { return greyed(); })) << "the library greys the game's Play";
  if (GetParam() == PlayPress::hostsOldRowAfterARebuild) {
    content->rebuild();
    ASSERT_NE(playRow(), nullptr);
    ASSERT_FALSE(content->offered(playRow()->entry));
  }
  const std::size_t issues = model->tasks->issues.size();
  press();
  ASSERT_EQ(presenter->shown.size(), 1u) << "the press is told";
  EXPECT_EQ(presenter->shown[0].message, "Game 1 didn’t start");
  EXPECT_EQ(presenter->shown[0].informative,
            "Repairing the engine isn’t finished yet. You can start Game 1 once it has finished.");
  EXPECT_EQ(presenter->shown[0].buttons.size(), 1u);
  EXPECT_EQ(presenter->activations, 1);
  EXPECT_FALSE(starts());
  EXPECT_EQ(model->tasks->issues.size(), issues) << "a refused start leaves no issue";

  // The repair ends; the blocked press is not started by itself.
  repairHeld->open();
  ASSERT_TRUE(serveUntil([&] { return !repairing() && model->runner().runningCount() == 0; }));
  ASSERT_TRUE(serveUntil([&] { return !greyed(); }));
  EXPECT_FALSE(starts());

  // The host opens the menu again, which builds it anew, and the next press starts the game.
  content->rebuild();
  press();
  EXPECT_TRUE(serveUntil([&] { return starts(); }));
  EXPECT_TRUE(model->works.contains(TaskCenter::launchKey("g1"))) << "the runner took the start";
  EXPECT_EQ(presenter->shown.size(), 1u) << "a press that is fine is not told";
}

INSTANTIATE_TEST_SUITE_P(Presses, LiveTrayPlayTest,
                         ::testing::Values(PlayPress::hostsOldRowAfterARebuild,
                                           PlayPress::hostsOldRowBeforeARebuild,
                                           PlayPress::perform),
                         [](const ::testing::TestParamInfo<PlayPress>& press) {
                           switch (press.param) {
                             case PlayPress::hostsOldRowAfterARebuild:
                               return std::string("TheHostsOldRowAfterARebuild");
                             case PlayPress::hostsOldRowBeforeARebuild:
                               return std::string("TheHostsOldRowBeforeARebuild");
                             case PlayPress::perform:
                               return std::string("TheMenuActionsPerform");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace ombrel
