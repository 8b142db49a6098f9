// The saves section's sheets: Back Up All asks first and then backs up; Restore… shows the
// backup's folders, and only the ticked ones go back.
#include "ui/settings/save_sheets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <algorithm>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/saves_section.h"

namespace ombrel {
namespace {

// Answers each call before it returns, so the section and its sheets reach their next state
// without an event loop. What was asked is recorded before the answer goes out, and is already
// there for anything the callback sets off.
class FakeSaves final : public SavesCenterStandIn {
 public:
  void lookForSaves(std::function<void(Overview)> done) override { done(overview); }
  void backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) override {
    backedUp.push_back(game);
    // Only the text is given; the problem flag keeps its default, and the result reads as a
    // success.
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
    done({"Hades’s saves are back as they were today at 18:04."});
  }
  // Empty unless a test sets it, so in the other tests a message can only come from the work
  // itself.
  std::optional<Finished> note() const override { return shownNote; }
  Overview overview;
  RestorePreview preview;
  std::optional<Finished> shownNote;
  std::vector<std::optional<GameID>> backedUp;
  std::vector<std::filesystem::path> previewed;
  std::vector<std::pair<std::filesystem::path, std::set<std::string>>> restored;
};

class SaveSheetsTest : public ::testing::Test {
 protected:
  SaveSheetsTest() {
    testing::qtApp();
    // One backup serves both as the row's entry and as the source of the preview's archive path,
    // which keeps what is asked for and what is previewed the same.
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
    // Folder "a" leaves `include` at its default and starts ticked. Folder "b" is shared with
    // another game and starts unticked, so restoring Hades doesn't put back the other game's saves
    // unless the player asks for it.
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
    // Covers a sheet still open when a test stops early; after a normal close the pointer is null
    // and this does nothing. Sheets given to deleteLater() wait for an event loop that doesn't run
    // here, so the next line carries out those deletions by hand.
    delete shownSheet;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::shared_ptr<FakeSaves> saves = std::make_shared<FakeSaves>();
  QWidget* shownSheet = nullptr;
};

TEST_F(SaveSheetsTest, TheSectionAsksInASheetBeforeBackingUpOrRestoring) {
  // Every change of sheet comes through here, and a null sheet means close. The old one can't be
  // deleted on the spot, because the call may come from inside its own confirm(), which still has
  // to return.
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
  // The sheet isn't shown in a window, so nothing has given it a size: it gets its fixed width and
  // the height its content asks for before the picture is taken.
  backUp->resize(SaveBackupSheet::width, backUp->sizeHint().height());
  testing::savePicture(*backUp, "saves-backup-sheet");
  backUp->confirm();
  // The section presented null in answer to confirm(). From here `backUp` is only waiting to be
  // deleted and mustn't be used.
  EXPECT_EQ(shownSheet, nullptr) << "the sheet closed itself";
  ASSERT_EQ(saves->backedUp.size(), 1u);
  // No game means every game, and it has to arrive at the centre that way rather than as the one
  // game that happens to be listed.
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
  // The shared folder is only off at the start, not locked. With "a" off and "b" on, exactly {"b"}
  // goes to the centre, which shows that the ticks decide and not the defaults.
  restore->setIncluded("b", true);
  restore->confirm();
  ASSERT_EQ(saves->restored.size(), 1u);
  EXPECT_EQ(saves->restored[0].second, std::set<std::string>{"b"});
  EXPECT_EQ(section.message()->text, "Hades’s saves are back as they were today at 18:04.");
}

// The centre's note, from a backup made in the palette's sheet or before a removal, shows as
// what it is: a success isn't a problem.
TEST_F(SaveSheetsTest, TheSectionShowsTheCentresNoteAsItWas) {
  // Both values run, since a section that showed every note in the same colour would pass with
  // either one alone.
  for (bool problem : {false, true}) {
    SCOPED_TRACE(problem);
    saves->shownNote = SavesCenter::Finished{"Hades’s saves are backed up.", problem};
    SavesSection section({.saves = saves});
    section.lookForSaves();
    ASSERT_TRUE(section.message());
    EXPECT_EQ(*section.message(), *saves->shownNote);
    bool shown = false;
    for (const TextBlock* block : section.findChildren<TextBlock*>()) {
      if (block->text() != "Hades’s saves are backed up.") continue;
      shown = true;
      // Compares two truths: the problem colour must be there when the flag is set and must be
      // missing when it isn't.
      EXPECT_EQ(block->textColor() == qColor(Brand::garnetLitColor), problem);
    }
    // Without this the test would pass when no block carries the note, because the loop would then
    // check nothing.
    EXPECT_TRUE(shown);
  }
}

TEST_F(SaveSheetsTest, ABackupThatCantGoBackShowsWhyAndOffersNoRestore) {
  // The preview keeps its folders, with "a" still ticked, so it is the problem alone that stops
  // the restore.
  saves->preview.problem = "This backup isn’t in the backups folder anymore.";
  SaveRestoreSheet sheet({.backup = saves->overview.rows[0].backups[0], .saves = saves});
  ASSERT_TRUE(sheet.preview());
  EXPECT_FALSE(sheet.canRestore());
  int closed = 0;
  SaveRestoreSheet again(
      {.backup = saves->overview.rows[0].backups[0], .saves = saves, .dismiss = [&] { ++closed; }});
  // Cancelling has to work on a sheet that can't restore; it is the way left out of it.
  again.cancel();
  EXPECT_EQ(closed, 1);
}

// A saves centre whose looks and backups end when the test says.
class LaterSaves final : public SavesCenterStandIn {
 public:
  // Keeps each completion in order, so a test can look at the sheet while it waits and then answer
  // a given look by its index.
  void lookForSaves(std::function<void(Overview)> done) override {
    looks.push_back(std::move(done));
  }
  void backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) override {
    backedUp.push_back(game);
    backups.push_back(std::move(done));
  }
  std::vector<std::function<void(Overview)>> looks;
  std::vector<std::function<void(Finished)>> backups;
  std::vector<std::optional<GameID>> backedUp;
};

// Gathers the texts a player would find on the sheet. It asks isHidden() and not isVisible(),
// because the sheet itself is never shown and Qt then calls none of its children visible. A block
// counts as hidden only when it was hidden itself, not when a parent was.
std::vector<std::string> shownTexts(const QWidget& sheet) {
  std::vector<std::string> texts;
  for (const QWidget* child : sheet.findChildren<QWidget*>())
    if (const auto* block = dynamic_cast<const TextBlock*>(child); block && !block->isHidden())
      texts.push_back(block->text());
  return texts;
}

// Opened from the menus or the palette, where no section shows what it does: the sheet looks
// for saves again as it opens, so a save written since the last look is there to back up, and
// its Back Up says how the backup ended before the sheet closes.
TEST_F(SaveSheetsTest, OpenedWithoutTheSectionItLooksAgainAndSaysHowItsBackupEnded) {
  auto later = std::make_shared<LaterSaves>();
  std::vector<std::string> told;
  int dismissed = 0;
  // The last look, made before the game wrote its saves, found none.
  SaveBackupSheet sheet(
      {.overview = {},
       .dismiss = [&] { ++dismissed; },
       .saves = later,
       .finished = [&](const SavesCenter::Finished& ended) { told.push_back(ended.text); }});
  // The sheet starts a look by itself although it was given an overview. Back Up stays off until
  // the answer, since what it would cover isn't known yet.
  EXPECT_TRUE(sheet.looking());
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());
  ASSERT_EQ(later->looks.size(), 1u);
  // The new answer replaces the empty overview the sheet opened with, so Hades is covered now and
  // the button comes on.
  later->looks[0](saves->overview);
  EXPECT_FALSE(sheet.looking());
  ASSERT_EQ(sheet.covered().size(), 1u);
  EXPECT_EQ(sheet.covered()[0].game, GameID{"hades"});
  ASSERT_TRUE(sheet.confirmButton()->isEnabled());

