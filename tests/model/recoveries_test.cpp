/*
 * Checks what AppModel does when an issue it shows is fixed or dismissed, when work is cancelled
 * or stopped, and when data files were damaged or could not be saved. A test posts an issue with a
 * recovery, or lets a store fail, then calls the model and looks at the calls RecordingTargets
 * wrote down, the issues left in tasks and the retries the runner holds by issue id. The results
 * of background work are awaited with drainUntil(), while Hold and HandTimers let a test decide
 * when work ends and when a timer fires.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "base/brand.h"
#include "base/json_store.h"
#include "core/paths.h"
#include "library/library_collections.h"
#include "library/library_store.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "recording_targets.h"
#include "support/game_builder.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

using Kind = Recovery::Kind;
using Scope = ActivityItem::Scope;
using namespace std::chrono_literals;

// Timers the test fires by hand.
struct HandTimers {
  // Callbacks in the order they were set. Their delays are dropped, so the oldest fires first even
  // if a later one asked for less time.
  std::vector<std::function<void()>> pending;
  // The returned function points at this object, which therefore has to outlive the model that
  // uses it.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> timer() {
    return [this](std::chrono::milliseconds, std::function<void()> fire) {
      pending.push_back(std::move(fire));
    };
  }
  bool fireNext() {
    if (pending.empty()) return false;
    // Moved out and erased before it runs, because the callback may set the next timer. That grows
    // the vector, which could move the function in the middle of its own call.
    auto next = std::move(pending.front());
    pending.erase(pending.begin());
    next();
    return true;
  }
};

// Work that waits until its stop is asked or the test lets it go.
struct Hold {
  std::mutex lock;
  // The _any kind is needed because its wait also takes a stop token and wakes when a stop is
  // asked.
  std::condition_variable_any open;
  bool released = false;
  // Opens for good: released is not set back, so work started on this Hold later ends at once.
  // notify_all is there because several tasks can wait on the same Hold.
  void release() {
    std::scoped_lock guard(lock);
    released = true;
    open.notify_all();
  }
  TaskRunner::Work work() {
    return [this](TaskRunner::Context& context) -> std::optional<TaskRunner::End> {
      std::unique_lock guard(lock);
      // wait() gives back the predicate's value: true once released, false when a stop came first.
      // A release thus ends the work normally, a stop ends it as a cancellation.
      if (!open.wait(guard, context.stop, [this] { return released; })) throw CancellationError();
      return std::nullopt;
    };
  }
};

// The stand-in catalogue's issues, remembering the context of the last one made.
class ContextCatalog final : public IssueCatalog {
 public:
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    // Kept so that tests can check which files and copies the model passed, and not just the text
    // made from them.
    last = context;
    return IssueCatalogStandIn().issue(code, scope, context);
  }
  // Mutable because issue() is const in the interface and still has to remember its context.
  mutable IssueContext last;
};

class RecoveriesTest : public ModelTest {
 protected:
  void SetUp() override {
    // The timer and the catalogue go into setup ahead of makeLive(), while the targets and the
    // library are put on the finished model.
    setup.timer = timers.timer();
    setup.ports.issues = catalog;
    model = makeLive();
    main->drain();
    model->actionTargets = targets;
    model->library.set(GameLibrary({
        gameWith({.id = GameID{"g"}, .installDir = std::filesystem::path("/games/g")}),
        gameWith({.id = GameID{"steam:10"}, .store = Store::steam}),
    }));
  }
  // Held work is let go first, or the wait for works to empty could not succeed. The wait is
  // needed because the tasks use hold through a bare pointer. The model is dropped after that,
  // while hold and the timers still exist.
  void TearDown() override {
    hold.release();
    drainUntil([&] { return model->works.empty(); });
    model.reset();
  }
  // Puts an issue straight into the task center, with no failed work behind it and no retry. A
  // test that wants a retry adds it to the runner's retries under the same id.
  Issue post(const std::string& id, Recovery recovery) {
    Issue issue{.id = id,
                .code = IssueCode::unexpected,
                .scope = Scope::app(),
                .title = "Something went wrong",
                .message = "",
                .recovery = std::move(recovery),
                .log = std::nullopt};
    model->tasks.modify([&](TaskCenter& center) { center.post(issue); });
    return issue;
  }
  bool hasIssue(const std::string& id) const {
    const auto& issues = model->tasks->issues;
    return std::any_of(issues.begin(), issues.end(),
                       [&](const Issue& issue) { return issue.id == id; });
  }
  // A close task of the runner that the test ends with hold.release().
  std::function<std::optional<std::string>(Store)> closesWithTask() {
    // The model can follow the close by the key that runTask() gives. The task stays in works
    // until hold opens, so a test can look at the state in between.
    return [this](Store store) {
      return model->runner().runTask("Closing", Scope::store(store), hold.work());
    };
  }

  HandTimers timers;
  Hold hold;
  std::shared_ptr<ContextCatalog> catalog = std::make_shared<ContextCatalog>();
  std::shared_ptr<RecordingTargets> targets = std::make_shared<RecordingTargets>();
  std::shared_ptr<AppModel> model;
};

struct RecoveryCase {
  const char* name;
  Recovery recovery;
  std::vector<std::string> calls;
};

class RecoverTable : public RecoveriesTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoverTable, RunsTheOperationOfTheRecovery) {
  const RecoveryCase& row = GetParam();
  std::vector<std::string> expected;
  for (std::string call : row.calls) {
    // The table is built before any fixture is set up, so a row can't hold the data root of the
    // running test. It writes "{root}" instead, six characters that are replaced here:
    // "openInFileManager {root}" becomes the same call with the real folder.
    if (const auto at = call.find("{root}"); at != std::string::npos)
      call.replace(at, 6, Paths::dataRoot().string());
    expected.push_back(call);
  }
  // No retry is registered for the issue, so tryAgain falls back to a fresh discovery of games.
  const Issue issue = post("issue@app", row.recovery);
  model->fixIssue(issue.id);
  EXPECT_EQ(targets->calls, expected);
  // The issue leaves even when no operation ran, as in the row for a game that is gone.
  EXPECT_FALSE(hasIssue(issue.id));
}

// These rows run with no store running and with closes that start no task. Restarting therefore
// goes straight to openStore, and quitting a store ends at the closeStore line. The tests further
// down cover a running store and a close that has to be waited for.
INSTANTIATE_TEST_SUITE_P(
    EveryRecovery, RecoverTable,
    ::testing::Values(
        RecoveryCase{"SetUpStore", Recovery::forStore(Kind::setUpStore, Store::steam),
                     {"setUp steam"}},
        RecoveryCase{"OpenStore", Recovery::forStore(Kind::openStore, Store::epic),
                     {"openStore epic"}},
        RecoveryCase{"ShowStore", Recovery::forStore(Kind::showStore, Store::gog),
                     {"bringStoreToFront gog"}},
        RecoveryCase{"ChooseProgram", Recovery::forGame(Kind::chooseProgram, "g"), {"locate g"}},
        RecoveryCase{"QuitStoreWithoutACloseTask",
                     Recovery::forStore(Kind::quitStoreAndRetry, Store::steam),
                     {"closeStore steam"}},
        RecoveryCase{"ShowInFinder", Recovery::forGame(Kind::showInFinder, "g"),
                     {"revealInFinder /games/g"}},
        RecoveryCase{"ShowInFinderOfAGameThatLeft", Recovery::forGame(Kind::showInFinder, "gone"),
                     {}},
        RecoveryCase{"RestartStoreThatIsNotRunning",
                     Recovery::forStore(Kind::restartStore, Store::steam), {"openStore steam"}},
        RecoveryCase{"UseDirectX11", Recovery::forGame(Kind::useDirectX11, "steam:10"),
                     {"useDirectX11 steam:10"}},
        RecoveryCase{"OpenSetting", Recovery::openSettingAt(SettingLink::settings(SettingsRow::storage)),
                     {"showSettings storage"}},
        RecoveryCase{"TryAgainWithoutRetry", Recovery::of(Kind::tryAgain),
                     {"discoverGames fresh"}},
        RecoveryCase{"RepairEngine", Recovery::of(Kind::repairEngine), {"repairEngine"}},
        RecoveryCase{"InstallRosetta", Recovery::of(Kind::installRosetta), {"installRosetta"}},
        RecoveryCase{"OpenStorageSettings", Recovery::of(Kind::openStorageSettings),
                     {"openInFileManager {root}"}},
        RecoveryCase{"DownloadOmbrel", Recovery::of(Kind::downloadOmbrel),
                     {"open " + std::string(Brand::site) + "/download/"}},
        RecoveryCase{"QuitAllWithNothingRunning", Recovery::of(Kind::quitAllAndRetry), {}},
        RecoveryCase{"MoveToApplications", Recovery::of(Kind::moveToApplications),
                     {"moveToApplications"}},
        RecoveryCase{"OpenSoftwareUpdate", Recovery::of(Kind::openSoftwareUpdate), {}},
        RecoveryCase{"None", Recovery::of(Kind::none), {}}),
    [](const ::testing::TestParamInfo<RecoveryCase>& test) { return std::string(test.param.name); });

TEST_F(RecoveriesTest, FixingTakesTheRetryOutAndRunsIt) {
  int retried = 0;
  const Issue issue = post("issue@app", Recovery::of(Kind::tryAgain));
  model->runner().retries[issue.id] = [&] { ++retried; };
  model->fixIssue(issue.id);
  EXPECT_EQ(retried, 1);
  // A registered retry takes the place of the discovery that tryAgain starts without one. It is
  // also taken out of the map, so fixing the same issue id again can't run it a second time.
  EXPECT_TRUE(targets->calls.empty());
  EXPECT_FALSE(model->runner().retries.contains(issue.id));
  EXPECT_FALSE(hasIssue(issue.id));
}

TEST_F(RecoveriesTest, FixingAnUnknownIssueOrInDemoModeDoesNothing) {
  const Issue issue = post("issue@app", Recovery::of(Kind::repairEngine));
  model->fixIssue("other@app");
  model->isDemo = true;
  // This id does exist, so it is demo mode alone that keeps repairEngine from being called. The
  // call before used an id that matches no issue.
  model->fixIssue(issue.id);
  model->resolveIssue(issue.id);
  EXPECT_TRUE(targets->calls.empty());
  EXPECT_TRUE(hasIssue(issue.id));
}

// Unlike the recoveries in the table, this one leaves the issue in place, and the retry is neither
// run nor taken out. The issue's id travels with the call as its last word, so the installation
// knows which issue it is for.
TEST_F(RecoveriesTest, InstallingAComponentKeepsTheIssueAndNamesIt) {
  int retried = 0;
  const Issue issue = post("windowsFilesMissing@game:g", Recovery::installComponentFor("g", "vcrun"));
  model->runner().retries[issue.id] = [&] { ++retried; };
  model->fixIssue(issue.id);
  EXPECT_EQ(targets->calls,
            (std::vector<std::string>{"installComponent vcrun g windowsFilesMissing@game:g"}));
  EXPECT_TRUE(hasIssue(issue.id));
  EXPECT_TRUE(model->runner().retries.contains(issue.id));
  EXPECT_EQ(retried, 0);
}

TEST_F(RecoveriesTest, RestartRecoveriesWaitWhileAGameOfTheStorePlays) {
  Processes::Snapshot playing = running("steam:10", {4242});
  // The wait takes both: the store's client runs and so does one of its games. With the client
  // alone, as in the next test, the restart goes ahead.
  playing.clients.insert(Store::steam);
  model->running.set(playing);
  const Issue restart = post("restart@store:steam", Recovery::forStore(Kind::restartStore, Store::steam));
  // Switching to DirectX 11 waits as well, because "steam:10" belongs to the store that is in use.
  // Both issues stay, so their cards can be pressed again once the game has ended.
  const Issue dx11 = post("dx11@game:steam:10", Recovery::forGame(Kind::useDirectX11, "steam:10"));
  model->fixIssue(restart.id);
  model->fixIssue(dx11.id);
  EXPECT_TRUE(targets->calls.empty());
  EXPECT_TRUE(hasIssue(restart.id));
  EXPECT_TRUE(hasIssue(dx11.id));
  // Pressing the card logs nothing; a restart asked directly says it waits.
  EXPECT_TRUE(loggedEvents("model", "store.restart-waits").empty());
  model->restartStore(Store::steam);
  const auto waits = loggedEvents("model", "store.restart-waits");
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0]["store"], "steam");
  EXPECT_TRUE(targets->calls.empty());
  EXPECT_FALSE(model->canRestart(Store::steam));
  // The wait is per store: a game playing in Steam doesn't hold up a restart of Battle.net.
  EXPECT_TRUE(model->canRestart(Store::battlenet));
}

TEST_F(RecoveriesTest, RestartOpensTheStoreAgainOnlyAfterItsCloseEndedWell) {
  Processes::Snapshot clients;
  clients.clients.insert(Store::steam);
  model->running.set(clients);
  targets->closeAnswer = closesWithTask();
  model->restartStore(Store::steam);
  // The close task is still held here, so an openStore line at this point would mean that the
  // store was opened before it had closed. It has to come as the second call, after the release.
  EXPECT_EQ(targets->calls, (std::vector<std::string>{"closeStore steam"}));
  hold.release();
  ASSERT_TRUE(drainUntil([&] { return targets->calls.size() == 2; }));
  EXPECT_EQ(targets->calls.back(), "openStore steam");
}

TEST_F(RecoveriesTest, QuitAndRetryRunsTheRetryAfterTheCloseOnly) {
  int retried = 0;
  targets->closeAnswer = closesWithTask();
  const Issue issue = post("busy@store:steam", Recovery::forStore(Kind::quitStoreAndRetry, Store::steam));
  model->runner().retries[issue.id] = [&] { ++retried; };
  model->fixIssue(issue.id);
  // Delivers what is queued so far, so that a retry queued too early would show up in the count.
  main->drain();
  EXPECT_EQ(retried, 0);
  hold.release();
  ASSERT_TRUE(drainUntil([&] { return retried == 1; }));
}

TEST_F(RecoveriesTest, QuitAllClosesRunningAndSetUpStoresInCaseOrderThenRetries) {
  int retried = 0;
  Processes::Snapshot clients;
  clients.clients.insert(Store::steam);
  model->running.set(clients);
  // Steam is closed because it runs, the other two because they are set up. The closes come as
  // battlenet, steam, epic, whichever of the two sets a store was found in.
  model->bottleReady.set({Store::battlenet, Store::epic});
  std::optional<std::string> lastKey;
  targets->closeAnswer = [&](Store store) -> std::optional<std::string> {
    // Epic's close starts no task; the retry follows the last close that did.
    if (store == Store::epic) return std::nullopt;
    lastKey = model->runner().runTask("Closing", Scope::store(store), hold.work());
    return lastKey;
  };
  model->recover(Recovery::of(Kind::quitAllAndRetry), [&] { ++retried; });
  // The closes don't wait for one another: all three lines are there while the tasks of the first
  // two are still held.
  EXPECT_EQ(targets->calls, (std::vector<std::string>{"closeStore battlenet", "closeStore steam",
                                                      "closeStore epic"}));
  EXPECT_EQ(retried, 0);
  hold.release();
  ASSERT_TRUE(drainUntil([&] { return retried == 1; }));
  ASSERT_TRUE(drainUntil([&] { return model->works.empty(); }));

  // A close that fails keeps the retry from running. Ending work re-reads which bottles are
  // ready, so the stores are set up again.
  targets->calls.clear();
  model->bottleReady.set({Store::battlenet});
  std::vector<std::string> keys;
  targets->closeAnswer = [&](Store store) -> std::optional<std::string> {
    // Battle.net closes well and Steam, the last in order, fails. One good close is therefore not
    // enough to let the retry run.
    const bool fails = store == Store::steam;
    auto key = model->runner().runTask(
        "Closing", Scope::store(store),
        [fails](TaskRunner::Context&) -> std::optional<TaskRunner::End> {
          if (fails) throw OmbrelError("Steam would not close.", IssueCode::unexpected);
          return std::nullopt;
        });
    if (key) keys.push_back(*key);
    return key;
  };
  model->recover(Recovery::of(Kind::quitAllAndRetry), [&] { ++retried; });
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_TRUE(drainUntil([&] { return model->works.empty(); }));
  // A retry that was queued by mistake gets its chance to run here, before the count is checked.
  // It must still be the 1 from the first part.
  main->drain();
  EXPECT_EQ(retried, 1);

  // With nothing to close the retry runs at once.
  model->running.set({});
  model->bottleReady.set({});
  // There is no drain before the check, so the retry has to run inside recover() itself and bring
  // the count from 1 to 2.
  model->recover(Recovery::of(Kind::quitAllAndRetry), [&] { ++retried; });
  EXPECT_EQ(retried, 2);
}

TEST_F(RecoveriesTest, DismissingDropsTheIssueAndItsRetry) {
  const Issue issue = post("issue@app", Recovery::of(Kind::tryAgain));
  // What the retry does is of no interest here; the test looks at whether it is still in the map.
  model->runner().retries[issue.id] = [] {};
  model->isDemo = true;
  model->dismissIssue(issue.id);
  EXPECT_TRUE(hasIssue(issue.id));
  model->isDemo = false;
  model->dismissIssue(issue.id);
  EXPECT_FALSE(hasIssue(issue.id));
  EXPECT_TRUE(model->runner().retries.empty());
}

TEST_F(RecoveriesTest, CancellingWorkLeavesNoIssueAndTheFeedKeyStopsTheFeed) {
  // This key is no task of the runner's but is handed on to stopFeedWork(). The unknown key after
  // it must pass without leaving an issue.
  model->cancelWork("feed:engine");
  EXPECT_EQ(targets->calls, (std::vector<std::string>{"stopFeedWork"}));
  model->cancelWork("app#404");

  TaskRunner::Options cancellable;
  cancellable.cancellable = true;
  const auto key = model->runner().runTask("Export", Scope::app(), hold.work(), cancellable);
  ASSERT_TRUE(key);
  model->isDemo = true;
  // Ignored in demo mode, so the task is still in works. The same call outside it asks for the
  // stop, which ends the wait on hold and makes the work throw CancellationError. Such an end is
  // no failure: it leaves no activity, no issue and no "task.failed" event.
  model->cancelTask(*key);
  model->isDemo = false;
  EXPECT_TRUE(model->works.contains(*key));
  model->cancelTask(*key);
  ASSERT_TRUE(drainUntil([&] { return model->works.empty(); }));
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_TRUE(loggedEvents("model", "task.failed").empty());
}

TEST_F(RecoveriesTest, StopAllWorkAnswersWhenTheTasksEndedWithoutBlocking) {
  // Nothing releases hold before the checks, so these two tasks can end only through the stop that
  // stopAllWork() asks for.
  const auto first = model->runner().runTask("Export", Scope::app(), hold.work());
  const auto second = model->runner().runTask("Install", Scope::game("g"), hold.work());
  ASSERT_TRUE(first && second);
  std::optional<bool> answer;
  model->stopAllWork(15s, [&](bool all) { answer = all; });
  // The call returned at once; the answer comes from a later poll.
  EXPECT_FALSE(answer);
  ASSERT_TRUE(drainUntil([&] { return model->works.empty(); }));
  // A poll that still finds work may set another timer, so timers are fired until an answer comes.
  // When none is pending the loop ends and the check below fails, where waiting on would hang the
  // test.
  while (!answer && timers.fireNext()) {
  }
  EXPECT_EQ(answer, true);
}

TEST_F(RecoveriesTest, StopAllWorkGivesUpOnceTheContinuousClockPassedItsLimit) {
  std::atomic<bool> letGo = false;
  // Doesn't look at its stop, so it outlasts stopAllWork() and ends when letGo is set.
  const auto key = model->runner().runTask("Stubborn", Scope::app(), [&](TaskRunner::Context&) {
    while (!letGo) std::this_thread::sleep_for(1ms);
    return std::optional<TaskRunner::End>{};
  });
  std::optional<bool> answer;
  model->stopAllWork(15s, [&](bool all) { answer = all; });
  // A late timer: the machine's clock already passed the limit at the first poll.
  continuous += 16s;
  // One poll is enough: 16 seconds have passed against a limit of 15, so the answer is false
  // although the task still runs.
  ASSERT_TRUE(timers.fireNext());
  EXPECT_EQ(answer, false);
  // The work reads letGo by reference, so it has to end before the test returns and the variable
  // is gone.
  letGo = true;
  ASSERT_TRUE(drainUntil([&] { return !model->works.contains(*key); }));
}

class DataFileIssuesTest : public RecoveriesTest {
 protected:
  // The order of the two fields matters: state has to exist before the override takes it. Both are
  // made with the fixture, ahead of SetUp(), so the model starts with this state in place and
  // recoveries noted by other tests don't show up here.
  std::shared_ptr<JSONStoreState> state = std::make_shared<JSONStoreState>();
  Shared<JSONStoreState>::Override shared_{JSONStoreState::sharedHolder().override(state)};
};

TEST_F(DataFileIssuesTest, LostFilesNameTheAppsOwnFilesWithTheirCopies) {
  // notes.json is not one of the app's own files and is left out. Both library.json files are
  // listed by name, but the second has no copy, so the map holds one entry: the first one's copy,
  // joined to its folder as "/d/library-unreadable-1.json".
  const auto issue = model->lostFilesIssue({{"/d/library.json", "library-unreadable-1.json"},
                                            {"/d/other/library.json", std::nullopt},
                                            {"/d/notes.json", "notes-unreadable-1.json"}});
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->id, "restoredFromBackup-lost@app");
  EXPECT_EQ(issue->code, IssueCode::restoredFromBackup);
  EXPECT_EQ(catalog->last.lostFiles, (std::vector<std::string>{"library.json", "library.json"}));
  EXPECT_EQ(catalog->last.lostCopies,
            (std::map<std::string, std::string>{{"library.json", "/d/library-unreadable-1.json"}}));
  // With no file of the app's own among the lost ones there is nothing to tell, and no issue is
  // made.
  EXPECT_FALSE(model->lostFilesIssue({{"/d/notes.json", std::nullopt}}));
}

TEST_F(DataFileIssuesTest, DamagedLibraryFileBecomesTheRestoredIssueAndALostOneTheLostIssue) {
  const std::filesystem::path library = root / "library.json";
  {
    // The unnamed stream closes at the end of its statement, so the text is written out before
    // load() reads the file.
    std::ofstream(library) << "{ damaged";
    std::ofstream(root / "library.json.bak") << "{\"games\":[]}";
  }
  // The .bak beside the file can be read, so load() gives a value and the file counts as restored.
  // settings.json has no backup, so it gives nothing and counts as lost.
  EXPECT_TRUE(JSONStore(library, state).load());
  const std::filesystem::path settings = root / "settings.json";
  std::ofstream(settings) << "not json";
  EXPECT_FALSE(JSONStore(settings, state).load());

  model->announceStoreRecoveries();
  EXPECT_TRUE(hasIssue("restoredFromBackup@app"));
  EXPECT_TRUE(hasIssue("restoredFromBackup-lost@app"));
  // Told once: the next poll has nothing new.
  model->tasks.modify([](TaskCenter& center) { center.issues.clear(); });
  model->announceStoreRecoveries();
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(DataFileIssuesTest, ADamagedLibraryWithoutABackupSaysItStartedFreshAndWhereTheFileIs) {
  // Apart from the model's own library.json, which its start-up work reads meanwhile.
  const std::filesystem::path library = root / "elsewhere/library.json";
  // Opening an output stream creates a file but not the folder it belongs in.
  std::filesystem::create_directories(library.parent_path());
  std::ofstream(library) << "{ damaged";
  EXPECT_FALSE(JSONStore(library, state).load());
  model->announceStoreRecoveries();

  const auto& issues = model->tasks->issues;
  const auto lost = std::find_if(issues.begin(), issues.end(), [](const Issue& issue) {
    return issue.id == "restoredFromBackup-lost@app";
  });
  // An ASSERT, because lost is dereferenced further down and must not be the end of the list. The
  // next one guards at(), which throws when the key is missing.
  ASSERT_NE(lost, issues.end());
  ASSERT_TRUE(catalog->last.lostCopies.contains("library.json"));
  const std::string copy = catalog->last.lostCopies.at("library.json");
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(lost->title, "Ombrel couldn’t read your library");
  EXPECT_EQ(lost->message,
            "The saved file was damaged and had no backup, so Ombrel started it fresh. The "
            "damaged file is kept in the data folder as " +
                copy +
                ". Games you added yourself couldn’t be read back from it, so add them again.");
  EXPECT_EQ(lost->message.find("backup was"), std::string::npos);
}

TEST(DataFileTexts, EachWayAFileWasDamagedIsToldInWholeSentences) {
  // restored, lost and copies go into the context as they are; title and message are what the
  // catalogue has to make of them. The name is printed when a check fails, to tell the rows apart.
  struct Case {
    const char* name;
    std::vector<std::string> restored;
    std::vector<std::string> lost;
    std::map<std::string, std::string> copies;
    std::string title;
    std::string message;
  };
  // A lost file with an entry in copies was started fresh, one without was left untouched. In the
  // third row settings.json has a copy and playtime.json has none, so the message tells both. The
  // names come in a fixed order: the first row passes settings before library, yet its title says
  // "library and settings".
  for (const Case& c : std::vector<Case>{
           {"restored",
            {"settings.json", "library.json"},
            {},
            {},
            "Ombrel restored your library and settings from a backup",
            "The saved files were damaged, so Ombrel used their backups from an earlier session. "
            "Your latest changes may be missing."},
           {"one left unread",
            {},
            {"collections.json"},
            {},
            "Ombrel couldn’t read your favorites and collections",
            "The saved file couldn’t be opened, so Ombrel left it untouched and won’t save over "
            "it. Changes you make now won’t be kept."},
           {"one fresh, one unread",
            {},
            {"settings.json", "playtime.json"},
            {{"settings.json", "/d/settings-unreadable-1.json"}},
            "Ombrel couldn’t read your settings and play time",
            "Ombrel started your settings fresh and kept the damaged file in the data folder as "
            "/d/settings-unreadable-1.json. Your play time couldn’t be opened, so Ombrel left it "
            "untouched and won’t save over it. Changes to it won’t be kept."},
       }) {
    IssueContext context;
    context.restoredFiles = c.restored;
    context.lostFiles = c.lost;
    context.lostCopies = c.copies;
    const Issue issue =
        IssueCatalogStandIn().issue(IssueCode::restoredFromBackup, std::nullopt, context);
    EXPECT_EQ(issue.title, c.title) << c.name;
    EXPECT_EQ(issue.message, c.message) << c.name;
  }
}

class SaveFailuresTest : public RecoveriesTest {
 protected:
  // Fails the replacement of the file at `url` with failWith while it is not 0.
  JSONStore::Seams failing(const std::filesystem::path& url) {
    return {.now = {},
            .failStep = [this, url](JSONStore::FileStep step, const std::filesystem::path& path) {
              // Gives an error number for the rename step of this one path and 0, which lets the
              // step go on, for all else. The number is read when the step runs, so a test can
              // change it while the stores are in use.
              return step == JSONStore::FileStep::rename && path == url ? failWith.load() : 0;
            }};
  }
  // The pointer leads into the model's own list, so it holds until the issues change next. Null
  // means that no such issue is shown.
  const Issue* issue(const std::string& id) const {
    for (const Issue& shown : model->tasks->issues)
      if (shown.id == id) return &shown;
    return nullptr;
  }

  // Both stores read this one value, so setting it to 0 lets both save again without being
  // rebuilt. ENOSPC is what brings in the sentence about an almost full computer.
  std::atomic<int> failWith{ENOSPC};
};

TEST_F(SaveFailuresTest, TheLibraryAndTheCollectionsKeepAFailedChangeAndSayItWasntSaved) {
  // Apart from the model's own library.json, which its start-up work may write meanwhile.
  const std::filesystem::path libraryURL = root / "elsewhere/library.json";
  std::filesystem::create_directories(libraryURL.parent_path());
  const std::filesystem::path collectionsURL = root / "collections.json";
  // The library saves after an interval; one millisecond keeps the wait for the failed save short.
  auto library = std::make_shared<LibraryStore>(
      libraryURL, LibraryStore::Options{.interval = std::chrono::milliseconds(1),
                                        .seams = failing(libraryURL)});
  auto collections = std::make_shared<LibraryCollections>(
      JSONStore(collectionsURL, JSONStoreState::shared(), failing(collectionsURL)));
  // The overrides last until the end of the test and put these two stores in place of the shared
  // ones, which is how the model comes to report their failures.
  const auto useLibrary = LibraryStore::sharedHolder().override(library);
  const auto useCollections = LibraryCollections::sharedHolder().override(collections);

  collections->setFavorite("g", true);
  library->update([](LibraryFile& file) {
    file.entries.push_back(LibraryEntry{.id = GameID{"g"}, .title = "G", .bottle = BottleID::games()});
  });
  // The library's save runs later, so its failure has to be awaited. The collections get no wait
  // of their own: their failed save must be known by the time the issues are announced.
  ASSERT_TRUE(drainUntil([&] { return library->hasFailedSave(); }));
  model->announceStoreRecoveries();

  struct Case {
    std::string id;
    std::string title;
    std::string message;
  };
  // Begins with a space because it is joined to the sentence that each message starts with.
  const std::string full = " Your computer is almost full. Free some space, then try again.";
  const std::vector<Case> cases{
      {"save-library@app", "Your library changes weren’t saved",
       "Ombrel keeps them and saves them as soon as it can." + full},
      {"save-collections@app", "Your favorites and collections weren’t saved",
       "The change lasts until Ombrel quits." + full}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Issue* shown = issue(c.id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title, c.title);
    EXPECT_EQ(shown->message, c.message);
    EXPECT_EQ(shown->scope, Scope::app());
    EXPECT_EQ(shown->recovery.kind, Recovery::Kind::tryAgain);
  }
  // Nothing is lost meanwhile.
  EXPECT_EQ(library->load().entries.size(), 1u);
  EXPECT_TRUE(collections->isFavorite("g"));
  // Announcing again while the same saves are still failing must not add a second issue for them.
  const std::size_t issues = model->tasks->issues.size();
  model->announceStoreRecoveries();
  EXPECT_EQ(model->tasks->issues.size(), issues);

  // Trying again while the disk is still full says so again.
  model->fixIssue("save-collections@app");
  // The retry ran into the same error, since failWith is still ENOSPC. Fixing takes the issue out,
  // so finding it here means that it was posted anew.
  EXPECT_NE(issue("save-collections@app"), nullptr);

  failWith = 0;
  // The retries now meet a failWith of 0 and can replace the files. The library does so in the
  // background, which is why its result is awaited before the next announcement.
  for (const Case& c : cases) model->fixIssue(c.id);
  ASSERT_TRUE(drainUntil([&] { return !library->hasFailedSave(); }));
  model->announceStoreRecoveries();
  for (const Case& c : cases) EXPECT_EQ(issue(c.id), nullptr) << c.id;
  EXPECT_FALSE(model->runner().retries.contains("save-library@app"));
  // New stores on the same paths read what is on disk, so these two checks prove that the changes
  // were written and not just kept in memory.
  EXPECT_EQ(LibraryCollections(JSONStore(collectionsURL)).favorites(),
            std::vector<std::string>{"g"});
  EXPECT_EQ(LibraryStore(libraryURL).load().entries.size(), 1u);
}

}  // namespace
}  // namespace ombrel::testing
