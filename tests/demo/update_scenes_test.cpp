// The update scenes over their fixtures: the bell's panel in each state, the seven bells of the
// gallery, the sheets with short and long notes, and What's New carrying the notes while the
// badge stays none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/library/update_bell.h"
#include "ui/library/update_sheet.h"
#include "ui/library/whats_new_sheet.h"

namespace ombrel {
namespace {

TEST(UpdateScenes, EachSceneShowsItsViewOverTheFixtures) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::updateBell();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) ids.push_back(scene.id);
  ASSERT_EQ(ids, (std::vector<std::string>{
                     "update-badge", "update-bell-off", "update-bell-popover", "update-bell-found",
                     "update-bell-later", "update-skipped", "update-bell-manual",
                     "update-badge-states", "update-installing", "update-sheet",
                     "update-prompt-long", "update-prompt-downloaded", "whats-new",
                     "whats-new-long"}));

  struct Expected {
    const char* id;
    int panels;
    int bells;
    int sheets;
    int whatsNew;
  };
  for (const Expected& e : {Expected{"update-bell-popover", 1, 1, 0, 0},
                            Expected{"update-bell-manual", 1, 1, 0, 0},
                            Expected{"update-badge-states", 0, 7, 0, 0},
                            Expected{"update-sheet", 0, 0, 1, 0},
                            Expected{"update-prompt-long", 0, 0, 1, 0},
                            Expected{"whats-new-long", 0, 0, 0, 1}}) {
    SCOPED_TRACE(e.id);
    const auto scene = std::find_if(scenes.begin(), scenes.end(),
                                    [&](const DemoScene& s) { return s.id == e.id; });
    ASSERT_NE(scene, scenes.end());
    testing::ShownScene shown(*scene);
    const QWidget* content = shown.root().content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(testing::childrenOf<UpdateBellPanel>(content).size() +
                  (dynamic_cast<const UpdateBellPanel*>(content) ? 1 : 0),
              std::size_t(e.panels));
    EXPECT_EQ(testing::childrenOf<UpdateBellButton>(content).size(), std::size_t(e.bells));
    EXPECT_EQ(dynamic_cast<const UpdateSheet*>(content) ? 1 : 0, e.sheets);
    EXPECT_EQ(dynamic_cast<const WhatsNewSheet*>(content) ? 1 : 0, e.whatsNew);
    shown.picture();
  }
  // The gallery's lit bells are the offer's; none of them rings in a picture.
  const auto gallery = std::find_if(scenes.begin(), scenes.end(), [](const DemoScene& s) {
    return s.id == "update-badge-states";
  });
  testing::ShownScene shown(*gallery);
  int lit = 0;
  for (const UpdateBellButton* bell : testing::childrenOf<UpdateBellButton>(shown.root().content())) {
    lit += bell->lit() ? 1 : 0;
    EXPECT_EQ(bell->rings(), 0);
  }
  EXPECT_EQ(lit, 4);

  // What's New carries the notes; the badge stays none.
  EXPECT_EQ(scenes.back().state.update.kind, UpdateBadge::Kind::none);
  ASSERT_TRUE(scenes.back().state.whatsNew);
  EXPECT_EQ(scenes.back().state.whatsNew->notes.sections.size(), 4u);
  EXPECT_NE(scenes.back().state.whatsNew->notes.sections.back().items.at(1).find(Brand::name),
            std::string::npos);
}

}  // namespace
}  // namespace ombrel
