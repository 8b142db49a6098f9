/*
 * Opens real Qt file dialogs through the picker and acts on them as a player would. A test sends a
 * request, finds the visible dialog among the application's top-level widgets, accepts or rejects
 * it, then runs the event loop and reads the answer that the callback appended to the fixture's
 * list. An accepted dialog answers with a path, a rejected one with an empty optional. The lookup
 * takes the first visible dialog, so a test that asks again closes the previous dialog first.
 * Other checks look at the dialog itself: its labels, filters, start folder, list of contents and
 * column widths.
 */
#include "app/qt_file_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The one file dialog the picker has open, as the player would see it.
QFileDialog* openDialog() {
  // A closed dialog can stay among the top-level widgets until it is deleted, so hidden ones are
  // passed over. Null means that no dialog is showing.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

void serve() {
  // Handling one event can post another, so a single pass might leave follow-up work undone.
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
}

class QtFilePickerTest : public ::testing::Test {
 protected:
  QtFilePickerTest() {
    testing::qtApp();
    fs::create_directories(folder.path() / "Game");
    std::ofstream(folder.path() / "Game" / "game.exe") << "MZ";
  }
  // A test may end with its dialog still open, on purpose or after a failed assertion. It is
  // closed here, while the members still exist, because the callbacks write to answers through the
  // captured this.
  ~QtFilePickerTest() override {
    while (QFileDialog* left = openDialog()) static_cast<QDialog*>(left)->reject();
    serve();
  }

  // Asks the picker and keeps its answer; `answered` tells whether one came.
  void ask(FilePicker::Request request) {
    picker.choose(request, [this](std::optional<fs::path> chosen) {
      // Appending rather than overwriting lets a test tell no answer, one answer and a repeated
      // answer apart by the list's size.
      answers.push_back(std::move(chosen));
    });
  }

  // Declared first and so destroyed last: the folder on disk outlives the picker and the answers.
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
  // The kind openItem comes twice because it has to accept a folder as well as a file. The save
  // case names a file that does not exist yet.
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
    // The list belongs to the fixture and outlives a pass; without clearing it the second case
    // would count two answers.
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
    // QFileDialog makes accept() protected, so the call goes through the public one of QDialog;
    // being virtual, it still runs the file dialog's own handling.
    static_cast<QDialog*>(dialog)->accept();
    serve();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    // Both sides are resolved, so a symbolic link in the temporary path makes no difference. The
    // weak form is needed for out.zip, which is never created.
    EXPECT_EQ(fs::weakly_canonical(*answers[0]), fs::weakly_canonical(c.selected));
    // The next case relies on this: a dialog still visible could be found in place of its own.
    EXPECT_EQ(openDialog(), nullptr);
  }
}

TEST_F(QtFilePickerTest, TheConfirmButtonReadsWhatTheRequestSays) {
  FilePicker::Request request;
  request.kind = FilePicker::Request::Kind::openFolder;
  request.startFolder = folder.path();
  request.confirmText = "Use This Folder";
  ask(request);
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Use This Folder"));
  static_cast<QDialog*>(dialog)->reject();
  serve();
  // Without one the dialog keeps its own.
  request.confirmText.clear();
  ask(request);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // The dialog's own label is Qt's to word, so the check is only that the earlier request's text
  // did not carry over.
  EXPECT_NE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Use This Folder"));
}

TEST_F(QtFilePickerTest, AnOpenWithExtensionsOffersOnlyThoseFilesInAnyLetterCase) {
  FilePicker::Request request;
  request.kind = FilePicker::Request::Kind::openFile;
  request.extensions = {"exe", "MSI"};
  ask(request);
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Each extension gives a lower-case and an upper-case pattern, whichever way it was written:
  // "exe" and "MSI" both end up as a pair, all in one filter.
  EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.exe *.EXE *.msi *.MSI")});
  static_cast<QDialog*>(dialog)->reject();
  serve();
  // Without extensions every file shows.
  request.extensions.clear();
  ask(request);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->nameFilters().join(QString()).contains(QStringLiteral("exe")));
}

