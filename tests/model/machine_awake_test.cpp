#include "model/machine_awake.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "model/view/view_state.h"
#include "model_fixture.h"
#include "platform/dbus.h"
#include "support/logged_events.h"
#include "support/private_bus.h"
#include "support/stand_in_logind.h"

namespace ombrel::testing {
namespace {

using Need = MachineAwake::Need;
using What = SleepInhibitor::What;

// Hands out pipe write ends as locks and sees which of them are still open.
class PipeInhibitor final : public SleepInhibitor {
 public:
  // Only the read ends belong to this class; each write end went out inside a FileHandle, which
  // closes it.
  ~PipeInhibitor() override {
    for (int fd : readEnds) ::close(fd);
  }
  // Both early returns come before anything is recorded, so a refused request leaves no trace in
  // asked or readEnds.
  std::optional<FileHandle> take(What what, const std::string&,
                                 const std::string& why) override {
    if (!answers) return std::nullopt;
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    // Pushed together with the entry in asked, so that index i means the same lock in both lists;
    // held() relies on it.
    readEnds.push_back(ends[0]);
    asked.emplace_back(what, why);
    return FileHandle(ends[1]);
  }
  // The kinds of the locks still held, in the order taken.
  std::vector<What> held() const {
    // Nothing is ever written to the pipes. With the write end open, a poll with no wait finds no
    // event and returns 0; once it is closed, the hang-up is reported and poll returns 1, so that
    // lock is left out.
    std::vector<What> open;
    for (std::size_t i = 0; i < readEnds.size(); ++i) {
      pollfd end{.fd = readEnds[i], .events = POLLIN, .revents = 0};
      if (::poll(&end, 1, 0) == 0) open.push_back(asked[i].first);
    }
    return open;
  }
  // Set to false to act like a system that grants no locks.
  bool answers = true;
  std::vector<int> readEnds;
  // The kind and reason of each granted request, kept after the lock is released.
  std::vector<std::pair<What, std::string>> asked;
};

// Uses the same id for each game, so a snapshot of two games holds two items that differ only in
// state.
GameItem gameIn(GameState state) {
  GameItem item;
  item.id = "steam:10";
  item.title = "Game";
  item.state = std::move(state);
  return item;
}

ActivityItem activity(ActivityItem::Scope scope, bool finished) {
  ActivityItem item;
  item.id = "work#1";
  item.scope = std::move(scope);
  item.title = "Work";
  item.finished = finished;
  return item;
}

ViewState snapshotOf(std::vector<GameItem> games, std::vector<ActivityItem> activities = {}) {
  ViewState state;
  state.games = std::move(games);
  state.activities = std::move(activities);
  return state;
}

// An entry without a need becomes an empty string instead of being skipped, so it still upsets the
// comparison with the expected list.
std::vector<std::string> loggedNeeds() {
  std::vector<std::string> needs;
  for (const auto& entry : loggedEvents("app", "keep-awake"))
    needs.push_back(entry.value("need", std::string()));
  return needs;
}

// The callbacks capture this and read the fields at each call, so a test changes the switch or the
// power by assigning to them. The holder is declared last: it is built after the fields it uses
// and destroyed before them. A copied or moved world would leave the callbacks pointing at the old
// one.
struct AwakeWorld {
  std::shared_ptr<PipeInhibitor> inhibitor = std::make_shared<PipeInhibitor>();
  bool enabled = true;
  bool onBattery = false;
  int batteryReads = 0;
  MachineAwake awake{{.inhibitor = inhibitor,
                      .enabled = [this] { return enabled; },
                      .onBattery =
                          [this] {
                            ++batteryReads;
                            return onBattery;
                          }}};
};

TEST(MachineAwakeTest, TheLevelFollowsPlayWorkPowerAndTheSwitch) {
  // The snapshots are named locals because the steps below keep pointers to them.
  const ViewState idle = snapshotOf({gameIn(GameState::installed())});
  const ViewState starting = snapshotOf({gameIn(GameState::starting({}))});
  const ViewState playing = snapshotOf({gameIn(GameState::playing(Date{10}))});
  const ViewState downloading = snapshotOf({gameIn(GameState::downloading(0.5))});
  const ViewState importing = snapshotOf({gameIn(GameState::importing(std::nullopt))});
  const ViewState storeWork =
      snapshotOf({gameIn(GameState::installed())},
                 {activity(ActivityItem::Scope::store(Store::steam), false)});
  const ViewState finishedWork =
      snapshotOf({gameIn(GameState::installed())},
                 {activity(ActivityItem::Scope::store(Store::steam), true)});
  const ViewState appWork = snapshotOf({gameIn(GameState::installed())},
                                       {activity(ActivityItem::Scope::app(), false)});
  const ViewState playingWhileDownloading =
      snapshotOf({gameIn(GameState::playing(Date{10})), gameIn(GameState::downloading(0.1))});

  struct Step {
    const char* what;
    const ViewState* snapshot;  // none: only a poll's refresh
    bool enabled;
    bool onBattery;
    Need need;
    std::vector<What> held;
  };
  // The steps build on each other. A null snapshot means the holder must work from the last one it
  // was given: the download seen on battery holds nothing, and the refresh after plugging in turns
  // that same download into a system lock.
  const std::vector<Step> steps{
      {"nothing going on", &idle, true, false, Need::none, {}},
      {"a game only starting already counts", &starting, true, false, Need::display,
       {What::displayAndSystem}},
      {"play on battery too", &playing, true, true, Need::display, {What::displayAndSystem}},
      {"the same again", &playing, true, true, Need::display, {What::displayAndSystem}},
      {"a download on battery holds nothing", &downloading, true, true, Need::none, {}},
      {"plugged in, seen at the next poll", nullptr, true, false, Need::system, {What::system}},
      {"a game starts beside the download", &playingWhileDownloading, true, false,
       Need::display, {What::displayAndSystem}},
      {"importing", &importing, true, false, Need::system, {What::system}},
      {"a store's work", &storeWork, true, false, Need::system, {What::system}},
      {"finished work", &finishedWork, true, false, Need::none, {}},
      {"the app's own work", &appWork, true, false, Need::none, {}},
      {"play again", &playing, true, false, Need::display, {What::displayAndSystem}},
      {"switched off during play, seen at the next poll", nullptr, false, false, Need::none,
       {}},
      {"switched on again", nullptr, true, false, Need::display, {What::displayAndSystem}},
  };
  // Declared before the world, so the holder is destroyed while the data root still exists.
  TempDataRoot root;
  AwakeWorld world;
  std::vector<std::string> expectedLog;
  Need last = Need::none;
  for (const Step& step : steps) {
    world.enabled = step.enabled;
    world.onBattery = step.onBattery;
    if (step.snapshot)
      world.awake.update(*step.snapshot);
    else
      world.awake.refresh();
    world.awake.settle();
    // An entry is expected only when the need changes. Of the fourteen steps nine do so; going
    // from starting to playing, for example, stays at display and logs nothing.
    if (step.need != last) expectedLog.emplace_back(rawValue(step.need));
    last = step.need;
    EXPECT_EQ(world.awake.current(), step.need) << step.what;
    EXPECT_EQ(world.inhibitor->held(), step.held) << step.what;
    EXPECT_EQ(loggedNeeds(), expectedLog) << step.what;
  }
  const std::vector<std::pair<What, std::string>> reasons{
      {What::displayAndSystem, "A game is running"},
      {What::system, "A game is downloading or being set up"}};
  // Kind and reason are compared as a pair, so a system lock with the play reason would fail too.
  for (const auto& asked : world.inhibitor->asked)
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), asked), reasons.end()) << asked.second;
}

