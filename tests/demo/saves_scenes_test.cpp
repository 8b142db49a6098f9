#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/kit/kit_button.h"
#include "ui/settings/save_sheets.h"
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
  ASSERT_EQ(ids, (std::vector<std::string>{"saves-r2-section", "saves-r2-empty",
                                           "saves-r2-backup-all", "saves-r2-restore"}));

  struct Expected {
    std::vector<std::string> titles;
    std::vector<std::size_t> backups;
    int withoutSaves;
  };
  const Expected expected[] = {
      {{"Celeste", "ELDEN RING", "Hades", "Hollow Knight", "Palworld"}, {1, 1, 3, 0, 0}, 1},
      {{}, {}, 1},
  };
  for (std::size_t n = 0; n < 2; ++n) {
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

// The backup sheet lists every game it backs up; the restore sheet ticks each folder of the
// backup but the one another game shares, and neither acts in a demo.
TEST(SavesScenes, TheBackUpAllAndRestoreSheets) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::saves();
  ASSERT_EQ(scenes.size(), 4u);
  {
    testing::ShownScene shown(scenes[2]);
    const auto sheets = testing::childrenOf<SaveBackupSheet>(&shown.window());
    ASSERT_EQ(sheets.size(), 1u);
    std::vector<std::string> titles;
    for (const auto& row : sheets[0]->covered()) titles.push_back(row.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"ELDEN RING", "Hades", "Hollow Knight", "Palworld"}));
    EXPECT_FALSE(sheets[0]->confirmButton()->isEnabled());
    shown.picture();
  }
  {
    testing::ShownScene shown(scenes[3]);
    const auto sheets = testing::childrenOf<SaveRestoreSheet>(&shown.window());
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_TRUE(sheets[0]->preview());
    ASSERT_EQ(sheets[0]->preview()->folders.size(), 2u);
    EXPECT_EQ(sheets[0]->chosen(),
              (std::set<std::string>{"users/player/Documents/My Games/Hades"}));
    EXPECT_FALSE(sheets[0]->canRestore());
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
