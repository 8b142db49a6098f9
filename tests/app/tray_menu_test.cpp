#include "app/tray_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <chrono>
#include <thread>

#include "app/dark_look.h"
#include "base/brand.h"
#include "base/main_queue.h"
#include "menu_test_support.h"
#include "model/app_model.h"
#include "model/live_frame_rates.h"
#include "model/ports/performance_capture.h"
#include "platform/dbus.h"
#include "platform/status_notifier_item.h"
#include "support/data_root.h"
#include "support/private_bus.h"
#include "support/qt/qt_testing.h"
#include "support/stand_in_tray.h"

namespace ombrel {
namespace {

using testing::itemTexts;
using testing::itemTitled;
using testing::menuGame;

const Date kNow = Date::fromUnixSeconds(1'800'000'000);

ActivityItem activity(std::string title, ActivityItem::Scope scope,
                      std::optional<double> fraction = {}, bool finished = false) {
  ActivityItem item;
  item.id = title;
  item.scope = std::move(scope);
  item.title = title;
  item.fraction = fraction;
  item.finished = finished;
  return item;
}

// ---- Whether the item belongs in the tray.

TEST(MenuBarPresenceTest, ShowsFollowsTheModeAndWhatRuns) {
  ViewState empty;
  ViewState playingState;
  playingState.games = {menuGame("g", "Game", GameState::playing(kNow))};
  ViewState startingState;
  startingState.games = {menuGame("g", "Game", GameState::starting({}))};
  ViewState installedOnly;
  installedOnly.games = {menuGame("g", "Game", GameState::installed())};
  auto working = [](ActivityItem item) {
    ViewState state;
    state.activities = {std::move(item)};
    return state;
  };
  const ViewState storeWork =
      working(activity("Setting up Steam", ActivityItem::Scope::store(Store::steam)));
  const ViewState gameWork = working(activity("Installing", ActivityItem::Scope::game("g")));
  const ViewState engineWork = working(activity("Engine", ActivityItem::Scope::engine()));
  const ViewState appWork = working(activity("Checking", ActivityItem::Scope::app()));
  const ViewState finishedWork =
      working(activity("Done", ActivityItem::Scope::store(Store::steam), 1.0, true));

  struct Case {
    const char* name;
    const ViewState* state;
    bool whilePlaying;
  };
  const std::vector<Case> cases{
      {"nothing", &empty, false},
      {"a game plays", &playingState, true},
      {"a game starts", &startingState, true},
      {"games only installed", &installedOnly, false},
      {"store work", &storeWork, true},
      {"game work", &gameWork, true},
      {"engine work", &engineWork, true},
      {"the app's own work", &appWork, false},
      {"finished work", &finishedWork, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MenuBarPresence::shows(MenuBarMode::whilePlaying, *c.state), c.whilePlaying);
    EXPECT_TRUE(MenuBarPresence::shows(MenuBarMode::always, *c.state));
    EXPECT_FALSE(MenuBarPresence::shows(MenuBarMode::never, *c.state));
  }
}

TEST(MenuBarPresenceTest, StoredModesReadBackAndAnythingElseIsWhilePlaying) {
  const std::vector<std::pair<std::optional<std::string>, MenuBarMode>> cases{
      {"whilePlaying", MenuBarMode::whilePlaying},
      {"always", MenuBarMode::always},
      {"never", MenuBarMode::never},
      {std::nullopt, MenuBarMode::whilePlaying},
      {"Never", MenuBarMode::whilePlaying},
      {"", MenuBarMode::whilePlaying},
  };
  for (const auto& [raw, mode] : cases) {
    EXPECT_EQ(MenuBarModes::fromStored(raw), mode) << raw.value_or("(none)");
  }
  EXPECT_EQ(MenuBarModes::title(MenuBarMode::whilePlaying), "While Playing");
  EXPECT_EQ(MenuBarModes::title(MenuBarMode::always), "Always");
  EXPECT_EQ(MenuBarModes::title(MenuBarMode::never), "Never");
}

class PresenceFixture : public ::testing::Test {
 protected:
  PresenceFixture() {
    presence.onChange([this] { ++notices; });
    playingState.games = {menuGame("g", "Game", GameState::playing(kNow))};
  }

  std::shared_ptr<MenuBarPreferenceStandIn> preference =
      std::make_shared<MenuBarPreferenceStandIn>();
  MenuBarPresence presence{preference};
  ViewState playingState;
  ViewState idle;
  int notices = 0;
};

TEST_F(PresenceFixture, UpdateTellsObserversOnlyWhenTheOutcomeChanges) {
  EXPECT_FALSE(presence.inserted()) << "absent until the first update";
  presence.update(idle);
  EXPECT_EQ(notices, 0);
  presence.update(playingState);
  EXPECT_TRUE(presence.inserted());
  EXPECT_EQ(notices, 1);
  presence.update(playingState);
  EXPECT_EQ(notices, 1);
  presence.update(idle);
  EXPECT_FALSE(presence.inserted());
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(preference->menuBarMode(), MenuBarMode::whilePlaying)
      << "hiding because nothing runs keeps the preference";
  EXPECT_FALSE(presence.updating());
}

TEST_F(PresenceFixture, ThePreferenceTakesEffectAtTheNextUpdate) {
  preference->setMenuBarMode(MenuBarMode::always);
  presence.update(idle);
  EXPECT_TRUE(presence.inserted());
  preference->setMenuBarMode(MenuBarMode::never);
  presence.update(playingState);
  EXPECT_FALSE(presence.inserted());
}

TEST_F(PresenceFixture, TakingTheItemAwayByHandTurnsThePreferenceToNever) {
  for (MenuBarMode mode : {MenuBarMode::whilePlaying, MenuBarMode::always}) {
    SCOPED_TRACE(std::string(rawValue(mode)));
    preference->setMenuBarMode(mode);
    presence.update(playingState);
    ASSERT_TRUE(presence.inserted());
    presence.setInserted(false);
    EXPECT_FALSE(presence.inserted());
    EXPECT_EQ(preference->menuBarMode(), MenuBarMode::never);
    presence.update(playingState);
    EXPECT_FALSE(presence.inserted()) << "the item stays away";
  }
}

TEST_F(PresenceFixture, WritesOfTheSameValueOrOfTrueLeaveThePreference) {
  presence.setInserted(false);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(preference->menuBarMode(), MenuBarMode::whilePlaying);
  presence.setInserted(true);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(preference->menuBarMode(), MenuBarMode::whilePlaying);
}

// ---- The clip hot key.

TEST(MenuHotkeyTest, SingleLettersAndDigitsBecomeShortcuts) {
  const std::vector<std::pair<MenuHotkey, QString>> cases{
      {{"S", true, true, false, false}, "Ctrl+Alt+S"},
      {{"S", true, true, false, true}, "Meta+Ctrl+Alt+S"},
      {{"s", false, false, true, true}, "Meta+Shift+S"},
      {{"5", true, false, false, false}, "Ctrl+5"},
      {{"F5", true, true, false, true}, ""},
      {{"Space", false, false, false, true}, ""},
      {{"-", false, false, false, true}, ""},
  };
  for (const auto& [hotkey, text] : cases) {
    EXPECT_EQ(hotkey.shortcut().toString(QKeySequence::PortableText), text) << hotkey.keyName;
  }
  EXPECT_EQ(MenuHotkey{"S"}.keyEquivalent(), std::optional<char>('s'));
  EXPECT_EQ(MenuHotkey{"F5"}.keyEquivalent(), std::nullopt);
}

// ---- The menu.

class FakeClips final : public ClipsMenuSource {
 public:
  std::vector<MenuBarEntry> menuEntries() const override { return entries; }
  void saveClip() override { ++saves; }
  std::optional<MenuHotkey> hotkey() const override { return key; }
  void onChange(std::function<void()> observer) override { changed = std::move(observer); }

  std::vector<MenuBarEntry> entries;
  std::optional<MenuHotkey> key;
  std::function<void()> changed;
  int saves = 0;
};

class MenuBarContentTest : public ::testing::Test {
 protected:
  MenuBarContentTest() {
    DarkLook::apply(testing::qtApp());
    GameItem other = menuGame("g2", "Quiet", GameState::installed());
    other.lastPlayed = kNow.adding(-3600);
    model.state.games = {menuGame("g1", "Rock & Roll", GameState::playing(kNow.adding(-600))),
                         other};
    model.state.stores = {StoreItem{Store::steam, StoreItem::State::open()}};
    model.state.activities = {
        activity("Downloading", ActivityItem::Scope::store(Store::steam), 0.5)};
  }

  MenuBarContent::Inputs inputs() {
    MenuBarContent::Inputs in;
    in.currentView = [this] { return model.state; };
    in.isDemo = demo;
    in.clips = clips;
    in.actions = MenuActions::make(model.bind(), presenter);
    in.activate = [this] { steps.push_back("activate"); };
    in.openSettings = [this] { steps.push_back("settings"); };
    in.quit = [this] { steps.push_back("quit"); };
    in.now = [] { return kNow; };
    return in;
  }

  testing::RecordingModel model;
  std::shared_ptr<testing::RecordingPresenter> presenter =
      std::make_shared<testing::RecordingPresenter>();
  std::shared_ptr<FakeClips> clips = std::make_shared<FakeClips>();
  std::vector<std::string> steps;
  bool demo = false;
};

TEST_F(MenuBarContentTest, RowsFollowTheEntriesWithTitlesKeptWhole) {
  clips->entries = {MenuBarEntry::saveClip(true)};
  MenuBarContent content(inputs());
  const std::string name = Brand::name;
  EXPECT_EQ(itemTexts(content.menu()),
            (std::vector<std::string>{"Playing Rock && Roll for 10 min", "Show Rock && Roll",
                                      "Stop Rock && Roll…", "Save Clip", "Downloading, 50%", "—",
                                      "Play Quiet", "—", "Open Steam", "Quit Steam…", "—",
                                      "Open " + name, "Settings…", "Quit " + name}))
      << "the percentage follows the app's language";
  QAction* status = itemTitled(content.menu(), "Playing Rock && Roll for 10 min");
  ASSERT_NE(status, nullptr);
  EXPECT_FALSE(status->isEnabled());
  EXPECT_EQ(status->objectName(), "status");
  EXPECT_TRUE(itemTitled(content.menu(), "Show Rock && Roll")->isEnabled());
  // The menu's dividers keep distinct ids.
  std::vector<QString> dividers;
  for (QAction* action : content.menu().actions()) {
    if (action->isSeparator()) dividers.push_back(action->objectName());
  }
  EXPECT_EQ(dividers, (std::vector<QString>{"divider", "divider#2", "divider#3"}));
  EXPECT_EQ(content.menu().accessibleName(), QString::fromUtf8(Brand::name));
  content.menu().resize(content.menu().sizeHint());
  testing::savePicture(content.menu(), "tray_menu");
}

TEST_F(MenuBarContentTest, SettingsAndQuitShowTheirKeysAndOtherActionsNone) {
  MenuBarContent content(inputs());
  const QString name = QString::fromUtf8(Brand::name);
  for (QAction* action : content.menu().actions()) {
    const QString text = action->text();
    const QString keys = action->shortcut().toString(QKeySequence::PortableText);
    if (text == "Settings…") {
      EXPECT_EQ(keys, "Ctrl+,");
    } else if (text == "Quit " + name) {
      EXPECT_EQ(keys, "Ctrl+Q");
    } else {
      EXPECT_TRUE(keys.isEmpty()) << text.toStdString();
    }
  }
}

TEST_F(MenuBarContentTest, SaveClipFollowsTheClipsStateAndHotKey) {
  struct Case {
    const char* name;
    std::vector<MenuBarEntry> entries;
    std::optional<MenuHotkey> key;
    bool enabled;
    QString keys;
  };
  const std::vector<Case> cases{
      {"recording",
       {MenuBarEntry::saveClip(true)},
       MenuHotkey{"S", true, true, false, true},
       true,
       "Meta+Ctrl+Alt+S"},
      {"saving",
       {MenuBarEntry::saveClip(false)},
       MenuHotkey{"S", true, true, false, true},
       false,
       "Meta+Ctrl+Alt+S"},
      {"a long key name",
       {MenuBarEntry::saveClip(true)},
       MenuHotkey{"F5", false, false, false, true},
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clips->entries = c.entries;
    clips->key = c.key;
    MenuBarContent content(inputs());
    QAction* save = itemTitled(content.menu(), "Save Clip");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->isEnabled(), c.enabled);
    EXPECT_EQ(save->shortcut().toString(QKeySequence::PortableText), c.keys);
  }
}

TEST_F(MenuBarContentTest, ADemoModelsMenuHasNoClipEntries) {
  clips->entries = {MenuBarEntry::status("Clips can’t record the screen"),
                    MenuBarEntry::saveClip(true)};
  demo = true;
  MenuBarContent content(inputs());
  EXPECT_EQ(itemTitled(content.menu(), "Save Clip"), nullptr);
  EXPECT_EQ(itemTitled(content.menu(), "Clips can’t record the screen"), nullptr);
}

TEST_F(MenuBarContentTest, ChosenRowsRunOnceTheMenuHasClosed) {
  clips->entries = {MenuBarEntry::saveClip(true)};
  MenuBarContent content(inputs());
  const QString name = QString::fromUtf8(Brand::name);
  struct Case {
    QString item;
    std::vector<std::string> calls;
    std::vector<std::string> steps;
    int saves;
  };
  const std::vector<Case> cases{
      {"Show Rock && Roll", {"showGame:g1"}, {}, 0},
      {"Play Quiet", {"play:g2"}, {}, 0},
      {"Open Steam", {"front:steam"}, {}, 0},
      {"Open " + name, {"openApp"}, {}, 0},
      {"Settings…", {}, {"activate", "settings"}, 0},
      {"Quit " + name, {}, {"quit"}, 0},
      {"Save Clip", {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.toStdString());
    model.calls.clear();
    steps.clear();
    clips->saves = 0;
    QAction* action = itemTitled(content.menu(), c.item);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_TRUE(model.calls.empty() && steps.empty()) << "nothing runs inside the menu";
    testing::runQueued();
    EXPECT_EQ(model.calls, c.calls);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(clips->saves, c.saves);
  }
}

TEST_F(MenuBarContentTest, StopAsksThroughTheMenuActions) {
  MenuBarContent content(inputs());
  itemTitled(content.menu(), "Stop Rock && Roll…")->trigger();
  testing::runQueued();
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].message, "Stop Rock & Roll?");
  EXPECT_TRUE(model.calls.empty()) << "cancelled";
}

TEST_F(MenuBarContentTest, TheMenuIsBuiltAgainWhenItOpens) {
  MenuBarContent content(inputs());
  ASSERT_NE(itemTitled(content.menu(), "Show Rock && Roll"), nullptr);
  model.state.games.edit()[0].state = GameState::installed();
  Q_EMIT content.menu().aboutToShow();
  EXPECT_EQ(itemTitled(content.menu(), "Show Rock && Roll"), nullptr);
  EXPECT_NE(itemTitled(content.menu(), "Play Rock && Roll"), nullptr);
}

TEST_F(MenuBarContentTest, AClipsChangeBuildsTheMenuAgain) {
  MenuBarContent content(inputs());
  EXPECT_EQ(itemTitled(content.menu(), "Save Clip"), nullptr);
  clips->entries = {MenuBarEntry::saveClip(true)};
  ASSERT_TRUE(clips->changed);
  clips->changed();
  EXPECT_NE(itemTitled(content.menu(), "Save Clip"), nullptr);
}

// ---- The tray item.

class TrayMenuTest : public MenuBarContentTest {
 protected:
  std::shared_ptr<MenuBarLive> live() {
    MenuBarLive::Inputs in;
    in.main = &queue;
    in.timer = std::make_shared<LiveFrames::ManualTimer>();
    in.background = [](std::function<void()>) {};
    in.now = [] { return kNow; };
    return MenuBarLive::make(std::move(in));
  }