  sheet.confirm();
  EXPECT_EQ(later->backedUp, std::vector<std::optional<GameID>>{std::nullopt});
  EXPECT_EQ(dismissed, 0) << "open until it can say how the backup ended";
  // Off again while the backup runs, so a second press can't start another.
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());
  ASSERT_EQ(later->backups.size(), 1u);
  // One completion does two things: it tells the caller through `finished` and changes the sheet's
  // own texts. It doesn't close the sheet.
  later->backups[0]({"Hades’s saves are backed up."});
  EXPECT_EQ(told, std::vector<std::string>{"Hades’s saves are backed up."});
  const auto texts = shownTexts(sheet);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Hades’s saves are backed up."), texts.end());
  // Answered, the question goes, and the success reads as one.
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Back Up Every Game’s Saves?"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Every Game’s Saves"), texts.end());
  for (const TextBlock* block : sheet.findChildren<TextBlock*>()) {
    if (block->text() == "Hades’s saves are backed up.") {
      EXPECT_NE(block->textColor(), qColor(Color::danger));
    }
  }
  EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Done"));
  sheet.resize(SaveBackupSheet::width, sheet.sizeHint().height());
  testing::savePicture(sheet, "saves-backup-sheet-done");
  // The same button now reads Done, and pressing it closes the sheet: `dismissed` goes from 0 to
  // 1.
  sheet.confirm();
  EXPECT_EQ(dismissed, 1);
}

