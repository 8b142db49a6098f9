#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_palette.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "scene_pictures.h"
#include "ui/library/library_window_root.h"
#include "ui/library/palette_sheets_host.h"

namespace ombrel {
namespace {

TEST(PaletteScenes, ListsEightScenesOverTheUnchangedBaseFixtures) {
  const std::vector<std::string> expected{
      "palette-r2-menubar", "palette-r2-awake", "palette-r2-shaders",  "palette-r2-game",
      "palette-r2-fps",     "palette-r2-week",  "home-vote-came-true", "palette-r2-week-sheet"};
  const std::vector<DemoScene> scenes = DemoScenes::palette();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) {
    ids.push_back(scene.id);
    EXPECT_EQ(scene.state, DemoFixtures::baseState()) << scene.id;
    EXPECT_EQ(scene.window, DemoScene::Window::library()) << scene.id;
    EXPECT_FALSE(scene.reduceMotion || scene.highContrast || scene.live) << scene.id;
    // Only the week sheet has a size of its own.
    if (scene.id != "palette-r2-week-sheet") {
      EXPECT_EQ(scene.size, DemoScene::defaultSize);
    }
  }
  EXPECT_EQ(ids, expected);
  // The sheet's width decides the scene's.
  EXPECT_EQ(scenes.back().size, (DemoScene::Size{WeekSheet::sheetWidth, 420}));
}

TEST(PaletteScenes, EachSearchOpensThePaletteOnItsTextAndSelectsNothingNew) {
  const std::vector<std::pair<std::string, std::string>> searches{
      {"palette-r2-menubar", "menu bar"},     {"palette-r2-awake", "keep awake"},
      {"palette-r2-shaders", "shaders size"}, {"palette-r2-game", "overwatch"},
      {"palette-r2-fps", "fps limit"},        {"palette-r2-week", "week"}};
  for (const auto& [id, query] : searches) {
    SCOPED_TRACE(id);
    testing::ModelScene shown(id);
    auto* window = dynamic_cast<PageSceneWindow*>(shown.root().content());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->library()->ui().paletteOpen());
    EXPECT_EQ(window->library()->ui().allGames().query(), query);
    EXPECT_EQ(window->library()->ui().route(), LibraryUIState::Route::home);
    EXPECT_FALSE(window->library()->ui().shownSheet());
    EXPECT_EQ(window->library()->state().selectedID, DemoFixtures::baseState().selectedID);
    shown.picture();
  }
}

TEST(PaletteScenes, TheWeekSheetStandsAloneAtTheTopAtItsOwnWidth) {
  testing::ModelScene shown("palette-r2-week-sheet");
  auto* root = dynamic_cast<PaletteDemo::WeekSheetRoot*>(shown.root().content());
  ASSERT_NE(root, nullptr);
  auto* sheet = dynamic_cast<WeekSheet*>(root->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->width(), WeekSheet::sheetWidth);
  EXPECT_EQ(sheet->geometry().top(), 0);
  EXPECT_LE(sheet->height(), 420);
  ASSERT_NE(sheet->doneButton(), nullptr);
  EXPECT_TRUE(sheet->doneButton()->isVisible());
  shown.picture();
}

}  // namespace
}  // namespace ombrel