  ManualMainQueue queue;
  std::vector<LiveFrames::Session> sessions{{"g1", {"game.exe"}, kNow}};
};

TEST_F(TrayMenuTest, WithoutATrayNothingShowsAndNoFrameRatesAreRead) {
  auto frames = live();
  TrayMenu tray({.content = inputs(),
                 .live = frames,
                 .tray = [] { return TrayMenu::Kind::none; },
                 .itemBus = {}});
  EXPECT_EQ(tray.icon(), nullptr);
  tray.follow(model.state, sessions, true);
  EXPECT_TRUE(tray.presence().inserted());
  EXPECT_FALSE(tray.shown());
  EXPECT_TRUE(frames->sessions().empty());
}

TEST_F(TrayMenuTest, WithATrayTheItemFollowsThePresenceAndFramesAreRead) {
  auto frames = live();
  TrayMenu tray({.content = inputs(),
                 .live = frames,
                 .tray = [] { return TrayMenu::Kind::x; },
                 .itemBus = {}});
  ASSERT_NE(tray.icon(), nullptr);
  EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8(Brand::name));
  EXPECT_EQ(tray.icon()->contextMenu(), &tray.content().menu());
  tray.follow(model.state, sessions, true);
  EXPECT_TRUE(tray.shown());
  EXPECT_EQ(frames->sessions(), sessions);
  ViewState idle;
  tray.follow(idle, {}, true);
  EXPECT_FALSE(tray.shown());
  EXPECT_TRUE(frames->sessions().empty());
}

// A click on the X tray's icon brings the app forward, as a host's activation of the bus item
// does; the menu is the other button's.
TEST_F(TrayMenuTest, AClickOnTheXTraysIconBringsTheAppForward) {
  TrayMenu tray({.content = inputs(),
                 .live = {},
                 .tray = [] { return TrayMenu::Kind::x; },
                 .itemBus = {}});
  ASSERT_NE(tray.icon(), nullptr);
  Q_EMIT tray.icon()->activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(steps.empty());
  Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(steps, std::vector<std::string>{"activate"});
}

// On an engine that writes no frame summaries of its own (Debian's Wine), a capture's MangoHud
// log is what gives a playing game its summary: the tray reads them while one records.
TEST_F(TrayMenuTest, FrameSummariesAreReadWhileACaptureRecordsOrTheEngineWritesThem) {
  testing::TempDataRoot root;
  auto main = std::make_shared<ManualMainQueue>();
  ModelSetup setup;
  setup.main = main;
  setup.startPolling = false;
  setup.engineFeatures = [] { return std::set<std::string>{}; };
  setup.profiles = [] { return std::vector<TuningProfile>{}; };
  setup.removeImportLeftovers = [] {};
  setup.snapshot = [](const GameLibrary&) { return Processes::Snapshot{}; };
  setup.timer = [](std::chrono::milliseconds, std::function<void()>) {};
  const std::shared_ptr<AppModel> played = AppModel::makeLive(std::move(setup));
  auto frames = live();
  TrayMenu tray({.content = inputs(),
                 .live = frames,
                 .tray = [] { return TrayMenu::Kind::x; },
                 .itemBus = {}});

  tray.follow(*played);
  EXPECT_FALSE(frames->readsFrames());
  played->captures["g1"] = std::make_shared<CaptureRecorderStandIn>(root / "capture");
  tray.follow(*played);
  EXPECT_TRUE(frames->readsFrames());
  played->captures.clear();
  tray.follow(*played);
  EXPECT_FALSE(frames->readsFrames());
  EngineInfo info;
  info.features = EngineFeatures({std::string(EngineFeature::frameSummary)});
  played->engineInfo.set(info);
  tray.follow(*played);
  EXPECT_TRUE(frames->readsFrames());

  // The model's start-up work lands before it goes.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((played->busyWorkers() != 0 || main->pending() != 0 || played->scanning) &&
         std::chrono::steady_clock::now() < limit) {
    main->waitForWork(std::chrono::milliseconds(10));
    main->drain();
  }
}

