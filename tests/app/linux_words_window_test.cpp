// The live windows read as Linux: the library window over a live model with its menus and
// context menus, couch mode with its Play on TV card, each pane of the settings window, a
// game's settings sheet, every topic of the Help window and the questions the menus ask show no
// word that names another desktop's things and no fact of another system.
#include <QAction>
#include <cerrno>

#include "app/ombrel_app.h"
#include "app/scene_registry.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/menu_actions.h"
#include "live_library.h"
#include "support/qt/linux_words.h"
#include "ui/couch/couch_view.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/help_window.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

class LinuxWordsWindowTest : public testing::LiveLibrary {
 protected:
  void expectLinuxWords(const std::string& where) {
    QCoreApplication::processEvents();
    for (const std::string& found : testing::otherDesktopTextsShown())
      if (reported.insert(found).second) ADD_FAILURE() << where << " shows " << found;
  }
  void expectLinuxWords(const std::string& where, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
      if (std::optional<std::string> found = testing::otherDesktopFinding(text))
        if (reported.insert(*found).second) ADD_FAILURE() << where << " shows " << *found;
  }
  std::set<std::string> reported;
};

TEST_F(LinuxWordsWindowTest, TheLiveWindowsShowNoOtherDesktopsWords) {
  writeGames(2);
  start();
  ASSERT_NE(libraryRoot(), nullptr);
  model->select("g1");
  publishView();
  serve();
  expectLinuxWords("the library window");
  const std::vector<std::string> menus = testing::contextMenuTexts(*window);
  EXPECT_FALSE(menus.empty()) << "the covers' menus were read";
  expectLinuxWords("a context menu of the library window", menus);

  // The question the Game menu asks before it removes the selected game, left unanswered.
  {
    testing::MessageBoxReader boxes;
    QAction* remove = menuItem("Game", "Remove from Library…");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_TRUE(serveUntil([&] { return !boxes.boxes().empty(); }));
    for (const std::vector<std::string>& box : boxes.boxes())
      expectLinuxWords("the question before a removal", box);
  }
  serve();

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
  settings->hide();

  scenes->showHelp(std::nullopt, std::nullopt);
  serve();
  auto* help = dynamic_cast<HelpWindow*>(scenes->window(SceneID::help));
  ASSERT_NE(help, nullptr);
  const std::vector<HelpTopic> topics = help->catalog().topics();
  EXPECT_GT(topics.size(), 30u);
  for (const HelpTopic& topic : topics) {
    ASSERT_TRUE(help->openTopic(topic.id)) << topic.id;
    serve();
    expectLinuxWords("the Help topic " + topic.id);
  }
}

// Every question and notice the menus and the app put up, as the message box the player reads.
TEST(LinuxWordsQuestions, TheMessageBoxesShowNoOtherDesktopsWords) {
  testing::qtApp();
  using Kind = RemovalQuestion::Kind;
  const std::string title = "Game 0";
  std::vector<AlertQuestion> questions{
      MenuActions::stopQuestion(title),
      MenuActions::forceStopQuestion(title),
      MenuActions::didNotCloseQuestion(title),
      MenuActions::removeQuestion(title, Kind::reference(), true),
      MenuActions::removeQuestion(title, Kind::installed(), true),
      MenuActions::removeQuestion(title, Kind::installed(), false),
      MenuActions::removalFailedQuestion(title, "The folder is in use."),
      OmbrelApp::unwritableDataRootNotice("/home/player/.local/share/Ombrel", EACCES),
  };
  for (Store store : allCases<Store>()) {
    questions.push_back(MenuActions::quitStoreQuestion(store, {title}));
    questions.push_back(MenuActions::quitStoreQuestion(store, {title, "Game 1"}));
    for (const Kind& kind : {Kind::ofStore(store), Kind::storeFiles(store), Kind::notInstalled(store)})
      questions.push_back(MenuActions::removeQuestion(title, kind, false));
  }
  QtAlertPresenter presenter;
  for (const AlertQuestion& question : questions) {
    testing::MessageBoxReader boxes;
    presenter.make(question)->run();
    ASSERT_EQ(boxes.boxes().size(), 1u) << question.message;
    for (const std::string& text : boxes.boxes().front())
      if (std::optional<std::string> found = testing::otherDesktopFinding(text))
        ADD_FAILURE() << "the question “" << question.message << "” shows " << *found;
  }
}

}  // namespace
}  // namespace ombrel