TEST_F(QtFilePickerTest, WithoutAFolderOfItsOwnTheDialogOpensInDownloadsElseHome) {
  struct Case {
    const char* what;
    bool downloads;
  };
  for (const Case& c : {Case{"a Downloads folder", true}, Case{"none", false}}) {
    SCOPED_TRACE(c.what);
    testing::TempDir home;
    if (c.downloads) fs::create_directories(home.path() / "Downloads");
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    // Qt can take the Downloads location from the user-dirs.dirs file in the config folder, so
    // this points into the temporary home to keep the real user's setting out of the result.
    testing::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / ".config").string());
    // The app was started elsewhere.
    const fs::path started = fs::current_path();
    // The working directory is neither of the expected folders, so a dialog that merely opened
    // there would fail the check.
    fs::current_path(folder.path());
    FilePicker::Request request;
    request.kind = FilePicker::Request::Kind::openFile;
    request.extensions = {"exe", "msi"};
    ask(request);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const fs::path expected = c.downloads ? home.path() / "Downloads" : home.path();
    EXPECT_EQ(fs::weakly_canonical(dialog->directory().absolutePath().toStdString()),
              fs::weakly_canonical(expected));
    static_cast<QDialog*>(dialog)->reject();
    serve();
    // The working directory belongs to the whole process, so it is put back before the next pass
    // and the tests that follow.
    fs::current_path(started);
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
  // Cancelling is an answer too: the list holds one empty optional, which is not the same as an
  // empty list.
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
  // Nothing is typed or selected before accepting, so the file name checked below can only come
  // from the request's suggestion.
  static_cast<QDialog*>(dialog)->accept();
  serve();
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(answers[0]->filename(), "App Diagnostics 2026-01-01.zip");
  EXPECT_EQ(fs::weakly_canonical(answers[0]->parent_path()), fs::weakly_canonical(folder.path()));
}

// The labels of a widget in reading order, with whether each is dimmed.
struct Line {
  std::string text;
  bool dimmed = false;
  // Lets whole lists of lines be compared at once, text and dimming together.
  bool operator==(const Line&) const = default;
};
std::vector<Line> linesOf(const QWidget& widget) {
  std::vector<Line> lines;
  // Labels come in the order of the widget's children, which stands for reading order here. One
  // counts as dimmed when its text colour equals its own palette's placeholder colour.
  for (const QLabel* label : widget.findChildren<QLabel*>()) {
    const bool dimmed = label->palette().color(QPalette::WindowText) ==
                        label->palette().color(QPalette::PlaceholderText);
    lines.push_back({label->text().toStdString(), dimmed});
  }
  return lines;
}

TEST_F(QtFilePickerTest, TheSavePanelSaysWhatTheArchiveHolds) {
  const Diagnostics::SaveRequest request = Diagnostics::saveRequest(Date{0}, folder.path());
  picker.save(request, [this](std::optional<fs::path> chosen) {
    answers.push_back(std::move(chosen));
  });
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // The list is looked up below as a child widget, which only Qt's own dialog can offer; a native
  // one has no such children.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  QWidget* included = nullptr;
  for (QWidget* child : dialog->findChildren<QWidget*>())
    if (child->accessibleName() == QStringLiteral("Included in the diagnostics file"))
      included = child;
  ASSERT_NE(included, nullptr);
  EXPECT_TRUE(included->isVisible());
  EXPECT_EQ(included->width(), 480);

  std::vector<Line> expected{{"Included", true}};
  // An entry is expected dimmed exactly when it ends with a full stop: "Logs" would be plain,
  // "Logs." dimmed. The heading before the entries is always dimmed.
  for (const std::string& entry : Diagnostics::contents())
    expected.push_back({entry, entry.ends_with(".")});
  EXPECT_EQ(linesOf(*included), expected);
  // The masking sentence is dimmed and the only one that is.
  EXPECT_TRUE(Diagnostics::contents().back().ends_with("masked."));
  // The message stands above the list.
  bool messageShown = false;
  for (const QLabel* label : dialog->findChildren<QLabel*>())
    messageShown = messageShown || (label->text().toStdString() == request.message &&
                                    label->isVisible());
  EXPECT_TRUE(messageShown);
  // Every line fits the list's width and the list is as tall as its lines.
  for (const QLabel* label : included->findChildren<QLabel*>()) {
    SCOPED_TRACE(label->text().toStdString());
    // At the width of 480 checked above, a label may reach 460 at most, which leaves a margin of
    // 20 on the right; the next check keeps 14 free at the bottom.
    EXPECT_LE(label->geometry().right(), included->width() - 20);
    EXPECT_LE(label->geometry().bottom(), included->height() - 14);
  }
  testing::savePicture(*included, "diagnostics_save_panel_included");
  testing::savePicture(*dialog, "diagnostics_save_panel");
}

