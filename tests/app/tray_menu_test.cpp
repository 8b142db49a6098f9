#include "app/tray_menu.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "app/dark_look.h"
#include "base/brand.h"
#include "base/main_queue.h"
#include "core/app_bundle.h"
#include "menu_test_support.h"
#include "model/app_model.h"
#include "model/live_frame_rates.h"
#include "model/ports/performance_capture.h"
#include "model/ports/ui_preferences.h"
#include "platform/dbus.h"
#include "platform/status_notifier_item.h"
#include "support/bus_monitor.h"
#include "support/child_output.h"
#include "support/data_root.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/qt/qt_testing.h"
#include "support/stand_in_tray.h"
#include "support/x_screenshot.h"
#include "support/xdotool.h"
#include "support/xvfb.h"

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

// While the library greys a game's Play (the engine is repaired), the menu doesn't offer it:
// its row shows disabled, and a click on it, from the menu or a host, starts nothing.
TEST_F(MenuBarContentTest, PlayIsNotOfferedWhileTheLibraryGreysIt) {
  model.state.games.edit()[1].primary = PrimaryAction::disabled("Play");
  MenuBarContent content(inputs());
  QAction* play = itemTitled(content.menu(), "Play Quiet");
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->isEnabled());
  EXPECT_FALSE(content.choose("play:g2"));
  const auto row = std::find_if(content.entries().begin(), content.entries().end(),
                                [](const IdentifiedMenuBarEntry& r) { return r.id == "play:g2"; });
  ASSERT_NE(row, content.entries().end());
  EXPECT_FALSE(content.offered(row->entry));
  // Offered again once the library's Play is.
  model.state.games.edit()[1].primary = PrimaryAction::play();
  content.rebuild();
  EXPECT_TRUE(itemTitled(content.menu(), "Play Quiet")->isEnabled());
  EXPECT_TRUE(content.choose("play:g2"));
  EXPECT_EQ(model.calls, std::vector<std::string>{"play:g2"});
}

// A host may click a row of the layout it fetched before the menu was built again: a Play the
// menu no longer offers because other work blocks it is told, and starts nothing; the rows that
// can't be chosen stay refused, whatever blocks.
TEST_F(MenuBarContentTest, AnUnofferedPlayThatWorkBlocksIsToldAndOtherRowsStayRefused) {
  clips->entries = {MenuBarEntry::saveClip(false)};
  model.blockers["g2"] = "Repairing the engine";
  model.state.games.edit()[1].primary = PrimaryAction::disabled("Play");
  MenuBarContent content(inputs());
  EXPECT_TRUE(content.choose("play:g2")) << "the press is taken, and told";
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].message, "Quiet didn’t start");
  EXPECT_EQ(presenter->shown[0].informative,
            "Repairing the engine isn’t finished yet. You can start Quiet once it has finished.");
  EXPECT_EQ(presenter->activations, 1);
  EXPECT_TRUE(model.calls.empty());

  presenter->shown.clear();
  for (const char* id : {"status", "divider", "divider#2", "saveClip", "nothing:g2"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(content.choose(id));
  }
  EXPECT_EQ(clips->saves, 0);
  // Greyed for a reason of its own, with no work in the way: refused as before, and not told.
  model.blockers.clear();
  EXPECT_FALSE(content.choose("play:g2"));
  EXPECT_TRUE(presenter->shown.empty());
  EXPECT_TRUE(model.calls.empty());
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

// Asks as a modal question does: while it shows, the interface thread goes on, and a change
// that lands meanwhile builds the menu again; then it is answered with its first button.
class QuestionDuringWhich final : public AlertPresenter {
 public:
  class Question final : public Alert {
   public:
    explicit Question(QuestionDuringWhich& owner) : owner_(owner) {}
    AlertAnswer run() override {
      if (owner_.during) owner_.during();
      return {0, false};
    }
    bool isCurrentModal() const override { return false; }
    void abort() override {}

   private:
    QuestionDuringWhich& owner_;
  };

  std::shared_ptr<Alert> make(const AlertQuestion&) override {
    return std::make_shared<Question>(*this);
  }
  void activateApplication() override {}
  void post(std::function<void()>) override {}
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds, std::function<void()>) override {
    return std::make_unique<TimerHandle>();
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds, std::function<void()>) override {
    return std::make_unique<TimerHandle>();
  }

  std::function<void()> during;
};

// A host's click on Stop asks first; the menu built again meanwhile frees the rows it was built
// with, and the stop still knows its game.
TEST_F(MenuBarContentTest, AChosenRowWhoseWorkBuildsTheMenuAgainKeepsItsEntry) {
  // Past the short-string buffer: the entry of a freed row lives on the heap.
  const std::string id(48, 'g');
  const std::string title(48, 'T');
  model.state.games = {menuGame(id, title, GameState::playing(kNow.adding(-600)))};
  auto asking = std::make_shared<QuestionDuringWhich>();
  MenuBarContent::Inputs in = inputs();
  in.actions = MenuActions::make(model.bind(), asking);
  MenuBarContent content(std::move(in));
  asking->during = [&] {
    model.state.games = {menuGame("other", "Other", GameState::installed())};
    content.rebuild();
  };
  ASSERT_TRUE(content.choose("stop:" + id));
  EXPECT_EQ(model.calls, std::vector<std::string>{"stop:" + id});
}

// A host's click, like the menu's, saves a clip only while one can be saved.
TEST_F(MenuBarContentTest, SaveClipIsChosenOnlyWhileItsClipCanBeSaved) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "recording" : "saving");
    clips->entries = {MenuBarEntry::saveClip(enabled)};
    clips->saves = 0;
    MenuBarContent content(inputs());
    EXPECT_EQ(content.choose("saveClip"), enabled);
    EXPECT_EQ(clips->saves, enabled ? 1 : 0);
  }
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

// Runs what other threads and the X server's events posted to the interface thread until the
// condition holds, within a hang guard.
bool whenRun(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// No session bus: the bus item is never reached.
std::shared_ptr<DBusConnection> noBus() { return nullptr; }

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
                 .itemBus = noBus});
  EXPECT_EQ(tray.xItem(), nullptr);
  tray.follow(model.state, sessions, true);
  EXPECT_TRUE(tray.presence().inserted());
  EXPECT_FALSE(tray.shown());
  EXPECT_EQ(tray.kind(), TrayMenu::Kind::none);
  EXPECT_TRUE(frames->sessions().empty());
}

