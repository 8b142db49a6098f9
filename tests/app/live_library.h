// The live model over a scratch data root holding a small library.json, with the interface's
// copy of its snapshots and the library window opened through the scene registry, all as the
// app assembles them. The app's queue is drained by hand; the desktop's file manager is a
// recorder.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/library_main_window.h"
#include "app/qt_file_picker.h"
#include "app/quiet_model.h"
#include "app/scene_registry.h"
#include "app/workspace.h"
#include "base/json_store.h"
#include "library/library_collections.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "platform/file_manager.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/library/library_window_root.h"
#include "ui/library/shelf.h"
#include "ui/view_store.h"

namespace ombrel::testing {

// What the app asked the desktop's file manager to show, from whichever thread asked.
class RecordingFileManager final : public FileManager {
 public:
  bool reveal(const std::vector<std::filesystem::path>& items) override {
    std::scoped_lock guard(lock_);
    revealed_.insert(revealed_.end(), items.begin(), items.end());
    return true;
  }
  bool openFolder(const std::filesystem::path& folder) override {
    std::scoped_lock guard(lock_);
    opened_.push_back(folder);
    return true;
  }
  std::vector<std::filesystem::path> revealed() {
    std::scoped_lock guard(lock_);
    return revealed_;
  }
  std::vector<std::filesystem::path> opened() {
    std::scoped_lock guard(lock_);
    return opened_;
  }

 private:
  // Guards what was asked.
  std::mutex lock_;
  std::vector<std::filesystem::path> revealed_;
  std::vector<std::filesystem::path> opened_;
};

class LiveLibrary : public ::testing::Test {
 protected:
  LiveLibrary() { qtApp(); }
  ~LiveLibrary() override {
    while (QFileDialog* left = openFileDialog()) static_cast<QDialog*>(left)->reject();
    scenes.reset();
    extra.clear();
    if (model) {
      model->stopAllWork(std::chrono::seconds(1), [](bool) {});
      for (int i = 0; i < 2000 && model->runner().runningCount() > 0; ++i) {
        main->drain();
        main->waitForWork(std::chrono::milliseconds(5));
      }
    }
    main->drain();
    QCoreApplication::processEvents();
    views.reset();
    model.reset();
  }

  // Installed games of the player's own, "g0" to "g<count-1>", the later ones played more
  // recently, so the shelf's order is not the file's. The `missing` ones have no program on disk.
  void writeGames(int count, const std::set<std::string>& missing = {}) {
    const std::filesystem::path folder = root / "Games";
    std::filesystem::create_directories(folder);
    LibraryStore::shared()->update([&](LibraryFile& file) {
      for (int index = 0; index < count; ++index) {
        const std::string id = "g" + std::to_string(index);
        const std::filesystem::path exe = folder / (id + ".exe");
        if (!missing.contains(id)) std::ofstream(exe) << "MZ";
        file.entries.push_back(
            LibraryEntry{.id = GameID{id},
                         .title = "Game " + std::to_string(index),
                         .bottle = BottleID::games(),
                         .launch = LaunchMethod::direct({.exe = HostPath::external(exe.string())}),
                         .processNames = {id + ".exe"},
                         .installDir = HostPath::external(folder.string()),
                         .addedAt = Date{500000000},
                         .lastPlayedAt = Date{700000000.0 + index * 60},
                         .inYourGames = true});
      }
    });
    LibraryStore::shared()->flush();
  }

  struct Start {
    // The app's own file dialog answers the model's questions instead of the stand-in.
    bool filePicker = false;
    // What the test sets in as the app does before the model is made.
    std::function<void(ModelSetup&)> adjust;
  };