TEST(MachineAwakeTest, PowerIsReadOnlyWhileWorkWouldKeepTheSystemAwake) {
  TempDataRoot root;
  AwakeWorld world;
  // Play needs the display whatever the power source, and an idle library needs nothing, so
  // neither update asks about the battery.
  world.awake.update(snapshotOf({gameIn(GameState::playing(Date{10}))}));
  world.awake.update(snapshotOf({gameIn(GameState::installed())}));
  EXPECT_EQ(world.batteryReads, 0);
  world.awake.update(snapshotOf({gameIn(GameState::downloading(0.5))}));
  // Checked without settle(), so the battery has to be read during the update itself, and just
  // once.
  EXPECT_EQ(world.batteryReads, 1);
}

TEST(MachineAwakeTest, WithoutAnInhibitorTheLevelStillMovesAndAGoneHolderReleases) {
  TempDataRoot root;
  auto inhibitor = std::make_shared<PipeInhibitor>();
  inhibitor->answers = false;
  {
    // The battery callback is left empty. The download below still leads to a system lock, so an
    // empty callback counts as not being on battery.
    MachineAwake awake({.inhibitor = inhibitor, .enabled = [] { return true; }, .onBattery = {}});
    awake.update(snapshotOf({gameIn(GameState::playing(Date{10}))}));
    awake.settle();
    // The need is what the snapshot asks for, not what was granted: it is display although the
    // inhibitor refused the lock.
    EXPECT_EQ(awake.current(), Need::display);
    inhibitor->answers = true;
    awake.update(snapshotOf({gameIn(GameState::downloading(0.5))}));
    awake.settle();
    EXPECT_EQ(inhibitor->held(), std::vector<What>{What::system});
  }
  // The holder went out of scope with its system lock held, and its destruction closed the handle.
  EXPECT_TRUE(inhibitor->held().empty());
}

