// The game settings sheet over the live model: a change made in a row reaches library.json in
// one write; a reset returns the profile's values; a
// refused variable is not stored. A demo sheet edits only its own snapshot.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <sstream>

#include "bottles/graphics_profile_files.h"
#include "core/paths.h"
#include "engine/engine_features.h"
#include "graphics/graphics_services.h"
#include "core/shader_cache_size.h"
#include "graphics/game_environment.h"
#include "launch/direct_launcher.h"
#include "model/upkeep_fixture.h"
#include "support/fake_engine.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/text_block.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/setting_words.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using K = GameSettingKey;

GameSettingRow* rowOf(GameSettingsSheet& sheet, const std::string& title) {
  for (GameSettingRow* row : sheet.rows())
    if (row->title() == title) return row;
  return nullptr;
}

template <class T>
T* find(QWidget& root, const char* name) {
  return root.findChild<T*>(QString::fromLatin1(name));
}

class SheetRoundTripTest : public testing::UpkeepTest {
 protected:
  SheetRoundTripTest() { testing::qtApp(); }

  std::unique_ptr<GameSettingsSheet> sheetFor(const std::string& id, GameSettingsSection section,
                                             std::shared_ptr<AppModel> live,
                                             ViewStore* views = nullptr) {
    GameSettingsSheet::Inputs inputs;
    inputs.gameID = id;
    inputs.model = std::move(live);
    inputs.views = views;
    inputs.showAdvanced = [] { return true; };
    inputs.section = section;
    inputs.fixedContext = GameSettingsContext{{1920, 1200}, 60, 8, Resolution{1920, 1200}};
    inputs.dismiss = [this] { ++dismissed; };
    return std::make_unique<GameSettingsSheet>(std::move(inputs));
  }

  // The sheet's changes go out on the next turn of the event loop; the model answers on
  // its main queue.
  void settle(GameSettingsSheet& sheet) {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      main->drain();
    }
    sheet.refresh();
  }

  std::int64_t revision() const { return LibraryStore::shared()->revision(); }

  // The model once its upkeep's own edits (compatibility reports, sizes) have landed, so the
  // writes counted after it are the sheet's alone.
  std::shared_ptr<AppModel> quietModel() {
    auto live = settledModel();
    EXPECT_TRUE(drainUntil(
        [&] { return live->busyWorkers() == 0 && main->pending() == 0 && !live->scanning; }));
    return live;
  }

  int dismissed = 0;
};

TEST_F(SheetRoundTripTest, AChangeReachesTheLibraryInOneWriteUntilAResetReturnsTheProfile) {
  writeLibrary({testing::addedGame("one")});
  auto live = quietModel();
  auto sheet = sheetFor("one", GameSettingsSection::advanced, live);

  // The CPU cores picker: 8 cores offer All, 1, 2, 4 and 6.
  GameSettingRow* cores = rowOf(*sheet, "CPU cores");
  ASSERT_NE(cores, nullptr);
  auto* picker = qobject_cast<QComboBox*>(cores->control());
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->count(), 5);
  const std::int64_t before = revision();
  picker->setCurrentIndex(3);
  emit picker->activated(3);
  settle(*sheet);
  EXPECT_EQ(revision(), before + 1);
  EXPECT_EQ(stored().settingsFor("one").cpuLimit, 4);
  // The row shows the stored value, and the sheet offers a reset.
  cores = rowOf(*sheet, "CPU cores");
  ASSERT_NE(cores, nullptr);
  EXPECT_EQ(qobject_cast<QComboBox*>(cores->control())->currentIndex(), 3);
  ASSERT_NE(sheet->resetButton(), nullptr);
  EXPECT_TRUE(sheet->resetButton()->isEnabled());

  sheet->resetConfirmed();
  settle(*sheet);
  EXPECT_FALSE(stored().settings.contains("one"));
  EXPECT_FALSE(sheet->resetButton()->isEnabled());
}

