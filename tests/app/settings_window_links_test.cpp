// The settings window is the registry's real window: the app menu's item and the palette's
// router open it, and every deep link the model's settings navigation makes opens it on the
// row's pane with that row marked; a game's setting goes to the library window's settings
// sheet. Help requests open the offline Help window on their topic.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/scene_registry.h"
#include "app/settings_links.h"
#include "model/app_model.h"
#include "model/library_command.h"
#include "model/ports/settings_router.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/settings/help_window.h"
#include "ui/settings/settings_window.h"
#include <QLineEdit>

namespace ombrel {
namespace {

class SettingsWindowLinksTest : public ::testing::Test {
 protected:
  SettingsWindowLinksTest() {
    testing::qtApp();
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    setup.ports.libraryWindow = mailbox;
    model = AppModel::makeDemo(std::move(setup),
                               DemoRun::Scene{.id = "test", .live = false, .state = {}});
    scenes = std::make_unique<SceneRegistry>(SceneRegistry::Setup{
        .demoScene = false, .model = [this] { return model; }, .views = {}, .quit = {}});
    SettingsLinks::follow(model, [this](SettingsRow row) {
      scenes->settingsRouter()->show(row);
      scenes->open(SceneRegistry::settingsID);
    });
    SettingsLinks::followHelp(model, [this](const std::optional<std::string>& topic,
                                            const std::optional<std::string>& query) {
      scenes->showHelp(topic, query);
    });
  }
  ~SettingsWindowLinksTest() override {
    scenes.reset();
    model.reset();
    main->drain();
  }

  SettingsWindow* settings() const {
    return dynamic_cast<SettingsWindow*>(scenes->window(SceneRegistry::settingsID));
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<LibraryWindow> mailbox = std::make_shared<LibraryWindow>();
  std::shared_ptr<AppModel> model;
  std::unique_ptr<SceneRegistry> scenes;
};

TEST_F(SettingsWindowLinksTest, EveryRowLinkOpensTheWindowOnItsPaneWithTheRowMarked) {
  for (SettingsRow row : allCases<SettingsRow>()) {
    SCOPED_TRACE(std::string(rawValue(row)));
    if (QWidget* open = scenes->window(SceneRegistry::settingsID)) open->hide();
    model->showSettings(SettingLink::settings(row));
    main->drain();
    QCoreApplication::processEvents();
    SettingsWindow* window = settings();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(rawValue(window->pane()), settingsRow::paneID(row));
    EXPECT_EQ(window->markedRow(), row);
    ASSERT_NE(window->row(row), nullptr);
    EXPECT_TRUE(window->row(row)->marked());
    EXPECT_FALSE(model->navigation.get());
  }
  // A plain opening afterwards (the menu, the tray) keeps the window's own place.
  settings()->showPane(SettingsPane::about);
  scenes->open(SceneRegistry::settingsID);
  EXPECT_EQ(settings()->pane(), SettingsPane::about);
}

TEST_F(SettingsWindowLinksTest, ThePalettesRouterChoosesThePaneTheWindowOpensOn) {
  scenes->settingsRouter()->setPane(SettingsPane::engine);
  QWidget* opened = scenes->open(SceneRegistry::settingsID);
  ASSERT_EQ(opened, settings());
  EXPECT_EQ(settings()->pane(), SettingsPane::engine);
  EXPECT_FALSE(settings()->markedRow());
}

TEST_F(SettingsWindowLinksTest, AGameSettingLinkAsksTheLibraryWindowForThatGamesSheet) {
  model->showSettings(SettingLink::game(std::string("user:hollow"), GameSettingKey::title));
  main->drain();
  ASSERT_TRUE(mailbox->pending());
  // The sheet opens on the tab holding the row.
  EXPECT_EQ(*mailbox->pending(), LibraryCommand::gameSettings("user:hollow", GameSettingKey::title));
  EXPECT_FALSE(model->navigation.get());
  EXPECT_EQ(scenes->window(SceneRegistry::settingsID), nullptr);
}

TEST_F(SettingsWindowLinksTest, HelpRequestsOpenTheOfflineHelpWindow) {
  model->showHelp(std::string("gameDidntStart"), std::nullopt);
  main->drain();
  auto* help = dynamic_cast<HelpWindow*>(scenes->window(SceneID::help));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->topicID(), "gameDidntStart");
  EXPECT_FALSE(model->navigation.get());
  model->showHelp(std::nullopt, std::string("steam"));
  main->drain();
  EXPECT_FALSE(help->topicID());
  EXPECT_EQ(help->searchField()->text(), "steam");
}

}  // namespace
}  // namespace ombrel
