/*
 * Checks how reports from outside reach the model through LiveAppEvents: sleep and wake from
 * logind, the shell's activation, and the feed's activity, notices and badges. Sleep reports may
 * arrive on another thread and wait in a ManualMainQueue until the test drains it, whereas feed
 * and activation calls reach their handlers before they return. The first tests use a private bus
 * with peers that play logind, later ones a fake source or direct observer calls. The last fixture
 * plugs the same events into a whole model and looks at its state, its view and a session's
 * timeline.
 */
#include "model/live_app_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "feed/feed_scheduler.h"
#include "launch/timeline.h"
#include "model/view/view_state.h"
#include "model_fixture.h"
#include "support/bus_peer.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::BusPeer;

// Drains the queue until the condition holds; the bound is reached only by a hang.
bool drainUntil(ManualMainQueue& main, const std::function<bool()>& done) {
  // Each round drains before it asks, so work already queued counts, and it asks before it looks
  // at the clock, so a condition met at the last moment still passes. The 20 ms wait bounds how
  // long a change that posts no work can go unnoticed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    main.drain();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    main.waitForWork(std::chrono::milliseconds(20));
  }
}

// Joins a LogindSleepSource to a bus of the test's own, so that a peer can send logind's signals
// without the machine going to sleep.
class LiveSleepOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so the tests may rely on
    // connection and events being set.
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection) << bus.address();
    events = LiveAppEvents::make(main, std::make_shared<LogindSleepSource>(connection));
    events->onSleep([this](bool willSleep) {
      seen.push_back(willSleep);
      // The thread is noted beside each value so that a test can tell where the handler ran.
      // Neither vector needs a lock as long as the handler runs inside drain() on the test's own
      // thread, which the first test confirms.
      threads.push_back(std::this_thread::get_id());
    });
  }

  bool emit(BusPeer& peer, bool willSleep) {
    return peer.emitBool(LogindSleepSource::path, LogindSleepSource::interface,
                         LogindSleepSource::member, willSleep);
  }

  // Members are destroyed in reverse order, so the events and the connection let go before the bus
  // they talk to ends.
  testing::PrivateBus bus;
  std::shared_ptr<DBusConnection> connection;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<LiveAppEvents> events;
  std::vector<bool> seen;
  std::vector<std::thread::id> threads;
};