TEST_F(SheetRoundTripTest, TheRowsTheHelpExplainsOpenTheirTopic) {
  writeLibrary({testing::addedGame("one")});
  auto live = settledModel();
  auto sheet = sheetFor("one", GameSettingsSection::input, live);
  std::map<std::string, std::string> topics;
  for (GameSettingRow* row : sheet->rows())
    for (auto* help : row->findChildren<HelpTopicButton*>()) topics[row->title()] = help->topic();
  for (const auto& [key, topic] : {std::pair{K::rawClicks, "faster-clicks"},
                                   std::pair{K::voice, "voice-chat"}}) {
    const std::string title = GameSettingCopy::words(key)->title;
    if (!rowOf(*sheet, title)) continue;
    EXPECT_EQ(topics[title], topic) << title;
  }
  EXPECT_FALSE(topics.empty());
  // Pressing the mark asks the model for Help on the topic.
  for (GameSettingRow* row : sheet->rows()) {
    auto* help = row->findChild<HelpTopicButton*>();
    if (!help) continue;
    help->click();
    ASSERT_TRUE(live->navigation.get());
    const auto* asked = std::get_if<NavigationRequest::Help>(&live->navigation.get()->target);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->topic.value_or(""), help->topic());
    break;
  }
}

// The file a launch writes for the game's program carries the limit set in the sheet, and
// loses it on a reset.
TEST_F(SheetRoundTripTest, ACoreLimitSetInTheSheetReachesTheFileALaunchWrites) {
  writeLibrary({testing::addedGame("one")});
  auto live = settledModel();
  auto sheet = sheetFor("one", GameSettingsSection::advanced, live);
  auto launchFile = [&] {
    const Game* game = live->library.get().game(GameID{"one"});
    EXPECT_NE(game, nullptr);
    if (!game || !game->mainExe) return GameEnvironment::Environment{{"no", "game"}};
    DirectLauncher::writeGameEnvironment(*game, std::nullopt, false, {},
                                         ShaderCacheSize::automatic);
    auto url = GameEnvironment::fileURL(*game->mainExe, game->bottle);
    if (!url || !std::filesystem::exists(*url)) return GameEnvironment::Environment{};
    std::ifstream file(*url);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return GameEnvironment::parse(bytes.str());
  };
  EXPECT_FALSE(launchFile().contains("WINENCPU"));
  GameSettingRow* cores = rowOf(*sheet, "CPU cores");
  ASSERT_NE(cores, nullptr);
  auto* picker = qobject_cast<QComboBox*>(cores->control());
  ASSERT_NE(picker, nullptr);
  picker->setCurrentIndex(3);
  emit picker->activated(3);
  settle(*sheet);
  EXPECT_EQ(launchFile()["WINENCPU"], "4");
  sheet->resetConfirmed();
  settle(*sheet);
  EXPECT_FALSE(launchFile().contains("WINENCPU"));
}

// Adds a pair through the sheet's form in the group of that kind, as a player types it.
void addPair(GameSettingsSheet& sheet, const char* group, const QString& name, const QString& value,
             const std::function<void()>& settle) {
  QWidget* pairs = find<QWidget>(sheet, group);
  ASSERT_NE(pairs, nullptr) << group;
  auto* add = find<KitButton>(*pairs, "addPair");
  ASSERT_NE(add, nullptr) << group;
  add->click();
  settle();
  auto* nameField = find<QLineEdit>(sheet, "pairName");
  auto* valueField = find<QLineEdit>(sheet, "pairValue");
  ASSERT_NE(nameField, nullptr);
  ASSERT_NE(valueField, nullptr);
  nameField->setText(name);
  valueField->setText(value);
  emit nameField->returnPressed();
  settle();
}

// What a start writes and hands its game, through the launch's own steps: the bottle's
// graphics profile (the game's section of it) and the environment the game's process gets.
struct LaunchFiles {
  std::string profileSection;
  std::map<std::string, std::string> environment;
};

