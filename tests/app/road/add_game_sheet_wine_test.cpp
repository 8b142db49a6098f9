// Adding games through the sheet in the whole app on an X server, with Debian's Wine as its
// engine: the plus opens the sheet, an NSIS installer made at test time is chosen in the file
// dialog, runs its own window and closes, and the program and name the player confirmed land
// as a new cover in the grid; a folder holding a Windows program is added the same way, and a
// program file dropped on the window opens the same steps. Skipped without Xvfb, Debian's Wine
// (with its 32-bit half, which NSIS installers need) or nsis.
#include <QAbstractButton>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "app/road/add_game_steps.h"
#include "support/nsis_installer.h"
#include "support/qt/child_views.h"
#include "ui/adding/add_game_sheet.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using road::Step;

// A windowed installer: its progress page shows and it closes itself once done, as a player
// sees a small game's installer go by.
std::string installerScript(const std::string& name) {
  return "Unicode true\nName \"" + name + "\"\nOutFile \"" + name +
         " Setup.exe\"\nInstallDir \"$PROGRAMFILES\\" + name +
         "\"\nRequestExecutionLevel user\nAutoCloseWindow true\nPage instfiles\nSection\n"
         "  SetOutPath \"$INSTDIR\"\n  File \"game.exe\"\n  CreateDirectory \"$SMPROGRAMS\\" +
         name + "\"\n  CreateShortCut \"$SMPROGRAMS\\" + name + "\\" + name +
         ".lnk\" \"$INSTDIR\\game.exe\"\nSectionEnd\n";
}

class AddGameSheetWineTest : public road::AddGameSteps {
 protected:
  // The app started, with the tools an installer made at test time needs.
  void startForInstallers() {
    if (!fs::exists("/usr/bin/makensis")) GTEST_SKIP() << "Debian's nsis is not installed.";
    std::string why;
    const std::optional<testing::DebianEngine> debian = testing::sharedDebianEngine(why);
    if (!debian) GTEST_SKIP() << why;
    if (!debian->has32Bit) GTEST_SKIP() << "wine32:i386 is not installed, so no 32-bit half.";
    ASSERT_NO_FATAL_FAILURE(startApp());
  }

  // The installer made in a folder of the player's, outside the app's data.
  fs::path makeInstaller(const std::string& name) {
    const fs::path work = downloads / name;
    EXPECT_EQ(testing::makeNsisInstaller(work, installerScript(name)), 0);
    return work / (name + " Setup.exe");
  }

  // From the installer's name step on: the name confirmed, the installer run, its program
  // confirmed and the sheet done; the game's id.
  std::string runTheInstaller(const std::string& title) {
    EXPECT_EQ(sheet()->flow().title, title);
    click("Continue");
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return onStep(Step::installerRunning); }))
        << sheetSays();
    EXPECT_TRUE(testing::savePicture(*libraryWindow(), "app-road-add-installer-running"));
    // A failed run comes back to the name step with its reason.
    EXPECT_TRUE(within(std::chrono::minutes(5), [&] {
      return onStep(Step::programs) || (onStep(Step::installerName) && sheet()->flow().message);
    })) << sheetSays();
    EXPECT_TRUE(onStep(Step::programs))
        << "the installer never ended on the program choice: " << sheetSays();
    if (!onStep(Step::programs)) return {};
    EXPECT_TRUE(sheet()->flow().chosen);
    if (sheet()->flow().chosen) {
      EXPECT_EQ(sheet()->flow().chosen->filename(), "game.exe");
    }
    EXPECT_TRUE(testing::savePicture(*libraryWindow(), "app-road-add-programs"));
    click("Continue");
    EXPECT_TRUE(within(std::chrono::minutes(1), [&] { return onStep(Step::done); }))
        << "the game was never added: " << sheetSays();
    return onStep(Step::done) ? sheet()->flow().step.value : std::string();
  }

  // The grid's covers, for a failure's message.
  std::string gridHolds() const {
    GamesGrid* shown = grid();
    if (!shown) return "no grid";
    std::string said = shown->isVisible() ? "the grid shows" : "the grid is hidden, holding";
    for (const GamesGrid::Tile& cover : shown->tiles()) said += " " + cover.game.id;
    return said;
  }

  // Closes the done step and finds the game's cover in the grid under its name.
  void seeInTheGrid(const std::string& gameID, const std::string& title) {
    ASSERT_FALSE(gameID.empty());
    EXPECT_TRUE(testing::savePicture(*libraryWindow(), "app-road-add-done"));
    click("Done");
    ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return sheet() == nullptr; }));
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return tile(gameID) != nullptr; }))
        << "the grid never showed " << gameID << ": " << gridHolds();
    EXPECT_EQ(tile(gameID)->title.toStdString(), title);
    EXPECT_TRUE(tileIs(gameID, [](const GameState& s) { return s.is<GameState::Installed>(); }))
        << described(gameID);
    const GameItem* game = app->model()->currentView()->game(gameID);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->title, title);
  }

  testing::TempDir downloads;
};