// An X tray asked for where no X server answers: none.
TEST_F(TrayMenuTest, AnXTrayWithoutAnXServerIsNone) {
  TrayMenu tray({.content = inputs(),
                 .live = {},
                 .tray = [] { return TrayMenu::Kind::x; },
                 .itemBus = noBus,
                 .xDisplay = "unix:path=/nonexistent"});
  EXPECT_EQ(tray.kind(), TrayMenu::Kind::none);
  EXPECT_EQ(tray.xItem(), nullptr);
}

// The player's choice in the settings window takes effect as it is made, not at the next change
// of what plays.
TEST_F(TrayMenuTest, ThePreferenceTakesEffectTheMomentItChanges) {
  auto preferences = std::make_shared<UIPreferences>();
  auto frames = live();
  TrayMenu tray({.content = inputs(),
                 .preferences = std::make_shared<StoredMenuBarPreference>(preferences),
                 .live = frames,
                 .tray = [] { return TrayMenu::Kind::none; },
                 .itemBus = noBus});
  ViewState idle;
  tray.follow(idle, {}, true);
  ASSERT_FALSE(tray.presence().inserted());
  preferences->setMenuBarMode(MenuBarMode::always);
  EXPECT_TRUE(tray.presence().inserted());
  preferences->setMenuBarMode(MenuBarMode::never);
  EXPECT_FALSE(tray.presence().inserted());
  preferences->setMenuBarMode(MenuBarMode::whilePlaying);
  EXPECT_FALSE(tray.presence().inserted());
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
                 .tray = [] { return TrayMenu::Kind::none; },
                 .itemBus = noBus});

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

  std::unique_ptr<TrayMenu> makeTray(std::shared_ptr<MenuBarPreference> preference =
                                         std::make_shared<MenuBarPreferenceStandIn>()) {
    MenuBarContent::Inputs in = inputs();
    // The quit tells the thread it ran on.
    in.quit = [this] {
      steps.push_back("quit");
      quitOn = std::this_thread::get_id();
    };
    return std::make_unique<TrayMenu>(TrayMenu::Inputs{
        .content = std::move(in),
        .preferences = std::move(preference),
        .live = {},
        .tray = [] { return TrayMenu::Kind::bus; },
        .itemBus = [address = bus.address()] { return DBusConnection::openAddress(address); }});
  }

  // The item logs whether the watcher took it.
  testing::TempDataRoot root;
  testing::PrivateBus bus;
  std::optional<testing::StandInTray> tray;
  std::optional<std::thread::id> quitOn;
};

TEST_F(TrayBusItemTest, ShownTheItemRegistersWithTheMenusEntriesAndNoXItemIsMade) {
  clips->entries = {MenuBarEntry::saveClip(false)};
  std::unique_ptr<TrayMenu> item = makeTray();
  EXPECT_EQ(item->xItem(), nullptr);
  ASSERT_NE(item->item(), nullptr);
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  ASSERT_TRUE(whenRun([&] { return item->shown(); })) << "the watcher's taking never counted";
  const std::string service = tray->registrations().front();
  EXPECT_EQ(tray->text(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface,
                       "ToolTip"),
            std::nullopt)
      << "a structure, not a text";
  EXPECT_EQ(
      tray->text(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface, "Title"),
      Brand::name);
  const std::optional<testing::StandInTray::Layout> layout = tray->layout(service);
  ASSERT_TRUE(layout);
  std::vector<std::string> labels;
  for (const auto& row : layout->rows) labels.push_back(row.type == "separator" ? "—" : row.label);
  const std::string name = Brand::name;
  EXPECT_EQ(labels, (std::vector<std::string>{"Playing Rock & Roll for 10 min", "Show Rock & Roll",
                                              "Stop Rock & Roll…", "Save Clip", "Downloading, 50%",
                                              "—", "Play Quiet", "—", "Open Steam", "Quit Steam…",
                                              "—", "Open " + name, "Settings…", "Quit " + name}));
  ASSERT_FALSE(layout->rows.empty());
  EXPECT_FALSE(layout->rows.front().enabled) << "the status line only shows";
  for (const auto& row : layout->rows) {
    if (row.label == "Save Clip") {
      EXPECT_FALSE(row.enabled) << "its clip is being saved";
    }
  }
}

// Hosts that draw the themed icon recolour it for their panel; those that take pictures get
// the glyph at the sizes panels use, each pixel as alpha, red, green and blue.
TEST_F(TrayBusItemTest, TheIconIsAThemedSymbolicNameWithPicturesAtSeveralSizes) {
  std::unique_ptr<TrayMenu> item = makeTray();
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  const std::string service = tray->registrations().front();
  const auto property = [&](const char* name) {
    return tray->text(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface,
                      name);
  };
  EXPECT_EQ(property("IconName"), TrayMenu::iconName);
  const std::optional<std::string> themes = property("IconThemePath");
  ASSERT_TRUE(themes);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(*themes) / "hicolor" /
                                               "scalable" / "status" /
                                               (std::string(TrayMenu::iconName) + ".svg")))
      << *themes;

  const std::vector<testing::ItemPicture> pictures = testing::itemPictures(bus.address(), service);
  std::vector<int> sides;
  for (const testing::ItemPicture& picture : pictures) {
    SCOPED_TRACE(picture.width);
    sides.push_back(picture.width);
    EXPECT_EQ(picture.width, picture.height);
    ASSERT_EQ(picture.bytes.size(), static_cast<std::size_t>(picture.width) *
                                        static_cast<std::size_t>(picture.height) * 4);
    const QImage glyph = trayGlyph(picture.width).convertToFormat(QImage::Format_ARGB32);
    // An opaque pixel of the light fill and one of the dark edge: alpha comes first.
    int light = 0;
    int dark = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 4;
        const QRgb drawn = glyph.pixel(x, y);
        ASSERT_EQ(picture.bytes[at], qAlpha(drawn)) << x << "," << y;
        if (qAlpha(drawn) != 255) continue;
        ASSERT_EQ(picture.bytes[at + 1], qRed(drawn)) << x << "," << y;
        ASSERT_EQ(picture.bytes[at + 2], qGreen(drawn)) << x << "," << y;
        ASSERT_EQ(picture.bytes[at + 3], qBlue(drawn)) << x << "," << y;
        if (picture.bytes[at + 1] > 200) ++light;
        if (picture.bytes[at + 1] < 60) ++dark;
      }
    }
    EXPECT_GT(light, 0);
    EXPECT_GT(dark, 0);
  }
  EXPECT_EQ(sides, std::vector<int>(TrayMenu::pictureSizes.begin(), TrayMenu::pictureSizes.end()));
}

