/*
 * Opens the clip scenes one after another and checks that each holds its own kind of view with the
 * expected words, then takes its picture. The settings scene is opened by id through ModelScene,
 * the others straight from their DemoScene through ShownScene. Scenes are picked by their position
 * in the list, so the order of ids is checked before anything is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/clips/clip_toast_view.h"
#include "ui/settings/clips_access_sheet.h"
#include "ui/settings/clips_settings_section.h"

namespace ombrel {
namespace {

// The six clip scenes: the section recording and with access taken away, both explainers,
// the saved-clip toast over a game and the tray menu while a game plays.
TEST(ClipsScenes, EachSceneShowsItsView) {
  // Declared first so that it is destroyed last, after the scenes opened in the blocks below have
  // closed.
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::clips();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) ids.push_back(scene.id);
  // Fatal because the rest of the test addresses scenes by index: a changed order would check the
  // wrong view, and a shorter list would be read past its end.
  ASSERT_EQ(ids, (std::vector<std::string>{"clips-settings", "clips-access", "clips-toast",
                                           "clips-menu"}));
  for (std::size_t n = 0; n < 1; ++n) {
    SCOPED_TRACE(scenes[n].id);
    testing::ModelScene shown(scenes[n].id);
    const auto sections = testing::childrenOf<ClipsSettingsSection>(&shown.root());
    ASSERT_EQ(sections.size(), 1u);
    const ClipsSectionState& state = sections[0]->state();
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.demo);
    EXPECT_EQ(state.status, ClipsSectionState::Status::recording);
    EXPECT_EQ(state.statusTitle, "Keeping the last 30 seconds of Overwatch.");
    EXPECT_EQ(state.statusLine, "Press Ctrl+Alt+S to save them.");
    shown.picture();
  }
  for (std::size_t n = 1; n < 2; ++n) {
    SCOPED_TRACE(scenes[n].id);
    testing::ShownScene shown(scenes[n]);
    EXPECT_EQ(testing::childrenOf<ClipsAccessSheet>(&shown.window()).size(), 1u);
    shown.picture();
  }
  {
    testing::ShownScene shown(scenes[2]);
    const auto cards = testing::childrenOf<ClipToastCard>(&shown.window());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->look().title, "Clip saved");
    EXPECT_EQ(cards[0]->look().detail, "31 seconds of Overwatch");
    shown.picture();
  }
  {
    testing::ShownScene shown(scenes[3]);
    // Found by object name, as the search is for a plain QWidget and the type says nothing about
    // which one it is.
    const auto menus = shown.window().findChildren<QWidget*>("clipsMenuPicture");
    ASSERT_EQ(menus.size(), 1);
    // The entries are read from the accessible description, where indexOf gives -1 when the words
    // are missing.
    EXPECT_NE(menus[0]->accessibleDescription().indexOf("Save Clip"), -1);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