// Where the start found a tray host on the session bus: the app's own item there, made over a
// stand-in watcher and host on a private bus, with the menu the QMenu shows.
class TrayBusItemTest : public TrayMenuTest {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    tray.emplace(bus.address());
    ASSERT_TRUE(tray->ready());
  }

  std::unique_ptr<TrayMenu> makeTray() {
    MenuBarContent::Inputs in = inputs();
    // The quit tells the thread it ran on.
    in.quit = [this] {
      steps.push_back("quit");
      quitOn = std::this_thread::get_id();
    };
    return std::make_unique<TrayMenu>(TrayMenu::Inputs{
        .content = std::move(in),
        .preferences = std::make_shared<MenuBarPreferenceStandIn>(),
        .live = {},
        .tray = [] { return TrayMenu::Kind::bus; },
        .itemBus = [address = bus.address()] { return DBusConnection::openAddress(address); }});
  }

  // Runs what the bus's thread posted to the interface thread until the condition holds,
  // within a hang guard.
  static bool whenRun(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The item logs whether the watcher took it.
  testing::TempDataRoot root;
  testing::PrivateBus bus;
  std::optional<testing::StandInTray> tray;
  std::optional<std::thread::id> quitOn;
};

TEST_F(TrayBusItemTest, ShownTheItemRegistersWithTheMenusEntriesAndNoQtIconIsMade) {
  std::unique_ptr<TrayMenu> item = makeTray();
  EXPECT_EQ(item->icon(), nullptr);
  ASSERT_NE(item->item(), nullptr);
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(item->shown());
  ASSERT_TRUE(tray->waitForRegistrations(1));
  const std::string service = tray->registrations().front();
  EXPECT_EQ(tray->text(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface,
                       "ToolTip"),
            std::nullopt)
      << "a structure, not a text";
  EXPECT_EQ(
      tray->text(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface, "Title"),
      Brand::name);
  EXPECT_FALSE(tray->pictures(service).empty());
  const std::optional<testing::StandInTray::Layout> layout = tray->layout(service);
  ASSERT_TRUE(layout);
  std::vector<std::string> labels;
  for (const auto& row : layout->rows) labels.push_back(row.type == "separator" ? "—" : row.label);
  const std::string name = Brand::name;
  EXPECT_EQ(labels, (std::vector<std::string>{"Playing Rock & Roll for 10 min", "Show Rock & Roll",
                                              "Stop Rock & Roll…", "Downloading, 50%", "—",
                                              "Play Quiet", "—", "Open Steam", "Quit Steam…", "—",
                                              "Open " + name, "Settings…", "Quit " + name}));
  ASSERT_FALSE(layout->rows.empty());
  EXPECT_FALSE(layout->rows.front().enabled) << "the status line only shows";
}

