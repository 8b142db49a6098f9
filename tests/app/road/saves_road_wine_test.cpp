// The saves of a game the player added, in the whole app on an X server with Debian's Wine:
// a folder holding a small Windows program is added through the sheet (so the add-game
// service writes the library entry, as it does for a player), the program is played from its
// page and writes a save in Documents\My Games, and the Settings' saves section lists the
// game, backs its save up, and after the save is deleted puts it back through the restore
// sheet. Skipped without Xvfb or Debian's Wine.
#include <QAbstractButton>

#include "app/library_main_window.h"
#include "app/road/add_game_steps.h"
#include "app/scene_registry.h"
#include "ui/game/game_page_view.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/kit_button.h"
#include "ui/game/game_title.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_window_root.h"
#include "ui/settings/save_sheets.h"
#include "ui/settings/saves_section.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using road::Step;

class SavesRoadWineTest : public road::AddGameSteps {
 protected:
  // Adds the folder through the plus under the name its folder suggests; the game's id.
  std::string addFolder(const fs::path& folder) {
    EXPECT_NO_FATAL_FAILURE(pressPlus());
    click("choice:Add a game folder");
    EXPECT_NO_FATAL_FAILURE(choose(folder));
    EXPECT_TRUE(within(std::chrono::minutes(1), [&] { return onStep(Step::programs); }))
        << "the folder's program was never offered: " << sheetSays();
    click("Continue");
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return onStep(Step::name); }))
        << sheetSays();
    click("Add Game");
    EXPECT_TRUE(within(std::chrono::minutes(1), [&] { return onStep(Step::done); }))
        << "the game was never added: " << sheetSays();
    if (!onStep(Step::done)) return {};
    const std::string gameID = sheet()->flow().step.value;
    click("Done");
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return sheet() == nullptr; }));
    return gameID;
  }

  GamePageView* page() const {
    auto* window = dynamic_cast<LibraryMainWindow*>(libraryWindow());
    auto* library = window ? dynamic_cast<LibraryWindowRoot*>(window->root()) : nullptr;
    HomeStage* stage = library ? library->homeStage() : nullptr;
    return stage && stage->isVisible() ? dynamic_cast<GamePageView*>(stage->heroContent())
                                       : nullptr;
  }

  // Plays the game from its page's main button until its run has ended.
  void play(const std::string& gameID, const QString& title) {
    app->model()->select(gameID);
    QTest::keyClick(libraryWindow(), Qt::Key_1, Qt::ControlModifier);
    // Generous: on a machine busy with other real-Wine tests the page can take its time.
    ASSERT_TRUE(within(std::chrono::seconds(90), [&] {
      return page() && page()->mainButton() && page()->mainButton()->isEnabled() &&
             page()->gameTitle()->accessibleName() == title;
    })) << "the home never showed the added game's page with its main button";
    ASSERT_EQ(page()->mainButton()->text(), QStringLiteral("Play"));
    QTest::mouseClick(page()->mainButton(), Qt::LeftButton);
    // As long as the other road tests give a first start in a fresh bottle.
    ASSERT_TRUE(within(std::chrono::minutes(2), [&] {
      const auto view = app->model()->currentView();
      const GameItem* game = view ? view->game(gameID) : nullptr;
      return game && game->state.is<GameState::Playing>();
    })) << "the game never ran";
    ASSERT_TRUE(within(std::chrono::minutes(1), [&] {
      const auto view = app->model()->currentView();
      const GameItem* game = view ? view->game(gameID) : nullptr;
      return game && !game->state.is<GameState::Playing>() &&
             !game->state.is<GameState::Starting>();
    })) << "the game's run never ended";
  }

  // Where the program wrote its save: the bottle's Documents, through Wine's own link.
  static std::optional<fs::path> savedGame() {
    const fs::path users = Bottle(BottleID::games()).prefix() / "drive_c/users";
    std::error_code error;
    for (const auto& user : fs::directory_iterator(users, error)) {
      const fs::path save = user.path() / "Documents/My Games/Saver Quest/save1.sav";
      if (fs::exists(save)) return save;
    }
    return std::nullopt;
  }

  SettingsWindow* settings() const {
    // The settings window has no meta object of its own: found by its C++ type.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* found = dynamic_cast<SettingsWindow*>(widget);
      for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (found) break;
        found = dynamic_cast<SettingsWindow*>(child);
      }
      if (found && found->isVisible()) return found;
    }
    return nullptr;
  }
  SavesSection* section() const {
    SettingsWindow* window = settings();
    return window ? testing::childView<SavesSection>(*window, "saves") : nullptr;
  }
  // The section's own button inside the named row, once it can be clicked.
  QAbstractButton* rowButton(const std::string& row, const QString& text) const {
    SavesSection* shown = section();
    auto* holder = shown ? shown->findChild<QWidget*>(QString::fromStdString(row)) : nullptr;
    if (!holder) return nullptr;
    for (auto* button : holder->findChildren<QAbstractButton*>()) {
      if (button->text() == text && button->isVisible() && button->isEnabled()) return button;
    }
    return nullptr;
  }
  std::string says() const {
    SavesSection* shown = section();
    if (!shown) return "no saves section on screen";
    if (!shown->message()) return "the section says nothing";
    return "the section says: " + shown->message()->text;
  }
  bool said(const std::string& text) const {
    SavesSection* shown = section();
    return shown && !shown->busy() && shown->message() && shown->message()->text == text;
  }

  testing::TempDir downloads;
};

