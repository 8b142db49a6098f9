// The run report and community scenes and the frame-rate line scenes: each renders its own
// view, never the placeholder of an unbuilt one; the panel scene shows the community panel
// and the frame-rate scenes Hollow Garden's page with the players' line over their states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "demo/page_scene_window.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/community/community_panel.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/player_settings_card.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

TEST(CommunityScenes, EverySceneRendersItsOwnViewAndIsPictured) {
  const testing::TempDataRoot data;
  std::vector<DemoScene> scenes = DemoScenes::community();
  for (DemoScene& scene : DemoScenes::frameRates()) scenes.push_back(std::move(scene));
  ASSERT_EQ(scenes.size(), 13u);
  for (const DemoScene& scene : scenes) {
    SCOPED_TRACE(scene.id);
    testing::ShownScene shown(scene);
    EXPECT_TRUE(testing::childrenOf<DemoPlaceholder>(&shown.root()).empty());
    ASSERT_NE(shown.root().content(), nullptr);
    shown.picture();
  }
}

TEST(CommunityScenes, ThePanelSceneShowsTheWholePanel) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(testing::sceneNamed("community-panel"));
  const std::vector<CommunityPanel*> panels = testing::childrenOf<CommunityPanel>(&shown.root());
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels.front()->width(), 340);
  EXPECT_LE(panels.front()->height(), 340);
  EXPECT_TRUE(panels.front()->supportButton()->isVisible());
}

TEST(FrameRateScenes, HollowGardensPageCarriesTheLineAndOnlyTheLastTheOffer) {
  const testing::TempDataRoot data;
  const std::string hollow = GameSettingsFixtures::hollowGarden().id;
  struct Case {
    const char* id;
    std::optional<int> low;
    bool offer;
  };
  for (const Case& c : std::vector<Case>{{"frame-rates-line", 92, false},
                                         {"frame-rates-line-no-low", std::nullopt, false},
                                         {"frame-rates-line-settings", 92, true}}) {
    SCOPED_TRACE(c.id);
    const DemoScene scene = testing::sceneNamed(c.id);
    for (const GameItem& game : scene.state.games.rows())
      EXPECT_FALSE(game.state.is<GameState::Playing>()) << game.id;
    ASSERT_EQ(scene.state.playerFrameRates.size(), 1u);
    EXPECT_EQ(scene.state.playerFrameRates.at(hollow).low, c.low);
    EXPECT_EQ(scene.state.playerSettings.contains(hollow), c.offer);
    EXPECT_EQ(scene.state.playerSettings.size(), c.offer ? 1u : 0u);
    // At the window's size a crowded page lets the line go first; a taller one has both.
    testing::ShownScene shown(testing::sceneNamed(c.id + std::string(c.offer ? "@1280x1000" : "")));
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_NE(window, nullptr);
    GamePageView* page = window->page();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->frameRatesText(), nullptr);
    EXPECT_FALSE(page->frameRatesText()->text().empty());
    EXPECT_EQ(page->cards()->playerSettingsCard() != nullptr, c.offer);
  }
}

}  // namespace
}  // namespace ombrel
