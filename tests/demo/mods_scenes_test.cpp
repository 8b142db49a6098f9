// The mods scenes show the Advanced tab's mods group as the fixture has each game's mods, and
// the quit-store scenes the setting switched on and Steam's countdown with 24 seconds left.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/mods_demo.h"
#include "model/store_quit_after_play.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/kit/activity_popover.h"
#include "ui/kit/activity_task_row.h"
#include "ui/kit/text_block.h"
#include "ui/settings/game_mods_section.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/setting_words.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

using Size = DemoScene::Size;

// Builds the list twice and compares ids and states, so a call that altered data shared with a
// later one would show as a difference. The state comparison also needs the fixture to give equal
// values on both calls.
TEST(ModsScenes, FiveScenesAtTheirOwnSizesBuiltAfreshOnEachCall) {
  const std::vector<DemoScene> first = DemoScenes::mods();
  const std::vector<DemoScene> second = DemoScenes::mods();
  // The order is part of the contract: the tests below pick scenes by position, 0 to 2 for the
  // Advanced tab, 3 for the quit setting and 4 for the countdown. A scene inserted in the middle
  // means changing those indexes too.
  const std::vector<std::pair<std::string, Size>> expected{
      {"mods-r2-on", {680, 600}},
      {"mods-r2-off", {680, 600}},
      {"mods-r2-anticheat", {680, 600}},
      {"quit-store-r2-setting", {620, 240}},
      {"quit-store-r2-countdown", {368, 260}}};
  // Both sizes are asserted, not merely expected, because the loop indexes the two lists with the
  // positions of the expected one.
  ASSERT_EQ(first.size(), expected.size());
  ASSERT_EQ(second.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(first[i].id, expected[i].first);
    EXPECT_EQ(first[i].size, expected[i].second) << first[i].id;
    EXPECT_EQ(first[i].window, DemoScene::Window::library());
    EXPECT_FALSE(first[i].reduceMotion || first[i].highContrast || first[i].live);
    EXPECT_TRUE(first[i].root.is<DemoRootKind::Content>());
    EXPECT_EQ(second[i].id, first[i].id);
    EXPECT_EQ(second[i].state, first[i].state) << first[i].id;
  }
  // A selected id alone would not prove that there is a game to show, so the first scene's game is
  // also looked up in its state.
  EXPECT_EQ(first[0].state.selectedID, "lethal-company");
  EXPECT_NE(first[0].state.game("lethal-company"), nullptr);
  EXPECT_EQ(first[2].state.selectedID, "overwatch-2");
}

TEST(ModsDemo, KnowsThreeGamesAndNoOther) {
  struct Case {
    std::string id;
    std::vector<std::string> chosen;
    // The last components of the mods folder. The components before them are left out of the
    // comparison, so the case does not depend on the root the demo puts in front.
    std::vector<std::string> tail;
  };
  const std::vector<Case> known{
      {"lethal-company", {"winhttp"}, {"steamapps", "common", "Lethal Company"}},
      {"repo", {}, {"steamapps", "common", "REPO"}},
      {"added-velvet-frontier", {}, {"Games", "Velvet Frontier"}},
  };
  for (const Case& c : known) {
    SCOPED_TRACE(c.id);
    const std::optional<GameModsState> mods = ModsDemo::modsState(c.id);
    // Everything below dereferences the optional, so an unknown id has to end the test here.
    ASSERT_TRUE(mods);
    EXPECT_EQ(mods->gameID, c.id);
    EXPECT_EQ(mods->chosen, c.chosen);
    // Found is known (an empty list, not an unknown one), so no folder is looked in.
    ASSERT_TRUE(mods->found);
    EXPECT_EQ(*mods->found, c.chosen);
    EXPECT_FALSE(mods->typedOverrides);
    ASSERT_EQ(mods->folders.size(), 1u);
    std::vector<std::string> parts;
    for (const auto& part : mods->folders[0]) parts.push_back(part.string());
    ASSERT_GE(parts.size(), c.tail.size());
    // Compares the end of the path component by component. For "lethal-company" the last three
    // parts must be steamapps, common and Lethal Company, whatever precedes them. The size check
    // above keeps the start iterator from falling before the first part, and the cast makes the
    // unsigned size a signed offset.
    EXPECT_EQ(std::vector<std::string>(parts.end() - long(c.tail.size()), parts.end()), c.tail);
  }
  EXPECT_TRUE(ModsDemo::steamCommonFolder().string().find(Brand::folderName) != std::string::npos);
  // Ids must match exactly: a different case, a trailing space, an empty id and a fixture game
  // without mods each give no state.
  for (const std::string id : {"overwatch-2", "overwatch", "", "Lethal-Company", "repo "})
    EXPECT_FALSE(ModsDemo::modsState(id)) << id;
}

