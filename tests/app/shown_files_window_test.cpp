// Every place that shows the player a file or a folder, pressed over the live model as the
// app wires it, with the desktop's own file manager and no session bus, so xdg-open decides:
// one that fails, at once or after a couple of seconds, brings the card that says where the
// item is, with Copy Path; one that never ends leaves the window working while the app waits,
// and the app's own bound (five seconds) ends the wait.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clips_wiring.h"
#include "app/live_library.h"
#include "clips/clips.h"
#include "compat/game_page_facts.h"
#include "demo/clips_section_binding.h"
#include "model/task_center.h"
#include "services/desktop_shortcuts.h"
#include "services/game_shortcut_center.h"
#include "support/stand_in_opener.h"
#include "support/test_support.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/last_run_card.h"
#include "ui/game/run_card_sheet.h"
#include "ui/game/run_panel_slot.h"
#include "ui/game/screenshot_viewer.h"
#include "ui/game/screenshots_row.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::StandInOpener;

// The screen's capture as a game plays: recording on the next turn, as a live capture tells
// the main thread, and a save writes its clip file.
class SavingCapture final : public ClipCapturing {
 public:
  void start(const ClipTarget&, const ClipCaptureSettings&, Emit report) override {
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [report = std::move(report)] { report(ClipCaptureEvent::recording()); });
  }
  void update(const ClipTarget&) override {}
  void update(const ClipCaptureSettings&) override {}
  void stop() override {}
  void save(int, const fs::path& clip, std::function<void(ClipSaveResult)> done) override {
    testing::writeFile(clip, "not a video");
    done(30.0);
  }
};

// What a press asked to show: the item, or none where the app names it (a written run card).
struct Pressed {
  std::optional<fs::path> item;
  AppModel::Shown shown = AppModel::Shown::selected;
};

class ShownFilesWindowTest;

struct Site {
  std::string name;
  std::function<Pressed(ShownFilesWindowTest&)> press;
};

class ShownFilesWindowTest : public testing::LiveLibrary,
                             public ::testing::WithParamInterface<std::tuple<Site, StandInOpener::Kind>> {
 protected:
  void SetUp() override {
    writeGames(1);
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    window->show();
    serve();
  }
  void TearDown() override {
    // The run card's and the viewer's sheets go with the window's children.
    shortcuts.reset();
    clips.reset();
  }

  GamePageCalls pageCalls() { return GamePageCalls::of(model, &libraryRoot()->ui()); }

 public:
  static Pressed clipsFolder(ShownFilesWindowTest& test);
  static Pressed clipsLastClip(ShownFilesWindowTest& test);
  static Pressed screenshotShow(ShownFilesWindowTest& test);
  static Pressed runCardShare(ShownFilesWindowTest& test);
  static Pressed shortcutsFolder(ShownFilesWindowTest& test);

 protected:

  // The cards about items nothing showed.
  std::vector<Issue> notShown() const {
    std::vector<Issue> found;
    for (const Issue& issue : model->tasks->issues)
      if (issue.id.starts_with("notShown@")) found.push_back(issue);
    return found;
  }

  // The desktop's file manager as the app makes it, with no session bus: xdg-open decides.
  Shared<FileManager>::Override desktop = FileManager::sharedHolder().override(
      std::make_shared<DesktopFileManager>([] { return std::shared_ptr<DBusConnection>(); }));
  std::shared_ptr<ClipsWiring> clips;
  std::shared_ptr<GameShortcutCenter> shortcuts;
  // The game page's calls the cards hold on to.
  GamePageCalls calls;
  testing::TempDir scratch;
};

// Settings › Clips › "Show in the file manager", through the app's clips and the section's
// binding; no clip saved yet, so the folder opens.
Pressed ShownFilesWindowTest::clipsFolder(ShownFilesWindowTest& test) {
  test.clips = ClipsWiring::start(test.model, nullptr);
  const std::shared_ptr<Clips> running = ClipsWiring::running();
  EXPECT_NE(running, nullptr);
  if (!running) return {};
  running->preferences().setEnabled(true);
  auto* host = new QWidget(test.libraryRoot());
  ClipsSettingsSection* section = ClipsSectionBinding::section(running, false, host);
  host->show();
  test.serve();
  auto* show = section ? section->findChild<QAbstractButton*>("clipsShowFolder") : nullptr;
  EXPECT_NE(show, nullptr);
  if (!show) return {};
  show->click();
  return {running->preferences().folderURL(), AppModel::Shown::opened};
}

