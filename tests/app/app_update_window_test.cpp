// The app's own update in the live library window: the updater and the update controller as
// the app assembles them over the live model, reading the feed index the scheduler stored
// (verified with the registered trust, here the test's release key) and fetching the archive
// from a loopback feed host into a scratch install prefix. Play is the model's own, followed
// from its process scans.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <mutex>

#include "app/live_trust.h"
#include "base/brand.h"
#include "engine/feed_state.h"
#include "feed/feed_index_text.h"
#include "feed/feed_runtime_trust.h"
#include "feed/feed_state_store.h"
#include "live_library.h"
#include "model/live_app_events.h"
#include "model/palette.h"
#include "model/ports/ui_preferences.h"
#include "service/epoch_record.h"
#include "service/trusted_keys.h"
#include "support/app_update_feed.h"
#include "support/logged_events.h"
#include "support/string_table.h"
#include "support/test_support.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/activity_popover.h"
#include "ui/kit/activity_task_row.h"
#include "ui/kit/text_block.h"
#include "ui/library/palette_services.h"
#include "ui/library/top_bar.h"
#include "ui/library/update_bell.h"
#include "ui/library/update_sheet.h"

namespace fs = std::filesystem;

namespace ombrel {
namespace {

class NoEpochRecords final : public EpochRecordStore {
 public:
  std::vector<EpochRecord> loadEpochRecords() override { return {}; }
  void saveEpochRecord(const EpochRecord&) override {}
};

// Every text a widget and its children show.
std::vector<std::string> textsIn(const QWidget& widget) {
  std::vector<std::string> texts;
  // Not every kit widget declares itself to Qt's meta-object system: the casts are C++'s.
  for (const QWidget* child : widget.findChildren<QWidget*>()) {
    if (const auto* block = dynamic_cast<const TextBlock*>(child)) texts.push_back(block->text());
    if (const auto* label = dynamic_cast<const QLabel*>(child))
      texts.push_back(label->text().toStdString());
    if (const auto* button = dynamic_cast<const QAbstractButton*>(child))
      texts.push_back(button->text().toStdString());
  }
  return texts;
}

bool shows(const QWidget& widget, const std::string& text) {
  const std::vector<std::string> texts = textsIn(widget);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class AppUpdateWindow : public testing::LiveLibrary {
 protected:
  AppUpdateWindow() {
    testing::writeRunningCopy(prefix);
    // The feed's trust, registered as the live trust is, with the test's release key.
    TrustedKeys::Keys keys;
    keys.release = [key = feed.signer().key.publicKey()] { return KeyRingKeys{{1, key}}; };
    keys.releaseStatuses = {{1, KidStatus::active}};
    trust = std::make_shared<TrustedKeys>(std::move(keys), std::make_shared<NoEpochRecords>());
    FeedRuntimeTrust::registerTrust(trust);
    // The index as the feed scheduler stores it once it verified.
    const std::optional<FeedIndex> index =
        parseFeedIndex(feed.index(), feed.ring(), KeyAcceptance::lenient);
    EXPECT_TRUE(index);
    if (index) feeds->storeIndex(*index, std::nullopt, Date::now());

    writeGames(1);
    start({.adjust =
               [this](ModelSetup& setup) {
                 setup.ports.events = LiveAppEvents::make(main, nullptr);
                 setup.ports.uiPreferences =
                     std::make_shared<UIPreferences>(std::make_shared<MemoryPreferenceStore>());
                 setup.snapshot = [this](const GameLibrary&) {
                   std::scoped_lock held(scanLock);
                   return scan;
                 };
               }});
    // Once the app has finished launching, with the play test the app's delegate answers.
    updates->start([weak = std::weak_ptr<AppModel>(model)] {
      auto held = weak.lock();
      return held && !held->running->games.empty();
    });
  }
  ~AppUpdateWindow() override { FeedRuntimeTrust::registerTrust(nullptr); }

  // The update controller set into the model, as the app does before any window opens.
  void modelMade() override {
    updates = LiveUpdates::install(
        model, false,
        {.prefix = prefix, .downloader = [this] { return feed.downloader(root / "downloads"); }});
  }

  std::string running() const { return testing::fileText(prefix / "bin" / "ombrel"); }

  // The process scan finds the game's program running, or nothing; the model follows it as
  // its poll does.
  void play(bool playing) {
    Processes::Snapshot next;
    if (playing) {
      next.games = {"g0"};
      next.programs = {{.pid = 4242, .exe = "g0.exe", .bottle = BottleID::games()}};
      next.gamePIDs = {{"g0", {4242}}};
    }
    {
      std::scoped_lock held(scanLock);
      scan = next;
    }
    model->applySnapshot(next, ++cycle);
  }

  UpdateBadgeView* badgeView() const {
    for (QWidget* child : window->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<UpdateBadgeView*>(child)) return view;
    return nullptr;
  }
  static UpdateSheet* shownSheet() {
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* sheet = dynamic_cast<UpdateSheet*>(widget); sheet && sheet->isVisible())
        return sheet;
    return nullptr;
  }
  const Issue* updateIssue() const {
    for (const Issue& issue : views->view().issues)
      if (issue.id == "app-update") return &issue;
    return nullptr;
  }

  testing::ScopedEnv online{"OMBREL_OFFLINE", std::nullopt};
  testing::TempDir scratch;
  fs::path prefix = scratch / "apps" / "ombrel";
  testing::AppUpdateFeed feed{scratch.path()};
  std::shared_ptr<FeedStateStore> feeds = std::make_shared<FeedStateStore>(root / "feeds");
  Shared<FeedState>::Override feedsScope = FeedState::sharedHolder().override(feeds);
  std::shared_ptr<TrustedKeys> trust;
  std::shared_ptr<Updates> updates;
  // Guards the scan the model's poll reads.
  std::mutex scanLock;
  Processes::Snapshot scan;
  long long cycle = 0;
};

TEST_F(AppUpdateWindow, TheBellOffersTheNewerAppItsSheetShowsTheNotesAndInstallWaitsForPlayToEnd) {
  UpdateBadgeView* bell = badgeView();
  ASSERT_NE(bell, nullptr) << "the bell heads the top bar";
  EXPECT_FALSE(bell->bell()->lit());

  // Check for Updates, as the menu asks the model.
  model->checkForUpdates();
  ASSERT_TRUE(serveUntil([&] { return bell->bell()->lit() && updates->isDownloaded(); }))
      << "the bell lights for the downloaded update";
  EXPECT_EQ(feed.downloads(), 1);
  EXPECT_TRUE(bell->isVisible());
  EXPECT_EQ(bell->bell()->accessibleName().toStdString(), "Ombrel 2.1 is ready");
  // Verified and unpacked beside the prefix; nothing of it runs before the install.
  const fs::path staged = FeedUpdateFramework::stagingFolder(prefix, "2.1");
  EXPECT_EQ(testing::fileText(staged / "bin" / "ombrel"), "new copy");
  EXPECT_EQ(running(), "running copy");

  // The bell's panel, then its notes open the update sheet with the item's notes.
  bell->toggle();
  ASSERT_TRUE(bell->showing());
  auto* seeNotes = bell->findChild<QAbstractButton*>("updateBellNotes");
  ASSERT_NE(seeNotes, nullptr);
  seeNotes->click();
  ASSERT_TRUE(serveUntil([] { return shownSheet() != nullptr; })) << "the sheet opens";
  UpdateSheet* sheet = shownSheet();
  EXPECT_TRUE(shows(*sheet, "Ombrel 2.1 is ready"));
  EXPECT_TRUE(shows(*sheet, "Faster starts. Saves sync too."));
  EXPECT_TRUE(shows(*sheet, "A hang"));
  EXPECT_TRUE(shows(*sheet, "It also installs when you quit Ombrel."));
  testing::savePicture(*window, "app_update_window_sheet");

  // The game starts as the player chooses Install Now: the install waits, and the sheet
  // closes as the offer goes for the time of play.
  play(true);
  auto* install = sheet->findChild<QAbstractButton*>("updateInstall");
  ASSERT_NE(install, nullptr);
  install->click();
  serve();
  EXPECT_EQ(shownSheet(), nullptr);
  EXPECT_FALSE(bell->bell()->lit());
  EXPECT_EQ(running(), "running copy") << "nothing is swapped while the game plays";

  // The game closes: the verified copy goes in, the old one kept beside it.
  play(false);
  serve();
  EXPECT_EQ(running(), "new copy");
  EXPECT_EQ(testing::fileText(prefix.parent_path() / ".ombrel.previous" / "bin" / "ombrel"),
            "running copy");
  EXPECT_EQ(feed.downloads(), 1) << "the copy installed is the one checked";
  EXPECT_EQ(updateIssue(), nullptr);
}

TEST_F(AppUpdateWindow, ATamperedArchiveIsRefusedWithItsSentenceAndTheRunningCopyStays) {
  feed.tamper();
  model->checkForUpdates();
  ASSERT_TRUE(serveUntil([&] { return updateIssue() != nullptr; })) << "the refusal is told";
  EXPECT_EQ(feed.downloads(), 1);
  EXPECT_EQ(updateIssue()->message, FeedUpdateFramework::refusedSentence);
  EXPECT_FALSE(updates->isDownloaded());
  EXPECT_FALSE(fs::exists(FeedUpdateFramework::stagingFolder(prefix, "2.1")));
  EXPECT_EQ(running(), "running copy");

  // The refused offer leaves the bell; asking again from its panel fetches the archive again,
  // and the same refusal shows where the window shows its issues.
  UpdateBadgeView* bell = badgeView();
  ASSERT_NE(bell, nullptr);
  EXPECT_FALSE(bell->bell()->lit());
  // The player closes the first notice: the next refusal is told afresh.
  model->dismissIssue("app-update");
  ASSERT_TRUE(serveUntil([&] { return updateIssue() == nullptr; }));
  bell->toggle();
  auto* check = bell->findChild<QAbstractButton*>("updateBellCheck");
  ASSERT_NE(check, nullptr);
  check->click();
  ASSERT_TRUE(serveUntil([&] { return feed.downloads() == 2 && updateIssue() != nullptr; }));
  EXPECT_EQ(updateIssue()->message, FeedUpdateFramework::refusedSentence);
  auto* bar = dynamic_cast<TopBar*>(libraryRoot()->topBar());
  ASSERT_NE(bar, nullptr);
  ActivityButton* activity = bar->activityButton();
  ASSERT_TRUE(activity->summary());
  activity->setShowing(true);
  serve();
  ASSERT_NE(activity->popover(), nullptr);
  EXPECT_TRUE(shows(*activity->popover(), FeedUpdateFramework::refusedSentence));
  testing::savePicture(*activity->popover(), "app_update_refused_issue");
  activity->setShowing(false);
  EXPECT_EQ(running(), "running copy");
  EXPECT_FALSE(fs::exists(prefix.parent_path() / ".ombrel.previous"));
}

// The engine feed's activity in the window: its Cancel reaches the running feed scheduler,
// whose stop takes the activity away.
// The card's title and the updater's sentence are both the string table's.
TEST_F(AppUpdateWindow, TheRefusalsCardIsLookedUpInTheStringTable) {
  const auto texts = testing::bracketed();
  feed.tamper();
  model->checkForUpdates();
  ASSERT_TRUE(serveUntil([&] { return updateIssue() != nullptr; })) << "the refusal is told";
  const std::pair<std::string, std::string> cases[] = {
      {updateIssue()->title, "[The update wasn’t installed.]"},
      {updateIssue()->message, "[" + std::string(FeedUpdateFramework::refusedSentence) + "]"},
  };
  for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, expected);
  EXPECT_EQ(testing::loggedEvents("updates", "aborted").back()["error"],
            FeedUpdateFramework::refusedSentence)
      << "the log keeps the English sentence";
}

TEST_F(AppUpdateWindow, CancelOnTheEngineFeedsActivityStopsTheFeed) {
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  auto events = std::dynamic_pointer_cast<LiveAppEvents>(model->ports().events);
  ASSERT_TRUE(events);
  LiveFeed::start(main, model, events, [] { return LiveTrust{}; });
  ASSERT_TRUE(serveUntil([] { return LiveFeed::scheduler() != nullptr; }));
  ASSERT_TRUE(model->stopFeedWork) << "the live app sets the feed's stop";

  events->activityChanged(FeedActivity{.title = "Downloading the engine",
                                       .fraction = 0.3,
                                       .finished = false,
                                       .cancellable = true,
                                       .startedAt = Date::now()});
  serve();
  auto* bar = dynamic_cast<TopBar*>(libraryRoot()->topBar());
  ASSERT_NE(bar, nullptr);
  ActivityButton* activity = bar->activityButton();
  activity->setShowing(true);
  serve();
  ASSERT_NE(activity->popover(), nullptr);
  ActivityTaskRow* row = activity->popover()->row(FeedActivity::key);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->cancelButton(), nullptr);
  testing::savePicture(*activity->popover(), "engine_feed_activity_cancel");
  row->cancelButton()->click();
  ASSERT_TRUE(serveUntil([&] { return !model->feedActivity.get().has_value(); }))
      << "the scheduler stopped and its activity went";
  EXPECT_EQ(activity->popover() ? activity->popover()->row(FeedActivity::key) : nullptr, nullptr);
  activity->setShowing(false);
  LiveFeed::stop();
}