// Hosts show each row's keys as the menu does: Settings and Quit their own, Save Clip the clip
// hot key where its key is a letter or a digit, every other row none.
TEST_F(TrayBusItemTest, TheRowsCarryTheirShortcuts) {
  const std::string name = Brand::name;
  struct Case {
    const char* name;
    std::optional<MenuHotkey> hotkey;
    std::string saveClip;
  };
  const std::vector<Case> cases{
      {"Control, Option and Command with S", MenuHotkey{"S", true, true, false, true},
       R"(<[["Control", "Alt", "Super", "s"]]>)"},
      {"Option, Shift and a digit", MenuHotkey{"5", false, true, true, false},
       R"(<[["Alt", "Shift", "5"]]>)"},
      {"a key with a longer name", MenuHotkey{"F5", true, true, false, false}, ""},
      {"no hot key", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clips->entries = {MenuBarEntry::saveClip(true)};
    clips->key = c.hotkey;
    std::unique_ptr<TrayMenu> item = makeTray();
    const std::size_t before = tray->registrations().size();
    item->follow(model.state, sessions, true);
    ASSERT_TRUE(tray->waitForRegistrations(before + 1));
    const std::string service = tray->registrations().back();
    const auto keysOf = [&](const std::string& label) {
      const std::optional<std::int32_t> row = tray->rowLabelled(service, label);
      if (!row) return std::string("(no row)");
      const testing::StandInTray::Reply reply = tray->call(
          service, StatusNotifierItem::menuPath, StatusNotifierItem::menuInterface, "GetProperty",
          [&](sd_bus_message* m) { return sd_bus_message_append(m, "is", *row, "shortcut"); });
      return reply.error.empty() ? reply.text : std::string();
    };
    EXPECT_EQ(keysOf("Settings…"), R"(<[["Control", "comma"]]>)");
    EXPECT_EQ(keysOf("Quit " + name), R"(<[["Control", "q"]]>)");
    EXPECT_EQ(keysOf("Save Clip"), c.saveClip);
    for (const std::string& other : {std::string("Show Rock & Roll"), std::string("Play Quiet"),
                                     "Open " + name, std::string("Playing Rock & Roll for 10 min")})
      EXPECT_EQ(keysOf(other), "") << other;
    item.reset();
    ASSERT_TRUE(whenRun([&] { return !tray->owned(service); }));
  }
}

TEST_F(TrayBusItemTest, AClickRunsTheEntrysActionOnTheInterfaceThread) {
  clips->entries = {MenuBarEntry::saveClip(false)};
  std::unique_ptr<TrayMenu> item = makeTray();
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  const std::string service = tray->registrations().front();
  const std::string name = Brand::name;
  const std::optional<std::int32_t> quit = tray->rowLabelled(service, "Quit " + name);
  const std::optional<std::int32_t> play = tray->rowLabelled(service, "Play Quiet");
  const std::optional<std::int32_t> status =
      tray->rowLabelled(service, "Playing Rock & Roll for 10 min");
  const std::optional<std::int32_t> save = tray->rowLabelled(service, "Save Clip");
  ASSERT_TRUE(quit && play && status && save);
  EXPECT_EQ(tray->event(service, *status, "clicked"), "");
  // A clip being saved isn't saved again, whatever the host sends.
  EXPECT_EQ(tray->event(service, *save, "clicked"), "");
  EXPECT_EQ(tray->event(service, *play, "clicked"), "");
  EXPECT_EQ(tray->event(service, *quit, "clicked"), "");
  // The host's calls were answered before anything ran: the work waits for the interface thread.
  EXPECT_TRUE(model.calls.empty());
  EXPECT_TRUE(steps.empty());
  // The quit came last: what the clicks before it caused has run by then.
  ASSERT_TRUE(whenRun([&] { return quitOn.has_value(); }));
  EXPECT_EQ(*quitOn, std::this_thread::get_id());
  EXPECT_EQ(model.calls, std::vector<std::string>{"play:g2"});
  EXPECT_EQ(steps, std::vector<std::string>{"quit"});
  EXPECT_EQ(clips->saves, 0);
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

// A preference whose observer, let go as the tray goes, lets a host click the item then: the
// item still answers while the tray's own parts go.
class PreferenceLetGo final : public MenuBarPreference {
 public:
  explicit PreferenceLetGo(std::function<void()> letGo) : letGo_(std::move(letGo)) {}
  MenuBarMode menuBarMode() const override { return MenuBarMode::always; }
  void setMenuBarMode(MenuBarMode) override {}
  void onChange(std::function<void()> observer) override {
    if (!observer && letGo_) std::exchange(letGo_, {})();
  }

 private:
  std::function<void()> letGo_;
};

// A host's calls as the tray goes reach nothing of it: a click on Quit then quits nothing.
TEST_F(TrayBusItemTest, AHostsCallAsTheTrayGoesReachesNothingOfIt) {
  std::string service;
  std::optional<std::int32_t> quit;
  std::string answer = "(not called)";
  std::unique_ptr<TrayMenu> item = makeTray(std::make_shared<PreferenceLetGo>(
      [&] { answer = tray->event(service, quit.value_or(-1), "clicked"); }));
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(1));
  service = tray->registrations().front();
  quit = tray->rowLabelled(service, "Quit " + std::string(Brand::name));
  ASSERT_TRUE(quit);
  item.reset();
  EXPECT_EQ(answer, "") << "the host's click came before the item went";
  // What the click could have posted, had anything taken it, has run by now.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(quitOn);
}

// A watcher that refuses the item's registration doesn't hold it: the item counts as shown only
// once one takes it, and no longer once that watcher is gone, each change told.
TEST_F(TrayBusItemTest, AnItemIsShownOnlyWhileTheWatcherHoldsIt) {
  tray->refuseRegistrations(2);
  std::unique_ptr<TrayMenu> item = makeTray();
  int told = 0;
  item->onHeldChanged([&] { ++told; });
  item->follow(model.state, sessions, true);
  ASSERT_TRUE(tray->waitForRegistrations(2));
  EXPECT_FALSE(item->shown()) << "counted as shown while the watcher refuses it";
  ASSERT_TRUE(tray->waitForRegistrations(3));
  ASSERT_TRUE(whenRun([&] { return item->shown() && told == 1; })) << told;
  // Gone, and a new one that holds it again.
  ASSERT_TRUE(tray->restart());
  ASSERT_TRUE(tray->waitForRegistrations(4));
  EXPECT_TRUE(whenRun([&] { return item->shown(); }));
}

// No watcher as the item's owner first shows it: one that comes later, with a host, gets the
// item; once it has gone, the item is shown nowhere.
TEST_F(TrayBusItemTest, AWatcherThatComesLaterGetsTheItem) {
  tray.reset();
  MenuBarContent::Inputs in = inputs();
  std::unique_ptr<TrayMenu> item = std::make_unique<TrayMenu>(TrayMenu::Inputs{
      .content = std::move(in),
      .preferences = std::make_shared<MenuBarPreferenceStandIn>(MenuBarMode::always),
      .live = {},
      .tray = [] { return TrayMenu::Kind::none; },
      .itemBus = [address = bus.address()] { return DBusConnection::openAddress(address); }});
  ViewState idle;
  item->follow(idle, {}, true);
  EXPECT_EQ(item->kind(), TrayMenu::Kind::none);
  EXPECT_FALSE(item->shown());
  tray.emplace(bus.address());
  ASSERT_TRUE(tray->ready());
  // The watcher's word reaches the tray on the interface thread.
  ASSERT_TRUE(whenRun([&] { return !tray->registrations().empty(); }))
      << "the watcher that came never got the item";
  EXPECT_TRUE(whenRun([&] { return item->shown(); }));
  EXPECT_EQ(item->kind(), TrayMenu::Kind::bus);
  tray.reset();
  EXPECT_TRUE(whenRun([&] { return !item->shown() && item->kind() == TrayMenu::Kind::none; }));
}

// "Always" chosen while nothing plays puts the item in the tray at once; "Never" takes it out.
TEST_F(TrayBusItemTest, ThePreferenceShowsAndHidesTheItemAsItIsChosen) {
  auto preferences = std::make_shared<UIPreferences>();
  std::unique_ptr<TrayMenu> item = makeTray(std::make_shared<StoredMenuBarPreference>(preferences));
  ViewState idle;
  item->follow(idle, {}, true);
  ASSERT_FALSE(item->shown());
  preferences->setMenuBarMode(MenuBarMode::always);
  ASSERT_TRUE(tray->waitForRegistrations(1)) << "nothing changed but the preference";
  const std::string service = tray->registrations().front();
  preferences->setMenuBarMode(MenuBarMode::never);
  EXPECT_TRUE(whenRun([&] { return !tray->owned(service); }));
}

// ---- A real desktop's tray on the bus: Debian's gtk-sni-tray-standalone, a StatusNotifierHost
// with a watcher of its own, on an X server and a bus of the test's.

class RealTrayHostTest : public TrayMenuTest {
 protected:
  static constexpr const char* program = "/usr/bin/gtk-sni-tray-standalone";

  void SetUp() override {
    if (!std::filesystem::exists(program))
      GTEST_SKIP() << "gtk-sni-tray-standalone (haskell-gtk-sni-tray-utils) is not installed";
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    monitor.emplace(bus.address());
    ASSERT_TRUE(monitor->ready());
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos)
        environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    environment["DISPLAY"] = server.display();
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    // Its host registers with the watcher it started itself, which takes its name before it
    // serves its object; a host refused so ends at once ("Pattern match failure"), and is
    // started again.
    for (int tries = 0; tries < 3 && !hostUp(); ++tries) {
      if (host) testing::endsOnRequest(*host, "gtk-sni-tray-standalone");
      host.emplace(Process::start({.executable = program,
                                   .arguments = {"--watcher"},
                                   .environment = environment,
                                   .standardError = errors.fd(),
                                   .lifetime = ChildLifetime::endsWithApp}));
      whenRun([&] { return hostUp() || !host->isRunning(); });
    }
    ASSERT_TRUE(hostUp()) << errors.shown();
  }

  // The watcher answers that a host is registered, and the host runs.
  bool hostUp() {
    if (!host || !host->isRunning()) return false;
    sd_bus* connection = nullptr;
    if (sd_bus_new(&connection) < 0) return false;
    int registered = 0;
    if (sd_bus_set_address(connection, bus.address().c_str()) < 0 ||
        sd_bus_set_bus_client(connection, 1) < 0 || sd_bus_start(connection) < 0 ||
        sd_bus_get_property_trivial(
            connection, StatusNotifierItem::watcherName, StatusNotifierItem::watcherPath,
            StatusNotifierItem::watcherName, "IsStatusNotifierHostRegistered", nullptr, 'b',
            &registered) < 0)
      registered = 0;
    sd_bus_flush_close_unref(connection);
    return registered != 0;
  }

  void TearDown() override {
    if (host) testing::endsOnRequest(*host, "gtk-sni-tray-standalone");
  }

  std::unique_ptr<TrayMenu> makeTray(std::shared_ptr<MenuBarPreference> preference) {
    return std::make_unique<TrayMenu>(TrayMenu::Inputs{
        .content = inputs(),
        .preferences = std::move(preference),
        .live = {},
        .tray = [] { return TrayMenu::Kind::bus; },
        .itemBus = [address = bus.address()] { return DBusConnection::openAddress(address); }});
  }

  // The connection of the one item the watcher holds, once it holds one.
  std::optional<std::string> registered() {
    std::optional<std::string> service;
    whenRun([&] {
      const std::optional<std::vector<std::string>> items = testing::registeredItems(bus.address());
      if (!items || items->size() != 1) return false;
      service = items->front().substr(0, items->front().find('/'));
      return true;
    });
    return service;
  }

  // The members of the calls the host made of the item so far.
  std::vector<std::string> hostsCalls(const std::string& service) {
    std::vector<std::string> members;
    for (const testing::BusMonitor::Message& message : monitor->messages())
      if (message.kind == "call" && message.destination == service)
        members.push_back(message.interface + "." + message.member);
    return members;
  }
  bool hostCalled(const std::string& service, const std::string& member) {
    const std::vector<std::string> calls = hostsCalls(service);
    return std::find(calls.begin(), calls.end(), member) != calls.end();
  }

  // The item logs whether the watcher took it.
  testing::TempDataRoot root;
  testing::Xvfb server{"640x120x24"};
  testing::PrivateBus bus;
  std::optional<testing::BusMonitor> monitor;
  testing::ChildOutput errors{"gtk-sni-tray-standalone"};
  std::optional<Process> host;
};