// Save folders that were found but that a backup leaves out, for being too big or too deep,
// aren't "no saves": the sheet says what the backup leaves out, as the backup's note does.
TEST_F(SaveSheetsTest, SavesFoundButLeftOutAreToldAsLeftOutNotAsNoSaves) {
  const std::string leftOut =
      "Left out of Quill’s backup: AppData › Roaming › Quill, 2 GB. That’s more than saves "
      "usually take, or more files than a backup takes.";
  const std::string noSaves = "No saves were found to back up.";
  SavesCenter::Overview withQuill = saves->overview;
  withQuill.leftOut = {{.game = GameID{"quill"}, .title = "Quill", .text = leftOut}};
  // Keeps Quill's left-out entry but has no rows, so there is something to tell and nothing to
  // back up.
  SavesCenter::Overview onlyQuill = withQuill;
  onlyQuill.rows.clear();
  // `shown` and `notShown` hold whole block texts. The sheet may show others too, but none from
  // `notShown`.
  struct Case {
    const char* name;
    std::optional<GameID> game;
    SavesCenter::Overview overview;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
    bool canBackUp;
  };
  // A left-out entry belongs to its game: it shows for Quill and for every game, not for Hades or
  // for a game nobody found. "No saves" is left for that last one, which has neither a row nor a
  // left-out entry.
  const Case cases[] = {
      {"the game, all left out",
       GameID{"quill"},
       onlyQuill,
       {"Back Up Quill’s Saves?", leftOut},
       {noSaves},
       false},
      {"every game, one all left out",
       std::nullopt,
       withQuill,
       {"Back Up Every Game’s Saves?", "Hades", leftOut},
       {noSaves},
       true},
      {"every game, all left out", std::nullopt, onlyQuill, {leftOut}, {noSaves}, false},
      {"another game",
       GameID{"hades"},
       withQuill,
       {"Back Up Hades’s Saves?"},
       {leftOut, noSaves},
       true},
      {"a game without saves", GameID{"other"}, withQuill, {noSaves}, {leftOut}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No saves centre is passed, so the sheet has nothing to look with and works from the case's
    // overview as it is.
    SaveBackupSheet sheet({.game = c.game, .overview = c.overview});
    const std::vector<std::string> texts = shownTexts(sheet);
    // The match is on the full text of a block, so "Hades" needs a block of its own; a question
    // that merely contains the name wouldn't do.
    for (const std::string& text : c.shown)
      EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    for (const std::string& text : c.notShown)
      EXPECT_EQ(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    // On only when a row is covered: a left-out entry alone never makes a backup possible, and
    // beside Hades's row it doesn't prevent one.
    EXPECT_EQ(sheet.confirmButton()->isEnabled(), c.canBackUp);
  }
}

}  // namespace
}  // namespace ombrel
