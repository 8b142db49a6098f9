/*
 * Drives the update controller through a scripted updater, a clock and a main queue that tests
 * move by hand. A test starts the controller, then plays the updater's part by calling its
 * questions and notices directly, such as mayCheck, willShow and aborted. The outcome is read from
 * the badge, the hold on scheduled checks, the stored choices, the event log and the script's
 * counters. Log events pile up across tests, so counts are compared with one taken beforehand.
 */
#include "services/update_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "core/preference_store.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

// Each controller's clock begins here, so expected dates are written as offsets from the start.
const Date startTime{800'000'000};

// The updater as a script: it records what the controller asks of it.
struct ScriptedUpdater final : UpdateFramework {
  // The switches must be set before start to affect it. The counters record requests only; no
  // answer follows by itself, so a test calls the controller when it wants one.
  bool isConfigured = true;
  bool failsToStart = false;
  bool checksAuto = true;
  int userChecks = 0;
  int backgroundChecks = 0;
  int cycleResets = 0;
  std::function<void(bool)> canCheck;
  // Weak, because the controller holds the updater: a strong pointer back would keep both alive
  // for good.
  std::weak_ptr<UpdateFrameworkDelegate> delegate;

  bool configured() const override { return isConfigured; }
  void start(std::weak_ptr<UpdateFrameworkDelegate> to) override {
    // Thrown before the delegate is kept, as from an updater that never came up.
    if (failsToStart) throw std::runtime_error("The updater's folder is missing.");
    delegate = std::move(to);
  }
  void checkForUpdates() override { ++userChecks; }
  void checkInBackground() override { ++backgroundChecks; }
  void resetUpdateCycleAfterDelay() override { ++cycleResets; }
  std::optional<std::string> feedAddress() const override { return "https://127.0.0.1/feed"; }
  bool automaticallyChecks() const override { return checksAuto; }
  void setAutomaticallyChecks(bool on) override { checksAuto = on; }
  bool automaticallyDownloads() const override { return false; }
  void setAutomaticallyDownloads(bool) override {}
  bool allowsAutomaticUpdates() const override { return true; }
  void observeCanCheck(std::function<void(bool)> observer) override {
    canCheck = std::move(observer);
    // The observer hears the current state at once, so canCheck is already true right after a
    // successful start, with no queue to drain.
    canCheck(true);
  }
};

// By default a normal, non-critical update. Its notes parse to one section with the single item
// "Faster starts", which the badge test looks for.
UpdateItem item(std::string version, bool critical = false,
                std::optional<std::string> channel = std::nullopt) {
  return UpdateItem{std::move(version), "<h2>New</h2><ul><li>Faster starts</li></ul>", "html",
                    startTime, critical, std::move(channel)};
}

// The callbacks given to Updates capture this object, so a Controller must not be copied or moved
// once make has run. updates is declared last and is therefore released first, before the values
// those callbacks read.
struct Controller {
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<UpdateChoices> choices = std::make_shared<UpdateChoices>(store);
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
  Date now = startTime;
  bool playing = false;
  bool testVersions = false;
  std::function<void()> testVersionsChanged;
  int feedChecks = 0;
  std::shared_ptr<Updates> updates;

  // Call this before start to choose presentation mode; otherwise start calls it with the default.
  std::shared_ptr<Updates> make(bool presentation = false) {
    Updates::Inputs in;
    in.main = main;
    in.choices = choices;
    in.framework = updater;
    in.clock = [this] { return now; };
    in.runningVersion = "2.0";
    in.feedCheck = [this] { ++feedChecks; };
    in.testVersions = [this] { return testVersions; };
    // The callback is kept so that a test can flip testVersions first and announce the change as a
    // separate step.
    in.watchTestVersions = [this](std::function<void()> changed) {
      testVersionsChanged = std::move(changed);
    };
    in.presentation = presentation;
    updates = std::make_shared<Updates>(std::move(in));
    return updates;
  }
  void start() {
    if (!updates) make();
    updates->start([this] { return playing; });
  }
  // Moves the clock and the main queue on together.
  void wait(double seconds) {
    // The clock moves before the queue, so that a timer firing below sees a time at or past its
    // due moment. The other way round, a hold due at 600 seconds would wake while the clock still
    // showed an earlier time.
    now = now.adding(seconds);
    main->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds)));
    main->drain();
  }
  void setPlaying(bool on) {
    // The value changes before the notice, because the controller asks the play test to learn the
    // new state.
    playing = on;
    updates->playChanged();
  }
  UpdateBadge::Kind kind() const { return updates->badge().kind; }
};