// "Always" chosen before the start puts the item in the tray as the app starts, nothing playing;
// the host reads the item and its menu. Chosen later, it shows and hides the item as it is chosen.
TEST_F(RealTrayHostTest, TheItemIsInTheTrayWhileThePreferenceSaysSoAndTheHostReadsItsMenu) {
  auto preferences = std::make_shared<UIPreferences>();
  preferences->setMenuBarMode(MenuBarMode::always);
  std::unique_ptr<TrayMenu> tray = makeTray(std::make_shared<StoredMenuBarPreference>(preferences));
  ViewState idle;
  tray->follow(idle, {}, true);
  const std::optional<std::string> service = registered();
  ASSERT_TRUE(service) << "the watcher holds no item\n" << errors.shown();
  EXPECT_TRUE(whenRun([&] { return hostCalled(*service, "com.canonical.dbusmenu.GetLayout"); }))
      << "the host never read the menu; it asked:" << ::testing::PrintToString(hostsCalls(*service))
      << "\n"
      << errors.shown();
  // Opened on the panel (its icon sits first, at the bar's start), the menu is built again and
  // the host, told so, reads it anew.
  model.state.games.edit()[0].state = GameState::installed();
  ASSERT_EQ(testing::xdotool(server.display(), {"mousemove", "12", "12", "click", "3"}).failure,
            "");
  EXPECT_TRUE(whenRun([&] {
    const std::vector<std::string> calls = hostsCalls(*service);
    const auto opened = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.starts_with("com.canonical.dbusmenu.AboutToShow");
    });
    return opened != calls.end() &&
           std::find(opened, calls.end(), "com.canonical.dbusmenu.GetLayout") != calls.end();
  })) << "the host didn't read the menu again as it opened it; it asked:"
      << ::testing::PrintToString(hostsCalls(*service));
  const std::vector<IdentifiedMenuBarEntry>& rows = tray->content().entries();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                          [](const IdentifiedMenuBarEntry& row) { return row.id == "play:g1"; }));
  testing::xdotool(server.display(), {"key", "Escape"});

  preferences->setMenuBarMode(MenuBarMode::never);
  EXPECT_TRUE(whenRun([&] {
    const std::optional<std::vector<std::string>> items = testing::registeredItems(bus.address());
    return items && items->empty();
  })) << "the item stayed in the tray";
  preferences->setMenuBarMode(MenuBarMode::always);
  EXPECT_TRUE(registered()) << "the item didn't come back";
}