TEST_F(TrayBusItemTest, AClickRunsTheEntrysActionOnTheInterfaceThread) {
  std::unique_ptr<TrayMenu> item = makeTray();
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  const std::string service = tray->registrations().front();
  const std::string name = Brand::name;
  const std::optional<std::int32_t> quit = tray->rowLabelled(service, "Quit " + name);
  const std::optional<std::int32_t> play = tray->rowLabelled(service, "Play Quiet");
  const std::optional<std::int32_t> status =
      tray->rowLabelled(service, "Playing Rock & Roll for 10 min");
  ASSERT_TRUE(quit && play && status);
  EXPECT_EQ(tray->event(service, *status, "clicked"), "");
  EXPECT_EQ(tray->event(service, *play, "clicked"), "");
  EXPECT_EQ(tray->event(service, *quit, "clicked"), "");
  // The host's calls were answered before anything ran: the work waits for the interface thread.
  EXPECT_TRUE(model.calls.empty());
  EXPECT_TRUE(steps.empty());
  ASSERT_TRUE(whenRun([&] { return quitOn.has_value(); }));
  EXPECT_EQ(*quitOn, std::this_thread::get_id());
  EXPECT_EQ(model.calls, std::vector<std::string>{"play:g2"});
  EXPECT_EQ(steps, std::vector<std::string>{"quit"});
}

