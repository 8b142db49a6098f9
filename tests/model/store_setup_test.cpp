/*
 * Drives the store side of the app model: setting up, opening, installing, coming to the front and
 * waiting for a start. StoreWorld supplies steps that record what was asked, the fixture puts them
 * into a live model, and ManualTimers holds the model's timers until a test fires them. A typical
 * test asks the model to act, drains the main queue until the task has ended, then compares the
 * recorded calls with the model's activities, issues and store sets. The steps run on task threads
 * while the test's thread looks on, so records are locked and tasks must end before what they
 * point to goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bottles/bottle.h"
#include "engine/authenticode_installer.h"
#include "model/store_setup_work.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creates the client's program at the path the app expects inside the bottle, holding only the two
// letters a Windows executable begins with. It doesn't mark the bottle ready; callers do that
// themselves.
void writeClient(Store store) {
  const fs::path client = Bottle(store).prefix() / store::clientPath(store);
  fs::create_directories(client.parent_path());
  writeFile(client, "MZ");
}

// The store's outside world: the bottle and client are real files in the test's data root,
// what would run Wine only records that it was asked, in order.
struct StoreWorld {
  // Guards the records that the steps write from task threads. pinned and holdInstaller are read
  // without it and are atomic for that reason.
  std::mutex lock;
  // The _any variant is needed because only it can wait with a stop token, which lets a held
  // installer be cancelled.
  std::condition_variable_any changed;
  std::vector<std::string> calls;
  // Process ids in the order the model tried to bring them forward, including those that had no
  // window.
  std::vector<pid_t> activated;
  // The ids for which activateWindow answers true. With this left empty every attempt fails and
  // the model goes on to its next candidate.
  std::set<pid_t> windowed;
  std::vector<pid_t> tablePIDs;
  std::atomic<bool> pinned = true;
  std::atomic<bool> holdInstaller = false;
  std::optional<OmbrelError> startFails;
  // Ids of the games the client was asked about, and whether to install them.
  std::vector<std::pair<std::optional<std::string>, bool>> starts;

  void note(const std::string& call) {
    std::scoped_lock guard(lock);
    calls.push_back(call);
    changed.notify_all();
  }
  // Hands out a copy, so a test can compare it while a task may still be adding calls.
  std::vector<std::string> seen() {
    std::scoped_lock guard(lock);
    return calls;
  }
  void letInstallerGo() {
    holdInstaller = false;
    // Taking the lock between clearing the flag and notifying closes a gap: the waiting installer
    // either sees the cleared flag when it checks, or is already asleep when the notification
    // comes. Without it the wake-up could fall between its check and its sleep and be lost.
    std::scoped_lock guard(lock);
    changed.notify_all();
  }

  // Starts from the live steps and replaces the ones below. The replacements capture this object
  // by pointer, so it has to outlive any task that uses them.
  StoreSteps steps() {
    StoreSteps steps = StoreSteps::live();
    steps.installerCanBeVerified = [this](Store) { return pinned.load(); };
    steps.prepareBottle = [this](Store store, const fs::path&, const Preferences&,
                                 const ProgressCallback&, std::stop_token) {
      note("prepare " + std::string(rawValue(store)));
      // Really marks the bottle on disk, so whatever looks at the files afterwards finds it ready.
      Bottle(store).markReady();
    };
    steps.installClient = [this](Store store, const fs::path&, const Preferences&,
                                 const StoreClient::Progress& progress,
                                 const StoreClient::WaitingForPlayer& waiting,
                                 std::stop_token stop) {
      note("install " + std::string(rawValue(store)));
      progress("Downloading " + store::title(store), std::nullopt);
      if (holdInstaller) {
        waiting(true);
        std::unique_lock guard(lock);
        // This wait returns the predicate's value, so false means a stop was requested while the
        // installer was still held. Throwing ends the step as a cancellation, before any client
        // file is written.
        if (!changed.wait(guard, stop, [this] { return !holdInstaller.load(); }))
          throw CancellationError();
        // Unlocked first, so that the callback into the set-up runs without this lock held.
        guard.unlock();
        waiting(false);
      }
      writeClient(store);
    };
    steps.startClient = [this](Store store, const fs::path&, const Preferences&, const GameLibrary&,
                               const Game* game, bool install, const ProgressCallback&,
                               std::stop_token) {
      // note takes the lock itself and std::mutex can't be locked twice by one thread, so it is
      // called before the guarded block below.
      note("start " + std::string(rawValue(store)));
      {
        std::scoped_lock guard(lock);
        starts.emplace_back(game ? std::optional(game->id.rawValue) : std::nullopt, install);
      }
      // Thrown only after the call was recorded, so a failed start still appears in calls and
      // starts.
      if (startFails) throw *startFails;
    };
    steps.stopBottle = [this](Store store, const fs::path&, const Preferences&, std::stop_token) {
      note("stop " + std::string(rawValue(store)));
    };
    steps.activateWindow = [this](pid_t pid) {
      std::scoped_lock guard(lock);
      activated.push_back(pid);
      return windowed.contains(pid);
    };
    // Gives the same list whichever program or bottle is asked about; a test sets it for the one
    // store it looks at.
    steps.pids = [this](std::string_view, const BottleID&) {
      std::scoped_lock guard(lock);
      return tablePIDs;
    };
    return steps;
  }
};

// Timers the test fires by hand.
struct ManualTimers {
  std::vector<std::function<void()>> pending;
  void fireAll() {
    // The list is moved out before anything runs, because a fired callback may ask for a new
    // timer. That one lands in pending and waits for the next fireAll, so one call moves a
    // repeating watch on by exactly one round.
    auto due = std::move(pending);
    pending.clear();
    for (auto& fire : due) fire();
  }
};

class StoreSetUpTest : public ModelTest {
 protected:
  void SetUp() override {
    // Set before the model is made from setup. The delay is dropped: time passes only when a test
    // changes now and fires the timers.
    setup.timer = [this](std::chrono::milliseconds, std::function<void()> fire) {
      timers.pending.push_back(std::move(fire));
    };
    model = makeLive();
    // Lets work queued while the model was being made run before the steps are swapped.
    main->drain();
    model->storeSteps = world.steps();
    // One tebibyte free (2 to the power of 40 bytes) and, below, an engine that counts as
    // unpacked, so that neither holds up a set-up. The test about disk space puts in a smaller
    // machine.
    model->runner().readiness = std::make_shared<Readiness>(
        ombrel::testing::roomyMachine(std::int64_t{1} << 40), root.path(), "26.5");
    model->runner().engineFacts = [] {
      return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
    };
  }
  void TearDown() override {
    // A test that stopped early may have left an installer waiting. It is let go first so that its
    // task can finish, and the model goes while the world its steps point into still exists.
    world.letInstallerGo();
    model.reset();
  }

  // False both when there is no key, as after a refused set-up, and when the task doesn't end in
  // time. It says nothing about success: a failed task has ended too.
  bool ended(const std::optional<std::string>& key) {
    return key && drainUntil([&] { return !model->runner().isRunning(*key); });
  }
  // The pointer leads into the model's own list and holds only until that list changes, so tests
  // look the row up again after draining. Null means that no row has this key.
  const ActivityItem* activity(const std::string& key) const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.id == key) return &item;
    return nullptr;
  }
  // Keeps the order of the issue list, so comparing the whole vector also rules out issues a test
  // didn't expect.
  std::vector<std::string> issueCodes() const {
    std::vector<std::string> codes;
    for (const Issue& issue : model->tasks->issues) codes.emplace_back(rawValue(issue.code));
    return codes;
  }
  // Puts a store in the finished state without a set-up task. The files come first, because
  // checkStoreFiles is what lets the model notice them.
  void readyStore(Store store) {
    Bottle(store).markReady();
    writeClient(store);
    model->checkStoreFiles(now);
  }

  // Declared ahead of the model, and so destroyed after it: members go in reverse order.
  StoreWorld world;
  ManualTimers timers;
  std::shared_ptr<AppModel> model;
};

TEST_F(StoreSetUpTest, AnInstallerNothingVouchesForIsRefusedBeforeAnyDownload) {
  world.pinned = false;
  EXPECT_EQ(model->setUp(Store::epic, std::nullopt), std::nullopt);
  // Asked a second time to see that refusals don't pile up: both are logged, two events in all,
  // but only one issue is listed.
  EXPECT_EQ(model->setUp(Store::epic, std::nullopt), std::nullopt);
  main->drain();

  EXPECT_TRUE(world.seen().empty());
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_EQ(issueCodes(), std::vector<std::string>{"installerSignerUnknown"});
  EXPECT_EQ(model->tasks->issues.front().scope, ActivityItem::Scope::store(Store::epic));
  const auto refused = loggedEvents("model", "setup.refused");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0]["store"], "epic");
  EXPECT_EQ(refused[0]["why"], "installer-signer-not-pinned");
  EXPECT_TRUE(model->setUpNeedsUnverifiedInstaller(Store::epic, false));
  EXPECT_FALSE(model->setUpNeedsUnverifiedInstaller(Store::epic, true));
}

// Calls the work directly, past the check that setUp makes, as if the pin had been withdrawn
// between the press and the task's start.
TEST_F(StoreSetUpTest, TheWorkRefusesAgainWhenThePinIsGoneByThen) {
  world.pinned = false;
  TaskRunner::Context context{
      .key = "store:epic#1",
      .model = model,
      .stop = {},
      .settings = {},
      .progress = [](const std::optional<std::string>&, std::optional<double>) {},
      .engineFolder = root / "runtimes/ombrel-9.0"};
  try {
    // The fourth argument, the function that gives the running processes, is left empty since the
    // refusal comes before it matters.
    storeSetUpWork(Store::epic, GameLibrary{}, world.steps(), {}, context);
    ADD_FAILURE() << "the set-up went on without a pinned installer";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::installerSignerUnknown);
  }
  EXPECT_TRUE(world.seen().empty());
}

// A new bottle needs room of its own: with too little free space the set-up ends with its
// issue before any work; a store whose bottle exists needs none.
TEST_F(StoreSetUpTest, TheSpaceANewBottleNeedsIsCheckedBeforeAnyWork) {
  model->runner().readiness = std::make_shared<Readiness>(
      ombrel::testing::roomyMachine(1'000'000'000), root.path(), "26.5");
  struct Case {
    bool bottleReady;
    std::vector<std::string> issues;
    std::vector<std::string> calls;
  };
  // Without a bottle the set-up stops with lowDiskInstall and no step is called. With one, the
  // same small disk is enough: prepare is skipped, and install and start follow.
  for (const Case& c :
       {Case{false, {"lowDiskInstall"}, {}}, Case{true, {}, {"install steam", "start steam"}}}) {
    fs::remove_all(Bottle(Store::steam).prefix());
    if (c.bottleReady) Bottle(Store::steam).markReady();
    // Clears the rows and issues of the case before, which would otherwise be counted again.
    model->tasks.set(TaskCenter{});
    // A fresh record for each case. The task's steps point into it, so ended below must be waited
    // for before the loop body is left.
    StoreWorld fresh;
    model->storeSteps = fresh.steps();
    const auto key = model->setUp(Store::steam, std::nullopt);
    // Unlike a missing pin, which gives no key at all, a lack of space is found inside the task,
    // so there is a key and a task to wait for.
    ASSERT_TRUE(ended(key));
    EXPECT_EQ(issueCodes(), c.issues) << "bottle ready: " << c.bottleReady;
    EXPECT_EQ(fresh.seen(), c.calls) << "bottle ready: " << c.bottleReady;
  }
}

TEST_F(StoreSetUpTest, AClientAlreadyInItsBottleIsOnlyOpenedEvenWithoutAPin) {
  world.pinned = false;
  // Written straight to disk without checkStoreFiles, so the model hasn't been told. The set-up
  // must find the client by itself, or the missing pin would refuse it.
  writeClient(Store::epic);
  Bottle(Store::epic).markReady();
  const auto key = model->setUp(Store::epic, std::nullopt);
  ASSERT_TRUE(key);
  // rfind from position 0 tests for a prefix; what follows the # is left open.
  EXPECT_EQ(key->rfind("store:epic#", 0), 0u);
  ASSERT_TRUE(ended(key));

  EXPECT_EQ(world.seen(), std::vector<std::string>{"start epic"});
  EXPECT_TRUE(model->storesStarting->contains(Store::epic));
  const ActivityItem* row = activity(*key);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->finished);
  EXPECT_EQ(row->title, "Epic Games Store is ready");
  EXPECT_EQ(row->action, ActivityAction::showStore(Store::epic));
}

TEST_F(StoreSetUpTest, ASetUpMakesTheBottleInstallsTheClientAndOpensIt) {
  // Keeps the task inside the installer step, so the row can be looked at while the set-up is
  // under way.
  world.holdInstaller = true;
  bool followed = false;
  const auto key = model->setUp(Store::steam, std::nullopt, [&] { followed = true; });
  ASSERT_TRUE(key);
  {
    const ActivityItem* row = activity(*key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, "Setting up Steam");
    EXPECT_EQ(row->kind, ActivityItem::Kind::storeSetup);
    EXPECT_TRUE(row->cancellable);
  }
  // While the installer's window waits for the player, the row offers to show it.
  ASSERT_TRUE(drainUntil([&] {
    const ActivityItem* row = activity(*key);
    return row && row->action == ActivityAction::showInstaller(Store::steam);
  }));
  world.letInstallerGo();
  ASSERT_TRUE(ended(key));
  // ended returns once the runner no longer counts the task as running. One more drain runs what
  // is still queued for the main thread before followed is read.
  main->drain();

  EXPECT_EQ(world.seen(),
            (std::vector<std::string>{"prepare steam", "install steam", "start steam"}));
  const ActivityItem* row = activity(*key);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->title, "Steam is ready");
  EXPECT_EQ(row->action, ActivityAction::showStore(Store::steam));
  EXPECT_TRUE(model->bottleReady->contains(Store::steam));
  EXPECT_TRUE(model->clientReady->contains(Store::steam));
  EXPECT_TRUE(model->storesStarting->contains(Store::steam));
  EXPECT_TRUE(followed);
}

TEST_F(StoreSetUpTest, AFailedSetUpKeepsItsRetryAndSkipsTheFollowUp) {
  readyStore(Store::steam);
  // The bottle and client are ready, so the failure comes in the last step, when the client is
  // opened.
  world.startFails = OmbrelError("The client didn’t start.", IssueCode::downloadFailed);
  bool followed = false;
  const auto key = model->setUp(Store::steam, std::nullopt, [&] { followed = true; });
  ASSERT_TRUE(ended(key));
  // Drained before looking, so that a follow-up queued by mistake would have run and been caught.
  main->drain();

  EXPECT_FALSE(followed);
  ASSERT_EQ(issueCodes(), std::vector<std::string>{"downloadFailed"});
  // The retry is filed under the issue's own id, which ties it to the issue on show.
  EXPECT_TRUE(model->runner().retries.contains(model->tasks->issues.front().id));
  // A start that failed must not count as under way, or the store would look as if it were
  // opening.
  EXPECT_FALSE(model->storesStarting->contains(Store::steam));
}

// With the model gone nobody will see the client: the bottle is stopped when its client runs.
TEST_F(StoreSetUpTest, WithTheModelGoneTheSetUpLeavesTheBottleQuiet) {
  struct Case {
    bool clientRuns;
    std::vector<std::string> calls;
  };
  for (const Case& c :
       {Case{true, {"install steam", "stop steam"}}, Case{false, {"install steam"}}}) {
    // Removes the client that the case before installed; with it in place the install step would
    // be left out and the calls would differ.
    fs::remove_all(Bottle(Store::steam).prefix());
    Bottle(Store::steam).markReady();
    StoreWorld gone;
    // An empty weak pointer is what the work finds when the model has gone away during the set-up.
    std::weak_ptr<AppModel> none;
    TaskRunner::Context context{
        .key = "store:steam#1",
        .model = none,
        .stop = {},
        .settings = {},
        .progress = [](const std::optional<std::string>&, std::optional<double>) {},
        .engineFolder = root / "runtimes/ombrel-9.0"};
    Processes::Snapshot shown;
    if (c.clientRuns) shown.clients.insert(Store::steam);
    // The client is never started in either case. A stop is asked for only when the process
    // snapshot shows the client running, and the work ends with its normal title both times.
    const TaskRunner::End end = storeSetUpWork(
        Store::steam, GameLibrary{}, gone.steps(), [&](const GameLibrary&) { return shown; },
        context);
    EXPECT_EQ(gone.seen(), c.calls) << "client runs: " << c.clientRuns;
    EXPECT_EQ(end.title, "Steam is ready");
    EXPECT_EQ(end.action, ActivityAction::open(Store::steam));
  }
}

// What one press moves a game to, by where it stands.
TEST_F(StoreSetUpTest, AdvanceTakesTheGameOneStep) {
  readyStore(Store::steam);
  const Game ready = gameWith({.id = GameID{"ready"},
                               .bottle = BottleID(Store::steam),
                               .store = Store::steam,
                               .state = InstallState::notInstalled()});
  const Game unset = gameWith({.id = GameID{"unset"},
                               .title = "Diablo",
                               .bottle = BottleID(Store::battlenet),
                               .store = Store::battlenet,
                               .state = InstallState::notInstalled()});
  const Game missing =
      gameWith({.id = GameID{"missing"},
                .bottle = BottleID(Store::steam),
                .store = Store::steam,
                .state = InstallState::missing(HostPath::inBottle("drive_c/gone"))});
  const Game playing =
      gameWith({.id = GameID{"playing"}, .bottle = BottleID(Store::steam), .store = Store::steam});
  // The four games stand for the cases: store not set up, ready to install, files missing, and
  // running with a process of its own.
  model->library.set(GameLibrary({ready, unset, missing, playing}));
  model->running.set(running("playing", {4242}));

  struct Case {
    Game game;
    std::optional<std::string> title;
  };
  // An empty title means that the press must add no row. Rows of earlier cases stay in the list,
  // so the count is compared with the one taken just before.
  for (const Case& c : {Case{unset, "Setting up Battle.net"}, Case{ready, "Installing ready"},
                        Case{missing, std::nullopt}, Case{playing, std::nullopt}}) {
    const std::size_t before = model->tasks->activities.size();
    model->advance(c.game);
    const auto& rows = model->tasks->activities;
    if (!c.title) {
      EXPECT_EQ(rows.size(), before) << c.game.id.rawValue;
      continue;
    }
    ASSERT_EQ(rows.size(), before + 1) << c.game.id.rawValue;
    EXPECT_EQ(rows.back().title, *c.title);
  }
  // A game with work of its own running is busy: a second press starts nothing.
  const std::size_t before = model->tasks->activities.size();
  model->advance(ready);
  // An id the library doesn't know is passed over without a row.
  model->advance(std::string("unknown"));
  EXPECT_EQ(model->tasks->activities.size(), before);
  // Walks a copy, because cancelling can change the list being walked. The wait below then lets
  // the tasks end before the fixture is taken down.
  for (const ActivityItem& row : std::vector<ActivityItem>(model->tasks->activities))
    model->runner().cancel(row.id);
  drainUntil([&] { return model->runner().runningCount() == 0; });
}

// Pressing Play on a game whose store isn't set up sets the store up; once it is, the next
// press starts the game rather than setting up again.
TEST_F(StoreSetUpTest, OnceTheStoreIsSetUpTheGameIsNextToPlay) {
  const Game game = gameWith({.id = GameID{"portal"},
                              .bottle = BottleID(Store::steam),
                              .store = Store::steam,
                              .steamAppID = 400});
  model->library.set(GameLibrary({game}));
  EXPECT_EQ(model->action(game).kind, AppModel::ActionKind::setUp);
  model->advance(std::string("portal"));
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  ASSERT_TRUE(ended(model->tasks->activities.front().id));
  main->drain();
  // A date far in the future clears away the finished set-up row, so the action is judged without
  // it and the empty list at the end means that the second press added nothing.
  model->tasks.modify([](TaskCenter& tasks) { tasks.prune(Date{1e12}); });

  EXPECT_EQ(model->action(game).kind, AppModel::ActionKind::play);
  const std::vector<std::string> before = world.seen();
  // Setting the store up again would add a call and a row; starting the game does neither here.
  model->advance(game);
  EXPECT_EQ(world.seen(), before);
  EXPECT_TRUE(model->tasks->activities.empty());
}

TEST_F(StoreSetUpTest, AnInstallGoesThroughTheStoreClient) {
  readyStore(Store::steam);
  const Game game = gameWith({.id = GameID{"portal"},
                              .title = "Portal",
                              .bottle = BottleID(Store::steam),
                              .store = Store::steam,
                              .state = InstallState::notInstalled(),
                              .steamAppID = 400});
  model->library.set(GameLibrary({game}));
  model->install(game, false);
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  const std::string key = model->tasks->activities.front().id;
  // The key begins with the game's id and not the store's, so this work counts as the game's own.
  EXPECT_EQ(key.rfind("game:portal#", 0), 0u);
  EXPECT_EQ(model->tasks->activities.front().title, "Installing Portal");
  ASSERT_TRUE(ended(key));

  ASSERT_EQ(world.starts.size(), 1u);
  // The client is started for this very game with the install flag set; a plain opening passes no
  // game and false.
  EXPECT_EQ(world.starts[0], std::make_pair(std::optional<std::string>("portal"), true));
  const ActivityItem* row = activity(key);
  ASSERT_NE(row, nullptr);
  // The task ends when the client has been started with the request, so the title speaks of a
  // handover and not of a finished install.
  EXPECT_EQ(row->title, "Steam has the download");
  EXPECT_EQ(row->action, ActivityAction::showStore(Store::steam));
  EXPECT_TRUE(model->storesStarting->contains(Store::steam));
}

TEST_F(StoreSetUpTest, AFailedInstallBecomesItsIssueWithARetry) {
  readyStore(Store::steam);
  // The install task fails in the same step as a set-up would, and here too must leave an issue
  // with its retry.
  world.startFails = OmbrelError("Steam didn’t start.", IssueCode::downloadFailed);
  const Game game = gameWith({.id = GameID{"portal"},
                              .bottle = BottleID(Store::steam),
                              .store = Store::steam,
                              .state = InstallState::notInstalled()});
  model->library.set(GameLibrary({game}));
  model->install(game, false);
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  ASSERT_TRUE(ended(model->tasks->activities.front().id));
  ASSERT_EQ(issueCodes(), std::vector<std::string>{"downloadFailed"});
  EXPECT_TRUE(model->runner().retries.contains(model->tasks->issues.front().id));
}

TEST_F(StoreSetUpTest, AnInstallNoticeIsShownFirstAndConfirmingItInstalls) {
  readyStore(Store::steam);
  TuningProfile profile;
  profile.id = "portal";
  profile.installNotice =
      TuningProfile::Notice{"Before you install", "Pick DirectX 11.", "Install"};
  const Game game = gameWith({.id = GameID{"portal"},
                              .bottle = BottleID(Store::steam),
                              .store = Store::steam,
                              .profile = profile,
                              .state = InstallState::notInstalled()});
  model->library.set(GameLibrary({game}));
  // With false the notice is only put on show and nothing starts. Passing true, as below, means
  // that it was already accepted.
  model->install(game, false);
  EXPECT_TRUE(model->tasks->activities.empty());
  ASSERT_TRUE(model->installNotice.get());
  EXPECT_EQ(*model->installNotice.get(),
            (InstallNotice{"portal", "Before you install", "Pick DirectX 11.", "Install"}));

  // Cleared by hand because this test calls install directly and doesn't go through
  // confirmInstallNotice.
  model->installNotice.set(std::nullopt);
  model->install(game, true);
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  ASSERT_TRUE(ended(model->tasks->activities.front().id));
  EXPECT_EQ(world.starts.size(), 1u);
}

// Cancel forgets the notice; confirming installs once, and a game that left the library
// meanwhile is only forgotten.
TEST_F(StoreSetUpTest, TheInstallNoticeIsDismissedOrConfirmedOnce) {
  readyStore(Store::steam);
  TuningProfile profile;
  profile.id = "portal";
  profile.installNotice =
      TuningProfile::Notice{"Before you install", "Pick DirectX 11.", "Install"};
  const Game game = gameWith({.id = GameID{"portal"},
                              .bottle = BottleID(Store::steam),
                              .store = Store::steam,
                              .profile = profile,
                              .state = InstallState::notInstalled()});
  struct Case {
    const char* name;
    bool confirm;
    bool gameLeaves;
    std::size_t installs;
  };
  for (const Case& c : {Case{"cancel", false, false, 0}, Case{"confirm", true, false, 1},
                        Case{"confirm after the game left", true, true, 0}}) {
    // One model serves all cases, so rows and starts are compared as differences from these
    // counts.
    const std::size_t activities = model->tasks->activities.size();
    const std::size_t starts = world.starts.size();
    // Put back each time, since a case may have emptied the library.
    model->library.set(GameLibrary({game}));
    model->install(game, false);
    ASSERT_TRUE(model->installNotice.get()) << c.name;
    // The game leaves between the notice and the press, so confirming has to look it up again and
    // finds nothing to install.
    if (c.gameLeaves) model->library.set(GameLibrary(std::vector<Game>{}));
    if (c.confirm) {
      model->confirmInstallNotice();
      // A second press finds no notice and installs nothing more.
      model->confirmInstallNotice();
    } else {
      model->dismissInstallNotice();
    }
    EXPECT_FALSE(model->installNotice.get()) << c.name;
    ASSERT_EQ(model->tasks->activities.size() - activities, c.installs) << c.name;
    if (c.installs > 0) {
      // Waited for so that no install is still running when the next case begins; a game with work
      // under way is busy and starts nothing.
      ASSERT_TRUE(ended(model->tasks->activities.back().id)) << c.name;
      EXPECT_EQ(world.starts.size() - starts, c.installs) << c.name;
    }
  }
}

TEST_F(StoreSetUpTest, NothingIsInstalledForAGameWithoutStoreOrFiles) {
  readyStore(Store::steam);
  // The first game has no store to ask, the second has one but its files are missing.
  for (const Game& game : {gameWith({.id = GameID{"own"}, .state = InstallState::notInstalled()}),
                           gameWith({.id = GameID{"gone"},
                           .bottle = BottleID(Store::steam),
                           .store = Store::steam,
                           .state = InstallState::missing(HostPath::inBottle("drive_c/Games"))})}) {
    // True rules out the notice as the reason why no row appears.
    model->install(game, true);
    EXPECT_TRUE(model->tasks->activities.empty()) << game.id.rawValue;
  }
}

// Opening a store: its running client comes to the front, a ready one opens in a task, one
// that isn't set up is set up.
TEST_F(StoreSetUpTest, OpeningAStoreDependsOnWhereItsClientStands) {
  Processes::Snapshot withClient;
  withClient.clients.insert(Store::steam);
  // Process 10 has the right name but sits in another store's bottle, so it is passed over.
  // Process 11 matches despite its capital letter but has no window, so the model goes on to 12,
  // which does.
  withClient.programs = {{.pid = 10, .exe = "steam.exe", .bottle = BottleID(Store::epic)},
                         {.pid = 11, .exe = "Steam.exe", .bottle = BottleID(Store::steam)},
                         {.pid = 12, .exe = "steam.exe", .bottle = BottleID(Store::steam)}};
  world.windowed = {12};
  model->running.set(withClient);
  EXPECT_TRUE(model->openStore(Store::steam));
  EXPECT_EQ(world.activated, (std::vector<pid_t>{11, 12}));
  EXPECT_TRUE(model->tasks->activities.empty());

  // With no client running and its files in place, opening now needs a task.
  model->running.set(Processes::Snapshot{});
  readyStore(Store::steam);
  EXPECT_TRUE(model->openStore(Store::steam));
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  const std::string key = model->tasks->activities.front().id;
  EXPECT_EQ(model->tasks->activities.front().title, "Opening Steam");
  ASSERT_TRUE(ended(key));
  EXPECT_EQ(world.seen(), std::vector<std::string>{"start steam"});
  // No game and no install: the client is only opened.
  EXPECT_EQ(world.starts.back(), std::make_pair(std::optional<std::string>(), false));
  EXPECT_TRUE(model->storesStarting->contains(Store::steam));

  EXPECT_TRUE(model->openStore(Store::battlenet));
  EXPECT_EQ(model->tasks->activities.back().title, "Setting up Battle.net");
  // Only the title matters here, so the set-up is called off and waited for.
  model->runner().cancel(model->tasks->activities.back().id);
  drainUntil([&] { return model->runner().runningCount() == 0; });
}

// The titles and steps of the store tasks are sentences the player reads in the activity
// list, so each comes through the localiser whole, the store's or game's name in its place.
TEST_F(StoreSetUpTest, TheStoreTasksSpeakThePlayersLanguage) {
  // While this lives, text from the localiser comes back in brackets. A single pair around the
  // sentence, with the name inside, shows that it was translated whole and not put together from
  // pieces.
  const auto bracketed = testing::bracketed();
  // The client's start waits until the row shows the step that led to it.
  std::mutex held;
  std::condition_variable_any go;
  bool released = false;
  StoreSteps heldSteps = world.steps();
  // The original step is copied into start before the new one replaces it, so the wrapper doesn't
  // call itself. A stop also ends the wait and goes on to the original step. The lock, condition
  // and flag are captured by reference, so the tasks must end before this test returns.
  heldSteps.startClient = [&, start = heldSteps.startClient](
                              Store store, const fs::path& folder, const Preferences& settings,
                              const GameLibrary& library, const Game* game, bool install,
                              const ProgressCallback& progress, std::stop_token stop) {
    {
      std::unique_lock guard(held);
      go.wait(guard, stop, [&] { return released; });
    }
    start(store, folder, settings, library, game, install, progress, stop);
  };
  model->storeSteps = heldSteps;
  auto release = [&] {
    std::scoped_lock guard(held);
    released = true;
    go.notify_all();
  };
  auto step = [&](const std::string& key) -> std::optional<std::string> {
    const ActivityItem* row = activity(key);
    return row ? row->detail : std::nullopt;
  };

  // A set-up that ends by opening the client.
  Bottle(Store::steam).markReady();
  // The bottle is ready but holds no client, so the set-up goes through the installer before the
  // held start.
  const std::optional<std::string> setUp = model->setUp(Store::steam, std::nullopt);
  ASSERT_TRUE(setUp);
  EXPECT_EQ(activity(*setUp)->title, "[Setting up Steam]");
  EXPECT_TRUE(drainUntil([&] { return step(*setUp) == "[Opening Steam]"; }));
  release();
  ASSERT_TRUE(ended(setUp));

  // An install through the client.
  {
    // The gate is still open from the set-up; shutting it again holds the install's start too, so
    // that its step can be seen.
    std::scoped_lock guard(held);
    released = false;
  }
  readyStore(Store::steam);
  const Game game = gameWith({.id = GameID{"portal"},
                              .title = "Portal",
                              .bottle = BottleID(Store::steam),
                              .store = Store::steam,
                              .state = InstallState::notInstalled(),
                              .steamAppID = 400});
  model->library.set(GameLibrary({game}));
  // The set-up left Steam marked as starting. Clearing that lets the install open the client
  // afresh and not find a start under way.
  model->storesStarting.set({});
  model->install(game, false);
  const std::string install = model->tasks->activities.back().id;
  EXPECT_EQ(activity(install)->title, "[Installing Portal]");
  EXPECT_TRUE(drainUntil([&] { return step(install) == "[Opening Steam]"; }));
  release();
  ASSERT_TRUE(ended(install));
  EXPECT_EQ(activity(install)->title, "[Steam has the download]");

  // Opening the ready client.
  model->storesStarting.set({});
  // The gate was left open, so this start runs straight through and only its title is checked.
  ASSERT_TRUE(model->openStore(Store::steam));
  EXPECT_EQ(model->tasks->activities.back().title, "[Opening Steam]");
  ASSERT_TRUE(ended(model->tasks->activities.back().id));
}

TEST_F(StoreSetUpTest, ADemoModelOpensAndSetsUpNothing) {
  setup.ports = ModelPorts{};
  setup.ports.events = events;
  setup.ports.macFacts = std::make_shared<FixedMacFacts>();
  auto demo =
      AppModel::makeDemo(setup, DemoRun::Scene{.id = "library", .live = false, .state = {}});
  // The recording steps are put in so that a call would show, and they count the installer as
  // verifiable. An empty answer from setUp is therefore due to the demo and not to a missing pin.
  demo->storeSteps = world.steps();
  EXPECT_FALSE(demo->openStore(Store::steam));
  EXPECT_FALSE(demo->bringStoreToFront(Store::steam));
  EXPECT_EQ(demo->setUp(Store::steam, std::nullopt), std::nullopt);
  EXPECT_TRUE(demo->tasks->activities.empty());
  EXPECT_TRUE(world.seen().empty());
}

// While a set-up runs, the front goes to its installer's window: the installer program
// first, then the bottle's other unknown programs, then what the process table lists.
TEST_F(StoreSetUpTest, BringingASettingUpStoreForwardFrontsItsInstaller) {
  world.holdInstaller = true;
  const auto key = model->setUp(Store::steam, std::nullopt);
  ASSERT_TRUE(key);
  Processes::Snapshot shown;
  const BottleID bottle(Store::steam);
  // The installer is listed second, yet it must be tried first. Process 31 has the same program
  // name but belongs to the games' bottle and is never tried.
  shown.programs = {{.pid = 20, .exe = "helper.exe", .bottle = bottle},
                    {.pid = 30, .exe = "steamsetup.exe", .bottle = bottle},
                    {.pid = 31, .exe = "SteamSetup.exe", .bottle = BottleID::games()}};
  shown.unknownPrograms[bottle] = {"helper.exe", "steamsetup.exe"};
  model->running.set(shown);
  // Process 30 is listed here again, but each process is tried once: the order becomes 30, 20, 40,
  // 41.
  world.tablePIDs = {30, 40, 41};

  EXPECT_FALSE(model->bringStoreToFront(Store::steam));
  EXPECT_EQ(world.activated, (std::vector<pid_t>{30, 20, 40, 41}));

  world.activated.clear();
  // Now 20 has a window. The search still begins with the installer at 30, then stops at 20
  // without trying the table's processes.
  world.windowed = {20};
  model->bringStoreToFront(Store::steam);
  EXPECT_EQ(world.activated, (std::vector<pid_t>{30, 20}));

  world.letInstallerGo();
  ASSERT_TRUE(ended(key));
}

TEST_F(StoreSetUpTest, HandingAStoreOverToItsWaitingLaunchSelectsTheGame) {
  model->library.set(GameLibrary({gameWith({.id = GameID{"overwatch"},
                                            .bottle = BottleID(Store::battlenet),
                                            .store = Store::battlenet})}));
  // Handing over selects the game and logs the event. It starts no task of its own, so the list of
  // activities stays empty.
  model->handOverToLaunch("overwatch", Store::battlenet);
  EXPECT_EQ(model->selectedID.get(), GameID{"overwatch"});
  const auto handed = loggedEvents("model", "store.opens-with-launch");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0]["store"], "battlenet");
  EXPECT_EQ(handed[0]["game"], "overwatch");
  EXPECT_TRUE(model->tasks->activities.empty());
}

// Bringing a store forward answers true only when it ended up opening the store.
TEST_F(StoreSetUpTest, BringingAStoreForwardOpensItOnlyWhenNothingElseCan) {
  Processes::Snapshot withClient;
  withClient.clients.insert(Store::steam);
  withClient.programs = {{.pid = 11, .exe = "steam.exe", .bottle = BottleID(Store::steam)}};
  world.windowed = {11};
  model->running.set(withClient);
  // False although a window did come forward, where openStore answers true for the same state.
  EXPECT_FALSE(model->bringStoreToFront(Store::steam));
  EXPECT_EQ(world.activated, std::vector<pid_t>{11});
  EXPECT_TRUE(model->tasks->activities.empty());

  // With no client running and nothing set up, the only way left is to begin a set-up, which
  // counts as opening the store.
  model->running.set(Processes::Snapshot{});
  EXPECT_TRUE(model->bringStoreToFront(Store::steam));
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities.front().title, "Setting up Steam");
  ASSERT_TRUE(ended(model->tasks->activities.front().id));
}

TEST_F(StoreSetUpTest, AStoreCountsAsStartingForNinetySecondsUntilItsClientShows) {
  struct Case {
    const char* name;
    double openedAgo;
    bool clientRuns;
    bool starting;
  };
  // The window is half-open: 89 seconds still count and 90 do not. A client that shows up ends the
  // start early, here after 10 seconds.
  for (const Case& c : {Case{"just opened", 0, false, true}, Case{"89 s", 89, false, true},
                        Case{"90 s", 90, false, false}, Case{"client up", 10, true, false}}) {
    model->storesStarting.set({{Store::steam, Date{now.secondsSinceReference - c.openedAgo}}});
    Processes::Snapshot shown;
    if (c.clientRuns) shown.clients.insert(Store::steam);
    model->running.set(shown);
    EXPECT_EQ(model->isStoreStarting(Store::steam, now), c.starting) << c.name;
  }
  model->storesStarting.set({});
  EXPECT_FALSE(model->isStoreStarting(Store::steam, now));
}

// The watch releases what waits on a starting store, in order, once its client shows up or
// its start ran out, and forgets the start.
TEST_F(StoreSetUpTest, TheStartingWatchReleasesTheQueueInOrder) {
  struct Case {
    const char* name;
    std::function<void()> release;
  };
  const Date opened = now;
  const std::vector<Case> cases{
      {"client shows up",
       [&] {
         Processes::Snapshot shown;
         shown.clients.insert(Store::steam);
         model->running.set(shown);
       }},
      {"start runs out", [&] { now = Date{opened.secondsSinceReference + 90}; }},
  };
  for (const Case& c : cases) {
    // The steps below move the clock, so each case goes back to the moment of opening.
    now = opened;
    model->running.set(Processes::Snapshot{});
    model->storesStarting.set({{Store::steam, opened}});
    std::vector<int> ran;
    model->storeQueue[Store::steam].push_back([&] { ran.push_back(1); });
    model->storeQueue[Store::steam].push_back([&] { ran.push_back(2); });
    model->watchStoreStart(Store::steam);
    // A second call for the same store must not start another watch; the single pending timer
    // further down shows that it didn't.
    model->watchStoreStart(Store::steam);
    main->drain();
    // 30 seconds in, with no client in sight, the watch must keep the queue closed and set one new
    // timer.
    now = Date{opened.secondsSinceReference + 30};
    timers.fireAll();
    main->drain();
    EXPECT_TRUE(ran.empty()) << c.name;
    EXPECT_EQ(timers.pending.size(), 1u) << c.name << ": one watch per store";

    // Either puts the client into the snapshot or moves the clock to exactly 90 seconds, the first
    // moment at which the start no longer counts.
    c.release();
    timers.fireAll();
    main->drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << c.name;
    EXPECT_FALSE(model->storesStarting->contains(Store::steam)) << c.name;
    EXPECT_FALSE(model->storeWaiter.contains(Store::steam)) << c.name;
    EXPECT_FALSE(model->storeQueue.contains(Store::steam)) << c.name;
    // No timer may be left once the queue is released, or the watch would go on for a store that
    // nothing waits on.
    EXPECT_TRUE(timers.pending.empty()) << c.name;
  }
}

TEST_F(StoreSetUpTest, TheInstallerActionChangesOnlyTheStoresUnfinishedRow) {
  // Two rows placed by hand: EA's is finished, while Steam's keeps the default and is still open
  // to change.
  model->tasks.modify([&](TaskCenter& tasks) {
    tasks.activities.push_back(ActivityItem{.id = "store:ea#1",
                                            .scope = ActivityItem::Scope::store(Store::ea),
                                            .title = "Setting up EA app",
                                            .detail = std::nullopt,
                                            .fraction = std::nullopt,
                                            .startedAt = now,
                                            .action = std::nullopt,
                                            .finished = true});
    tasks.activities.push_back(ActivityItem{.id = "store:steam#2",
                                            .scope = ActivityItem::Scope::store(Store::steam),
                                            .title = "Setting up Steam",
                                            .detail = std::nullopt,
                                            .fraction = std::nullopt,
                                            .startedAt = now,
                                            .action = std::nullopt});
  });
  model->showInstallerAction(Store::ea, true);
  model->showInstallerAction(Store::steam, true);
  EXPECT_EQ(model->tasks->activities[0].action, std::nullopt);
  EXPECT_EQ(model->tasks->activities[1].action, ActivityAction::showInstaller(Store::steam));
  model->showInstallerAction(Store::steam, false);
  EXPECT_EQ(model->tasks->activities[1].action, std::nullopt);
  // GOG has no row at all, and the call must simply pass it over.
  model->showInstallerAction(Store::gog, true);
}

TEST_F(StoreSetUpTest, ActingOnAStoreCallsOffItsPendingQuit) {
  std::stop_source pending;
  std::stop_source china;
  // Copies of a stop source share one state, so a stop asked for through the model can be seen on
  // the local ones.
  model->works["store-quit:battlenet"] = pending;
  // This key begins with the other one, so the quit has to be found by its exact key: calling off
  // Battle.net must leave the China edition's quit pending.
  model->works["store-quit:battlenet-cn"] = china;
  model->storesOpenedForPlay = {Store::battlenet, Store::battlenetCN};
  model->keepStoreOpen(Store::battlenet);

  EXPECT_TRUE(pending.stop_requested());
  EXPECT_FALSE(china.stop_requested());
  EXPECT_EQ(model->storesOpenedForPlay, std::set<Store>{Store::battlenetCN});
  const auto cancelled = loggedEvents("model", "store-quit.cancelled");
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0]["store"], "battlenet");

  // Steam has no quit pending, so nothing is called off and the log stays at one event.
  model->keepStoreOpen(Store::steam);
  EXPECT_EQ(loggedEvents("model", "store-quit.cancelled").size(), 1u);
  // The entries were put in by hand with no task behind them, so they are taken out again before
  // the model goes.
  model->works.clear();
}

}  // namespace
}  // namespace ombrel::testing
