// The live windows read as Linux: the library window over a live model, couch mode with its
// Play on TV card, each pane of the settings window and a game's settings sheet show no word
// that names another desktop's things.
#include <QAction>

#include "app/scene_registry.h"
#include "live_library.h"
#include "support/qt/linux_words.h"
#include "ui/couch/couch_view.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

class LinuxWordsWindowTest : public testing::LiveLibrary {
 protected:
  void expectLinuxWords(const std::string& where) {
    QCoreApplication::processEvents();
    for (const std::string& found : testing::otherDesktopTextsShown())
      ADD_FAILURE() << where << " shows " << found;
  }
};

TEST_F(LinuxWordsWindowTest, TheLiveWindowsShowNoOtherDesktopsWords) {
  writeGames(2);
  start();
  ASSERT_NE(libraryRoot(), nullptr);
  model->select("g1");
  publishView();
  serve();
  expectLinuxWords("the library window");

  // Couch mode paints its covers and cards; a screen reader gets them as painted parts.
  libraryRoot()->ui().enterCouchMode();
  CouchView* couch = nullptr;
  ASSERT_TRUE(serveUntil([&] {
    couch = dynamic_cast<CouchView*>(libraryRoot()->findChild<QWidget*>(QStringLiteral("couchView")));
    return couch && !couch->accessibleItems().empty();
  }));
  expectLinuxWords("couch mode's covers");
  libraryRoot()->ui().setCouchPanel(CouchPanel{CouchPanel::TV{0}});
  ASSERT_TRUE(serveUntil([&] {
    couch->repaint();
    return couch->streamingHelpRect().isValid();
  }));
  expectLinuxWords("couch mode's Play on TV card");
  libraryRoot()->ui().exitCouchMode();
  serve();

  QAction* sheetItem = menuItem("Game", "Game Settings…");
  ASSERT_NE(sheetItem, nullptr);
  sheetItem->trigger();
  // The sheet reads the game's settings before it shows; a busy machine takes a few turns.
  ASSERT_TRUE(serveUntil([&] {
    return dynamic_cast<GameSettingsSheet*>(libraryRoot()->sheetHost()->content()) != nullptr;
  }));
  serve();
  expectLinuxWords("the game settings sheet");
  libraryRoot()->ui().show(std::nullopt);
  serve();

  auto* settings = dynamic_cast<SettingsWindow*>(scenes->open(SceneRegistry::settingsID));
  ASSERT_NE(settings, nullptr);
  for (SettingsPane pane : SettingsWindow::panes()) {
    settings->showPane(pane);
    serve();
    expectLinuxWords("the settings window's " + std::string(rawValue(pane)) + " pane");
  }
}

}  // namespace
}  // namespace ombrel