TEST_F(LiveSleepOnABus, LogindsSleepThenWakeReachTheHandlerOnTheMainQueue) {
  // This peer takes logind's service name on the private bus, which makes its signals the ones the
  // source listens for.
  BusPeer login(bus.address(), LogindSleepSource::service);
  ASSERT_TRUE(login.ready());
  ASSERT_TRUE(emit(login, true));
  ASSERT_TRUE(emit(login, false));
  // Nothing runs until the main queue does.
  ASSERT_TRUE(main->waitForWork(std::chrono::seconds(20)));
  // Work is waiting, so a signal has already come in, yet the handler must not have been called
  // from the thread that received it.
  EXPECT_TRUE(seen.empty());
  // The wait above promises one piece of work at most; the second signal may still be on its way,
  // hence the loop instead of a single drain.
  ASSERT_TRUE(drainUntil(*main, [&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(threads, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
}

TEST_F(LiveSleepOnABus, AnImpostorCannotPutTheModelToSleep) {
  BusPeer login(bus.address(), LogindSleepSource::service);
  // Without a service name this peer is just another connection on the bus, though its signals
  // carry the same path, interface and member as logind's.
  BusPeer impostor(bus.address(), std::nullopt);
  ASSERT_TRUE(login.ready() && impostor.ready());
  ASSERT_TRUE(emit(impostor, true));
  ASSERT_TRUE(impostor.emitToEveryone(LogindSleepSource::path, LogindSleepSource::interface,
                                      LogindSleepSource::member, true));
  // The genuine signal goes last and has the opposite value. It gives the wait something to end
  // on, and a forged report that got through would stand in seen as a true.
  ASSERT_TRUE(emit(login, false));
  ASSERT_TRUE(drainUntil(*main, [&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (std::vector<bool>{false}));
}

TEST(LiveAppEvents, ASleepReportAfterTheEventsAreGoneIsDropped) {
  auto main = std::make_shared<ManualMainQueue>();
  auto source = std::make_shared<FakeSleepSource>();
  auto events = LiveAppEvents::make(main, source);
  ASSERT_TRUE(source->started());
  int calls = 0;
  events->onSleep([&](bool) { ++calls; });
  // Joining the thread before the reset makes sure that the report is already queued when the
  // events go away, which is the order under test.
  std::thread([&] { source->announce(true); }).join();
  events.reset();
  EXPECT_FALSE(source->started());
  // The queued job still runs and is counted by drain(), but it finds the events gone and calls no
  // handler. Letting go of the events has also stopped the source.
  EXPECT_EQ(main->drain(), 1u);
  EXPECT_EQ(calls, 0);
}

TEST(LiveAppEvents, TheShellsActivationIsKeptAndBecomingActiveIsTold) {
  auto main = std::make_shared<ManualMainQueue>();
  auto events = LiveAppEvents::make(main, nullptr);
  int toldActive = 0;
  events->onDidBecomeActive([&] { ++toldActive; });
  // Active until the shell says otherwise; an unchanged report tells no one.
  EXPECT_TRUE(events->isActive());
  events->setActive(true);
  EXPECT_EQ(toldActive, 0);
  events->setActive(false);
  EXPECT_FALSE(events->isActive());
  EXPECT_EQ(toldActive, 0);
  // The first call is a change from inactive to active and is told; the second changes nothing.
  // Going inactive was not told either, so the count ends at 1.
  events->setActive(true);
  events->setActive(true);
  EXPECT_TRUE(events->isActive());
  EXPECT_EQ(toldActive, 1);
}

// Builds the row expected for an activity. Fields it leaves alone keep their defaults, so
// comparing whole rows also catches a value set by mistake.
ActivityItem engineRow(std::string title, std::optional<double> fraction, bool cancellable,
                       bool finished, Date startedAt) {
  ActivityItem item;
  item.id = "feed:engine";
  item.scope = ActivityItem::Scope::engine();
  item.title = std::move(title);
  item.fraction = fraction;
  item.cancellable = cancellable;
  item.startedAt = startedAt;
  item.finished = finished;
  return item;
}

TEST(LiveAppEvents, TheFeedActivityBecomesTheEngineRowAndNoneClearsIt) {
  // The two flags stand in opposite order on the two sides: FeedActivity takes finished before
  // cancellable, engineRow cancellable before finished. The downloading case therefore reads
  // false, true on the left and true, false on the right.
  struct Case {
    const char* name;
    FeedActivity activity;
    ActivityItem row;
  };
  const Date started{790000000.5};
  const std::vector<Case> table{
      {"downloading",
       {"Downloading the engine update", 0.42, false, true, started},
       engineRow("Downloading the engine update", 0.42, true, false, started)},
      {"installing",
       {"Getting the engine update ready", std::nullopt, false, true, started},
       engineRow("Getting the engine update ready", std::nullopt, true, false, started)},
      {"ready",
       {"Engine update ready", 1.0, true, false, started},
       engineRow("Engine update ready", 1.0, false, true, started)},
      {"failed",
       {"Couldn’t install the engine update. You can keep playing on your current engine.",
        std::nullopt, true, false, Date{1.0}},
       engineRow("Couldn’t install the engine update. You can keep playing on your current engine.",
                 std::nullopt, false, true, Date{1.0})},
  };
  auto main = std::make_shared<ManualMainQueue>();
  auto events = LiveAppEvents::make(main, nullptr);
  std::vector<std::optional<ActivityItem>> handed;
  events->onFeedActivity(
      [&](std::optional<ActivityItem> item) { handed.push_back(std::move(item)); });
  FeedSchedulerObserver& observer = *events;
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    handed.clear();
    // The main queue is never drained here, so the row has to be handed over within the call
    // itself.
    observer.activityChanged(c.activity);
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_TRUE(handed.front().has_value());
    EXPECT_EQ(*handed.front(), c.row);
    EXPECT_EQ(handed.front()->detail, std::nullopt);
    EXPECT_EQ(handed.front()->action, std::nullopt);
    EXPECT_EQ(handed.front()->kind, ActivityItem::Kind::other);
    EXPECT_TRUE(handed.front()->scope.isEngine());
  }
  // Having no activity must be passed on as an empty value. Without that call the model would keep
  // showing the last row.
  handed.clear();
  observer.activityChanged(std::nullopt);
  EXPECT_EQ(handed, (std::vector<std::optional<ActivityItem>>{std::nullopt}));
  // The line and the selected engine are not the model's.
  observer.lineChanged("Checking for engine updates…");
  // The count is still the 1 from the clearing above, so neither of these two calls reached the
  // activity handler.
  observer.selectedEngineChanged(std::string("ombrel-9.1"));
  EXPECT_EQ(handed.size(), 1u);
}

class LiveEventsInTheModel : public testing::ModelTest {
 protected:
  // The events must be in the ports before a test calls makeLive(), because that is when the model
  // is built from them. The source is ready by then: member initializers run before this body.
  LiveEventsInTheModel() {
    live = LiveAppEvents::make(main, source);
    setup.ports.events = live;
  }

  std::shared_ptr<FakeSleepSource> source = std::make_shared<FakeSleepSource>();
  std::shared_ptr<LiveAppEvents> live;
};

TEST_F(LiveEventsInTheModel, TheSchedulersActivityIsTheModelsFeedActivity) {
  auto model = makeLive();
  FeedSchedulerObserver& observer = *live;
  const FeedActivity downloading{"Downloading the engine update", 0.25, false, true, now};
  observer.activityChanged(downloading);
  ASSERT_TRUE(model->feedActivity.get().has_value());
  // The expected row comes from the same conversion that the table test above checks field by
  // field, so this test is just about the way into the model.
  EXPECT_EQ(*model->feedActivity.get(), LiveAppEvents::activityItem(downloading));
  observer.activityChanged(std::nullopt);
  EXPECT_EQ(model->feedActivity.get(), std::nullopt);
}

TEST_F(LiveEventsInTheModel, TheStaleIndexNoticeIsShownInTheUpdateAreaAndCleared) {
  auto model = makeLive();
  FeedSchedulerObserver& observer = *live;
  const std::string notice = FeedScheduler::staleIndexNotice;
  observer.staleIndexChanged(notice);
  EXPECT_EQ(model->updateBadge.get().feedNotice, notice);
  // The notice travels inside the badge without turning it into an update: the kind stays none,
  // and the view must still carry the text.
  EXPECT_EQ(model->updateBadge.get().kind, UpdateBadge::Kind::none);
  EXPECT_EQ(ViewState::build(*model, now).update.feedNotice, notice);
  observer.staleIndexChanged(std::nullopt);
  EXPECT_EQ(model->updateBadge.get().feedNotice, std::nullopt);
  EXPECT_EQ(ViewState::build(*model, now).update, UpdateBadge::none());
}

TEST(LiveAppEvents, AStaleNoticeBeforeTheModelListensReachesItWhenItDoes) {
  // No queue and no sleep source are given; notices and badges need neither.
  auto events = LiveAppEvents::make(nullptr, nullptr);
  events->staleIndexChanged(std::string(FeedScheduler::staleIndexNotice));
  std::vector<UpdateBadge> handed;
  events->onUpdateBadge([&](UpdateBadge badge) { handed.push_back(badge); });
  // Registering the handler is enough to be handed the notice kept from before; no new report is
  // needed.
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].feedNotice, std::string(FeedScheduler::staleIndexNotice));
  // The same notice again is no change.
  events->staleIndexChanged(std::string(FeedScheduler::staleIndexNotice));
  EXPECT_EQ(handed.size(), 1u);
}

TEST(LiveAppEvents, TheUpdateControllersBadgeKeepsTheFeedNoticeBesideIt) {
  auto events = LiveAppEvents::make(nullptr, nullptr);
  std::vector<UpdateBadge> handed;
  events->onUpdateBadge([&](UpdateBadge badge) { handed.push_back(badge); });
  const std::string notice = FeedScheduler::staleIndexNotice;
  // Notice and badge come from two senders but reach the model as one value. The first call hands
  // over a badge with just the notice, the second one with both, which makes the two entries
  // checked next.
  events->staleIndexChanged(notice);
  events->updateBadgeChanged(UpdateBadge::skipped("2.1"));
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1].kind, UpdateBadge::Kind::skipped);
  EXPECT_EQ(handed[1].feedNotice, notice) << "the controller's badge doesn't drop the notice";
  events->updateBadgeChanged(UpdateBadge::skipped("2.1"));
  EXPECT_EQ(handed.size(), 2u) << "the same badge again is no change";
  // Taking the notice away must leave the controller's part as it was, so the result equals a
  // plain skipped badge.
  events->staleIndexChanged(std::nullopt);
  EXPECT_EQ(handed.back(), UpdateBadge::skipped("2.1"));
  // A badge announced before the model listens reaches it when it does.
  auto early = LiveAppEvents::make(nullptr, nullptr);
  early->updateBadgeChanged(UpdateBadge::installing());
  std::optional<UpdateBadge> got;
  early->onUpdateBadge([&](UpdateBadge badge) { got = badge; });
  EXPECT_EQ(got, UpdateBadge::installing());
}

TEST_F(LiveEventsInTheModel, SleepAndWakeFromTheSourceAreWrittenIntoAnOpenTimeline) {
  auto model = makeLive();
  const fs::path folder = root / "logs/sessions";
  fs::create_directories(folder);
  auto timeline = std::make_shared<Timeline>("quake", std::nullopt, std::nullopt, now, folder);
  model->timelines["quake"] = timeline;
  // The reports come from a thread that isn't the test's, and the join leaves both queued in order
  // before the drain writes them.
  std::thread([&] {
    source->announce(true);
    source->announce(false);
  }).join();
  main->drain();
  // Timeline entries are written in the background; reading the file before this wait could miss
  // them.
  Timeline::waitForWrites();
  std::ifstream file(timeline->file());
  std::stringstream text;
  text << file.rdbuf();
  const std::string written = text.str();
  // Searching with the quotes finds the complete JSON string and not a longer word that contains
  // it. The positions then show the order in which the entries were written.
  const auto sleep = written.find("\"sleep\"");
  const auto wake = written.find("\"wake\"");
  ASSERT_NE(sleep, std::string::npos) << written;
  ASSERT_NE(wake, std::string::npos) << written;
  EXPECT_LT(sleep, wake);
}

}  // namespace
}  // namespace ombrel
