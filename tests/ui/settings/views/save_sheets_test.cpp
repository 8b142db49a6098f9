// The saves section's sheets: Back Up All asks first and then backs up; Restore… shows the
// backup's folders, and only the ticked ones go back.
#include "ui/settings/save_sheets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>

#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/kit_button.h"
#include "ui/settings/saves_section.h"

namespace ombrel {
namespace {

class FakeSaves final : public SavesCenterStandIn {
 public:
  void lookForSaves(std::function<void(Overview)> done) override { done(overview); }
  void backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) override {
    backedUp.push_back(game);
    done({"Hades’s saves are backed up."});
  }
  void restorePreview(const std::filesystem::path& archive,
                      std::function<void(RestorePreview)> done) override {
    previewed.push_back(archive);
    done(preview);
  }
  void restoreFolders(const std::filesystem::path& archive, const std::set<std::string>& keys,
                      std::function<void(Finished)> done) override {
    restored.emplace_back(archive, keys);
    done({"Hades’s saves are back as they were in this backup."});
  }
  Overview overview;
  RestorePreview preview;
  std::vector<std::optional<GameID>> backedUp;
  std::vector<std::filesystem::path> previewed;
  std::vector<std::pair<std::filesystem::path, std::set<std::string>>> restored;
};

class SaveSheetsTest : public ::testing::Test {
 protected:
  SaveSheetsTest() {
    testing::qtApp();
    SavesCenter::Backup backup{.archive = "/backups/Hades/1.zip",
                               .game = GameID{"hades"},
                               .title = "Hades",
                               .created = Date{800000000},
                               .reason = "Made by you",
                               .bytes = 1'900'000,
                               .when = "Today at 18:04"};
    saves->overview.rows = {{.game = GameID{"hades"},
                             .title = "Hades",
                             .summary = "2 folders, 2.4 MB.",
                             .backups = {backup},
                             .canBackUp = true}};
    saves->overview.place = "Ombrel Saves";
    saves->preview = {.archive = backup.archive,
                      .folders = {{.key = "a",
                                   .place = "Documents › My Games › Hades",
                                   .fromBackup = "6 files, 2.4 MB",
                                   .now = "2.5 MB"},
                                  {.key = "b",
                                   .place = "AppData › Roaming › Supergiant Games",
                                   .fromBackup = "2 files, 18 KB",
                                   .sharedWith = {"Hades II"},
                                   .include = false}}};
  }

  ~SaveSheetsTest() override {
    delete shownSheet;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::shared_ptr<FakeSaves> saves = std::make_shared<FakeSaves>();
  QWidget* shownSheet = nullptr;
};

TEST_F(SaveSheetsTest, TheSectionAsksInASheetBeforeBackingUpOrRestoring) {
  SavesSection section({.saves = saves, .present = [this](QWidget* sheet) {
                          // As the settings window does: a sheet goes once its press is over.
                          if (shownSheet) shownSheet->deleteLater();
                          shownSheet = sheet;
                        }});
  section.askBackUp(std::nullopt);
  auto* backUp = dynamic_cast<SaveBackupSheet*>(shownSheet);
  ASSERT_NE(backUp, nullptr);
  ASSERT_EQ(backUp->covered().size(), 1u);
  EXPECT_TRUE(saves->backedUp.empty()) << "nothing happens before the sheet is answered";
  backUp->resize(SaveBackupSheet::width, backUp->sizeHint().height());
  testing::savePicture(*backUp, "saves-backup-sheet");
  backUp->confirm();
  EXPECT_EQ(shownSheet, nullptr) << "the sheet closed itself";
  ASSERT_EQ(saves->backedUp.size(), 1u);
  EXPECT_EQ(saves->backedUp[0], std::nullopt);

  section.askRestore(saves->overview.rows[0].backups[0]);
  auto* restore = dynamic_cast<SaveRestoreSheet*>(shownSheet);
  ASSERT_NE(restore, nullptr);
  EXPECT_EQ(saves->previewed, std::vector<std::filesystem::path>{"/backups/Hades/1.zip"});
  EXPECT_EQ(restore->chosen(), std::set<std::string>{"a"}) << "the shared folder starts unticked";
  restore->resize(SaveRestoreSheet::width, restore->sizeHint().height());
  testing::savePicture(*restore, "saves-restore-sheet");
  // Nothing ticked: nothing to restore.
  restore->setIncluded("a", false);
  EXPECT_FALSE(restore->canRestore());
  EXPECT_FALSE(restore->confirmButton()->isEnabled());
  restore->setIncluded("b", true);
  restore->confirm();
  ASSERT_EQ(saves->restored.size(), 1u);
  EXPECT_EQ(saves->restored[0].second, std::set<std::string>{"b"});
  EXPECT_EQ(section.message()->text, "Hades’s saves are back as they were in this backup.");
}

TEST_F(SaveSheetsTest, ABackupThatCantGoBackShowsWhyAndOffersNoRestore) {
  saves->preview.problem = "This backup isn’t in the backups folder anymore.";
  SaveRestoreSheet sheet({.backup = saves->overview.rows[0].backups[0], .saves = saves});
  ASSERT_TRUE(sheet.preview());
  EXPECT_FALSE(sheet.canRestore());
  int closed = 0;
  SaveRestoreSheet again(
      {.backup = saves->overview.rows[0].backups[0], .saves = saves, .dismiss = [&] { ++closed; }});
  again.cancel();
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace ombrel
