// The game settings sheet opens in the wired window over the live model from the Game menu,
// the covers' context menu, the game page's overflow menu and the palette, and what it changes
// reaches the library.
#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include "live_library.h"
#include "support/test_support.h"
#include "engine/engine_features.h"
#include "model/palette_action.h"
#include "model/palette_run.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/menu_actions.h"
#include "ui/kit/text_block.h"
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
  static bool offersFrameRate(GameSettingsSheet& sheet) {
    sheet.showSection(GameSettingsSection::graphics);
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    for (GameSettingRow* row : sheet.rows())
      if (row->key() == GameSettingKey::frameRateLimit) return true;
    return false;
  }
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

// A DirectX 9 game's Graphics tab offers only rows that mean something for its graphics, and
// no row speaks of another game.
TEST_F(GameSettingsWindowTest, ADirectX9GameShowsOnlyTheGraphicsRowsThatApply) {
  writeGames(1);
  // A real DirectX 9 program, read in place, which the start-up scan looks at.
  const std::filesystem::path program = testing::sourceDir() / "tests/fixtures/pe/probe/d3d9-32.exe";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "no DirectX 9 program at " << program;
  LibraryStore::shared()->update([&](LibraryFile& file) {
    file.entries[0].launch = LaunchMethod::direct({.exe = HostPath::external(program.string())});
    file.entries[0].processNames = {program.filename().string()};
  });
  LibraryStore::shared()->flush();
  start();
  ASSERT_NE(libraryRoot(), nullptr);
  ASSERT_TRUE(serveUntil([&] {
    const Game* game = model->library.get().game(GameID{"g0"});
    return game && game->compat && game->compat->apis == std::set<GraphicsAPI>{GraphicsAPI::d3d9};
  })) << "the scan finds the program draws with DirectX 9";
  model->select("g0");
  publishView();
  libraryRoot()->ui().show(LibraryUIState::Sheet{LibraryUIState::Sheet::GameSettings{"g0"}});
  GameSettingsSheet* sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  for (const GameSettingsSection section : GameSettingsSheetRules::visibleSections(false)) {
    SCOPED_TRACE(std::string(rawValue(section)));
    sheet->showSection(section);
    ASSERT_TRUE(serveUntil(
        [&] { return sheet->currentSection() == section && !sheet->rows().empty(); }));
    for (int round = 0; round < 3; ++round) serve();
    for (GameSettingRow* row : sheet->rows()) {
      EXPECT_NE(row->key(), GameSettingKey::hideDX12) << row->title();
      EXPECT_NE(row->key(), GameSettingKey::fullscreenCanvas) << row->title();
    }
    for (QWidget* child : sheet->findChildren<QWidget*>())
      if (auto* text = dynamic_cast<TextBlock*>(child)) {
        EXPECT_EQ(text->text().find("Overwatch"), std::string::npos) << text->text();
      }
    testing::savePicture(*window, "game-settings-directx9-" + std::string(rawValue(section)));
  }
  EXPECT_TRUE(offersFrameRate(*sheet)) << "the rows that apply stay";
}

// A link to a setting low in a long tab opens the tab scrolled to its row, at the row's anchor:
// the end of the tab for rows at its bottom, the middle for rows in its middle.
TEST_F(GameSettingsWindowTest, ALinkScrollsItsTabToTheRowAtItsAnchor) {
  writeGames(1);
  // An engine that offers every row its features add.
  start({.adjust = [](ModelSetup& setup) {
    setup.engineFeatures = [] {
      return std::set<std::string>{"raw-clicks", "low-latency", "game-env"};
    };
  }});
  ASSERT_NE(libraryRoot(), nullptr);
  // A computer without GameMode and with a Bluetooth headset, whose rows say so. Linux's
  // Input tab fits the sheet even then; the others scroll.
  model->gameModeFound.set(GameMode::Availability{});
  VoiceMicStatus headset;
  headset.defaultInput = VoiceMicStatus::Device{
      .name = "Headset", .uid = "bluez_input.headset",
      .transport = VoiceMicStatus::Device::Transport::bluetooth};
  headset.builtIn = VoiceMicStatus::Device{
      .name = "Built-in Audio", .uid = "alsa_input.pci", .transport = VoiceMicStatus::Device::Transport::builtIn};
  model->micStatus.set(headset);
  // The lowest window that holds the sheet at its smallest, where the longer tabs scroll.
  window->resize(1280, GameSettingsSheet::height + 48);
  window->show();
  model->ports().uiPreferences->setFlag(UIPreferences::Flag::showAdvanced, true);
  // The engine carries the graphics layer, so the Advanced tab offers its options.
  model->engineRepair.info = [] {
    EngineInfo info;
    info.features = EngineFeatures(std::vector<std::string>{
        "raw-clicks", "low-latency", "game-env", std::string(EngineFeature::dxmt)});
    return info;
  };
  model->refreshEngineInfo();
  ASSERT_TRUE(serveUntil([&] { return model->engineInfo->features.contains(EngineFeature::dxmt); }));
  publishView();
  WindowPaletteTargets targets(libraryRoot()->context(), libraryRoot()->actions().palette, false);
  using Anchor = GameSettingsSheetRules::ScrollAnchor;
  const std::vector<std::pair<GameSettingKey, Anchor>> cases = {
      {GameSettingKey::gameMode, Anchor::bottom},        {GameSettingKey::voice, Anchor::bottom},
      {GameSettingKey::recordPerformance, Anchor::bottom},
      {GameSettingKey::performanceHUD, Anchor::bottom},  {GameSettingKey::environment, Anchor::bottom},
      {GameSettingKey::dxmt, Anchor::bottom},            {GameSettingKey::hideDX12, Anchor::center}};
  for (const auto& [key, anchor] : cases) {
    SCOPED_TRACE(std::string(rawValue(key)));
    EXPECT_EQ(GameSettingsSheetRules::scrollAnchor(key), anchor);
    Palette::run(PaletteAction::gameSetting("g0", key), *model->currentView(), targets,
                 [](std::size_t) { return std::size_t{0}; });
    GameSettingsSheet* sheet = nullptr;
    GameSettingRow* row = nullptr;
    ASSERT_TRUE(serveUntil([&] {
      sheet = shownSheet();
      row = nullptr;
      if (sheet)
        for (GameSettingRow* each : sheet->rows())
          if (each->key() == key && each->marked()) row = each;
      return row != nullptr;
    })) << "the sheet opens on the row, marked";
    // The facts read after the sheet opened, and its placing in the window, are in.
    for (int round = 0; round < 5; ++round) serve();
    row = nullptr;
    for (GameSettingRow* each : sheet->rows())
      if (each->key() == key) row = each;
    ASSERT_NE(row, nullptr);
    QScrollArea* scroll = nullptr;
    for (auto* each : sheet->findChildren<QScrollArea*>())
      if (each->widget() && each->widget()->isAncestorOf(row)) scroll = each;
    ASSERT_NE(scroll, nullptr);
    const QScrollBar* bar = scroll->verticalScrollBar();
    const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
        << "the row lies at " << inView.top() << ".." << inView.bottom() << " of a view "
        << scroll->viewport()->height() << " high";
    if (anchor == Anchor::bottom) {
      EXPECT_EQ(bar->value(), bar->maximum()) << "at the tab's end";
    } else {
      EXPECT_GT(bar->value(), 0) << "away from the tab's top";
    }
    testing::savePicture(*window, "game-settings-link-" + std::string(rawValue(key)));
    closeSheet();
  }
}

