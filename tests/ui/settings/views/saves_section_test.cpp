// The saves section over a fake saves centre: the list it shows, backing up and restoring by
// hand with the question first, and the settings it changes.
#include "ui/settings/saves_section.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

// Records what it is asked and holds the completions, so a test can look at the section halfway
// through a look, a backup or a restore and then choose how it ends.
class FakeSaves final : public SavesCenter {
 public:
  void backUpAutomatically(SaveBackupReason) override {}
  void lookForSaves(std::function<void(Overview)> done) override {
    ++looks;
    lookAnswer = std::move(done);
  }
  void backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) override {
    // A call without a game is kept as "all", so the expected lists can be plain strings.
    backedUp.push_back(game ? game->rawValue : "all");
    pending = std::move(done);
  }
  void restore(const std::filesystem::path& archive, std::function<void(Finished)> done) override {
    restored.push_back(archive);
    pending = std::move(done);
  }
  // An empty answer means the setting was taken; a string is the refusal to show the player. The
  // attempt is recorded either way.
  std::optional<std::string> setAutomaticBackups(bool on) override {
    automatic.push_back(on);
    return refuseSetting;
  }
  std::optional<std::string> setBackupsFolder(const std::filesystem::path& folder) override {
    folders.push_back(folder);
    return refuseSetting;
  }

  int looks = 0;
  std::function<void(Overview)> lookAnswer;
  // Backups and restores share this one slot, which is enough as long as the section runs one at a
  // time. A second job would replace the first one's completion.
  std::function<void(Finished)> pending;
  std::vector<std::string> backedUp;
  std::vector<std::filesystem::path> restored;
  std::vector<bool> automatic;
  std::vector<std::filesystem::path> folders;
  std::optional<std::string> refuseSetting;
};

// Answers each question with the folder the test gives, and keeps the question.
class FakePicker final : public FilePicker {
 public:
  void choose(const Request& request, Answer answer) override {
    asked.push_back(request);
    // The answer comes before choose() returns, so `chosen` has to be set before the section opens
    // the panel.
    answer(chosen);
  }
  std::vector<Request> asked;
  std::optional<std::filesystem::path> chosen;
};