TEST(UpdatesHolds, AScheduledCheckWaitsOutTheStartGraceOnlyAfterARecentCheck) {
  struct Case {
    const char* name;
    std::optional<double> lastCheckAgo;
    bool held;
  };
  // A check one day ago is recent and is held; four days ago or never lets the next one through. A
  // last check two days in the future, as after the clock was set back, counts as recent.
  for (const Case& c : {Case{"yesterday", 86'400, true}, Case{"four days ago", 4 * 86'400, false},
                        Case{"never", std::nullopt, false},
                        Case{"two days ahead", -2 * 86'400, true}}) {
    SCOPED_TRACE(c.name);
    Controller t;
    t.start();
    // Asking two minutes in shows that the grace runs from the start and not from the question:
    // 120 + 479 is 599 seconds, still held, and one more second reaches 600.
    t.wait(120);
    // A negative age puts the last check ahead of now: minus two days ago becomes now plus two
    // days.
    if (c.lastCheckAgo) t.choices->setLastScheduledCheck(t.now.adding(-*c.lastCheckAgo));
    const auto answer = t.updates->mayCheck(UpdateCheckKind::scheduled);
    EXPECT_EQ(answer.has_value(), c.held);
    if (!c.held) {
      EXPECT_EQ(t.choices->lastScheduledCheck(), t.now) << "an allowed check is recorded";
      continue;
    }
    EXPECT_EQ(answer->code, Updates::held);
    EXPECT_EQ(answer->domain, Updates::errorDomain());
    EXPECT_EQ(t.updates->heldCheckDate(), startTime.adding(600));
    t.wait(479);
    EXPECT_EQ(t.updater->backgroundChecks, 0);
    t.wait(1);
    EXPECT_EQ(t.updater->backgroundChecks, 1) << "ten minutes after the start";
    EXPECT_EQ(t.updates->heldCheckDate(), std::nullopt);
  }
}

TEST(UpdatesHolds, UserStartedChecksAreNeverHeldAndAHeldCheckRunsNothingWhenChecksAreOff) {
  Controller t;
  t.start();
  t.choices->setLastScheduledCheck(t.now.adding(-3600));
  // An empty answer means the check may go ahead, even though a scheduled one would be held at
  // this moment.
  EXPECT_EQ(t.updates->mayCheck(UpdateCheckKind::userStarted), std::nullopt);
  EXPECT_EQ(t.updates->mayCheck(UpdateCheckKind::probe), std::nullopt);
  ASSERT_TRUE(t.updates->mayCheck(UpdateCheckKind::scheduled));
  // Automatic checks go off while a check is already held, so the setting has to be read again
  // when the hold wakes.
  t.updater->checksAuto = false;
  t.wait(600);
  EXPECT_EQ(t.updater->backgroundChecks, 0);
  EXPECT_EQ(t.updates->heldCheckDate(), std::nullopt) << "no hold is left behind";
}

TEST(UpdatesHolds, AScheduledCheckDuringPlayRunsAfterPlayOrAfterThePlayGrace) {
  struct Case {
    const char* name;
    double startToPlay;
    double played;
    double lastCheckAgo;
    // Background checks right at the play notice, and once the grace ran out.
    int atNotice;
    int later;
  };
  // Play begins at 700 seconds, past the ten-minute start grace, so only play can hold the check.
  // After 400 seconds of play it runs with the notice; after 120 it waits, unless the last check
  // is long past, as with five days. The final count stays at one, so the held check doesn't run
  // twice.
  for (const Case& c : {Case{"long game", 700, 400, 3600, 1, 1},
                        Case{"two-minute game", 700, 120, 3600, 0, 1},
                        Case{"no recent check", 700, 120, 5 * 86'400, 1, 1}}) {
    SCOPED_TRACE(c.name);
    Controller t;
    t.start();
    t.wait(c.startToPlay);
    t.choices->setLastScheduledCheck(t.now.adding(-c.lastCheckAgo));
    t.setPlaying(true);
    const auto answer = t.updates->mayCheck(UpdateCheckKind::scheduled);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->description, "Ombrel checks for updates away from play.");
    t.wait(c.played);
    t.setPlaying(false);
    EXPECT_EQ(t.updater->backgroundChecks, c.atNotice);
    t.wait(300);
    EXPECT_EQ(t.updater->backgroundChecks, c.later);
  }
}

TEST(UpdatesHolds, AHeldCheckThatWakesDuringPlayWaitsForPlay) {
  Controller t;
  t.start();
  t.choices->setLastScheduledCheck(t.now.adding(-3600));
  ASSERT_TRUE(t.updates->mayCheck(UpdateCheckKind::scheduled));
  t.wait(500);
  t.playing = true;  // no notice yet: the game starts as the hold wakes
  t.wait(100);
  // The hold wakes at 600 seconds and asks the play test itself. Relying on the play notice would
  // start a check in the middle of the game.
  EXPECT_EQ(t.updater->backgroundChecks, 0);
  EXPECT_EQ(t.updates->scheduledCheckHold().kind, Updates::CheckHold::Kind::play);

}

TEST(UpdatesBadge, PlayHidesAnOfferAndBringsItBackButKeepsSkippedAndInstalling) {
  Controller t;
  t.start();
  // False means the updater leaves showing the offer to the app, so it goes to the badge.
  t.updates->willShow(item("2.1"), false);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::ready);
  EXPECT_EQ(t.updates->badge().offered->notes.sections.at(0).items,
            std::vector<std::string>{"Faster starts"});
  // The offer is only hidden, not dropped: the same one returns when play ends, without a new call
  // from the updater.
  t.setPlaying(true);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::none);
  t.setPlaying(false);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::ready);

  t.updates->skipUpdate();
  t.setPlaying(true);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::skipped);

  // An offer handed over during play shows only after it.
  Controller during;
  during.start();
  during.setPlaying(true);
  during.updates->willShow(item("2.1"), false);
  EXPECT_EQ(during.kind(), UpdateBadge::Kind::none);
  during.setPlaying(false);
  EXPECT_EQ(during.kind(), UpdateBadge::Kind::ready);
  // An update the updater shows itself doesn't reach the badge.
  during.updates->willShow(item("2.2"), true);
  // The badge keeps the earlier offer of 2.1 and doesn't take over 2.2.
  EXPECT_EQ(during.updates->badge().offered->version, "2.1");
}