// The same Show with a clip saved this session: the clip is shown, selected in its folder.
Pressed ShownFilesWindowTest::clipsLastClip(ShownFilesWindowTest& test) {
  test.clips = ClipsWiring::start(test.model, nullptr,
                                  {.capture = std::make_shared<SavingCapture>(),
                                   .access = std::make_shared<FixedScreenRecordingAccess>(true)});
  const std::shared_ptr<Clips> running = ClipsWiring::running();
  EXPECT_NE(running, nullptr);
  if (!running) return {};
  running->preferences().setFolderPath((test.scratch / "Clips").string());
  running->preferences().setEnabled(true);
  Clips::ModelFacts facts;
  facts.playingSince["g0"] = Date::fromUnixSeconds(1'700'000'000);
  facts.games["g0"] = {"Game 0", {"g0.exe"}, {4242}};
  running->update(facts);
  test.serve();
  EXPECT_EQ(running->status().kind, ClipsStatus::Kind::recording);
  running->saveClip();
  EXPECT_TRUE(running->lastSaved().has_value()) << "a clip is saved this session";
  if (!running->lastSaved()) return {};
  const fs::path clip = *running->lastSaved();
  EXPECT_TRUE(fs::is_regular_file(clip));
  auto* host = new QWidget(test.libraryRoot());
  ClipsSettingsSection* section = ClipsSectionBinding::section(running, false, host);
  host->show();
  test.serve();
  auto* show = section ? section->findChild<QAbstractButton*>("clipsShowFolder") : nullptr;
  EXPECT_NE(show, nullptr);
  if (!show) return {};
  show->click();
  return {clip, AppModel::Shown::selected};
}

// The screenshot viewer's Show, opened from the game page's strip as the page wires it.
Pressed ShownFilesWindowTest::screenshotShow(ShownFilesWindowTest& test) {
  const fs::path shot = test.scratch / "screenshots" / "20260101120000_1.jpg";
  testing::writeFile(shot, "not a picture");
  auto* page = new GamePageView(test.pageCalls(), test.libraryRoot());
  GameItem game;
  game.id = "steam:70";
  game.title = "Half-Life";
  game.store = Store::steam;
  GamePageFacts facts;
  facts.gameID = game.id;
  facts.screenshots = {GamePageScreenshot{.url = shot, .thumbnail = std::nullopt, .date = {}}};
  page->screenshotsRow()->apply(game, &facts, false);
  page->screenshotsRow()->open(0);
  test.serve();
  ScreenshotViewer* viewer = nullptr;
  for (QWidget* child : test.window->findChildren<QWidget*>())
    if (auto* shown = dynamic_cast<ScreenshotViewer*>(child)) viewer = shown;
  EXPECT_NE(viewer, nullptr);
  if (!viewer) return {};
  viewer->finderButton()->click();
  return {shot, AppModel::Shown::selected};
}

// The last run card's Share…, whose sheet writes the picture and shows it.
Pressed ShownFilesWindowTest::runCardShare(ShownFilesWindowTest& test) {
  test.calls = test.pageCalls();
  auto* page = new QWidget(test.libraryRoot());
  page->setGeometry(0, 0, 900, 500);
  auto* cards = new GamePageCards(&test.calls, page);
  page->show();
  GameItem game;
  game.id = "g0";
  game.title = "Game 0";
  const Date ended{700000000};
  ActionRowModel row;
  row.panel = ActionRowModel::Panel::lastRun;
  FrameSummary frames;
  frames.frames = 4000;
  frames.averageFPS = 60;
  frames.low1FPS = 41;
  row.lastRun = LastRun{ended.adding(-1800), ended, frames, std::nullopt};
  cards->apply(game, ViewState{}, row, false);
  test.serve();
  auto* card = dynamic_cast<LastRunCard*>(cards->runPanel()->card());
  EXPECT_NE(card, nullptr);
  if (!card) return {};
  RunCardSheet* sheet = card->shareRunCard();
  EXPECT_NE(sheet, nullptr);
  if (!sheet) return {};
  test.serve();
  EXPECT_TRUE(sheet->shareButton()->isEnabled()) << "the picture is written";
  sheet->shareButton()->click();
  return {std::nullopt, AppModel::Shown::selected};
}

// The game shortcuts' folder, opened by the center the app attaches to the model.
Pressed ShownFilesWindowTest::shortcutsFolder(ShownFilesWindowTest& test) {
  const fs::path folder = test.scratch / "applications";
  fs::create_directories(folder);
  test.shortcuts = GameShortcutCenter::make(
      {.store = DesktopShortcuts(folder, test.scratch / "icons", [](const fs::path&) {}),
       .key = GameShortcutKey{test.scratch / "game-shortcuts.key"},
       .main = test.main,
       .background = {},
       .picture = nullptr,
       .showFolder = {},
       .demoIDs = std::nullopt});
  test.shortcuts->attach(test.model);
  test.serve();
  test.shortcuts->openFolder();
  return {folder, AppModel::Shown::opened};
}

TEST_P(ShownFilesWindowTest, NothingOpenedSaysWhereTheItemIsAndAHangingOpenerNeverHoldsTheWindow) {
  const auto& [site, kind] = GetParam();
  const StandInOpener opener(kind);
  const Pressed pressed = site.press(*this);
  ASSERT_FALSE(HasFatalFailure());
  // The press has returned: whatever xdg-open does, it does off the interface's thread.
  ASSERT_TRUE(serveUntil([&] { return !opener.started().empty(); })) << "xdg-open was asked";

  // Where nothing is known to have opened, the card says where the item is.
  const auto toldWhere = [&] {
    const std::vector<Issue> cards = notShown();
    ASSERT_EQ(cards.size(), 1u);
    const Issue& card = cards.front();
    EXPECT_EQ(card.title, "No file manager opened");
    ASSERT_TRUE(card.recovery.path.has_value());
    const fs::path item = fs::path(*card.recovery.path);
    if (pressed.item) {
      EXPECT_EQ(item, pressed.item->lexically_normal());
    } else {
      EXPECT_EQ(item.extension(), ".png");
      EXPECT_TRUE(fs::is_regular_file(item));
    }
    EXPECT_EQ(card.message,
              pressed.shown == AppModel::Shown::opened
                  ? "The folder is “" + item.string() + "”."
                  : "“" + item.filename().string() + "” is in the folder “" +
                        item.parent_path().string() + "”.");
    EXPECT_EQ(card.recovery, Recovery::copyPathOf(item.string()));
  };
  if (kind == StandInOpener::Kind::fails || kind == StandInOpener::Kind::failsLate) {
    ASSERT_TRUE(serveUntil([&] { return !notShown().empty(); }));
    toldWhere();
    return;
  }

  // xdg-open still runs and the app still waits for it: the window goes on with its events.
  const pid_t waiting = opener.started().front();
  ASSERT_TRUE(StandInOpener::runs(waiting));
  EXPECT_GT(model->busyWorkers(), 0u) << "the wait is under way";
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  bool posted = false;
  main->post([&] { posted = true; });
  serve();
  EXPECT_TRUE(timerRan) << "Qt's events run while xdg-open hangs";
  EXPECT_TRUE(posted) << "the app's main queue runs while xdg-open hangs";
  EXPECT_TRUE(StandInOpener::runs(waiting));
  // Only the app's own bound ends the wait, well within this test's patience (its own figure,
  // so a bound changed in the app is caught): xdg-open still running then is left running, and
  // since nothing is known to have opened, the player is told where the item is.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (model->busyWorkers() > 0 && std::chrono::steady_clock::now() < patience) {
    serve();
    main->waitForWork(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(model->busyWorkers(), 0u) << "the app's bound ended the wait";
  serve();
  EXPECT_TRUE(StandInOpener::runs(waiting)) << "the opener is left running";
  ASSERT_TRUE(serveUntil([&] { return !notShown().empty(); }));
  toldWhere();
}

INSTANTIATE_TEST_SUITE_P(
    EachPlace, ShownFilesWindowTest,
    ::testing::Combine(
        ::testing::Values(Site{"ClipsFolder", &ShownFilesWindowTest::clipsFolder},
                          Site{"ClipsLastClip", &ShownFilesWindowTest::clipsLastClip},
                          Site{"ScreenshotShow", &ShownFilesWindowTest::screenshotShow},
                          Site{"RunCardShare", &ShownFilesWindowTest::runCardShare},
                          Site{"ShortcutsFolder", &ShownFilesWindowTest::shortcutsFolder}),
                       ::testing::Values(StandInOpener::Kind::fails,
                                         StandInOpener::Kind::failsLate,
                                         StandInOpener::Kind::neverEnds)),
    [](const ::testing::TestParamInfo<ShownFilesWindowTest::ParamType>& param) {
      switch (std::get<1>(param.param)) {
        case StandInOpener::Kind::fails: return std::get<0>(param.param).name + "_OpenerFails";
        case StandInOpener::Kind::failsLate:
          return std::get<0>(param.param).name + "_OpenerFailsLate";
        default: return std::get<0>(param.param).name + "_OpenerNeverEnds";
      }
    });

}  // namespace
}  // namespace ombrel