// An installed copy runs the updater: the app menu and the palette offer Check for Updates,
// and the menu's item checks.
TEST_F(AppUpdateWindow, CheckForUpdatesIsOfferedInTheMenuAndThePaletteWhereTheUpdaterRuns) {
  ASSERT_TRUE(updates->isRunning());
  serve();
  const PaletteServices& palette = libraryRoot()->actions().palette;
  const Palette::Context facts =
      paletteContext(*model->currentView(), libraryRoot()->context(), palette, false);
  EXPECT_TRUE(facts.updaterRuns);
  EXPECT_TRUE(facts.canCheckForUpdates);
  bool offered = false;
  for (const PaletteItem& item : Palette::actions(*model->currentView(), facts))
    if (const auto* action = std::get_if<PaletteAction>(&item.kind))
      offered = offered || action->kind == PaletteAction::Kind::checkForUpdates;
  EXPECT_TRUE(offered) << "the palette's row";

  QAction* check = menuItem(QString::fromUtf8(Brand::name), QStringLiteral("Check for Updates\u2026"));
  ASSERT_NE(check, nullptr);
  // The player opens the app menu.
  QMenu* appMenu = nullptr;
  for (QAction* top : window->menuBar()->actions())
    if (top->text() == QString::fromUtf8(Brand::name)) appMenu = top->menu();
  ASSERT_NE(appMenu, nullptr);
  appMenu->popup(QPoint(0, 0));
  serve();
  EXPECT_TRUE(check->isVisible());
  EXPECT_TRUE(check->isEnabled());
  appMenu->close();
  check->trigger();
  UpdateBadgeView* bell = badgeView();
  ASSERT_NE(bell, nullptr);
  EXPECT_TRUE(serveUntil([&] { return bell->bell()->lit() && updates->isDownloaded(); }))
      << "the menu's check found the newer copy";
}

}  // namespace
}  // namespace ombrel
