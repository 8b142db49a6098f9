/*
 * Builds the tuning scenes as real widgets over a temporary data root and checks both their state
 * and their pictures. The first test pins the five ids in order, which matters because scenes are
 * then picked by index. The second opens the three settings scenes, finds the tuning row by its
 * title, compares its switch and status line, and pictures the sheet scrolled to its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <optional>

#include "demo/demo_scenes.h"
#include "ui/kit/text_block.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/game_settings_sheet.h"
#include "scene_pictures.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

TEST(TuningScenes, SwitchStatesAndTheSavedNotice) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::tuning();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) ids.push_back(scene.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"gamesettings-tuning", "gamesettings-tuning-armed",
                                           "gamesettings-tuning-recording", "home-tuning-saved",
                                           "home-tuning-failed"}));
  // Ends the test before indexes 3 and 4 are read; the id comparison above only records a failure
  // and carries on.
  ASSERT_EQ(scenes.size(), 5u);
  // Both scenes hold a notice, and only the folder tells a saved session from a failed one.
  EXPECT_TRUE(scenes[3].state.tuningSaved && scenes[3].state.tuningSaved->folder);
  EXPECT_TRUE(scenes[4].state.tuningSaved && !scenes[4].state.tuningSaved->folder);
  for (const DemoScene& scene : scenes) {
    testing::ShownScene shown(scene);
    shown.picture();
  }
}

// The settings scenes show the tuning row at the end of the Measure group, switched as the
// scene has it, with its status line; the sections lie on the sheet's own dark panel.
TEST(TuningScenes, TheSettingsSheetShowsTheTuningRowOnItsPanel) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::tuning();
  struct Case {
    std::size_t scene;
    bool on;
    std::optional<std::string> status;
  };
  const std::vector<Case> cases{
      {0, false, std::nullopt},
      {1, true, "Steam restarts for it when you press Play."},
      {2, true, "Recording this session."},
  };
  for (const Case& c : cases) {
    testing::ShownScene shown(scenes[c.scene]);
    auto* sheet = shown.content<GameSettingsSheet>();
    ASSERT_TRUE(sheet) << scenes[c.scene].id;
    // Stays null when no row has the title, which the assertion after the loop reports.
    GameSettingRow* tuning = nullptr;
    for (GameSettingRow* row : sheet->rows())
      if (row->title() == "Record a tuning session") tuning = row;
    ASSERT_TRUE(tuning) << scenes[c.scene].id;
    EXPECT_EQ(sheet->rows().back(), tuning) << "the row ends the Measure group";
    auto* box = dynamic_cast<QCheckBox*>(tuning->control());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->isChecked(), c.on) << scenes[c.scene].id;
    // Stays empty unless a line has one of the two known wordings, so a reworded status would read
    // as no status.
    std::optional<std::string> status;
    for (TextBlock* line : testing::childrenOf<TextBlock>(tuning))
      if (line->text().ends_with("Play.") || line->text() == "Recording this session.")
        status = line->text();
    EXPECT_EQ(status, c.status) << scenes[c.scene].id;

    std::vector<QScrollArea*> areas = testing::childrenOf<QScrollArea>(sheet);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_FALSE(areas[0]->widget()->autoFillBackground())
        << "the section body paints over the sheet's panel";
    // Brings the last row into view for the picture; the events are then processed so that the
    // scrolling has taken effect.
    areas[0]->verticalScrollBar()->setValue(areas[0]->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const std::optional<std::string> failure = SnapshotHarness::pictureFailure(
        &shown.window(), testing::scenePicturePath(scenes[c.scene].id + "-measure"));
    EXPECT_FALSE(failure.has_value()) << failure.value_or("");
  }
}

}  // namespace
}  // namespace ombrel