TEST_F(QtFilePickerTest, TheSavePanelsListSpeaksThePlayersLanguage) {
  // Looked-up texts come back in brackets here, so a wording that bypassed the lookup would show
  // up without them.
  const auto texts = testing::bracketed();
  // Built without a parent, so the unique_ptr is its only owner and no dialog is needed.
  std::unique_ptr<QWidget> included(diagnosticsAccessory({"Logs."}, 480, nullptr));
  EXPECT_EQ(included->accessibleName().toStdString(), "[Included in the diagnostics file]");
  std::vector<std::string> labels;
  for (const QLabel* label : included->findChildren<QLabel*>())
    labels.push_back(label->text().toStdString());
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "[Included]");
}

TEST_F(QtFilePickerTest, TheSavePanelOnlySavesZipArchives) {
  struct Case {
    const char* typed;
    const char* saved;
  };
  // A different extension is kept and added to, not replaced, so "report.txt" becomes
  // "report.txt.zip". An ending of zip counts in either letter case and is left as typed.
  for (const Case& c : std::vector<Case>{{"report", "report.zip"},
                                         {"report.txt", "report.txt.zip"},
                                         {"report.ZIP", "report.ZIP"},
                                         {"report.zip", "report.zip"}}) {
    SCOPED_TRACE(c.typed);
    answers.clear();
    picker.save(Diagnostics::saveRequest(Date{0}, folder.path()),
                [this](std::optional<fs::path> chosen) { answers.push_back(std::move(chosen)); });
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // This is the object name Qt gives the name field in its own dialog; the lookup depends on it.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromUtf8(c.typed));
    static_cast<QDialog*>(dialog)->accept();
    serve();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->filename(), c.saved);
  }
}

// The details view's Size, Type and Date Modified columns are as wide as their titles and
// what they show of the folder, and all of them are in sight, in every kind of dialog.
TEST_F(QtFilePickerTest, TheDetailColumnsHaveRoomForTheirTitlesAndTexts) {
  // A large file, so its size reads as long as sizes get ("1.50 GB" and the like).
  const fs::path large = folder.path() / "Game" / "data.pak";
  std::ofstream(large).close();
  // The size is 1.5 times 1024 cubed bytes. Resizing an empty file sets that length without
  // writing the data.
  fs::resize_file(large, 1'610'612'736);
  using Kind = FilePicker::Request::Kind;
  for (Kind kind : {Kind::openFile, Kind::openFolder, Kind::openItem, Kind::save}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FilePicker::Request request;
    request.kind = kind;
    request.startFolder = folder.path() / "Game";
    ask(request);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Qt's name for the details view; its being visible shows that the dialog opened in that mode
    // and not as a plain list.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    // Until the folder is read, the view has nothing to measure.
    for (int round = 0; round < 200 && view->model()->rowCount(view->rootIndex()) == 0; ++round)
      serve();
    QHeaderView* header = view->header();
    // Column 0 is the file name and is left out; 1 to 3 are the size, type and date.
    for (int column = 1; column <= 3; ++column) {
      const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
          << title.toStdString();
      // The cast reaches sizeHintForColumn(), which is public in QAbstractItemView but protected
      // in QTreeView.
      EXPECT_GE(header->sectionSize(column),
                static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column))
          << title.toStdString();
      // The column's left edge plus its width must not pass the viewport's right edge, or the
      // player would have to scroll sideways to see it.
      EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                view->viewport()->width())
          << title.toStdString();
    }
    static_cast<QDialog*>(dialog)->reject();
    serve();
  }
}

}  // namespace
}  // namespace ombrel