// A frame-rate limit from the Graphics tab and pairs from the Advanced tab reach the graphics
// profile and the environment of a start of the game; a reset takes them out again.
TEST_F(SheetRoundTripTest, GraphicsAndAdvancedSettingsReachTheProfileAndEnvironmentALaunchWrites) {
  // The app's own settings compiler, as the app sets it in.
  const Shared<const EngineSettingsCompilerService>::Override compiler(
      EngineSettingsCompilerService::sharedHolder(),
      std::make_shared<const GraphicsSettingsCompiler>());
  writeLibrary({testing::addedGame("one")});
  auto live = quietModel();
  testing::FakeEngine::Options engineOptions;
  engineOptions.dxmtConfig = "[Overwatch.exe]\ndxgi.fullscreenCanvasWidth = 1\n";
  const testing::FakeEngine fakeEngine(Paths::runtime("1.0").value(), engineOptions);
  // The engine carries the graphics layer, so the Advanced tab offers its options.
  live->engineRepair.info = [] {
    EngineInfo info;
    info.features = EngineFeatures(std::vector<std::string>{std::string(EngineFeature::dxmt)});
    return info;
  };
  live->refreshEngineInfo();
  ASSERT_TRUE(drainUntil([&] { return live->engineInfo->features.contains(EngineFeature::dxmt); }));
  auto launchFiles = [&] {
    LaunchFiles files;
    const Game* game = live->library.get().game(GameID{"one"});
    EXPECT_NE(game, nullptr);
    if (!game || !game->mainExe) return files;
    const LaunchWorld world = LaunchWorld::live();
    const RunPair run{fakeEngine.folder(), EngineFeatures::read(fakeEngine.folder())};
    world.updateGraphicsProfile(run, live->settings(), live->library.get().games(), game->bottle);
    const std::string profile =
        testing::readFile(DXMTConfig::folder() / (game->bottle.rawValue() + ".conf"));
    // The game's own section: from its header to the next one.
    const std::string header = "[" + std::filesystem::path(*game->mainExe).filename().string() + "]";
    if (const std::size_t at = profile.find(header); at != std::string::npos) {
      const std::size_t next = profile.find("\n[", at + header.size());
      files.profileSection = profile.substr(at, next == std::string::npos ? next : next - at);
    }
    files.environment =
        world.launchEnvironment(Bottle(game->bottle), run.engine, live->settings(), *game);
    return files;
  };
  LaunchFiles before = launchFiles();
  EXPECT_EQ(before.profileSection.find("d3d11.preferredMaxFrameRate"), std::string::npos)
      << before.profileSection;
  EXPECT_NE(before.environment["WINEDEBUG"], "-all");

  auto graphics = sheetFor("one", GameSettingsSection::graphics, live);
  GameSettingRow* frameRate = rowOf(*graphics, "Frame rate limit");
  ASSERT_NE(frameRate, nullptr);
  auto* picker = qobject_cast<QComboBox*>(frameRate->control());
  ASSERT_NE(picker, nullptr);
  const int thirty = picker->findText("30 fps");
  ASSERT_GE(thirty, 0);
  picker->setCurrentIndex(thirty);
  emit picker->activated(thirty);
  settle(*graphics);

  auto advanced = sheetFor("one", GameSettingsSection::advanced, live);
  const auto settleAdvanced = [&] { settle(*advanced); };
  addPair(*advanced, "pairs:environment", "WINEDEBUG", "-all", settleAdvanced);
  addPair(*advanced, "pairs:dxmt", "d3d11.syncInterval", "0", settleAdvanced);
  ASSERT_EQ(stored().settingsFor("one").frameRateLimit, 30);

  LaunchFiles set = launchFiles();
  EXPECT_NE(set.profileSection.find("d3d11.preferredMaxFrameRate = 30"), std::string::npos)
      << set.profileSection;
  EXPECT_NE(set.profileSection.find("d3d11.syncInterval = 0"), std::string::npos)
      << set.profileSection;
  EXPECT_EQ(set.environment["WINEDEBUG"], "-all") << "the player's value wins over the default";

  advanced->resetConfirmed();
  settle(*advanced);
  LaunchFiles reset = launchFiles();
  EXPECT_EQ(reset.profileSection.find("d3d11.preferredMaxFrameRate"), std::string::npos)
      << reset.profileSection;
  EXPECT_EQ(reset.profileSection.find("d3d11.syncInterval"), std::string::npos)
      << reset.profileSection;
  EXPECT_NE(reset.environment["WINEDEBUG"], "-all");
}