TEST(UpdatesBadge, LaterQuietsAnOfferForADayAndLeavesASkippedBadgeAlone) {
  Controller t;
  t.start();
  t.updates->willShow(item("2.1"), false);
  t.updates->remindLater();
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::later);
  EXPECT_EQ(t.updates->relightDate(), startTime.adding(86'400));
  // One second short of the day the badge is still quiet; the next second lights it again through
  // a timer, with no call from the test.
  t.wait(86'399);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::later);
  t.wait(1);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::ready);

  t.updates->skipUpdate();
  // A reminder can't turn a skip back into a waiting offer: the skipped badge stays.
  t.updates->remindLater();
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::skipped);
  EXPECT_TRUE(t.updates->relightDate()) << "the relight is still set";
}

TEST(UpdatesBadge, SkipActsOnlyOnAnOfferThatMayBeSkipped) {
  struct Case {
    const char* name;
    bool downloaded;
    bool critical;
    UpdateBadge::Kind after;
  };
  // Only an offer that is neither downloaded nor critical can be skipped. For the other two, the
  // badge stays ready and no skipped version is stored.
  for (const Case& c : {Case{"plain", false, false, UpdateBadge::Kind::skipped},
                        Case{"downloaded", true, false, UpdateBadge::Kind::ready},
                        Case{"critical", false, true, UpdateBadge::Kind::ready}}) {
    SCOPED_TRACE(c.name);
    Controller t;
    t.start();
    if (c.downloaded) {
      // installOnQuit hands over an update that is already downloaded, together with the handler
      // that installs it; willShow announces one that isn't downloaded yet.
      t.updates->installOnQuit(item("2.1", c.critical), [] {});
    } else {
      t.updates->willShow(item("2.1", c.critical), false);
    }
    t.updates->skipUpdate();
    EXPECT_EQ(t.kind(), c.after);
    EXPECT_EQ(t.choices->skippedVersion().has_value(), c.after == UpdateBadge::Kind::skipped);
  }
  // Nothing to act on: nothing happens.
  Controller none;
  none.start();
  none.updates->skipUpdate();
  none.updates->remindLater();
  none.updates->installUpdate();
  EXPECT_EQ(none.kind(), UpdateBadge::Kind::none);
}

