#include "app/app_delegate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/play_end_return.h"
#include "app/quiet_model.h"
#include "base/main_queue.h"
#include "model/app_model.h"
#include "model/upkeep_fixture.h"
#include "platform/front_app.h"
#include "support/data_root.h"
#include "support/desktop_windows.h"
#include "support/x_counting_relay.h"
#include "support/xvfb.h"
#include "view_rows.h"

namespace ombrel {
namespace {

using PlayEndReturn::Front;
using testing::gameRow;

TEST(PlayEndReturnTest, WhetherTheAppComesBack) {
  ViewState playing;
  playing.games = {gameRow("a", GameState::playing(Date{})), gameRow("b", GameState::installed())};
  ViewState ended;
  ended.games = {gameRow("a", GameState::installed()), gameRow("b", GameState::installed())};
  ViewState problem = ended;
  problem.games.edit()[0].state = GameState::needsAttention("crash");
  Issue crash;
  crash.id = "crash";
  crash.title = "The game stopped";
  problem.issues = {crash};
  ViewState asked = ended;
  RunQuestion question;
  question.context.gameID = "a";
  asked.runQuestion = question;

  struct Case {
    const char* name;
    const ViewState& next;
    bool hid;
    Front front;
    bool active;
    std::optional<PlayEndReturn::Plan> plan;
  };
  const auto plan = [](bool unhide, bool show, bool withProblem = false) {
    PlayEndReturn::Plan made;
    made.gameID = "a";
    made.title = "Game a";
    made.unhide = unhide;
    made.show = show;
    if (withProblem) {
      made.issueID = "crash";
      made.issueTitle = "The game stopped";
    }
    return made;
  };
  const std::vector<Case> cases{
      {"a plain end while the app stayed: nothing", ended, false, Front::desktop, false,
       std::nullopt},
      {"the app in front: nothing", ended, true, Front::ombrel, false, std::nullopt},
      {"hid, another app in front: unhide behind it", ended, true, Front::otherApp, false,
       plan(true, false)},
      {"hid, desktop in front, player idle: show", ended, true, Front::desktop, false,
       plan(true, true)},
      {"hid, desktop in front, player busy: no show", ended, true, Front::desktop, true,
       plan(true, false)},
      {"a problem counts without hiding", problem, false, Front::windowsProgram, false,
       plan(false, true, true)},
      {"a new run question counts", asked, false, Front::otherApp, false, plan(false, false)},
      {"still playing: nothing", playing, true, Front::desktop, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlayEndReturn::plan(playing, c.next, c.hid, c.front, c.active), c.plan) << c.name;
}

TEST(PlayEndReturnTest, ThePlayerCountsAsActiveWhenInputFollowsTheFrontChange) {
  EXPECT_TRUE(PlayEndReturn::userActive(std::nullopt, Date{100}, 99));
  EXPECT_TRUE(PlayEndReturn::userActive(Date{90}, Date{100}, 5));
  EXPECT_FALSE(PlayEndReturn::userActive(Date{90}, Date{100}, 12));
  // Long ago: only the last 15 s count.
  EXPECT_TRUE(PlayEndReturn::userActive(Date{0}, Date{100}, 14));
  EXPECT_FALSE(PlayEndReturn::userActive(Date{0}, Date{100}, 15));
}

class NoFront final : public FrontApp {
 public:
  std::optional<FrontWindow> front() const override { return std::nullopt; }
};

// The delegate over a live model on a manual queue, with the timers kept by the test.
class AppDelegateTest : public ::testing::Test {
 protected:
  AppDelegateTest() {
    ModelSetup setup = testing::quietModelSetup(main);
    model = AppModel::makeLive(std::move(setup));
    // The start-up work lands from the model's workers in its own time; a change landing
    // while a test counts refreshes would put the refresh off. It all lands first.
    landed(
        [this] { return model->busyWorkers() == 0 && main->pending() == 0 && !model->scanning; });
  }

  // Drains the main queue as the model's workers post to it until `done` holds.
  bool landed(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      main->waitForWork(std::chrono::milliseconds(10));
      main->drain();
    } while (!done() && std::chrono::steady_clock::now() < limit);
    return done();
  }

  std::shared_ptr<AppDelegate> make(bool live = true,
                                    std::shared_ptr<const FrontApp> front = nullptr) {
    AppDelegate::Setup setup;
    setup.model = model;
    setup.liveRun = live;
    setup.after = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      timers.push_back({clock + delay, std::move(fire)});
    };
    setup.now = [this] { return Date{static_cast<double>(clock.count()) / 1000}; };
    setup.front = front ? std::move(front) : std::make_shared<NoFront>();
    setup.hideOnPlay = [] { return true; };
    setup.windows.hide = [this] { ++hides; };
    setup.giveBackMemory = [this] { ++givenBack; };
    return AppDelegate::make(std::move(setup));
  }

