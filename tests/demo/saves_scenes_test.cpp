#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/settings/saves_section.h"

namespace ombrel {
namespace {

// The saves section over its fixtures: every game with saves or backups in title order, the
// one with saves left out, the one no longer installed, and the section with nothing found.
TEST(SavesScenes, TheSectionWithBackupsAndWithNone) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::saves();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) ids.push_back(scene.id);
  ASSERT_EQ(ids, (std::vector<std::string>{"saves-r2-section", "saves-r2-empty"}));

  struct Expected {
    std::vector<std::string> titles;
    std::vector<std::size_t> backups;
    int withoutSaves;
  };
  const Expected expected[] = {
      {{"Celeste", "ELDEN RING", "Hades", "Hollow Knight", "Palworld"}, {1, 1, 3, 0, 0}, 1},
      {{}, {}, 1},
  };
  for (std::size_t n = 0; n < scenes.size(); ++n) {
    SCOPED_TRACE(scenes[n].id);
    testing::ShownScene shown(scenes[n]);
    const auto sections = testing::childrenOf<SavesSection>(&shown.window());
    ASSERT_EQ(sections.size(), 1u);
    const auto& overview = sections[0]->overview();
    ASSERT_TRUE(overview);
    std::vector<std::string> titles;
    std::vector<std::size_t> backups;
    for (const auto& row : overview->rows) {
      titles.push_back(row.title);
      backups.push_back(row.backups.size());
    }
    EXPECT_EQ(titles, expected[n].titles);
    EXPECT_EQ(backups, expected[n].backups);
    EXPECT_EQ(overview->gamesWithoutSaves, expected[n].withoutSaves);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