TEST(UpdatesBadge, InstallRunsTheHandlerOrAsksForACheckAndGivesUpInstallingAfterTenSeconds) {
  Controller t;
  t.start();
  int installs = 0;
  t.updates->installOnQuit(item("2.1"), [&] { ++installs; });
  EXPECT_TRUE(t.updates->isDownloaded());
  // The handler runs inside this call, so the count is right without draining the queue.
  t.updates->installUpdate();
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::installing);
  t.setPlaying(true);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::installing) << "play leaves installing alone";
  t.setPlaying(false);
  // Installing normally ends with the app quitting. If it is still running after 9 + 1 seconds,
  // the badge gives up and shows the offer again, so the player can retry.
  t.wait(9);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::installing);
  t.wait(1);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::ready) << "the waiting offer comes back";

  Controller check;
  check.start();
  // With no offer waiting, installing becomes a check by hand. The queue is drained before the
  // counter is read, since the request may not reach the updater within the call.
  check.updates->installUpdate();
  check.main->drain();
  EXPECT_EQ(check.updater->userChecks, 1);

  Controller stopped;
  stopped.updater->isConfigured = false;
  stopped.start();
  stopped.updates->installUpdate();
  stopped.main->drain();
  EXPECT_EQ(stopped.updater->userChecks, 0);
}