// A Steam game's record row on an engine that can't give one game an environment of its own:
// the sheet is open on it when the engine's facts arrive, and the row turns off and read-only
// with the reason whole on it; the palette stops offering to record the game. A game added
// from a program keeps its usual row and its offer.
TEST_F(GameSettingsWindowTest, AStoreGameThisEngineCantRecordSaysWhyOnItsRecordRow) {
  writeGames(1);
  const std::string steamID = GameID::steam(620).rawValue;
  LibraryStore::shared()->update([&](LibraryFile& file) {
    file.entries.push_back(LibraryEntry{.id = GameID::steam(620),
                                        .title = "Portal 2",
                                        .origin = Origin::steam,
                                        .bottle = BottleID::steam(),
                                        .launch = LaunchMethod::steam(620),
                                        .steamAppID = 620,
                                        .addedAt = Date{500000000},
                                        .inYourGames = true});
  });
  LibraryStore::shared()->flush();
  start();
  ASSERT_NE(libraryRoot(), nullptr);
  window->resize(1280, 820);
  window->show();
  // Only the newest refresh of the engine's facts is written, so these answers are the ones
  // the model keeps.
  const auto engineAnswers = [&](std::set<std::string> names) {
    model->engineRepair.info = [names] {
      EngineInfo info;
      info.features = EngineFeatures(std::vector<std::string>(names.begin(), names.end()));
      return info;
    };
    model->refreshEngineInfo();
  };
  engineAnswers({std::string(EngineFeature::gameEnv)});
  ASSERT_TRUE(serveUntil([&] { return model->engineInfo->features.contains(EngineFeature::gameEnv); }));
  model->select(steamID);
  publishView();
  libraryRoot()->ui().show(LibraryUIState::Sheet{LibraryUIState::Sheet::GameSettings{steamID}});
  GameSettingsSheet* sheet = shownSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->showSection(GameSettingsSection::graphics);
  const auto recordRow = [&]() -> GameSettingRow* {
    for (GameSettingRow* row : sheet->rows())
      if (row->key() == GameSettingKey::recordPerformance) return row;
    return nullptr;
  };
  ASSERT_TRUE(serveUntil([&] { return recordRow() && recordRow()->isEnabled(); }))
      << "with per-game environments the usual row";

  const std::string why =
      "Steam games can’t be recorded with this engine: it can’t give one game an environment of "
      "its own.";
  const auto reason = [&]() -> TextBlock* {
    GameSettingRow* row = recordRow();
    if (!row) return nullptr;
    for (TextBlock* text : row->findChildren<TextBlock*>())
      if (text->text() == why) return text;
    return nullptr;
  };
  engineAnswers({});
  ASSERT_TRUE(serveUntil([&] { return reason() != nullptr; })) << "the row says why";
  for (int round = 0; round < 3; ++round) serve();
  GameSettingRow* row = recordRow();
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->isEnabled()) << "read-only";
  auto* box = qobject_cast<QCheckBox*>(row->control());
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked()) << "off";
  TextBlock* text = reason();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isVisibleTo(sheet));
  EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line shows";
  const QRect inSheet(text->mapTo(sheet, QPoint(0, 0)), text->size());
  EXPECT_TRUE(sheet->rect().contains(inSheet)) << "within the sheet";
  const QRect inRow(text->mapTo(row, QPoint(0, 0)), text->size());
  EXPECT_LE(inRow.right(), box->geometry().left()) << "clear of the switch";
  testing::savePicture(*window, "game-settings-record-unavailable");

  const PaletteServices& palette = libraryRoot()->actions().palette;
  ASSERT_TRUE(palette.gameSettingKeys);
  EXPECT_FALSE(palette.gameSettingKeys(steamID).contains(GameSettingKey::recordPerformance));
  EXPECT_TRUE(palette.gameSettingKeys("g0").contains(GameSettingKey::recordPerformance));
}

}  // namespace
}  // namespace ombrel