// Built afresh on each call with the same values, so a test can change its copy freely. It has one
// ordinary game and one whole environment, the two kinds of row the section treats differently.
SavesCenter::Overview fixture() {
  const SavesCenter::Backup quill{.archive = "/b/Quill/1.zip",
                                  .game = GameID{"quill"},
                                  .title = "Quill",
                                  .created = Date::fromUnixSeconds(1'772'388'245),
                                  .reason = "Made by you",
                                  .bytes = 2'000'000,
                                  .when = "Today at 18:04"};
  // Marked as a whole environment both here and in its row below, which also leaves `canBackUp` at
  // its default. Such a row offers neither Back Up nor Restore….
  SavesCenter::Backup whole{.archive = "/b/env/1.zip",
                            .game = GameID{"everything:game-b1"},
                            .title = "game-b1 environment",
                            .created = Date::fromUnixSeconds(1'772'300'000),
                            .reason = "Before Ombrel was removed",
                            .bytes = 9'000'000,
                            .wholeEnvironment = true,
                            .when = "Yesterday at 17:33"};
  return {.rows = {{.game = GameID{"quill"},
                    .title = "Quill",
                    .summary = "1 folder, 2 MB.",
                    .notes = {"Steam Cloud also keeps a copy of these saves."},
                    .backups = {quill},
                    .canBackUp = true},
                   {.game = whole.game,
                    .title = whole.title,
                    .summary = "Every save folder in this Windows environment, from before Ombrel "
                               "was removed.",
                    .backups = {whole},
                    .wholeEnvironment = true}},
          .gamesWithoutSaves = 2,
          .lastBackup = "Today at 18:04",
          .backupBytes = 11'000'000,
          .folder = "/home/ada/.local/share/Ombrel Saves",
          .place = "Ombrel Saves",
          .automatic = true,
          .coverage = "Ombrel looks in Windows’ usual save folders in each game’s environment."};
}

// The section names its parts after what they show: "savesRow:" and "savesNotes:" with the game's
// id, "savesBackup:" with the archive's path. Changing those names breaks the lookups in these
// tests.
template <typename T>
T* named(QWidget& in, const std::string& name) {
  return testing::childView<T>(in, QString::fromStdString(name));
}

// Returns the first button with exactly this text, the "…" included, or null. The tests use the
// null as proof that a row doesn't offer something.
QAbstractButton* buttonIn(QWidget* row, const std::string& text) {
  for (auto* each : row->findChildren<QAbstractButton*>())
    if (each->text().toStdString() == text) return each;
  return nullptr;
}

class SavesSectionTest : public ::testing::Test {
 protected:
  SavesSectionTest() { testing::qtApp(); }
  // The callbacks hold this fixture, so a section must not outlive the test. `answer` is read when
  // the question comes, not when the section is built, so a test can say no and then yes to the
  // same section.
  std::unique_ptr<SavesSection> section() {
    return std::make_unique<SavesSection>(SavesSection::Inputs{
        .saves = saves,
        .picker = picker,
        .confirm = [this](QWidget*, const std::string& question, const std::string&) {
          questions.push_back(question);
          return answer;
        },
        .openFolder = [this](const std::filesystem::path& folder) { opened.push_back(folder); }});
  }
  // No event loop runs in these tests, so posted work such as layout waits until this is called.
  // The number of passes is fixed, so it can't hang on a widget that keeps posting events.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  std::shared_ptr<FakeSaves> saves = std::make_shared<FakeSaves>();
  std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
  std::vector<std::string> questions;
  std::vector<std::filesystem::path> opened;
  // The player says no unless a test sets this, so no restore gets through by accident.
  bool answer = false;
};

TEST_F(SavesSectionTest, ShowsEveryRowWithItsBackupsOnceTheLookAnswers) {
  auto shown = section();
  // Building the section starts the first look. Until that is answered there is no overview, which
  // isn't the same as an empty one.
  EXPECT_EQ(saves->looks, 1);
  EXPECT_FALSE(shown->overview());
  saves->lookAnswer(fixture());
  settle();
  auto* quill = named<SettingsFormRow>(*shown, "savesRow:quill");
  ASSERT_NE(quill, nullptr);
  EXPECT_NE(buttonIn(quill, "Back Up"), nullptr);
  // Notes wrap on a line of their own, so a long one isn't cut off by the row's button.
  auto* notes = named<TextBlock>(*shown, "savesNotes:quill");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->text(), "Steam Cloud also keeps a copy of these saves.");
  // The id has a colon of its own, so only the first part, "savesRow:", is the prefix.
  auto* environment = named<SettingsFormRow>(*shown, "savesRow:everything:game-b1");
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(buttonIn(environment, "Back Up"), nullptr) << "an environment is backed up whole";
  auto* quillBackup = named<SettingsFormRow>(*shown, "savesBackup:/b/Quill/1.zip");
  ASSERT_NE(quillBackup, nullptr);
  // Put together from the backup's `when`, its reason and its size: 2'000'000 bytes reads as "2
  // MB", counted in thousands.
  EXPECT_EQ(quillBackup->title(), "Today at 18:04 · Made by you · 2 MB");
  EXPECT_NE(buttonIn(quillBackup, "Restore…"), nullptr);
  auto* wholeBackup = named<SettingsFormRow>(*shown, "savesBackup:/b/env/1.zip");
  ASSERT_NE(wholeBackup, nullptr);
  EXPECT_EQ(buttonIn(wholeBackup, "Restore…"), nullptr) << "whole environments aren’t restored";

  // On the settings window's dark ground, as the player sees it.
  shown->setAutoFillBackground(true);
  QPalette ground = shown->palette();
  // This palette is only for the picture; the checks above don't depend on it.
  ground.setColor(QPalette::Window, QColor(0x1b, 0x17, 0x18));
  shown->setPalette(ground);
  shown->resize(620, 700);
  testing::savePicture(*shown, "settings-saves-section");
}

TEST_F(SavesSectionTest, RestoringAsksFirstAndBackingUpReportsHowItEnded) {
  auto shown = section();
  saves->lookAnswer(fixture());
  // A copy, because the overview that fixture() returns is gone at the end of this line and a
  // reference into it would dangle.
  const SavesCenter::Backup backup = fixture().rows[0].backups[0];
  // The question is built from the backup, with "Today at 18:04" put in lower case to stand inside
  // the sentence.
  shown->restore(backup);
  EXPECT_EQ(questions, std::vector<std::string>{"Restore Quill’s saves from today at 18:04?"});
  EXPECT_TRUE(saves->restored.empty()) << "the player said no";
  answer = true;
  shown->restore(backup);
  ASSERT_EQ(saves->restored, std::vector<std::filesystem::path>{"/b/Quill/1.zip"});
  EXPECT_TRUE(shown->busy());
  // This press is dropped, not queued. The check further down finds only "quill" in `backedUp`, so
  // the "all" asked for here never ran later either.
  shown->backUp(std::nullopt);
  EXPECT_TRUE(saves->backedUp.empty()) << "one piece of work at a time";
  saves->pending({"Quill’s saves are back as they were today at 18:04."});
  EXPECT_FALSE(shown->busy());
  ASSERT_TRUE(shown->message());
  EXPECT_EQ(shown->message()->text, "Quill’s saves are back as they were today at 18:04.");
  // One look came from building the section and one from the finished restore, whose result may
  // have changed the list.
  EXPECT_EQ(saves->looks, 2) << "the list is read again after the work";

  // The second look is still unanswered here, and that doesn't hold up new work: only a running
  // backup or restore does.
  shown->backUp(GameID{"quill"});
  saves->pending({"Couldn’t write the backup.", true});
  EXPECT_EQ(saves->backedUp, std::vector<std::string>{"quill"});
  EXPECT_TRUE(shown->message()->problem);
}

TEST_F(SavesSectionTest, ARefusedRestoreBringsItsLineIntoViewInAScrolledPane) {
  // The section lies below a long pane, scrolled to its foot as the player left it.
  QScrollArea pane;
  // The view is 300 high and the widget above the section is 900, so the section begins well below
  // what shows and its message can't be in view by chance.
  pane.resize(600, 300);
  pane.setWidgetResizable(true);
  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  auto* above = new QWidget(form);
  above->setFixedHeight(900);
  column->addWidget(above);
  auto owned = section();
  // Ownership passes to Qt: the layout makes the section a child of `form`, and the pane deletes
  // `form` with all it holds. Keeping the unique_ptr as well would delete the section twice.
  SavesSection* shown = owned.release();
  column->addWidget(shown);
  pane.setWidget(form);
  pane.show();
  saves->lookAnswer(fixture());
  settle();
  answer = true;
  shown->restore(fixture().rows[0].backups[0]);
  // Lets the layout finish before the refusal arrives; the message line is then laid out and
  // scrolled to in the next round of events.
  settle();
  saves->pending({"Quit Quill and anything else in its Windows environment first.", true});
  settle();
  auto* line = named<TextBlock>(*shown, "savesMessage");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Quit Quill and anything else in its Windows environment first.");
  // The line's rectangle in the viewport's own coordinates, where the visible part runs from 0 to
  // the viewport's height. The whole line must lie inside; a cut-off edge fails.
  const QRect inView(line->mapTo(pane.viewport(), QPoint(0, 0)), line->size());
  EXPECT_TRUE(pane.viewport()->rect().contains(inView))
      << "the refusal lies at " << inView.y() << " of a " << pane.viewport()->height()
      << "-high view";
}

TEST_F(SavesSectionTest, SettingsAndTheFolder) {
  auto shown = section();
  testing::TempDir scratch;
  SavesCenter::Overview made = fixture();
  // A folder that doesn't exist yet, so finding it afterwards shows that openFolder() made it.
  made.folder = scratch.path() / "Saves";
  saves->lookAnswer(made);
  shown->setAutomatic(false);
  EXPECT_EQ(saves->automatic, std::vector<bool>{false});
  EXPECT_FALSE(shown->overview()->automatic);
  // Stays set for the rest of the test, so the change of folder further down is refused with the
  // same sentence.
  saves->refuseSetting = "Couldn’t save this setting. Try again.";
  shown->setAutomatic(true);
  // The switch was off from the accepted change before, so it has to stay off: the overview
  // follows what the centre took, not what was pressed.
  EXPECT_FALSE(shown->overview()->automatic) << "a refused change isn’t shown as made";
  EXPECT_EQ(shown->message()->text, "Couldn’t save this setting. Try again.");
  shown->openFolder();
  EXPECT_EQ(opened, std::vector<std::filesystem::path>{scratch.path() / "Saves"});
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "Saves")) << "made before it opens";

  // The folder panel asks for a folder in the app's words, and a refused one says why.
  picker->chosen = scratch.path() / "Elsewhere";
  shown->chooseFolder();
  ASSERT_EQ(picker->asked.size(), 1u);
  EXPECT_EQ(picker->asked[0].kind, FilePicker::Request::Kind::openFolder);
  EXPECT_EQ(picker->asked[0].confirmText, "Use This Folder");
  EXPECT_EQ(picker->asked[0].message, "Choose where Ombrel keeps your save backups.");
  // The picked folder did reach the centre, which is the one to refuse it; the section doesn't
  // judge the path first.
  EXPECT_EQ(saves->folders, std::vector<std::filesystem::path>{scratch.path() / "Elsewhere"});
  EXPECT_EQ(shown->message()->text, "Couldn’t save this setting. Try again.");
  EXPECT_TRUE(shown->message()->problem);
}

TEST_F(SavesSectionTest, ADemoStartsNothing) {
  // Built by hand because section() has no demo switch. It still gets the fake centre, so any call
  // that slipped through would be recorded.
  auto shown = std::make_unique<SavesSection>(SavesSection::Inputs{.saves = saves, .demo = true});
  EXPECT_EQ(saves->looks, 0);
  // With no look to wait for, the overview is handed in directly, so the calls below fall on a
  // filled section and are held back by the demo, not by missing data.
  shown->show(fixture());
  shown->backUp(std::nullopt);
  shown->setAutomatic(false);
  EXPECT_TRUE(saves->backedUp.empty());
  EXPECT_TRUE(saves->automatic.empty());
}

}  // namespace
}  // namespace ombrel
