// Export Diagnostics in the library window as the app wires it: the Help menu item opens the
// save panel, and the archive is written where the player answered it, then shown.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/live_library.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Lists the entry paths in a zip. The loop stops at the first result other than ARCHIVE_OK, so an
// archive damaged midway yields the names read up to there. The entry belongs to the reader and is
// reused for each header; the set keeps its own copies of the names.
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

class DiagnosticsExportWindowTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    start({.filePicker = true, .adjust = {}});
    ASSERT_NE(window, nullptr);
  }

  // Holds nothing but what a test saves there, so an empty folder proves that no archive was
  // written.
  testing::TempDir elsewhere;
};

TEST_F(DiagnosticsExportWindowTest, TheHelpMenuSavesTheArchiveWhereThePanelAnswered) {
  QAction* item = menuItem(QStringLiteral("Help"), QStringLiteral("Export Diagnostics\u2026"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  QCoreApplication::processEvents();

  QFileDialog* dialog = openFileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Diagnostics"));
  // The list must be visible as well as present; a hidden widget with the right name doesn't
  // count.
  bool listsContents = false;
  for (const QWidget* child : dialog->findChildren<QWidget*>())
    listsContents = listsContents || (child->accessibleName() ==
                                          QStringLiteral("Included in the diagnostics file") &&
                                      child->isVisible());
  EXPECT_TRUE(listsContents);
  // The object name Qt gives the name field in its own file dialog.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->text().endsWith(QStringLiteral(".zip")));

  const fs::path chosen = elsewhere.path() / "For Support.zip";
  name->setText(QString::fromStdString(chosen.string()));
  // QFileDialog makes accept() protected, so the call goes through the base class; being virtual,
  // it still runs the file dialog's version.
  static_cast<QDialog*>(dialog)->accept();

  // The export goes on after the panel closes. Revealing the file is its last step, so the archive
  // can be opened once this returns.
  ASSERT_TRUE(serveUntil([&] { return !files->revealed().empty(); }));
  EXPECT_EQ(files->revealed(), std::vector<fs::path>{chosen});
  ASSERT_TRUE(fs::is_regular_file(chosen));
  const std::set<std::string> names = zipNames(chosen);
  // The folder inside the zip takes the name the player chose, without ".zip".
  EXPECT_TRUE(names.contains("For Support/summary.txt"));
  EXPECT_TRUE(names.contains("For Support/MANIFEST.txt"));
}

TEST_F(DiagnosticsExportWindowTest, CancellingThePanelWritesNothing) {
  QAction* item = menuItem(QStringLiteral("Help"), QStringLiteral("Export Diagnostics\u2026"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  QCoreApplication::processEvents();
  QFileDialog* dialog = openFileDialog();
  ASSERT_NE(dialog, nullptr);
  static_cast<QDialog*>(dialog)->reject();
  // There is no event to wait for when nothing should happen, so both queues get twenty turns in
  // which a wrongly started export would show up.
  for (int round = 0; round < 20; ++round) {
    main->drain();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(model->runner().runningCount(), 0u);
  EXPECT_TRUE(files->revealed().empty());
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace ombrel
