// The menu bar extra's menu while Overwatch plays: the status lines of the game and, with the
// frame rate, its average so far; Settings and Quit with their shortcuts; dividers as lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/menu_bar_picture.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

std::vector<std::string> statusLines(const std::vector<MenuBarEntry>& entries) {
  std::vector<std::string> lines;
  for (const MenuBarEntry& entry : entries)
    if (entry.is<MenuBarEntry::Status>()) lines.push_back(entry.title());
  return lines;
}

TEST(MenuBarScenes, TheFrameRateAddsOneStatusLine) {
  const std::vector<MenuBarEntry> with = RunDemo::menuEntries(true);
  const std::vector<MenuBarEntry> without = RunDemo::menuEntries(false);
  const std::vector<std::string> numbers = statusLines(with);
  const std::vector<std::string> plain = statusLines(without);
  ASSERT_EQ(numbers.size(), plain.size() + 1);
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), "191 FPS on average so far"), numbers.end());
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(plain.front().find("42 min"), std::string::npos) << plain.front();
  EXPECT_EQ(with.size(), without.size() + 1);

  const std::vector<DemoScene> scenes = DemoScenes::runHistory();
  ASSERT_GE(scenes.size(), 2u);
  EXPECT_EQ(scenes[0].id, "menubar-playing");
  EXPECT_EQ(scenes[0].size, (DemoScene::Size{520, 470}));
  EXPECT_EQ(scenes[1].id, "menubar-playing-no-numbers");
  EXPECT_EQ(scenes[1].size, (DemoScene::Size{520, 450}));
  EXPECT_EQ(scenes[0].state, scenes[1].state);
  int playing = 0;
  for (const GameItem& game : scenes[0].state.games.rows())
    if (game.state.is<GameState::Playing>()) {
      ++playing;
      EXPECT_EQ(game.id, "overwatch-2");
      EXPECT_EQ(game.primary, PrimaryAction::showGame());
    }
  EXPECT_EQ(playing, 1);
}

TEST(MenuBarScenes, RowsFollowTheirEntries) {
  const testing::TempDataRoot data;
  for (const char* id : {"menubar-playing", "menubar-playing-no-numbers"}) {
    SCOPED_TRACE(id);
    testing::ShownScene shown(testing::sceneNamed(id));
    auto* picture = shown.content<MenuBarPicture>();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->rows().size(), picture->entries().size());
    for (std::size_t i = 0; i < picture->entries().size(); ++i) {
      const MenuBarEntry& entry = picture->entries()[i];
      const MenuBarPicture::Row& row = picture->rows()[i];
      if (entry.is<MenuBarEntry::Divider>()) {
        EXPECT_EQ(row.title, nullptr);
        continue;
      }
      ASSERT_TRUE(row.title);
      EXPECT_EQ(row.title->text(), entry.title());
      std::optional<std::string> keys;
      if (row.shortcut) keys = row.shortcut->text();
      if (entry.is<MenuBarEntry::Settings>()) {
        EXPECT_EQ(keys, "Ctrl+,");
      } else if (entry.is<MenuBarEntry::Quit>()) {
        EXPECT_EQ(keys, "Ctrl+Q");
      } else {
        EXPECT_EQ(keys, std::nullopt) << entry.title();
      }
    }
    // The menu hangs under the strip's right end.
    EXPECT_EQ(picture->menu()->width(), MenuBarPicture::menuWidth);
    EXPECT_EQ(picture->menu()->geometry().right() + 1, picture->width() - 58);
    EXPECT_EQ(picture->menu()->y(), MenuBarPicture::stripHeight + 3);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
