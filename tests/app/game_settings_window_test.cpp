// The game settings sheet opens in the wired window over the live model from the Game menu,
// the covers' context menu, the game page's overflow menu and the palette, and what it changes
// reaches the library.
#include <QComboBox>

#include "live_library.h"
#include "model/palette_action.h"
#include "model/palette_run.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/menu_actions.h"
#include "ui/library/game_context_menu.h"
#include "ui/library/palette_services.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/game_settings_sheet.h"

namespace ombrel {
namespace {

class GameSettingsWindowTest : public testing::LiveLibrary {
 protected:
  GameSettingsSheet* shownSheet() {
    serve();
    LibraryWindowRoot* library = libraryRoot();
    if (!library || !library->sheetHost()) return nullptr;
    return dynamic_cast<GameSettingsSheet*>(library->sheetHost()->content());
  }
  void closeSheet() {
    libraryRoot()->ui().show(std::nullopt);
    serve();
  }
  const GameItem& game(const std::string& id) { return *model->currentView()->game(id); }
};

TEST_F(GameSettingsWindowTest, EveryEntryOpensTheSheetOfItsGame) {
  writeGames(2);
  start();
  ASSERT_NE(libraryRoot(), nullptr);
  model->select("g1");
  publishView();

  // The Game menu.
  QAction* item = menuItem("Game", "Game Settings…");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  GameSettingsSheet* sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->currentGame()->id, "g1");
  closeSheet();

  // The covers' context menu.
  const GameContextMenu::Calls calls =
      GameContextMenu::windowCalls(libraryRoot()->context(), MenuActions::shared(model));
  bool offered = false;
  for (const GameContextMenu::Entry& entry :
       GameContextMenu::entries(game("g0"), *model->currentView(), false)) {
    if (entry.kind != GameContextMenu::Entry::Kind::settings) continue;
    offered = true;
    GameContextMenu::run(entry, game("g0"), calls);
  }
  EXPECT_TRUE(offered);
  sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->currentGame()->id, "g0");
  closeSheet();

  // The game page's overflow menu, with the calls the window gives the page.
  const GamePageCalls pageCalls = GamePageCalls::of(model, &libraryRoot()->ui());
  const GameOverflowEntries::Services services =
      GameOverflowPopover::services(game("g1"), pageCalls);
  const std::vector<GameOverflowEntries::Entry> entries =
      GameOverflowEntries::entries(game("g1"), *model->currentView(), services);
  auto settings = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.kind == GameOverflowEntries::Entry::Kind::settings;
  });
  ASSERT_NE(settings, entries.end());
  GameOverflowPopover::action(*settings, game("g1"), pageCalls)();
  sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->currentGame()->id, "g1");
  closeSheet();

  // The palette's entry for one setting opens its tab with the row marked.
  WindowPaletteTargets targets(libraryRoot()->context(), libraryRoot()->actions().palette, false);
  Palette::run(PaletteAction::gameSetting("g1", GameSettingKey::cpuLimit), *model->currentView(),
               targets, [](std::size_t) { return std::size_t{0}; });
  sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->currentSection(), GameSettingsSection::general)
      << "Advanced is hidden until the player asks for it";
  closeSheet();
  model->ports().uiPreferences->setFlag(UIPreferences::Flag::showAdvanced, true);
  Palette::run(PaletteAction::gameSetting("g1", GameSettingKey::cpuLimit), *model->currentView(),
               targets, [](std::size_t) { return std::size_t{0}; });
  sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->currentSection(), GameSettingsSection::advanced);
  auto cpuRowMarked = [&] {
    for (GameSettingRow* row : sheet->rows())
      if (row->key() == GameSettingKey::cpuLimit) return row->marked();
    return false;
  };
  EXPECT_TRUE(cpuRowMarked());
  // The mark goes after 3 seconds; the section stays.
  const auto opened = std::chrono::steady_clock::now();
  EXPECT_TRUE(serveUntil([&] { return !cpuRowMarked(); }));
  // The timer started when the sheet opened, a little before `opened`.
  EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(2500));
  EXPECT_EQ(sheet->currentSection(), GameSettingsSection::advanced);
  EXPECT_FALSE(sheet->marked());

  // A change made there reaches the game's stored settings.
  for (GameSettingRow* row : sheet->rows()) {
    if (row->key() != GameSettingKey::cpuLimit) continue;
    auto* picker = qobject_cast<QComboBox*>(row->control());
    ASSERT_NE(picker, nullptr);
    picker->setCurrentIndex(1);
    emit picker->activated(1);
  }
  EXPECT_TRUE(serveUntil([] { return LibraryStore::shared()->load().settingsFor("g1").cpuLimit == 1; }));
}

}  // namespace
}  // namespace ombrel