TEST_F(AddGameSheetWineTest, AnInstallerChosenFromThePlusInstallsAndItsGameJoinsTheGrid) {
  ASSERT_NO_FATAL_FAILURE(startForInstallers());
  if (IsSkipped()) return;
  const fs::path installer = makeInstaller("Lantern Keep");
  ASSERT_NO_FATAL_FAILURE(pressPlus());
  EXPECT_TRUE(testing::savePicture(*libraryWindow(), "app-road-add-chooser"));
  click("choice:Run an installer");
  ASSERT_NO_FATAL_FAILURE(choose(installer));
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return onStep(Step::installerName); }))
      << sheetSays();
  // Named after the installer's file, less its "Setup".
  ASSERT_TRUE(within(std::chrono::seconds(10),
                     [&] { return sheet()->flow().title == "Lantern Keep"; }))
      << "the name field says " << sheet()->flow().title;
  EXPECT_TRUE(testing::savePicture(*libraryWindow(), "app-road-add-installer-name"));
  const std::string gameID = runTheInstaller("Lantern Keep");
  ASSERT_NO_FATAL_FAILURE(seeInTheGrid(gameID, "Lantern Keep"));
  const Bottle games(BottleID::games());
  EXPECT_TRUE(fs::exists(games.prefix() / "drive_c/Program Files (x86)/Lantern Keep/game.exe"));
}

TEST_F(AddGameSheetWineTest, AFolderHoldingAProgramIsAddedUnderTheNameThePlayerTyped) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  if (IsSkipped()) return;
  const fs::path folder = downloads / "Copied Games" / "Ember Road";
  fs::create_directories(folder);
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/window.exe", folder / "ember.exe");
  ASSERT_NO_FATAL_FAILURE(pressPlus());
  click("choice:Add a game folder");
  ASSERT_NO_FATAL_FAILURE(choose(folder));
  ASSERT_TRUE(within(std::chrono::minutes(1), [&] { return onStep(Step::programs); }))
      << "the folder's program was never offered: " << sheetSays();
  ASSERT_TRUE(sheet()->flow().chosen);
  EXPECT_EQ(*sheet()->flow().chosen, folder / "ember.exe");
  click("Continue");
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return onStep(Step::name); }))
      << sheetSays();
  EXPECT_EQ(sheet()->flow().title, "Ember Road");
  // The player's own name, typed over the suggestion.
  auto* field = sheet()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("  Ember Road Redux "));
  EXPECT_TRUE(testing::savePicture(*libraryWindow(), "app-road-add-folder-name"));
  click("Add Game");
  ASSERT_TRUE(within(std::chrono::minutes(1), [&] { return onStep(Step::done); }))
      << "the game was never added: " << sheetSays();
  const std::string gameID = sheet()->flow().step.value;
  ASSERT_NO_FATAL_FAILURE(seeInTheGrid(gameID, "Ember Road Redux"));
  // Run from where it is: nothing was copied.
  EXPECT_TRUE(fs::exists(folder / "ember.exe"));
}

TEST_F(AddGameSheetWineTest, AProgramDroppedOnTheWindowOpensTheSameStepsAndInstalls) {
  ASSERT_NO_FATAL_FAILURE(startForInstallers());
  if (IsSkipped()) return;
  const fs::path installer = makeInstaller("Tidewater");
  QTest::keyClick(libraryWindow(), Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return grid() && grid()->isVisible(); }));
  // What the window gets once the desktop's drag and drop has carried the file over.
  QWidget* window = libraryWindow();
  auto data = std::make_unique<QMimeData>();
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(installer.string()))});
  const QPointF middle = QPointF(window->rect().center());
  auto* overlay = window->findChild<QWidget*>("addGameDropOverlay");
  ASSERT_NE(overlay, nullptr);
  QWidget* target = overlay->parentWidget();
  QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(middle, Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return onStep(Step::installerName); }))
      << "the drop never opened the sheet on the installer: " << sheetSays();
  EXPECT_EQ(sheet()->flow().source->url, installer);
  ASSERT_TRUE(within(std::chrono::seconds(10),
                     [&] { return sheet()->flow().title == "Tidewater"; }))
      << "the name field says " << sheet()->flow().title;
  const std::string gameID = runTheInstaller("Tidewater");
  ASSERT_NO_FATAL_FAILURE(seeInTheGrid(gameID, "Tidewater"));
}

}  // namespace
}  // namespace ombrel