// The Command and Option keys are the Mac driver's, and raw mouse input is read only by an
// engine that declares it: Debian's Wine has none of them, so the Input tab offers none.
TEST_F(SheetRoundTripTest, TheInputTabOffersNoMacKeyboardRows) {
  writeLibrary({testing::addedGame("one")});
  auto live = settledModel();
  auto sheet = sheetFor("one", GameSettingsSection::input, live);
  EXPECT_EQ(rowOf(*sheet, "Raw mouse input"), nullptr);
  EXPECT_EQ(rowOf(*sheet, "⌘ acts as Ctrl"), nullptr);
  EXPECT_EQ(rowOf(*sheet, "Left Option acts as Alt"), nullptr);
  for (GameSettingRow* row : sheet->rows()) {
    EXPECT_EQ(row->title().find("Option"), std::string::npos) << row->title();
    EXPECT_EQ(row->title().find("⌘"), std::string::npos) << row->title();
  }
}

// Game Mode ticked where the launch will start the game without GameMode says so on its row,
// with the reason: a 32-bit game without GameMode's 32-bit library, no GameMode service on
// the session bus, or no GameMode at all. The facts are the model's, as its machine probe
// found them.
TEST_F(SheetRoundTripTest, GameModeSaysWhenTheLaunchWillStartTheGameWithoutIt) {
  LibraryEntry old32 = testing::addedGame("old32");
  old32.compat = testing::currentReport();
  old32.compat->is32Bit = true;
  writeLibrary({old32, testing::addedGame("new64")});
  auto live = quietModel();
  struct Case {
    const char* what;
    GameMode::Availability found;
    const char* game;
    bool on;
    // A word the warning holds; none when the row warns of nothing.
    const char* warns;
  };
  const Case cases[] = {
      {"a 32-bit game without the 32-bit library", {true, true, false}, "old32", true,
       "libgamemodeauto0:i386"},
      {"a 64-bit game needs no 32-bit library", {true, true, false}, "new64", true, nullptr},
      {"the service can't be reached", {false, true, true, true}, "new64", true, "session bus"},
      {"the service can't be reached for a 32-bit game either", {false, true, true, true},
       "old32", true, "session bus"},
      {"GameMode isn't installed", {false, false, false, false}, "new64", true,
       "(the gamemode package provides it)"},
      {"switched off, nothing to warn of", {false, true, true}, "new64", false, nullptr},
      {"everything in place for a 32-bit game", {true, true, true}, "old32", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live->gameModeFound.set(c.found);
    live->setGameSetting(K::gameMode, GameSettingValue::boolean(c.on), c.game);
    drainUntil([&] { return main->pending() == 0; });
    auto sheet = sheetFor(c.game, GameSettingsSection::input, live);
    GameSettingRow* row = rowOf(*sheet, "Game Mode");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(qobject_cast<QCheckBox*>(row->control()), nullptr);
    EXPECT_EQ(qobject_cast<QCheckBox*>(row->control())->isChecked(), c.on);
    std::vector<std::string> warnings;
    for (const TextBlock* text : row->findChildren<TextBlock*>())
      if (text->accessibleName().startsWith("Warning: ")) warnings.push_back(text->text());
    if (!c.warns) {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("⚠ Not in effect")) << warnings[0];
    EXPECT_NE(warnings[0].find(c.warns), std::string::npos) << warnings[0];
  }
}

// A sheet left open follows what the model learns of GameMode, as the window publishes
// every new view: the row stops saying the service isn't on the session bus once it came,
// and says so again once it went.
TEST_F(SheetRoundTripTest, AnOpenSheetsGameModeRowFollowsTheModel) {
  writeLibrary({testing::addedGame("new64")});
  auto live = quietModel();
  const GameMode::Availability away{false, true, true, true};
  const GameMode::Availability there{true, true, true, true};
  live->gameModeFound.set(away);
  live->setGameSetting(K::gameMode, GameSettingValue::boolean(true), "new64");
  drainUntil([&] { return main->pending() == 0; });
  ViewStore views(live->currentView());
  auto sheet = sheetFor("new64", GameSettingsSection::input, live, &views);
  const auto warnings = [&] {
    std::vector<std::string> found;
    if (GameSettingRow* row = rowOf(*sheet, "Game Mode"))
      for (const TextBlock* text : row->findChildren<TextBlock*>())
        if (text->accessibleName().startsWith("Warning: ")) found.push_back(text->text());
    return found;
  };
  ASSERT_EQ(warnings().size(), 1u);
  for (const GameMode::Availability& found : {there, away, there}) {
    SCOPED_TRACE(found.reachable ? "the service came" : "the service went");
    live->gameModeFound.set(found);
    drainUntil([&] { return main->pending() == 0; });
    views.publish(live->currentView());
    QCoreApplication::processEvents();
    const std::vector<std::string> shown = warnings();
    if (found.reachable) {
      EXPECT_TRUE(shown.empty()) << shown.front();
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("session bus"), std::string::npos) << shown[0];
  }
}

// While the game runs the sheet says that changes apply at the next start; at rest it doesn't.
TEST_F(SheetRoundTripTest, TheRunningNoticeShowsOnlyWhileTheGameRuns) {
  writeLibrary({testing::addedGame("one")});
  auto live = settledModel();
  EXPECT_FALSE(sheetFor("one", GameSettingsSection::general, live)->runningNoticeShown());
  live->running.modify([](Processes::Snapshot& taken) { taken.games = {"one"}; });
  auto sheet = sheetFor("one", GameSettingsSection::general, live);
  EXPECT_TRUE(sheet->runningNoticeShown());
  EXPECT_NE(find<QWidget>(*sheet, "runningNotice"), nullptr);
}

TEST_F(SheetRoundTripTest, ARefusedVariableIsShownAndNothingIsStored) {
  writeLibrary({testing::addedGame("one")});
  auto live = quietModel();
  auto sheet = sheetFor("one", GameSettingsSection::advanced, live);
  QWidget* pairs = find<QWidget>(*sheet, "pairs:environment");
  ASSERT_NE(pairs, nullptr);
  auto* add = find<KitButton>(*pairs, "addPair");
  ASSERT_NE(add, nullptr);
  add->click();
  settle(*sheet);
  auto* name = find<QLineEdit>(*sheet, "pairName");
  auto* value = find<QLineEdit>(*sheet, "pairValue");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(value, nullptr);
  const std::int64_t before = revision();
  name->setText("LD_PRELOAD");
  value->setText("/tmp/evil.so");
  emit name->returnPressed();
  settle(*sheet);
  EXPECT_EQ(revision(), before);
  EXPECT_FALSE(stored().settingsFor("one").environment.has_value());
  // The form stays open with the typed text and the rule.
  ASSERT_NE(find<QLineEdit>(*sheet, "pairName"), nullptr);
  EXPECT_EQ(find<QLineEdit>(*sheet, "pairName")->text(), "LD_PRELOAD");
  auto* problem = find<QWidget>(*sheet, "pairProblem");
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(problem->isVisibleTo(sheet.get()));

  // An allowed one is stored, trimmed, in one write.
  find<QLineEdit>(*sheet, "pairName")->setText(" WINEDEBUG ");
  find<QLineEdit>(*sheet, "pairValue")->setText("-all");
  emit find<QLineEdit>(*sheet, "pairName")->returnPressed();
  settle(*sheet);
  EXPECT_EQ(revision(), before + 1);
  EXPECT_EQ(stored().settingsFor("one").environment, std::optional(StringMap{{"WINEDEBUG", "-all"}}));
}

TEST_F(SheetRoundTripTest, MetalFXWaitsForTheConfirmationBeforeItTurnsOn) {
  GameSettingsSnapshot fixture;
  fixture.gameID = GameID{"one"};
  fixture.values[K::metalfxDLSS] = GameSettingValue::boolean(false);
  GameSettingsSheet::Inputs inputs;
  inputs.gameID = "one";
  inputs.demoSnapshot = fixture;
  inputs.section = GameSettingsSection::graphics;
  GameSettingsSheet sheet(std::move(inputs));
  auto* box = find<QCheckBox>(sheet, "metalfxSwitch");
  ASSERT_NE(box, nullptr);
  box->setChecked(true);
  ASSERT_NE(sheet.presented(), nullptr);
  settle(sheet);
  EXPECT_EQ(sheet.demoSnapshot()->values.at(K::metalfxDLSS), GameSettingValue::boolean(false));
  // The fallback offer is pending: the acknowledgement comes before Turn on.
  auto* turnOn = find<KitButton>(*sheet.presented(), "metalfxTurnOn");
  ASSERT_NE(turnOn, nullptr);
  EXPECT_FALSE(turnOn->isEnabled());
  // The question stands inside the sheet at its own width, every line of it shown.
  const QRect placed = sheet.presented()->geometry();
  EXPECT_TRUE(sheet.rect().contains(placed)) << placed.x() << "," << placed.y() << " "
                                             << placed.width() << "x" << placed.height();
  EXPECT_EQ(placed.width(), 460);
  EXPECT_GE(placed.height(), sheet.presented()->heightForWidth(460));
  EXPECT_TRUE(testing::savePicture(sheet, "game-settings-metalfx-question"));
  find<QCheckBox>(*sheet.presented(), "metalfxAcknowledge")->setChecked(true);
  EXPECT_TRUE(turnOn->isEnabled());
  turnOn->click();
  settle(sheet);
  EXPECT_EQ(sheet.demoSnapshot()->values.at(K::metalfxDLSS), GameSettingValue::boolean(true));
}

// The removal question gains a red line when the removal is refused; the sheet places it
// again at its new height, so the line and the buttons below it are shown whole.
TEST_F(SheetRoundTripTest, AQuestionWhoseTextChangesIsPlacedAgainAtItsNewHeight) {
  writeLibrary({testing::addedGame("one")});
  auto live = quietModel();
  auto sheet = sheetFor("one", GameSettingsSection::general, live);
  sheet->resize(900, 700);
  sheet->show();
  sheet->presentRemoval(RemoveGame::Kind::reference());
  auto* dialog = dynamic_cast<RemoveGameDialog*>(sheet->presented());
  ASSERT_NE(dialog, nullptr);
  // It takes a confirm once its look at the disk answered.
  ASSERT_TRUE(drainUntil([&] {
    QCoreApplication::processEvents();
    return !dialog->looking();
  }));
  settle(*sheet);
  const QRect asked = dialog->geometry();

  // A game that is starting can't be removed: the dialog stays open with the sentence.
  live->launches.set({{"one", LaunchProgress{}}});
  dialog->confirm();
  ASSERT_TRUE(dialog->problem().has_value());
  settle(*sheet);
  const QRect placed = dialog->geometry();
  EXPECT_GE(placed.height(), dialog->heightForWidth(placed.width()))
      << placed.width() << "x" << placed.height();
  EXPECT_GT(placed.height(), asked.height()) << "the red line takes room of its own";
  EXPECT_TRUE(sheet->rect().contains(placed));
}

TEST_F(SheetRoundTripTest, ADemoSheetStoresTheDefaultForUseDefaultAndResetsToTheProfile) {
  GameSettingsSnapshot fixture;
  fixture.gameID = GameID{"demo"};
  fixture.values = {{K::frameRateLimit, GameSettingValue::integer(30)},
                     {K::title, GameSettingValue::text("Demo")}};
  fixture.defaults = {{K::frameRateLimit, GameSettingValue::integer(60)}};
  GameSettingsSheet::Inputs inputs;
  inputs.gameID = "demo";
  inputs.demoSnapshot = fixture;
  inputs.section = GameSettingsSection::graphics;
  GameSettingsSheet sheet(std::move(inputs));
  ASSERT_TRUE(sheet.resetButton()->isEnabled());
  sheet.resetConfirmed();
  EXPECT_EQ(sheet.demoSnapshot()->values.at(K::frameRateLimit), GameSettingValue::integer(60));
  EXPECT_EQ(sheet.demoSnapshot()->values.at(K::title), GameSettingValue::text("Demo"));
  EXPECT_FALSE(sheet.resetButton()->isEnabled());
  // Three tabs while advanced settings are hidden.
  EXPECT_EQ(sheet.tabs().size(), 3u);
}

}  // namespace
}  // namespace ombrel