TEST_F(SavesRoadWineTest, AnAddedGamesSaveIsFoundBackedUpAndPutBackFromTheSettings) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  if (IsSkipped()) return;
  const fs::path folder = downloads / "Saver Quest";
  fs::create_directories(folder);
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/saver.exe", folder / "saver.exe");
  const std::string gameID = addFolder(folder);
  ASSERT_FALSE(gameID.empty());
  ASSERT_NO_FATAL_FAILURE(play(gameID, QStringLiteral("Saver Quest")));
  const std::optional<fs::path> save = savedGame();
  ASSERT_TRUE(save) << "the program wrote no save in the bottle's Documents";
  EXPECT_EQ(testing::readFile(*save), "level 1");

  app->scenes().open(SceneRegistry::settingsID);
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return settings() != nullptr; }))
      << "the settings window never showed";
  settings()->showPane(SettingsPane::games);
  section()->lookForSaves();
  const std::string row = "savesRow:" + gameID;
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return rowButton(row, "Back Up"); }))
      << "the saves section never listed " << gameID << ": " << says();
  EXPECT_TRUE(testing::savePicture(*settings(), "saves-road-found"));
  QTest::mouseClick(rowButton(row, "Back Up"), Qt::LeftButton);
  auto* backUp = dynamic_cast<SaveBackupSheet*>(settings()->presented());
  ASSERT_NE(backUp, nullptr) << "Back Up opened no sheet";
  ASSERT_EQ(backUp->covered().size(), 1u);
  EXPECT_EQ(backUp->covered()[0].game.rawValue, gameID);
  QTest::mouseClick(backUp->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return said("Saver Quest’s saves are backed up.");
  })) << says();

  fs::remove_all(save->parent_path());
  // The backup's own row, under the game's, once the list has been read again.
  std::vector<SavesCenter::Backup> backups;
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    if (!section() || !section()->overview()) return false;
    for (const auto& each : section()->overview()->rows) {
      if (each.game.rawValue == gameID) backups = each.backups;
    }
    return backups.size() == 1 &&
           rowButton("savesBackup:" + backups[0].archive.string(), "Restore…");
  })) << "the backup never showed with its Restore button: " << says();
  QTest::mouseClick(rowButton("savesBackup:" + backups[0].archive.string(), "Restore…"),
                    Qt::LeftButton);
  auto* restore = dynamic_cast<SaveRestoreSheet*>(settings()->presented());
  ASSERT_NE(restore, nullptr) << "Restore… opened no sheet";
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return restore->canRestore(); }))
      << "the restore sheet never offered its folder";
  EXPECT_EQ(restore->chosen().size(), 1u) << [&] {
    std::string keys;
    for (const std::string& key : restore->chosen()) keys += "\n  " + key;
    return "the restore offers the one folder the game saved into, once:" + keys;
  }();
  QTest::mouseClick(restore->confirmButton(), Qt::LeftButton);
  // The note names the backup's day as the list does, inside a sentence.
  std::string day = backups[0].when;
  if (day.starts_with("Today") || day.starts_with("Yesterday")) day[0] = char(day[0] + 32);
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return said("Saver Quest’s saves are back as they were " + day + ".");
  })) << says();
  ASSERT_TRUE(fs::exists(*save));
  EXPECT_EQ(testing::readFile(*save), "level 1");
}

}  // namespace
}  // namespace ombrel