class MachineAwakeBusTest : public ModelTest {};

TEST_F(MachineAwakeBusTest, LogindLocksFollowTheLevel) {
  PrivateBus bus;
  // Machines where the private bus can't be used skip the test instead of failing it.
  if (auto why = bus.unavailable()) GTEST_SKIP() << *why;
  StandInLogind logind(bus.address());
  ASSERT_TRUE(logind.ready());
  MachineAwake awake({.inhibitor = SleepInhibitor::logind(DBusConnection::openAddress(bus.address())),
                      .enabled = [] { return true; },
                      .onBattery = [] { return false; }});

  awake.update(snapshotOf({gameIn(GameState::starting({}))}));
  awake.settle();
  auto requests = logind.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The display need blocks sleep and idling in a single lock; the system need further down asks
  // for "sleep" alone, so the screen may still go dark.
  EXPECT_EQ(requests[0].what, "sleep:idle");
  EXPECT_EQ(requests[0].mode, "block");
  EXPECT_EQ(requests[0].why, "A game is running");
  EXPECT_FALSE(requests[0].who.empty());
  EXPECT_EQ(logind.held(), 1);

  awake.update(snapshotOf({gameIn(GameState::downloading(0.5))}));
  awake.settle();
  requests = logind.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].what, "sleep");
  // Two requests so far but one lock held: the new lock replaced the first and was not added to
  // it.
  EXPECT_EQ(logind.heldOnceAtMost(1), 1) << "the play lock went before the work lock came";

  awake.update(snapshotOf({gameIn(GameState::installed())}));
  awake.settle();
  EXPECT_EQ(logind.heldOnceAtMost(0), 0);
  // Falling to no need only releases, so the number of requests stays at two.
  EXPECT_EQ(logind.requests().size(), 2u);
}

TEST_F(MachineAwakeBusTest, NoLogindOnTheBusHoldsNothing) {
  PrivateBus bus;
  if (auto why = bus.unavailable()) GTEST_SKIP() << *why;
  auto inhibitor = SleepInhibitor::logind(DBusConnection::openAddress(bus.address()));
  EXPECT_FALSE(inhibitor->take(What::displayAndSystem, "Ombrel", "A game is running"));
  // A null connection still gives an inhibitor object, whose take() returns nothing, so callers
  // need no separate null check.
  EXPECT_FALSE(SleepInhibitor::logind(nullptr)->take(What::system, "Ombrel", "A game is running"));
}

}  // namespace
}  // namespace ombrel::testing