TEST(UpdatesStart, StartsTheUpdaterOnceAndOnlyWhenConfiguredOutsideDemoScenes) {
  Controller t;
  // Stored before the start, and newer than the running 2.0, so the badge shows the skip as soon
  // as the controller starts.
  t.choices->skip("2.5");
  t.start();
  EXPECT_TRUE(t.updates->isRunning());
  EXPECT_TRUE(t.updates->canCheck());
  EXPECT_EQ(t.updates->badge(), UpdateBadge::skipped("2.5"));
  EXPECT_EQ(testing::loggedEvents("updates", "started").back()["feed"], "https://127.0.0.1/feed");
  t.wait(30);
  bool secondPlay = true;
  // A second start replaces the play test but keeps the first launch time. The grace therefore
  // still ends at 600 seconds, not at 630, which is what the later check of the hold's end relies
  // on.
  t.updates->start([&] { return secondPlay; });
  EXPECT_EQ(t.updates->scheduledCheckHold().kind, Updates::CheckHold::Kind::play)
      << "the new play test is used";
  secondPlay = false;
  // The hold applies only after a recent check, so one is recorded before its end is read.
  t.choices->setLastScheduledCheck(t.now);
  EXPECT_EQ(t.updates->scheduledCheckHold().until, startTime.adding(600)) << "launch kept";

  struct Case {
    const char* name;
    bool configured;
    bool fails;
    bool presentation;
  };
  // In each case the updater never runs, and checksAutomatically is false although the script's
  // own setting is on. Only the start that throws is logged as a failure; the other two are
  // expected states.
  for (const Case& c : {Case{"unconfigured", false, false, false},
                        Case{"failing", true, true, false}, Case{"demo", true, false, true}}) {
    SCOPED_TRACE(c.name);
    Controller s;
    s.updater->isConfigured = c.configured;
    s.updater->failsToStart = c.fails;
    s.make(c.presentation);
    const auto failures = testing::loggedEvents("updates", "start.failed").size();
    s.start();
    EXPECT_FALSE(s.updates->isRunning());
    EXPECT_FALSE(s.updates->checksAutomatically());
    EXPECT_EQ(testing::loggedEvents("updates", "start.failed").size(), failures + (c.fails ? 1 : 0));
    // One request serves both the app's updater and the engine feed, and the feed must not depend
    // on the updater running.
    s.updates->checkForUpdates();
    s.main->drain();
    EXPECT_EQ(s.feedChecks, 1) << "the engine feed is still checked";
    EXPECT_EQ(s.updater->userChecks, 0);
  }
}

TEST(UpdatesChannels, TestVersionsWaitInTheBadgeAndTurningThemOffDropsThem) {
  Controller t;
  t.testVersions = true;
  const auto channelsBefore = testing::loggedEvents("updates", "channels").size();
  t.start();
  EXPECT_EQ(testing::loggedEvents("updates", "channels").size(), channelsBefore + 1);
  EXPECT_EQ(t.updater->cycleResets, 0) << "no cycle restarts before the updater runs";
  const UpdateItem test = item("2.1b", false, "test");
  // The updater is told no, yet the offer is kept: the badge turns ready and the release is
  // recorded. A check by hand for the same item goes ahead.
  const auto scheduled = t.updates->shouldProceed(test, UpdateCheckKind::scheduled);
  ASSERT_TRUE(scheduled);
  EXPECT_EQ(scheduled->description, "A test version waits for the player.");
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::ready);
  EXPECT_EQ(t.choices->release()->first, "2.1b");
  EXPECT_EQ(t.updates->shouldProceed(test, UpdateCheckKind::userStarted), std::nullopt);

  t.testVersions = false;
  // The controller learns of the switch only through this notice. It then drops the test offer
  // from the badge, logs the new value and restarts the updater's cycle once.
  t.testVersionsChanged();
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::none);
  const auto cleared = testing::loggedEvents("updates", "test-offer.cleared");
  const auto channels = testing::loggedEvents("updates", "channels");
  ASSERT_FALSE(cleared.empty());
  EXPECT_EQ(channels.back()["test"], false);
  EXPECT_EQ(t.updater->cycleResets, 1);
  t.testVersionsChanged();
  EXPECT_EQ(testing::loggedEvents("updates", "channels").size(), channels.size())
      << "the same value again logs nothing";
  // With test versions off, even a check by hand is refused, so a test item still on its way can't
  // get in.
  const auto off = t.updates->shouldProceed(test, UpdateCheckKind::userStarted);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->code, Updates::testVersion);
}

TEST(UpdatesAnswers, ASkippedVersionIsRefusedOnlyInTheBackgroundAndNeverWhenCritical) {
  Controller t;
  t.start();
  t.choices->skip("2.1");
  // The skip matters only for a background check. A critical update passes it, and so does a check
  // by hand, since the player asked.
  const auto refused = t.updates->shouldProceed(item("2.1"), UpdateCheckKind::scheduled);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, Updates::skippedVersion);
  EXPECT_EQ(refused->description, "The player skipped Ombrel 2.1.");
  EXPECT_EQ(t.updates->shouldProceed(item("2.1", true), UpdateCheckKind::scheduled), std::nullopt);
  EXPECT_EQ(t.updates->shouldProceed(item("2.1"), UpdateCheckKind::userStarted), std::nullopt);
}

