/*
 * Checks the debug-logging plan, which switches logging on for a limited number of sessions, and
 * the facts the model probes from the system: proxy detection and the browser for a sign-in. The
 * plan lives both in the model and in a file, and the tests compare the two along with the setting
 * and the logged events. Time comes from the fixture's `now`, which tests move by hand. The probe
 * tests hold answers back on other threads to fix the order in which they arrive.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "bottles/battlenet_china.h"
#include "core/paths.h"
#include "model_fixture.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Kind = DebugLoggingPlan::SessionKind;

// With the setting off, reconcile drops a plan; with it on, an existing plan is kept as it is and
// a missing one becomes the crashes preset with 3 sessions from now.
TEST(DebugLoggingPlanRules, ReconcileAfterSessionAndCounts) {
  const Date now{1000};
  const auto plan = DebugLoggingPlan::make(DebugPreset::graphics, 2, Date{5});
  EXPECT_EQ(DebugLoggingPlan::reconcile(plan, false, now), std::nullopt);
  EXPECT_EQ(DebugLoggingPlan::reconcile(std::nullopt, true, now),
            DebugLoggingPlan::make(DebugPreset::crashes, 3, now));
  EXPECT_EQ(DebugLoggingPlan::reconcile(plan, true, now), plan);
  EXPECT_EQ(plan.afterSession()->sessionsLeft, 1);
  EXPECT_EQ(plan.afterSession()->afterSession(), std::nullopt);
  // A count of 0 is raised to 1, so a plan covers at least one session.
  EXPECT_EQ(DebugLoggingPlan::make(DebugPreset::store, 0, now).sessionsLeft, 1);
  struct Case {
    DebugPreset preset;
    Kind kind;
    bool counts;
  };
  // A game session counts under the three presets; a store session is refused by graphics and
  // accepted by store.
  for (const Case& c : std::vector<Case>{{DebugPreset::crashes, Kind::game, true},
                                         {DebugPreset::graphics, Kind::store, false},
                                         {DebugPreset::store, Kind::store, true},
                                         {DebugPreset::store, Kind::game, true}}) {
    EXPECT_EQ(DebugLoggingPlan::make(c.preset, 3, now).counts(c.kind), c.counts);
  }
}

class DebugPlan : public testing::ModelTest {
 protected:
  // Lets the first scan finish, so that it doesn't mix with the steps of the test.
  std::shared_ptr<AppModel> settled() {
    auto model = makeLive();
    drainUntil([&] { return !model->scanning; });
    return model;
  }
};

TEST_F(DebugPlan, AStoredPlanIsReconciledAtStart) {
  // No model has started yet, so the folders the plan is saved into have to be made here.
  Paths::createFolders();
  DebugLoggingPlan::save(DebugLoggingPlan::make(DebugPreset::store, 2, now));
  auto model = settled();
  // The setting is off by default, so the stored plan has nothing to belong to: it goes from the
  // model and from disk.
  EXPECT_FALSE(model->debugPlan.get());
  EXPECT_FALSE(fs::exists(DebugLoggingPlan::file()));
}

TEST_F(DebugPlan, ChoosingAPresetTurnsTheSettingOnAndTheSameOneChangesNothing) {
  auto model = settled();
  model->setDebugPreset(DebugPreset::graphics);
  EXPECT_TRUE(model->settings().debugLogging);
  ASSERT_TRUE(model->debugPlan.get());
  EXPECT_EQ(model->debugPlan.get()->preset, DebugPreset::graphics);
  model->debugSessionEnded(Kind::game, std::nullopt);
  const auto counted = model->debugPlan.get();
  // Moves the clock so that a plan made anew would carry another start date and differ from the
  // counted one. It would also be back at three sessions.
  now = now.adding(60);
  model->setDebugPreset(DebugPreset::graphics);
  EXPECT_EQ(model->debugPlan.get(), counted);
  model->setDebugPreset(std::nullopt);
  EXPECT_FALSE(model->settings().debugLogging);
  EXPECT_FALSE(fs::exists(DebugLoggingPlan::file()));
  // Switching off by hand logs no such event; it marks the end by the last session, as a later
  // test shows.
  EXPECT_TRUE(testing::loggedEvents("model", "debug-logging.off").empty());
}

TEST_F(DebugPlan, AFileThatCantBeRemovedIsLoggedAndTheModelKeepsItsPlan) {
  auto model = settled();
  model->setDebugPreset(DebugPreset::graphics);
  ASSERT_TRUE(fs::exists(DebugLoggingPlan::file()));
  // Something that isn't a plan file stands in its place: the removal fails.
  fs::remove(DebugLoggingPlan::file());
  // The inner folder matters: a plain remove would delete an empty directory but fails on one that
  // holds something.
  fs::create_directories(DebugLoggingPlan::file() / "held");
  model->setDebugPreset(std::nullopt);
  // The failed removal isn't rolled back into the model: the plan in memory is gone and the
  // setting is off, though the path still exists.
  EXPECT_FALSE(model->debugPlan.get()) << "the plan stays as set";
  EXPECT_FALSE(model->settings().debugLogging);
  const auto failed = testing::loggedEvents("state", "debug-logging.save-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_FALSE(failed[0]["error"].get<std::string>().empty());
  fs::remove_all(DebugLoggingPlan::file());
}

// The call compares the running clients with those it saw the time before, so each round needs one
// call with clients and one without. Under graphics the count stays 3; under store two ended
// clients take it from 3 to 1.
TEST_F(DebugPlan, StoreSessionsCountOnlyWithTheStorePreset) {
  auto model = settled();
  model->setDebugPreset(DebugPreset::graphics);
  Processes::Snapshot clients;
  clients.clients = {Store::steam, Store::battlenet};
  model->running.set(clients);
  model->countEndedStoreSessions();
  model->running.set(Processes::Snapshot{});
  model->countEndedStoreSessions();
  EXPECT_EQ(model->debugPlan.get()->sessionsLeft, 3);

  model->setDebugPreset(DebugPreset::store);
  model->running.set(clients);
  model->countEndedStoreSessions();
  model->running.set(Processes::Snapshot{});
  model->countEndedStoreSessions();
  // Two clients that stop in one cycle are two sessions.
  EXPECT_EQ(model->debugPlan.get()->sessionsLeft, 1);
}

TEST_F(DebugPlan, AGameStartedBeforeThePlanDoesNotCount) {
  auto model = settled();
  model->setDebugPreset(DebugPreset::crashes);
  // One second before the plan's start isn't counted; a start at the very same moment, two lines
  // below, is.
  model->debugSessionEnded(Kind::game, now.adding(-1));
  EXPECT_EQ(model->debugPlan.get()->sessionsLeft, 3);
  model->debugSessionEnded(Kind::game, now);
  EXPECT_EQ(model->debugPlan.get()->sessionsLeft, 2);
}

TEST_F(DebugPlan, TheLastSessionEndsThePlanAndTurnsTheSettingOff) {
  auto model = settled();
  model->setDebugPreset(DebugPreset::store);
  // Without a start time a session counts, so three of them use up the plan.
  for (int i = 0; i < 3; ++i) model->debugSessionEnded(Kind::game, std::nullopt);
  EXPECT_FALSE(model->debugPlan.get());
  EXPECT_FALSE(model->settings().debugLogging);
  EXPECT_FALSE(Preferences::load().debugLogging);
  const auto off = testing::loggedEvents("model", "debug-logging.off");
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0]["preset"], "store");
}

// The bottles' environments read the stored plan: its preset while it lasts, none once its
// sessions are spent (a game started before the plan, by the model's clock, never counts).
TEST_F(DebugPlan, TheStoredPlanReachesTheBottlesUntilItEnds) {
  // Puts the service that reads the saved plan in place, so the checks follow the file's content
  // and not the model's copy.
  auto scope = DebugLoggingPlanService::sharedHolder().override(
      std::make_shared<const StoredDebugLoggingPlan>());
  auto model = settled();
  EXPECT_EQ(DebugLoggingPlanService::shared()->activePreset(), std::nullopt);
  model->setDebugPreset(DebugPreset::graphics);
  EXPECT_EQ(DebugLoggingPlanService::shared()->activePreset(), DebugPreset::graphics);
  // This one began before the plan and leaves 3. The next two bring it to 1, where the preset
  // still holds, and the one at +120 ends it.
  model->debugSessionEnded(Kind::game, now.adding(-1));
  for (int i = 0; i < 2; ++i) model->debugSessionEnded(Kind::game, now.adding(60));
  EXPECT_EQ(DebugLoggingPlanService::shared()->activePreset(), DebugPreset::graphics);
  model->debugSessionEnded(Kind::game, now.adding(120));
  EXPECT_EQ(DebugLoggingPlanService::shared()->activePreset(), std::nullopt);
  EXPECT_FALSE(model->settings().debugLogging);
}

// Probes that return only when the test lets each one go.
class HeldProbe final : public MacFactsProbe {
 public:
  MacFacts probe() override {
    std::unique_lock guard(lock_);
    // The call's number picks its answer and its release. A call beyond the prepared answers makes
    // at() throw.
    const int mine = started_++;
    changed_.notify_all();
    // Waiting gives up the lock, so further probes can start meanwhile. A number released
    // beforehand passes straight through.
    changed_.wait(guard, [&] { return released_.contains(mine); });
    return MacFacts{.findsProxy = answers_.at(static_cast<std::size_t>(mine)), .mic = {}};
  }
  // Takes no lock, so it has to be called before the probe is handed to the model.
  void answer(std::vector<bool> answers) { answers_ = std::move(answers); }
  void release(int probe) {
    std::scoped_lock guard(lock_);
    released_.insert(probe);
    changed_.notify_all();
  }
  bool waitStarted(int count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return started_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int started_ = 0;
  std::set<int> released_;
  std::vector<bool> answers_;
};

TEST_F(DebugPlan, OnlyTheLatestFactsProbeIsApplied) {
  auto probe = std::make_shared<HeldProbe>();
  probe->answer({false, false, true});
  // Probe 0 belongs to the model's start and is let go in advance; probes 1 and 2 are the ones
  // whose order is reversed.
  probe->release(0);
  setup.ports.macFacts = probe;
  auto model = settled();
  ASSERT_TRUE(drainUntil([&] { return probe->waitStarted(1); }));
  // Six seconds, because an unforced refresh within five seconds of the last one is dropped.
  now = now.adding(6);
  model->refreshMacFacts(false);
  ASSERT_TRUE(probe->waitStarted(2));
  now = now.adding(6);
  model->refreshMacFacts(false);
  ASSERT_TRUE(probe->waitStarted(3));
  probe->release(2);
  ASSERT_TRUE(drainUntil([&] { return model->macFindsProxy.get(); }));
  // The older probe comes back last and would say no proxy is found.
  probe->release(1);
  // Its answer has come and gone.
  rest(*model);
  EXPECT_TRUE(model->macFindsProxy.get());
}

TEST_F(DebugPlan, NonForcedProbesWithinFiveSecondsStartOne) {
  auto probe = std::make_shared<HeldProbe>();
  probe->answer({false, false, false});
  // Released in advance, so that no probe is left waiting when the test ends.
  probe->release(0);
  probe->release(1);
  probe->release(2);
  setup.ports.macFacts = probe;
  auto model = settled();
  const Date checked = model->macFactsCheckedAt;
  now = now.adding(3);
  model->refreshMacFacts(false);
  // Three seconds after the check the unforced call leaves the time untouched; the forced one goes
  // through regardless.
  EXPECT_EQ(model->macFactsCheckedAt, checked);
  model->refreshMacFacts(true);
  EXPECT_EQ(model->macFactsCheckedAt, now);
}

TEST_F(DebugPlan, ProxyDetectionFollowsTheSystemUnlessSwitchedOn) {
  auto model = settled();
  int notices = 0;
  model->onChange([&] { ++notices; });
  model->setProxyAutoDetect(false, Store::steam);
  // Switching off what is already off changes nothing and must not notify.
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(model->proxyAutoDetect(Store::steam));
  model->setProxyAutoDetect(true, Store::steam);
  EXPECT_TRUE(model->proxyAutoDetect(Store::steam));
  EXPECT_FALSE(model->proxyAutoDetect(Store::battlenet));
  model->macFindsProxy.set(true);
  // Battle.net wasn't switched on, yet follows the proxy that the system now reports.
  EXPECT_TRUE(model->proxyAutoDetect(Store::battlenet));
}

// The host browsers the sign-in of the mainland-China Battle.net can use: only Firefox.
class FirefoxOnly final : public HostBrowsers {
 public:
  std::optional<std::vector<std::string>> command(ChinaSignInBrowser browser) const override {
    if (browser != ChinaSignInBrowser::firefox) return std::nullopt;
    return std::vector<std::string>{"/usr/bin/firefox"};
  }
};

TEST_F(DebugPlan, TheStartLooksForTheChinaSignInBrowser) {
  // In place before makeLive(), because the search begins with the model's start.
  auto browsers = HostBrowsers::sharedHolder().override(std::make_shared<const FirefoxOnly>());
  auto model = makeLive();
  EXPECT_TRUE(drainUntil([&] { return model->chinaSignInBrowser.get().has_value(); }));
  EXPECT_EQ(model->chinaSignInBrowser.get(), ChinaSignInBrowser::firefox);
}

}  // namespace
}  // namespace ombrel