  // The live model, its start-up scan done, and the library window the app opens first.
  void start() { start(Start{}); }
  void start(Start how) {
    ModelSetup setup = testing::quietModelSetup(main);
    if (how.adjust) how.adjust(setup);
    model = AppModel::makeLive(std::move(setup));
    // As the app sets it in: web pages and mail drafts through xdg-open, judged by its answer.
    model->addressOpener = Workspace::desktopOpener();
    modelMade();
    main->drain();
    EXPECT_TRUE(serveUntil([&] { return !model->scanning; })) << "the start-up scan ends";
    if (how.filePicker) useQtFilePicker(*model);
    // As the app keeps its copy of the published snapshots.
    views = std::make_unique<ViewStore>(model->currentView());
    QPointer<ViewStore> store = views.get();
    model->view.subscribeShared([store](const std::shared_ptr<const ViewState>& snapshot) {
      if (store) store->publish(snapshot);
    });
    openLibrary();
  }

  // What a test sets into the live model as the app does before any window opens.
  virtual void modelMade() {}

  // A demo model showing `state`, and the library window over it.
  void startDemo(const ViewState& state) {
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    model = AppModel::makeDemo(std::move(setup),
                               DemoRun::Scene{.id = "test", .live = false, .state = state});
    views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(state));
    openLibrary();
  }

  // Publishes the model's view, as the live app's subscription does for a live model.
  void publishView() {
    views->publish(model->currentView());
    serve();
  }

  // Another library window over the same model and snapshots.
  LibraryMainWindow* openAnother() {
    extra.push_back(std::make_unique<LibraryMainWindow>(
        model, false, [] {}, views.get()));
    extra.back()->show();
    serve();
    return extra.back().get();
  }

  // Serves the app's queue and Qt's until `done` holds; false if it never does.
  bool serveUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 2000; ++round) {
      serve();
      if (done()) return true;
      main->waitForWork(std::chrono::milliseconds(5));
    }
    return false;
  }
  void serve() {
    main->drain();
    QCoreApplication::processEvents();
    main->drain();
  }

  static QFileDialog* openFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  // The item of the window's menu bar, or nullptr.
  static QAction* menuItem(QMenuBar& bar, const QString& menu, const QString& title) {
    for (QAction* top : bar.actions())
      if (top->text() == menu && top->menu())
        for (QAction* action : top->menu()->actions())
          if (action->text() == title) return action;
    return nullptr;
  }
  QAction* menuItem(const QString& menu, const QString& title) const {
    return window ? menuItem(*window->menuBar(), menu, title) : nullptr;
  }

  static LibraryWindowRoot* rootOf(LibraryMainWindow* shown) {
    return shown ? dynamic_cast<LibraryWindowRoot*>(shown->root()) : nullptr;
  }
  LibraryWindowRoot* libraryRoot() const { return rootOf(window); }
  Shelf* shelf() const {
    return libraryRoot() ? dynamic_cast<Shelf*>(libraryRoot()->shelf()) : nullptr;
  }
  std::vector<std::string> shelfIDs() const {
    std::vector<std::string> ids;
    for (ShelfCover* cover : shelf()->covers()) ids.push_back(cover->gameID());
    return ids;
  }
  std::string selected() const { return model->selectedID.get().rawValue; }

  // Opens the library window through the scene registry, as the app does.
  void openLibrary() {
    scenes = std::make_unique<SceneRegistry>(SceneRegistry::Setup{
        .demoScene = false,
        .model = [this] { return model; },
        .views = [this] { return views.get(); },
        .quit = {},
    });
    window = dynamic_cast<LibraryMainWindow*>(scenes->open(SceneID::library));
    serve();
  }

  TempDataRoot root;
  std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();
  Shared<FileManager>::Override files_ = FileManager::sharedHolder().override(files);
  Shared<LibraryStore>::Override library_ =
      LibraryStore::sharedHolder().override(std::make_shared<LibraryStore>(root / "library.json"));
  Shared<LibraryCollections>::Override collections_ = LibraryCollections::sharedHolder().override(
      std::make_shared<LibraryCollections>(JSONStore(root / "collections.json")));
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::unique_ptr<ViewStore> views;
  std::unique_ptr<SceneRegistry> scenes;
  LibraryMainWindow* window = nullptr;
  std::vector<std::unique_ptr<LibraryMainWindow>> extra;
};

}  // namespace ombrel::testing
