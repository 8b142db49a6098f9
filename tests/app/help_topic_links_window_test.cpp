// A Help topic's game settings button in the app's windows: the offline Help window opened
// through the scene registry over the live model, its button followed as the app follows
// settings links, into the library window's settings sheet for the selected game.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <string>
#include <vector>

#include "app/live_library.h"
#include "app/settings_links.h"
#include "model/navigation.h"
#include "model/view/engine_info.h"
#include "ui/library/window_sheets.h"
#include "ui/settings/game_settings_editor.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/help_window.h"

namespace ombrel {
namespace {

class HelpTopicLinksWindowTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    writeGames(1);
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    window->show();
    model->select("g0");
    // The engine the app reads at start, then one that offers faster clicks.
    ASSERT_TRUE(serveUntil([&] { return model->engineInfo->version.has_value(); }));
    EngineInfo engine = *model->engineInfo;
    engine.features = EngineFeatures({std::string(EngineFeature::rawClicks)});
    model->engineInfo.set(engine);
    serve();
  }

  // As the app follows settings links.
  void modelMade() override { SettingsLinks::follow(model, [](SettingsRow) {}); }

  HelpWindow* help() const { return dynamic_cast<HelpWindow*>(scenes->window(SceneID::help)); }
};

TEST_F(HelpTopicLinksWindowTest, FasterClicksOpensTheGamesSettingsOnTheTabHoldingItsRow) {
  scenes->showHelp(std::string("faster-clicks"), std::nullopt);
  serve();
  ASSERT_NE(help(), nullptr);
  ASSERT_EQ(help()->topicID(), std::optional<std::string>("faster-clicks"));
  QAbstractButton* open = nullptr;
  for (QAbstractButton* button : help()->findChildren<QAbstractButton*>())
    if (button->isVisible() && button->text() == QStringLiteral("Open Game Settings"))
      open = button;
  ASSERT_NE(open, nullptr);
  open->click();
  ASSERT_TRUE(serveUntil([&] {
    return dynamic_cast<GameSettingsSheet*>(libraryRoot()->sheetHost()->content()) != nullptr;
  }));
  auto* sheet = dynamic_cast<GameSettingsSheet*>(libraryRoot()->sheetHost()->content());
  EXPECT_EQ(sheet->currentSection(), GameSettingsSheetRules::section(GameSettingKey::rawClicks));
  EXPECT_EQ(sheet->currentSection(), GameSettingsSection::input);
}

}  // namespace
}  // namespace ombrel