// The Advanced tab with the fixture's mods: the switch on and the loader button for a game with
// a loader chosen, the switch off alone for one without, and no mods group at all for a game
// the fixture has no mods for; the processor group shows in all three.
TEST(ModsScenes, TheAdvancedTabShowsEachGamesMods) {
  // Declared before any scene is shown, so it is destroyed after the scenes in the loop are gone.
  const testing::TempDataRoot data;
  struct Case {
    std::size_t scene;
    // Three outcomes in one value: true or false is the expected state of the load switch, and no
    // value means the switch's row must be absent.
    std::optional<bool> loading;
    bool loaderBoxes;
  };
  const std::vector<Case> cases{{0, true, true}, {1, false, false}, {2, std::nullopt, false}};
  const std::vector<DemoScene> scenes = DemoScenes::mods();
  for (const Case& c : cases) {
    SCOPED_TRACE(scenes[c.scene].id);
    testing::ShownScene shown(scenes[c.scene]);
    auto* sheet = shown.content<GameSettingsSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->currentSection(), GameSettingsSection::advanced);
    GameSettingRow* load = nullptr;
    GameSettingRow* file = nullptr;
    GameSettingRow* cores = nullptr;
    // Rows are recognised by title. A pointer left null means that the row is absent, which is
    // itself a result checked below. The processor row is found in each case, so an empty tab
    // cannot pass as one without mods.
    for (GameSettingRow* row : sheet->rows()) {
      if (row->title() == GameSettingCopy::loadMods().title) load = row;
      if (row->title() == GameSettingCopy::loaderFile().title) file = row;
      if (row->title() == "CPU cores") cores = row;
    }
    EXPECT_TRUE(cores);
    EXPECT_EQ(load != nullptr, c.loading.has_value());
    // The presence check above does not stop the test, so both sides are tested again before
    // either is dereferenced.
    if (load && c.loading) {
      auto* box = dynamic_cast<QCheckBox*>(load->control());
      ASSERT_TRUE(box);
      EXPECT_EQ(box->isChecked(), *c.loading);
    }
    EXPECT_EQ(file != nullptr, c.loaderBoxes);
    // The file row is expected only for the first case. Its single button carries the file name
    // with its extension, "winhttp.dll", while the fixture's chosen list holds the bare "winhttp".
    if (file) {
      const std::vector<LoaderFileButton*> buttons = testing::childrenOf<LoaderFileButton>(file);
      ASSERT_EQ(buttons.size(), 1u);
      EXPECT_EQ(buttons[0]->names(), "winhttp.dll");
    }
    shown.picture();
  }
}

TEST(ModsScenes, TheQuitSettingIsShownOn) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(DemoScenes::mods()[3]);
  const std::vector<SettingsFormRow*> rows = testing::childrenOf<SettingsFormRow>(&shown.root());
  // Exactly one settings row may be in the scene, which also makes the index below valid.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->title(), StoreQuitBook::settingTitle());
  auto* box = dynamic_cast<QCheckBox*>(rows[0]->control());
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isChecked());
  shown.picture();
}

// Checks the countdown twice, first as the activity's data and then as the popover drawn from the
// scene at index 4. The data checks pin the wording and the timing, while the popover checks pin
// the row count, title and placement.
TEST(ModsScenes, TheCountdownShowsTwentyFourSecondsOfThirtyLeft) {
  const testing::TempDataRoot data;
  const ViewState state = ModsDemo::countdownState();
  ASSERT_EQ(state.activities.size(), 1u);
  const ActivityItem& countdown = state.activities[0];
  EXPECT_EQ(countdown.id, "store-quit:steam");
  EXPECT_EQ(countdown.title, "Quitting Steam");
  EXPECT_EQ(countdown.detail, "Dota 2 closed. Steam quits in 24 seconds.");
  ASSERT_TRUE(countdown.fraction);
  // The fraction is the time gone, not the time left: 6 of 30 seconds is 0.2, with 24 remaining.
  // It has to agree with the start time six seconds before the fixture's clock and with the number
  // in the detail text, so the three change together.
  EXPECT_DOUBLE_EQ(*countdown.fraction, 0.2);
  EXPECT_EQ(countdown.startedAt, DemoFixtures::now().adding(-6));
  EXPECT_TRUE(countdown.cancellable);
  EXPECT_FALSE(countdown.finished);
  EXPECT_EQ(countdown.kind, ActivityItem::Kind::other);
  EXPECT_EQ(countdown.scope, ActivityItem::Scope::app());

  testing::ShownScene shown(DemoScenes::mods()[4]);
  const std::vector<ActivityPopover*> popovers = testing::childrenOf<ActivityPopover>(&shown.root());
  ASSERT_EQ(popovers.size(), 1u);
  ASSERT_EQ(popovers[0]->rows().size(), 1u);
  EXPECT_EQ(popovers[0]->rows()[0]->titleText()->text(), "Quitting Steam");
  // Centred with the padding on either side.
  const QRect placed = popovers[0]->geometry();
  EXPECT_EQ(placed.width(), ActivityPopover::popoverWidth);
  // The scene is 368 wide, so a left edge at 24 leaves the same 24 on the right when the popover
  // is 320 wide. A change to the scene's width or the popover's width moves this number.
  EXPECT_EQ(placed.left(), 24);
  shown.picture();
}

}  // namespace
}  // namespace ombrel
