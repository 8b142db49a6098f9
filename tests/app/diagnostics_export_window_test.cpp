// Export Diagnostics in the library window as the app wires it: the Help menu item opens the
// save panel, and the archive is written where the player answered it, then shown.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/qt_file_picker.h"
#include "app/scene_registry.h"
#include "model/library_command.h"
#include "model/task_runner.h"
#include "model/app_model.h"
#include "platform/file_manager.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::set<std::string> zipNames(const fs::path& zip) {
  std::set<std::string> names;
  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  EXPECT_EQ(archive_read_open_filename(reader, zip.c_str(), 16384), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK)
    names.insert(archive_entry_pathname(entry));
  archive_read_free(reader);
  return names;
}

QFileDialog* openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

QAction* menuItem(QMenuBar& bar, const QString& menu, const QString& title) {
  for (QAction* top : bar.actions())
    if (top->text() == menu && top->menu())
      for (QAction* action : top->menu()->actions())
        if (action->text() == title) return action;
  return nullptr;
}

class RecordingFileManager final : public FileManager {
 public:
  bool reveal(const std::vector<fs::path>& items) override {
    revealed.insert(revealed.end(), items.begin(), items.end());
    return true;
  }
  bool openFolder(const fs::path&) override { return true; }
  std::vector<fs::path> revealed;
};

class DiagnosticsExportWindowTest : public ::testing::Test {
 protected:
  DiagnosticsExportWindowTest() {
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
    useQtFilePicker(*model);
    views = std::make_unique<ViewStore>(model->currentView());
    scenes = std::make_unique<SceneRegistry>(SceneRegistry::Setup{
        .demoScene = false,
        .model = [this] { return model; },
        .views = [this] { return views.get(); },
        .quit = {},
    });
  }
  ~DiagnosticsExportWindowTest() override {
    while (QFileDialog* left = openDialog()) static_cast<QDialog*>(left)->reject();
    scenes.reset();
    model->stopAllWork(std::chrono::seconds(1), [](bool) {});
    for (int i = 0; i < 2000 && model->runner().runningCount() > 0; ++i) {
      main->drain();
      main->waitForWork(std::chrono::milliseconds(5));
    }
    main->drain();
    QCoreApplication::processEvents();
  }

  // Serves the app's queue and Qt's until `done` holds; false if it never does.
  bool serveUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 2000; ++round) {
      main->drain();
      QCoreApplication::processEvents();
      if (done()) return true;
      main->waitForWork(std::chrono::milliseconds(5));
    }
    return false;
  }

  testing::TempDataRoot root;
  testing::TempDir elsewhere;
  std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();
  Shared<FileManager>::Override filesScope = FileManager::sharedHolder().override(files);
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::unique_ptr<ViewStore> views;
  std::unique_ptr<SceneRegistry> scenes;
};

TEST_F(DiagnosticsExportWindowTest, TheHelpMenuSavesTheArchiveWhereThePanelAnswered) {
  auto* window = qobject_cast<QMainWindow*>(scenes->open(SceneID::library));
  ASSERT_NE(window, nullptr);
  QAction* item = menuItem(*window->menuBar(), QStringLiteral("Help"),
                           QStringLiteral("Export Diagnostics\u2026"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  QCoreApplication::processEvents();

  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Diagnostics"));
  bool listsContents = false;
  for (const QWidget* child : dialog->findChildren<QWidget*>())
    listsContents = listsContents || (child->accessibleName() ==
                                          QStringLiteral("Included in the diagnostics file") &&
                                      child->isVisible());
  EXPECT_TRUE(listsContents);
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->text().endsWith(QStringLiteral(".zip")));

  const fs::path chosen = elsewhere.path() / "For Support.zip";
  name->setText(QString::fromStdString(chosen.string()));
  static_cast<QDialog*>(dialog)->accept();

  ASSERT_TRUE(serveUntil([&] { return !files->revealed.empty(); }));
  EXPECT_EQ(files->revealed, std::vector<fs::path>{chosen});
  ASSERT_TRUE(fs::is_regular_file(chosen));
  const std::set<std::string> names = zipNames(chosen);
  EXPECT_TRUE(names.contains("For Support/summary.txt"));
  EXPECT_TRUE(names.contains("For Support/MANIFEST.txt"));
}

TEST_F(DiagnosticsExportWindowTest, CancellingThePanelWritesNothing) {
  auto* window = qobject_cast<QMainWindow*>(scenes->open(SceneID::library));
  ASSERT_NE(window, nullptr);
  QAction* item = menuItem(*window->menuBar(), QStringLiteral("Help"),
                           QStringLiteral("Export Diagnostics\u2026"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  QCoreApplication::processEvents();
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  static_cast<QDialog*>(dialog)->reject();
  for (int round = 0; round < 20; ++round) {
    main->drain();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(model->runner().runningCount(), 0u);
  EXPECT_TRUE(files->revealed.empty());
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace ombrel
