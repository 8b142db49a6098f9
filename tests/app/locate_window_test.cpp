// Locate… in the library window as the app wires it: a game whose program moved shows
// Locate…, the button opens the app's file dialog, and the program chosen there is where the
// library finds the game afterwards. A place that doesn't hold the program leaves the missing
// program issue, whose own Locate… opens the dialog again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/live_library.h"
#include "core/library_entry.h"
#include "support/qt/child_views.h"
#include "support/test_support.h"
#include "ui/kit/issue_card.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

const QString locateTitle = QStringLiteral("Locate\u2026");

bool insideIssue(const QWidget* widget) {
  for (const QWidget* up = widget; up != nullptr; up = up->parentWidget())
    if (dynamic_cast<const IssueView*>(up)) return true;
  return false;
}

// The shown and enabled Locate… button of the window, on an issue card or not.
QAbstractButton* locateButton(QWidget& window, bool onIssue) {
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
    if (button->text() == locateTitle && button->isVisible() && button->isEnabled() &&
        insideIssue(button) == onIssue)
      return button;
  return nullptr;
}

bool shownIssueCard(QWidget& window) {
  for (IssueView* card : testing::childViews<IssueView>(window))
    if (card->isVisible()) return true;
  return false;
}

class LocateWindowTest : public testing::LiveLibrary {
 protected:
  // A game the app starts itself whose program is no longer where library.json says, as the
  // app finds it when it starts.
  void SetUp() override {
    LibraryStore::shared()->update([&](LibraryFile& file) {
      file.entries.push_back(LibraryEntry{
          .id = GameID{gameID},
          .title = "Moved Game",
          .bottle = BottleID::games(),
          .launch = LaunchMethod::direct(
              {.exe = HostPath::external((root.path() / "gone/game.exe").string())}),
          .inYourGames = true});
    });
    LibraryStore::shared()->flush();
    start({.filePicker = true, .adjust = {}});
    ASSERT_NE(window, nullptr);
    model->select(gameID);
    serve();
  }

  // The game's program where it is now.
  fs::path movedProgram() {
    const fs::path program = elsewhere.path() / "Moved Game" / "game.exe";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "MZ";
    return program;
  }

  std::optional<fs::path> libraryProgram() const {
    const Game* game = model->library->game(GameID{gameID});
    return game ? game->programURL() : std::nullopt;
  }

  bool missing() const {
    const Game* game = model->library->game(GameID{gameID});
    return game && std::holds_alternative<InstallState::Missing>(game->state.value);
  }

  // Answers the open dialog with `chosen`.
  static void answer(QFileDialog& dialog, const fs::path& chosen) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    dialog.selectFile(QString::fromStdString(chosen.string()));
    name->setText(QString::fromStdString(chosen.string()));
    static_cast<QDialog&>(dialog).accept();
  }

  const std::string gameID = "user:moved";
  testing::TempDir elsewhere;
};

TEST_F(LocateWindowTest, LocateFindsTheMovedProgramAndTheLibraryPointsThere) {
  ASSERT_TRUE(missing());
  QAbstractButton* locate = nullptr;
  ASSERT_TRUE(serveUntil([&] { return (locate = locateButton(*window, false)) != nullptr; }))
      << "a missing game the app starts itself offers Locate…";
  locate->click();
  QCoreApplication::processEvents();
  QFileDialog* dialog = openFileDialog();
  ASSERT_NE(dialog, nullptr) << "Locate… opens the file dialog, not a stand-in";

  const fs::path program = movedProgram();
  answer(*dialog, program);
  ASSERT_TRUE(serveUntil([&] { return libraryProgram() == program; }))
      << "the library finds the game where the player showed it";
  EXPECT_FALSE(missing());
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(LocateWindowTest, AWrongPlaceLeavesTheIssueWhoseLocateChoosesTheProgramAgain) {
  QAbstractButton* locate = nullptr;
  ASSERT_TRUE(serveUntil([&] { return (locate = locateButton(*window, false)) != nullptr; }));
  locate->click();
  QCoreApplication::processEvents();
  QFileDialog* dialog = openFileDialog();
  ASSERT_NE(dialog, nullptr);
  const fs::path empty = elsewhere.path() / "Empty";
  fs::create_directories(empty);
  answer(*dialog, empty);
  ASSERT_TRUE(serveUntil([&] { return !model->tasks->issues.empty(); }));
  EXPECT_EQ(model->tasks->issues.front().code, IssueCode::programMissing);

  // The issue shows on the game's page; while the game needs attention its recovery is the
  // page's main button rather than a second one on the card.
  QAbstractButton* recovery = nullptr;
  ASSERT_TRUE(serveUntil([&] {
    if (!shownIssueCard(*window)) return false;
    recovery = locateButton(*window, true);
    if (!recovery) recovery = locateButton(*window, false);
    return recovery != nullptr;
  })) << "the missing program issue shows in the window with its Locate…";
  recovery->click();
  QCoreApplication::processEvents();
  dialog = openFileDialog();
  ASSERT_NE(dialog, nullptr) << "the issue's Locate… opens the file dialog";
  const fs::path program = movedProgram();
  answer(*dialog, program);
  ASSERT_TRUE(serveUntil([&] { return libraryProgram() == program; }));
  EXPECT_FALSE(missing());
}

}  // namespace
}  // namespace ombrel