// ---- Trays that start after the item's owner showed it: Debian's watchers with a host, and
// its trayer, on an X server and a bus of the test's.

// The test's environment, with the display and the bus given.
std::map<std::string, std::string> environmentFor(const std::string& display,
                                                  const std::string& address) {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  environment["DISPLAY"] = display;
  environment["DBUS_SESSION_BUS_ADDRESS"] = address;
  return environment;
}

// A watcher and a host that Debian ships, started in that order.
struct LateWatcher {
  const char* name;
  // The watcher's program and arguments, where it is not the host's own.
  std::vector<std::string> watcher;
  std::vector<std::string> host;
  friend void PrintTo(const LateWatcher& late, std::ostream* out) { *out << late.name; }
};

class LateTrayTest : public TrayMenuTest, public ::testing::WithParamInterface<LateWatcher> {
 protected:
  void SetUp() override {
    for (const auto* program : {&GetParam().watcher, &GetParam().host})
      if (!program->empty() && !std::filesystem::exists(program->front()))
        GTEST_SKIP() << program->front() << " is not installed";
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  }
  void TearDown() override {
    if (host) testing::endsOnRequest(*host, "the host");
    if (watcher) testing::endsOnRequest(*watcher, "the watcher");
  }

  std::unique_ptr<TrayMenu> makeTray() {
    return std::make_unique<TrayMenu>(TrayMenu::Inputs{
        .content = inputs(),
        .preferences = std::make_shared<MenuBarPreferenceStandIn>(MenuBarMode::always),
        .live = {},
        .tray = [] { return TrayMenu::Kind::none; },
        .itemBus = [address = bus.address()] { return DBusConnection::openAddress(address); },
        .xDisplay = server.display()});
  }

  Process start(const std::vector<std::string>& program) {
    return Process::start({.executable = program.front(),
                           .arguments = {program.begin() + 1, program.end()},
                           .environment = environmentFor(server.display(), bus.address()),
                           .standardError = errors.fd(),
                           .lifetime = ChildLifetime::endsWithApp});
  }

  // Starts the watcher, then the host; a host that asked the watcher before it served its
  // object ends at once ("Pattern match failure"), and is started again.
  void startTheTray() {
    if (!GetParam().watcher.empty()) watcher.emplace(start(GetParam().watcher));
    for (int tries = 0; tries < 4; ++tries) {
      if (host) testing::endsOnRequest(*host, "the host");
      host.emplace(start(GetParam().host));
      if (whenRun([&] { return held() || !host->isRunning(); }) && host->isRunning()) return;
    }
  }
  void endTheTray() {
    if (host) testing::endsOnRequest(*host, "the host");
    if (watcher) testing::endsOnRequest(*watcher, "the watcher");
    host.reset();
    watcher.reset();
  }