  // Moves the test's clock on, firing what falls due on the way.
  void advance(std::chrono::milliseconds by) {
    const auto until = clock + by;
    while (true) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->first <= until && (next == timers.end() || it->first < next->first)) next = it;
      if (next == timers.end()) break;
      clock = next->first;
      auto fire = std::move(next->second);
      timers.erase(next);
      fire();
      main->drain();
    }
    clock = until;
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::chrono::milliseconds clock{0};
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  int hides = 0;
  int givenBack = 0;
};

TEST_F(AppDelegateTest, TenChangesAFifthOfASecondApartMakeOneRefresh) {
  auto delegate = make();
  delegate->didFinishLaunching();
  for (int i = 0; i < 10; ++i) {
    model->selectedID.set(GameID{"game-" + std::to_string(i)});
    advance(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(delegate->refreshes(), 0);
  advance(std::chrono::milliseconds(149));
  EXPECT_EQ(delegate->refreshes(), 0);
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(delegate->refreshes(), 1);
}

// At rest on an X server with a window manager, a poll cycle compares what the window manager
// last said is in front, heard over the connection kept since the start: no cycle opens one of
// its own or sends the server a request (counted by a relay between the two), and an
// activation in between is noted by the next cycle.
TEST_F(AppDelegateTest, ARestingCycleOnAnXServerAsksItNothingAndNotesTheFrontChange) {
  testing::TempDir scratch;
  testing::XvfbSession session(testing::Xvfb::Options{.auditLog = scratch / "audit.log"});
  if (session.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  if (!std::filesystem::exists("/usr/bin/xdotool") || !std::filesystem::exists("/usr/bin/openbox"))
    GTEST_SKIP() << "xdotool or openbox is not installed";
  testing::Openbox manager(scratch.path());
  ASSERT_TRUE(manager.up()) << "openbox did not come up";
  const pid_t self = ::getpid();
  testing::DesktopWindows windows({self + 1, self + 2});
  ASSERT_TRUE(windows.up()) << "openbox did not list the test's windows";
  ASSERT_TRUE(testing::DesktopWindows::activate(windows.ids()[0]));

  testing::XCountingRelay relay(session.display());
  ASSERT_FALSE(relay.display().empty()) << "no free display for the relay";
  auto front = std::make_shared<X11FrontApp>(relay.display());
  auto delegate = make(true, front);
  delegate->didFinishLaunching();
  const std::size_t opened = session.server().connectionsFrom(self);
  for (long long cycle = 1; cycle <= 6; ++cycle) {
    SCOPED_TRACE(cycle);
    advance(std::chrono::seconds(10));
    const std::optional<Date> before = delegate->frontSince();
    const bool activates = cycle % 3 == 0;
    if (activates) {
      const unsigned long next = windows.ids()[cycle % 2];
      ASSERT_TRUE(testing::DesktopWindows::activate(next));
      // Until the window manager's word reached the app's connection.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (front->activeWindow() != next && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_EQ(front->activeWindow(), next);
    }
    const std::uint64_t asked = relay.bytesFromClients();
    model->applySnapshot(Processes::Snapshot{}, cycle);
    EXPECT_EQ(relay.bytesFromClients(), asked) << "the cycle sent the X server requests";
    if (activates)
      EXPECT_EQ(delegate->frontSince(), Date{static_cast<double>(clock.count()) / 1000});
    else
      EXPECT_EQ(delegate->frontSince(), before);
  }
  EXPECT_EQ(session.server().connectionsFrom(self), opened)
      << "the resting cycles opened X connections of their own";
  landed([this] { return model->busyWorkers() == 0 && main->pending() == 0 && !model->scanning; });
}

TEST_F(AppDelegateTest, ADemoOrSnapshotRunStartsNothing) {
  auto delegate = make(false);
  delegate->didFinishLaunching();
  model->selectedID.set(GameID{"x"});
  advance(std::chrono::seconds(1));
  EXPECT_EQ(delegate->refreshes(), 0);
  EXPECT_TRUE(timers.empty());
}

// Holds each compatibility check until the test lets them go.
struct HeldChecks {
  CompatReport check(const CompatScanInput&) {
    std::unique_lock guard(lock);
    ++started;
    changed.notify_all();
    changed.wait(guard, [this] { return released; });
    return testing::currentReport();
  }
  bool anyStarted() {
    std::scoped_lock guard(lock);
    return started > 0;
  }
  void release() {
    {
      std::scoped_lock guard(lock);
      released = true;
    }
    changed.notify_all();
  }
  std::mutex lock;
  std::condition_variable changed;
  int started = 0;
  bool released = false;
};

TEST_F(AppDelegateTest, FreedMemoryGoesBackOnceTheUpkeepHasLandedAndOnlyThen) {
  auto delegate = make();
  delegate->didFinishLaunching();
  // The start-up's work landed before the delegate started.
  advance(AppDelegate::restDelay);
  EXPECT_EQ(givenBack, 1);

  // A game comes in without its compatibility report: a rescan, then a batch that is held.
  auto checks = std::make_shared<HeldChecks>();
  model->upkeep.scan = [checks](const CompatScanInput& input) { return checks->check(input); };
  LibraryStore::shared()->update(
      [](LibraryFile& file) { file.entries.push_back(testing::addedGame("held")); });
  model->scanLibrary(true);
  ASSERT_TRUE(landed([&] { return checks->anyStarted(); }));
  advance(std::chrono::seconds(30));
  EXPECT_EQ(givenBack, 1) << "nothing goes back while the batch runs";

  checks->release();
  ASSERT_TRUE(landed([this] {
    const LibraryFile file = LibraryStore::shared()->load();
    return !file.entries.empty() && file.entries.front().compat && !model->compatBatchRunning &&
           !model->scanning && main->pending() == 0;
  }));
  advance(AppDelegate::settleDelay + AppDelegate::restDelay);
  EXPECT_EQ(givenBack, 2);
  // Once per settled burst: at rest with nothing new, nothing more.
  advance(std::chrono::minutes(2));
  EXPECT_EQ(givenBack, 2);
}

TEST_F(AppDelegateTest, APendingViewHoldsTheGivingBackAndPollsRepeatNone) {
  auto delegate = make();
  delegate->didFinishLaunching();
  advance(AppDelegate::restDelay - std::chrono::milliseconds(1));
  // A view still being worked out when the wait ends frees its build after.
  model->scheduleViewUpdate();
  ASSERT_TRUE(model->viewPending);
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(givenBack, 0) << "nothing goes back while a view is pending";
  ASSERT_FALSE(model->viewPending);

  // A later poll picks the rest up (odd cycles: no file check is due); the polls after it
  // hand nothing back again.
  long long cycle = 1;
  const auto poll = [&] {
    model->applySnapshot(Processes::Snapshot{}, cycle);
    cycle += 2;
    main->drain();
  };
  poll();
  advance(AppDelegate::settleDelay + AppDelegate::restDelay);
  poll();
  EXPECT_EQ(givenBack, 1);
  for (int i = 0; i < 5; ++i) poll();
  EXPECT_EQ(givenBack, 1) << "once per settled burst, however many polls follow";
}

TEST_F(AppDelegateTest, AChangeDuringTheWaitPutsTheGivingBackOff) {
  auto delegate = make();
  delegate->didFinishLaunching();
  advance(AppDelegate::restDelay - std::chrono::seconds(1));
  model->selectedID.set(GameID{"a"});
  advance(std::chrono::seconds(1));
  EXPECT_EQ(givenBack, 0);
  advance(AppDelegate::settleDelay + AppDelegate::restDelay);
  EXPECT_EQ(givenBack, 1);
}

}  // namespace
}  // namespace ombrel
