// The General scenes share frame rates only in the scene made for it, and the list of
// servers opens at its top or at its end as its scene says.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <string>

#include "base/main_queue.h"
#include "demo/demo_scenes.h"
#include "model/app_model.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/settings/connections_sheet.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {


TEST(SettingsSharingScenes, OnlyTheFrameRateSceneShares) {
  const testing::TempDataRoot data;
  // The flag is the expected state of the checkbox. The two scenes with false guard against
  // sharing that is switched on by default.
  const std::pair<const char*, bool> scenes[] = {{"settings-general", false},
                                                 {"settings-general-check", false},
                                                 {"settings-general-frame-rates", true}};
  for (const auto& [id, sharing] : scenes) {
    SCOPED_TRACE(id);
    testing::ModelScene shown(id);
    std::vector<SettingsWindow*> windows = testing::childrenOf<SettingsWindow>(&shown.root());
    ASSERT_EQ(windows.size(), 1u);
    SettingsFormRow* share = nullptr;
    // The row is found by its exact title, so a change of that wording has to be made here as
    // well; otherwise the pointer stays null and the assertion below ends the test.
    for (SettingsFormRow* row : windows.front()->rows())
      if (row->title() == "Share frame rates from this computer") share = row;
    ASSERT_NE(share, nullptr);
    // The cast gives null when the row's control is some other widget, which is checked before the
    // box is read.
    auto* box = qobject_cast<QCheckBox*>(share->control());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), sharing);
  }
}

TEST(SettingsSharingScenes, TheServersSceneOpensAtItsTopOrItsEnd) {
  const testing::TempDataRoot data;
  for (const auto& [id, atEnd] : {std::pair{"settings-connections", false},
                                  std::pair{"settings-connections-end", true}}) {
    SCOPED_TRACE(id);
    testing::ModelScene shown(id);
    std::vector<ConnectionsSheet*> sheets = testing::childrenOf<ConnectionsSheet>(&shown.root());
    ASSERT_EQ(sheets.size(), 1u);
    const QScrollBar* bar = sheets.front()->scroll()->verticalScrollBar();
    // The end is compared with the bar's own maximum, so the test does not depend on how long the
    // list is or how high its rows are.
    EXPECT_EQ(bar->value(), atEnd ? bar->maximum() : 0);
    // The sheet must hold groups in both scenes, so an empty list cannot pass as one opened at its
    // top.
    EXPECT_FALSE(sheets.front()->groups().empty());
  }
}

}  // namespace
}  // namespace ombrel