  // The watcher on the bus holds one item.
  bool held() {
    const std::optional<std::vector<std::string>> items = testing::registeredItems(bus.address());
    return items && items->size() == 1;
  }

  testing::Xvfb server{"640x120x24"};
  testing::PrivateBus bus;
  testing::ChildOutput errors{"the tray"};
  std::optional<Process> watcher;
  std::optional<Process> host;
};

// The item's owner shows it with no tray anywhere; the watcher and host that start later get
// it, and once they end, nothing holds it.
TEST_P(LateTrayTest, AWatcherWithAHostThatStartsLaterGetsTheItem) {
  std::unique_ptr<TrayMenu> tray = makeTray();
  int told = 0;
  tray->onHeldChanged([&] { ++told; });
  ViewState idle;
  tray->follow(idle, {}, true);
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::none);
  startTheTray();
  ASSERT_TRUE(whenRun([&] { return held() && tray->shown() && told == 1; }))
      << "the tray that came never held the item; told " << told << "\n"
      << errors.shown();
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::bus);
  endTheTray();
  EXPECT_TRUE(whenRun([&] {
    return !tray->shown() && tray->kind() == TrayMenu::Kind::none && told == 2;
  })) << told;
}

// An X tray holds the item until a host on the bus comes, which is preferred; once the bus's
// tray has gone, the X tray takes the item again.
TEST_P(LateTrayTest, TheBusTrayIsPreferredWhileItIsThereAndTheXTrayTakesTheItemBack) {
  testing::XTray panel(server.display());
  ASSERT_TRUE(panel.up()) << panel.why();
  std::unique_ptr<TrayMenu> tray = makeTray();
  ViewState idle;
  tray->follow(idle, {}, true);
  ASSERT_TRUE(whenRun([&] { return tray->shown(); })) << "the X tray never held the item";
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::x);
  const unsigned long first = tray->xItem()->window();
  startTheTray();
  ASSERT_TRUE(whenRun([&] { return held() && tray->shown() && tray->xItem()->window() == 0; }))
      << "the bus's tray didn't take the item from the X tray\n"
      << errors.shown();
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::bus);
  EXPECT_TRUE(whenRun([&] { return !panel.holds(first); }));
  endTheTray();
  EXPECT_TRUE(whenRun([&] {
    const unsigned long window = tray->xItem()->window();
    return window != 0 && panel.holds(window) && tray->shown();
  })) << "the X tray never took the item back";
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::x);
}

INSTANTIATE_TEST_SUITE_P(
    Debian, LateTrayTest,
    ::testing::Values(LateWatcher{.name = "gtk_sni_tray_standalone_with_its_watcher",
                                  .watcher = {},
                                  .host = {"/usr/bin/gtk-sni-tray-standalone", "--watcher"}},
                      LateWatcher{.name = "status_notifier_watcher_and_a_host",
                                  .watcher = {"/usr/bin/status-notifier-watcher"},
                                  .host = {"/usr/bin/gtk-sni-tray-standalone"}}),
    [](const ::testing::TestParamInfo<LateWatcher>& late) { return std::string(late.param.name); });

// ---- The X server's tray: Debian's trayer on an X server of the test's own, the app's own
// item docked in it, read back from the X server.

class XTrayTest : public TrayMenuTest {
 protected:
  void SetUp() override {
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    if (!std::filesystem::exists("/usr/bin/trayer"))
      GTEST_SKIP() << "trayer (Debian's XEmbed system tray) is not installed";
    panel.emplace(server.display());
    ASSERT_TRUE(panel->up()) << panel->why();
  }

  std::unique_ptr<TrayMenu> makeTray(std::shared_ptr<MenuBarLive> frames = {}) {
    return std::make_unique<TrayMenu>(TrayMenu::Inputs{.content = inputs(),
                                                       .live = std::move(frames),
                                                       .tray = [] { return TrayMenu::Kind::x; },
                                                       .itemBus = noBus,
                                                       .xDisplay = server.display()});
  }

  // The item's window once the tray holds it and shows it; 0 when it doesn't within the guard.
  unsigned long docked(TrayMenu& tray) {
    unsigned long window = 0;
    whenRun([&] {
      window = tray.xItem() ? tray.xItem()->window() : 0;
      if (!window || !panel->holds(window)) return false;
      const std::optional<testing::XTray::Placed> where = panel->placed(window);
      return where && where->viewable;
    });
    return window && panel->holds(window) ? window : 0;
  }

  // The item's pixels as the screen shows them.
  std::vector<std::uint32_t> pixels(unsigned long window) {
    const std::optional<testing::XTray::Placed> where = panel->placed(window);
    const std::optional<testing::Screenshot> screen = testing::takeScreenshot(server.display());
    std::vector<std::uint32_t> seen;
    if (!where || !screen) return seen;
    for (int y = where->y; y < where->y + where->height && y < screen->height; ++y)
      for (int x = where->x; x < where->x + where->width && x < screen->width; ++x)
        if (x >= 0 && y >= 0) seen.push_back(screen->at(x, y));
    return seen;
  }

  static int luminance(std::uint32_t rgb) {
    return static_cast<int>(
        (((rgb >> 16) & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000);
  }
  // Whether the item shows both a light and a dark part, as the default glyph does.
  static bool lightAndDark(const std::vector<std::uint32_t>& seen) {
    bool light = false;
    bool dark = false;
    for (const std::uint32_t rgb : seen) {
      light = light || luminance(rgb) >= 220;
      dark = dark || luminance(rgb) <= 60;
    }
    return light && dark;
  }
  static std::size_t count(const std::vector<std::uint32_t>& seen, std::uint32_t rgb) {
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), rgb));
  }
  // The screen, with the tray along its top, for review.
  void keepPicture(const std::string& name) {
    const std::optional<testing::Screenshot> screen = testing::takeScreenshot(server.display());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->writePNG(testing::builtPath("OMBREL_TEST_PICTURES_DIR") / (name + ".png")));
  }

  // The windows on the display named after the app, shown or not: the item's, one for each
  // time it docked and wasn't destroyed since.
  std::size_t appWindows() {
    const testing::XdotoolRun found = testing::xdotool(
        server.display(), {"search", "--name", std::string("^") + Brand::name + "$"});
    std::istringstream ids(found.output);
    std::size_t count = 0;
    for (unsigned long id = 0; ids >> id;) ++count;
    return count;
  }

  // Small: the pictures kept for review are of the whole screen.
  testing::Xvfb server{"640x120x24"};
  std::optional<testing::XTray> panel;
};