// Only the refusal a check by hand can end with is looked up; the others are built as they read.
TEST(UpdatesAnswers, TheRefusalWrittenForThePlayerIsLookedUp) {
  testing::TempDataRoot root;
  // Looked-up texts come back in square brackets, so an expected value without them shows that the
  // text was built directly.
  const auto texts = testing::bracketed();
  struct Case {
    const char* what;
    bool testVersions;
    UpdateItem offered;
    UpdateCheckKind kind;
    std::string expected;
  };
  const Case cases[] = {
      {"test versions off", false, item("2.1b", false, "test"), UpdateCheckKind::userStarted,
       "[Test versions are off for this computer now. Check for updates again to get the newest "
       "normal version.]"},
      {"a test version found in the background", true, item("2.1b", false, "test"),
       UpdateCheckKind::scheduled, "A test version waits for the player."},
      {"a skipped version", false, item("2.1"), UpdateCheckKind::scheduled,
       "The player skipped Ombrel 2.1."},
  };
  for (const Case& c : cases) {
    Controller t;
    t.testVersions = c.testVersions;
    t.start();
    // This skip is set in all the cases but decides only the last: versions are compared as text,
    // so 2.1b isn't covered by it.
    t.choices->skip("2.1");
    const auto refused = t.updates->shouldProceed(c.offered, c.kind);
    ASSERT_TRUE(refused) << c.what;
    EXPECT_EQ(refused->description, c.expected) << c.what;
  }
}

TEST(UpdatesAnswers, TheUpdatersSkipAndAbortsReachTheBadgeAsTheirKindSays) {
  Controller t;
  t.start();
  t.updates->installOnQuit(item("2.1", true), [] {});
  // The choice is not stored as a skip, but the offer is still dropped: the badge empties and the
  // update no longer counts as downloaded.
  t.updates->playerChose(item("2.1", true), UpdateChoice::skip);
  EXPECT_EQ(t.kind(), UpdateBadge::Kind::none) << "a critical update is never skipped";
  EXPECT_EQ(t.choices->skippedVersion(), std::nullopt);
  EXPECT_FALSE(t.updates->isDownloaded());
  t.updates->willShow(item("2.2"), false);
  t.updates->playerChose(item("2.2"), UpdateChoice::skip);
  EXPECT_EQ(t.updates->badge(), UpdateBadge::skipped("2.2"));

  Controller a;
  a.start();
  a.updates->installOnQuit(item("2.1"), [] {});
  a.updates->installUpdate();
  const auto aborts = testing::loggedEvents("updates", "aborted").size();
  // Finding no update and the controller's own hold are normal ends of a check. Neither may
  // disturb an install under way or be logged as an abort.
  a.updates->aborted({"updater", noUpdateFoundCode, "No update."});
  a.updates->aborted({Updates::errorDomain(), Updates::held, "Held."});
  EXPECT_EQ(a.kind(), UpdateBadge::Kind::installing);
  EXPECT_EQ(testing::loggedEvents("updates", "aborted").size(), aborts);
  // Any other error ends the installing state at once, without the ten-second wait. The offer
  // comes back, and the updater's text is kept as the problem to show.
  a.updates->aborted({"updater", 7, "The update archive was changed on its way."});
  EXPECT_EQ(a.kind(), UpdateBadge::Kind::ready);
  EXPECT_EQ(a.updates->problem(), "The update archive was changed on its way.");
  EXPECT_EQ(testing::loggedEvents("updates", "aborted").back()["code"], 7);
}

}  // namespace
}  // namespace ombrel