TEST_F(TrayBusItemTest, TheMenuIsBuiltAgainWhenAHostOpensItAndOnEveryChange) {
  std::unique_ptr<TrayMenu> item = makeTray();
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  const std::string service = tray->registrations().front();
  ASSERT_TRUE(tray->rowLabelled(service, "Show Rock & Roll"));
  // Changed without a follow: only the host's opening builds it again.
  model.state.games.edit()[0].state = GameState::installed();
  EXPECT_EQ(tray->aboutToShow(service), "");
  ASSERT_TRUE(whenRun([&] { return !tray->layoutUpdates().empty(); }));
  EXPECT_FALSE(tray->rowLabelled(service, "Show Rock & Roll"));
  EXPECT_TRUE(tray->rowLabelled(service, "Play Rock & Roll"));
  // A follow's change reaches the host as well.
  model.state.stores = {};
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForLayoutUpdates(2));
  EXPECT_FALSE(tray->rowLabelled(service, "Open Steam"));
}

TEST_F(TrayBusItemTest, ActivatingTheIconBringsTheAppForwardOnTheInterfaceThread) {
  std::unique_ptr<TrayMenu> item = makeTray();
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  EXPECT_EQ(tray->activate(tray->registrations().front()), "");
  EXPECT_TRUE(steps.empty());
  ASSERT_TRUE(whenRun([&] { return !steps.empty(); }));
  EXPECT_EQ(steps, std::vector<std::string>{"activate"});
}

TEST_F(TrayBusItemTest, TheWatchersRestartRegistersTheItemAgainAndAHiddenItemLeavesTheBus) {
  std::unique_ptr<TrayMenu> item = makeTray();
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  const std::string first = tray->registrations().front();
  ASSERT_TRUE(tray->restart());
  ASSERT_TRUE(tray->waitForRegistrations(2));
  EXPECT_EQ(tray->registrations()[1], first);
  ViewState idle;
  item->follow(idle, {}, true);
  EXPECT_FALSE(item->shown());
  EXPECT_TRUE(whenRun([&] { return !tray->owned(first); }));
}

TEST(TrayMenuIconTest, TheIconIsTheAppMarksTemplateAtSixteenPoints) {
  testing::qtApp();
  const QIcon icon = TrayMenu::menuBarIcon();
  EXPECT_TRUE(icon.isMask());
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(18, 18)));
  EXPECT_TRUE(sizes.contains(QSize(36, 36)));
}

}  // namespace
}  // namespace ombrel