TEST_F(XTrayTest, TheItemDocksWhileShownAndLeavesTheTrayWhenHidden) {
  auto frames = live();
  std::unique_ptr<TrayMenu> tray = makeTray(frames);
  ASSERT_EQ(tray->kind(), TrayMenu::Kind::x);
  ASSERT_NE(tray->xItem(), nullptr);
  EXPECT_EQ(tray->xItem()->window(), 0u) << "hidden until the presence says otherwise";
  tray->follow(model.state, sessions, true);
  const unsigned long window = docked(*tray);
  ASSERT_NE(window, 0u) << "the tray never showed the item";
  ASSERT_TRUE(whenRun([&] { return tray->shown(); })) << "held, and not counted so";
  // Once the tray has settled what the X item told.
  EXPECT_TRUE(whenRun([&] { return frames->sessions() == sessions; }));
  const std::optional<testing::XTray::Placed> where = panel->placed(window);
  ASSERT_TRUE(where);
  EXPECT_GT(where->width, 0);
  EXPECT_GT(where->height, 0);

  ViewState idle;
  tray->follow(idle, {}, true);
  EXPECT_FALSE(tray->shown());
  EXPECT_TRUE(frames->sessions().empty());
  EXPECT_TRUE(whenRun([&] { return !panel->holds(window); })) << "the tray still holds the item";
}

// A tray that names a foreground colour has the glyph drawn in it, followed as it changes; one
// that names none gets a glyph that shows on light and dark panels alike.
TEST_F(XTrayTest, TheGlyphTakesTheTraysForegroundAndOtherwiseShowsOnAnyPanel) {
  std::unique_ptr<TrayMenu> tray = makeTray();
  tray->follow(model.state, sessions, true);
  const unsigned long window = docked(*tray);
  ASSERT_NE(window, 0u) << "the tray never showed the item";
  EXPECT_EQ(tray->xItem()->foreground(), std::nullopt);
  ASSERT_TRUE(whenRun([&] { return lightAndDark(pixels(window)); }))
      << "the default glyph isn't both light and dark";
  keepPicture("x_tray_default");

  struct Case {
    const char* name;
    std::uint32_t foreground;
    const char* picture;
  };
  for (const Case& c :
       {Case{"a green panel text", 0x00C000, "green"}, Case{"a red one", 0xD00000, "red"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(panel->setForeground(c.foreground));
    EXPECT_TRUE(whenRun([&] {
      const std::vector<std::uint32_t> seen = pixels(window);
      // The glyph's body in the colour, its edge blended into the tray's background; no more of
      // the default's light fill.
      return count(seen, c.foreground) > 10 && !lightAndDark(seen);
    })) << "the glyph isn't drawn in the tray's colour";
    EXPECT_EQ(tray->xItem()->foreground(), QColor(QRgb(c.foreground)));
    keepPicture(std::string("x_tray_") + c.picture);
  }
  ASSERT_TRUE(panel->setForeground(std::nullopt));
  EXPECT_TRUE(whenRun([&] { return lightAndDark(pixels(window)); }))
      << "the default didn't come back";
}

// A panel that restarts takes the item in again.
TEST_F(XTrayTest, TheItemDocksAgainWhenTheTrayStartsOver) {
  std::unique_ptr<TrayMenu> tray = makeTray();
  tray->follow(model.state, sessions, true);
  const unsigned long first = docked(*tray);
  ASSERT_NE(first, 0u) << "the tray never showed the item";
  EXPECT_EQ(appWindows(), 1u);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(panel->restart()) << panel->why();
    EXPECT_NE(docked(*tray), 0u) << "the new tray never showed the item";
    // The window the tray that ended held is gone: the new one is made before the item is
    // docked, after the old one's end.
    EXPECT_EQ(appWindows(), 1u) << "a window was left behind by a tray that ended";
  }
}

// A tray that ends no longer holds the item: it isn't counted as shown until a tray takes it
// in again, each change told.
TEST_F(XTrayTest, AnItemWhoseTrayEndedIsNotShownUntilATrayTakesItAgain) {
  std::unique_ptr<TrayMenu> tray = makeTray();
  int told = 0;
  tray->onHeldChanged([&] { ++told; });
  tray->follow(model.state, sessions, true);
  ASSERT_NE(docked(*tray), 0u) << "the tray never showed the item";
  // Each change is told once the tray has settled it, on the interface thread.
  ASSERT_TRUE(whenRun([&] { return tray->shown() && told == 1; })) << told;
  panel->end();
  EXPECT_TRUE(whenRun([&] { return !tray->shown(); })) << "counted as shown with no tray";
  EXPECT_TRUE(whenRun([&] { return told == 2 && tray->kind() == TrayMenu::Kind::none; })) << told;
  ASSERT_TRUE(panel->begin()) << panel->why();
  EXPECT_NE(docked(*tray), 0u) << "the tray that came never showed the item";
  EXPECT_TRUE(whenRun([&] { return tray->shown() && told == 3; })) << told;
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::x);
}

// No tray as the item's owner first shows it: the tray that starts later takes it in.
TEST_F(XTrayTest, ATrayThatStartsAfterTheItemTakesItIn) {
  panel->end();
  std::unique_ptr<TrayMenu> tray =
      std::make_unique<TrayMenu>(TrayMenu::Inputs{.content = inputs(),
                                                  .live = {},
                                                  .tray = [] { return TrayMenu::Kind::none; },
                                                  .itemBus = noBus,
                                                  .xDisplay = server.display()});
  ASSERT_NE(tray->xItem(), nullptr) << "no X item waits for a tray";
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::none);
  tray->follow(model.state, sessions, true);
  EXPECT_FALSE(tray->shown());
  ASSERT_TRUE(panel->begin()) << panel->why();
  EXPECT_NE(docked(*tray), 0u) << "the tray that came later never showed the item";
  EXPECT_TRUE(whenRun([&] { return tray->shown(); }));
  EXPECT_EQ(tray->kind(), TrayMenu::Kind::x);
}

