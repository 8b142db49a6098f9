#include "app/qt_file_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "support/qt/qt_testing.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The one file dialog the picker has open, as the player would see it.
QFileDialog* openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

void serve() {
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
}

class QtFilePickerTest : public ::testing::Test {
 protected:
  QtFilePickerTest() {
    testing::qtApp();
    fs::create_directories(folder.path() / "Game");
    std::ofstream(folder.path() / "Game" / "game.exe") << "MZ";
  }
  ~QtFilePickerTest() override {
    while (QFileDialog* left = openDialog()) static_cast<QDialog*>(left)->reject();
    serve();
  }

  // Asks the picker and keeps its answer; `answered` tells whether one came.
  void ask(FilePicker::Request request) {
    picker.choose(request, [this](std::optional<fs::path> chosen) {
      answers.push_back(std::move(chosen));
    });
  }

  testing::TempDir folder;
  QtFilePicker picker;
  std::vector<std::optional<fs::path>> answers;
};

TEST_F(QtFilePickerTest, ReturnsAtOnceAndAnswersWithWhatThePlayerChose) {
  using Kind = FilePicker::Request::Kind;
  struct Case {
    const char* name;
    Kind kind;
    fs::path selected;
  };
  const std::vector<Case> cases = {
      {"a program", Kind::openFile, folder.path() / "Game" / "game.exe"},
      {"a folder", Kind::openFolder, folder.path() / "Game"},
      {"a folder where a file or folder goes", Kind::openItem, folder.path() / "Game"},
      {"a program where a file or folder goes", Kind::openItem,
       folder.path() / "Game" / "game.exe"},
      {"a new file to save", Kind::save, folder.path() / "out.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    FilePicker::Request request;
    request.kind = c.kind;
    request.startFolder = folder.path();
    request.message = "Choose one.";
    ask(request);
    // Nothing answered yet: the dialog waits for the player while the loop runs.
    EXPECT_TRUE(answers.empty());
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose one."));
    dialog->selectFile(QString::fromStdString(c.selected.string()));
    static_cast<QDialog*>(dialog)->accept();
    serve();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(fs::weakly_canonical(*answers[0]), fs::weakly_canonical(c.selected));
    EXPECT_EQ(openDialog(), nullptr);
  }
}

TEST_F(QtFilePickerTest, ClosingTheDialogAnswersCancelledOnce) {
  FilePicker::Request request;
  request.kind = FilePicker::Request::Kind::openItem;
  ask(request);
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  static_cast<QDialog*>(dialog)->reject();
  serve();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].has_value());
}

TEST_F(QtFilePickerTest, TheDiagnosticsSavePanelProposesItsNameAndFileType) {
  const Diagnostics::SaveRequest request{.title = "Export Diagnostics",
                                         .suggestedName = "App Diagnostics 2026-01-01.zip",
                                         .startFolder = folder.path(),
                                         .extension = "zip",
                                         .message = ""};
  picker.save(request, [this](std::optional<fs::path> chosen) {
    answers.push_back(std::move(chosen));
  });
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Diagnostics"));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("zip"));
  static_cast<QDialog*>(dialog)->accept();
  serve();
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(answers[0]->filename(), "App Diagnostics 2026-01-01.zip");
  EXPECT_EQ(fs::weakly_canonical(answers[0]->parent_path()), fs::weakly_canonical(folder.path()));
}

}  // namespace
}  // namespace ombrel