// The primary button brings the app forward; the other opens the menu, built again as it opens.
TEST_F(XTrayTest, AClickBringsTheAppForwardAndTheOtherButtonOpensTheMenu) {
  std::unique_ptr<TrayMenu> tray = makeTray();
  tray->follow(model.state, sessions, true);
  const unsigned long window = docked(*tray);
  ASSERT_NE(window, 0u) << "the tray never showed the item";
  const std::string id = std::to_string(window);
  auto press = [&](const char* button) {
    return testing::xdotool(server.display(),
                            {"mousemove", "--window", id, "4", "4", "click", button})
        .failure;
  };
  ASSERT_EQ(press("1"), "");
  EXPECT_TRUE(whenRun([&] { return steps == std::vector<std::string>{"activate"}; }));
  EXPECT_FALSE(tray->content().menu().isVisible());
  model.state.games.edit()[0].state = GameState::installed();
  ASSERT_EQ(press("3"), "");
  EXPECT_TRUE(whenRun([&] { return tray->content().menu().isVisible(); }));
  EXPECT_NE(itemTitled(tray->content().menu(), "Play Rock && Roll"), nullptr);
  EXPECT_EQ(steps, std::vector<std::string>{"activate"});
  tray->content().menu().hide();
}

// A button pressed on the icon and released off it does nothing. Each gesture is followed by a
// click of the other button, whose effect comes after anything the gesture caused.
TEST_F(XTrayTest, OnlyAReleaseOverTheIconActs) {
  std::unique_ptr<TrayMenu> tray = makeTray();
  tray->follow(model.state, sessions, true);
  const unsigned long window = docked(*tray);
  ASSERT_NE(window, 0u) << "the tray never showed the item";
  int opened = 0;
  QObject::connect(&tray->content().menu(), &QMenu::aboutToShow, [&] { ++opened; });
  const std::string id = std::to_string(window);
  auto offTheIcon = [&](const char* button) {
    return testing::xdotool(server.display(), {"mousemove", "--window", id, "4", "4", "mousedown",
                                               button, "mousemove", "400", "90", "mouseup", button})
        .failure;
  };
  auto click = [&](const char* button) {
    return testing::xdotool(server.display(),
                            {"mousemove", "--window", id, "4", "4", "click", button})
        .failure;
  };
  ASSERT_EQ(offTheIcon("3"), "");
  ASSERT_EQ(click("1"), "");
  ASSERT_TRUE(whenRun([&] { return !steps.empty(); }));
  EXPECT_EQ(opened, 0) << "the menu's button released off the icon opened the menu";
  ASSERT_EQ(offTheIcon("1"), "");
  ASSERT_EQ(click("3"), "");
  ASSERT_TRUE(whenRun([&] { return tray->content().menu().isVisible(); }));
  EXPECT_EQ(steps, std::vector<std::string>{"activate"})
      << "the primary button released off the icon brought the app forward";
  tray->content().menu().hide();
}

// ---- The icon.

// The glyph shows on any panel: a light fill that a dark panel shows and an edge a light one
// shows; in a tray's colour, that colour alone.
TEST(TrayGlyphTest, ShowsOnLightAndDarkPanelsOrTakesTheTraysColour) {
  testing::qtApp();
  for (const int side : TrayMenu::pictureSizes) {
    SCOPED_TRACE(side);
    const QImage glyph = trayGlyph(side);
    ASSERT_EQ(glyph.size(), QSize(side, side));
    for (const QColor panel : {QColor(Qt::black), QColor(Qt::white), QColor(0x80, 0x80, 0x80)}) {
      SCOPED_TRACE(panel.name().toStdString());
      QImage shown(glyph.size(), QImage::Format_RGB32);
      shown.fill(panel);
      QPainter(&shown).drawImage(0, 0, glyph);
      int brightest = 0;
      int darkest = 255;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          brightest = std::max(brightest, qGray(shown.pixel(x, y)));
          darkest = std::min(darkest, qGray(shown.pixel(x, y)));
        }
      EXPECT_GE(brightest, 220);
      EXPECT_LE(darkest, 60);
    }
    const QImage tinted = trayGlyph(side, QColor(0x12, 0x9A, 0x34));
    int opaque = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const QRgb pixel = tinted.pixel(x, y);
        if (qAlpha(pixel) != 255) continue;
        ++opaque;
        EXPECT_EQ(pixel, qRgb(0x12, 0x9A, 0x34)) << x << "," << y;
      }
    EXPECT_GT(opaque, side);
  }
}

// The themed icon hosts draw is the glyph's own shape, the table cut out.
TEST(TrayGlyphTest, TheThemedIconIsTheGlyphsShape) {
  testing::qtApp();
  const std::optional<std::filesystem::path> resources = AppBundle::resourcesFolder();
  ASSERT_TRUE(resources);
  const std::filesystem::path file = *resources / "icons" / "hicolor" / "scalable" / "status" /
                                     (std::string(TrayMenu::iconName) + ".svg");
  QSvgRenderer svg(QString::fromStdString(file.string()));
  ASSERT_TRUE(svg.isValid()) << file;
  constexpr int side = 72;
  QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  {
    QPainter painter(&drawn);
    svg.render(&painter, QRectF(0, 0, side, side));
  }
  const QImage glyph = trayGlyph(side, QColor(Qt::black));
  long long apart = 0;
  int worst = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int difference = std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(glyph.pixel(x, y)));
      apart += difference;
      worst = std::max(worst, difference);
    }
  // Antialiased edges differ by a little; a shape apart anywhere differs by a whole pixel.
  EXPECT_LT(apart / (side * side), 3);
  EXPECT_LT(worst, 160);
  EXPECT_GT(qAlpha(drawn.pixel(side / 2, side * 17 / 20)), 200) << "the body below the table";
  EXPECT_EQ(qAlpha(drawn.pixel(side / 2, side * 5 / 9)), 0) << "the table is cut out";
}

}  // namespace
}  // namespace ombrel
