#include <gtest/gtest.h>

#include <atomic>

#include "bottles/bottle.h"
#include "core/paths.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/adding_games.h"
#include "support/fake_process_info.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// Keeps what the callback of one request was given. While done is false, the empty folder and null
// error mean only that no answer has come yet, so tests wait for done before reading them.
struct Answered {
  bool done = false;
  std::optional<fs::path> folder;
  std::exception_ptr error;

  // The callback writes through this, so the Answered has to stay alive and in place until the
  // model has answered.
  AppModel::Answer<fs::path> answer() {
    return [this](std::optional<fs::path> value, std::exception_ptr failed) {
      done = true;
      folder = std::move(value);
      error = failed;
    };
  }
  // An exception_ptr can only be read by rethrowing it. No error gives an empty string, and an
  // exception of a type other than OmbrelError leaves this method and fails the test.
  std::string message() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const OmbrelError& thrown) {
      return thrown.message();
    }
    return {};
  }
  // nullopt stands both for no error and for an error without a code. A test that needs to tell
  // the two apart has to check message() or error as well.
  std::optional<IssueCode> code() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const OmbrelError& thrown) {
      return thrown.code();
    }
    return std::nullopt;
  }
};

class AddedGamesBottleTest : public ModelTest {
 protected:
  void SetUp() override {
    model = makeLive();
    model->runner().readiness = std::make_shared<Readiness>(machineProbe(), root.path(), "26.5");
    model->prepareBottle = [this](const Bottle& bottle, const fs::path& engineFolder,
                                  const Preferences&, const ProgressCallback& progress,
                                  std::stop_token stop) {
      ++setUps;
      usedEngine = engineFolder;
      progress("Making the Windows environment", 0.5);
      // The stop token lets a cancelled set-up leave the wait without a release. The cancelling
      // test depends on this, as it never releases the latch.
      latch.wait(stop);
      // The failure comes after the latch, so a test that sets failSetUp has to release the latch
      // too, or the set-up never ends.
      if (failSetUp) throw OmbrelError("The setup failed.", IssueCode::environmentFailed);
      bottle.markReady();
    };
  }

  // Finds an activity by its exact title and returns a copy, which stays as it was when the task
  // later changes its title. With equal titles the first one wins.
  std::optional<ActivityItem> activity(const std::string& title) const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.title == title) return item;
    return std::nullopt;
  }

  std::shared_ptr<AppModel> model;
  Latch latch;
  std::atomic<int> setUps = 0;
  std::optional<fs::path> usedEngine;
  bool failSetUp = false;
  const BottleID games = BottleID::games();
};

// The latch stays closed here: a set-up started by mistake would hang at it and the answer would
// not come.
TEST_F(AddedGamesBottleTest, ReadyBottleAnswersTheEngineInUseWithoutATask) {
  Bottle(games).markReady();
  Answered answered;
  model->prepareEnvironment(games, answered.answer());
  ASSERT_TRUE(drainUntil([&] { return answered.done; }));
  EXPECT_FALSE(answered.error);
  EXPECT_EQ(answered.folder, root / "runtimes" / "ombrel-9.0");
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_EQ(setUps, 0);
}

TEST_F(AddedGamesBottleTest, ReadyBottleAnswersTheEngineItsRunningSessionUses) {
  Bottle(games).markReady();
  fs::create_directories(Paths::runtimes() / "ombrel-8.0/bin");
  auto table = std::make_shared<FakeProcessInfo>();
  // The engine is told from the path of the session's process: ombrel-8.0/bin/wineserver lies in
  // the engine folder ombrel-8.0. The snapshot below carries just the bare name wineserver, so pid
  // 77 has to be the same in both for the path to be found.
  table->add(77, {.executable = (Paths::runtimes() / "ombrel-8.0/bin/wineserver").string()});
  const auto useTable = ProcessInfo::sharedHolder().override(table);
  Processes::Snapshot session;
  session.programs.push_back({.pid = 77, .exe = "wineserver", .bottle = games});
  model->running.set(session);
  Answered answered;
  model->prepareEnvironment(games, answered.answer());
  ASSERT_TRUE(drainUntil([&] { return answered.done; }));
  // The running session's engine wins over ombrel-9.0, which the same request gets in the test
  // above when nothing runs.
  EXPECT_EQ(answered.folder, Paths::runtimes() / "ombrel-8.0");
  EXPECT_TRUE(model->tasks->activities.empty());
}

TEST_F(AddedGamesBottleTest, UnreadyBottleIsSetUpInATaskThatEndsWithItsName) {
  Answered answered;
  model->prepareEnvironment(games, answered.answer());
  ASSERT_TRUE(drainUntil([&] { return activity("Setting up Windows games").has_value(); }));
  // Copied while the latch still holds the set-up. Once it ends, the activity is found under its
  // ready title instead.
  const ActivityItem running = *activity("Setting up Windows games");
  EXPECT_EQ(running.scope, ActivityItem::Scope::game("environment:games"));
  EXPECT_TRUE(running.cancellable);
  latch.release();
  ASSERT_TRUE(drainUntil([&] { return answered.done; }));
  EXPECT_FALSE(answered.error);
  EXPECT_EQ(answered.folder, root / "runtimes" / "ombrel-9.0");
  const auto finished = activity("Windows games is ready");
  // Stops the test here if the title isn't found, since the next lines dereference the optional.
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->finished);
  EXPECT_FALSE(finished->action);
  EXPECT_EQ(setUps, 1);
}

// The set-up's titles and its refusal go through the string table, the bottle's name put in
// after the lookup.
TEST_F(AddedGamesBottleTest, TheSetUpsWordsAreLookedUp) {
  // Texts that went through the table come back in square brackets, so a title without them was
  // not looked up.
  const auto texts = bracketed();
  Answered first;
  Answered second;
  model->prepareEnvironment(games, first.answer());
  model->prepareEnvironment(games, second.answer());
  ASSERT_TRUE(drainUntil([&] { return second.done; }));
  // The first set-up's activity is filed before the second is refused.
  const bool titled = activity("[Setting up Windows games]").has_value();
  // The title was read before this line because releasing the latch lets the set-up end and change
  // it.
  latch.release();
  EXPECT_TRUE(titled);
  EXPECT_EQ(second.message(), "[Wait for the setup that’s running to finish.]");
  ASSERT_TRUE(drainUntil([&] { return first.done; }));
  EXPECT_FALSE(first.error);
  EXPECT_TRUE(activity("[Windows games is ready]"));
}

TEST_F(AddedGamesBottleTest, OnlyAnUnreadyBottleNeedsTheRoomOfANewEnvironment) {
  // Half the bytes a new environment needs: too little for the unready bottle, and no obstacle for
  // the ready one further down.
  model->runner().readiness = std::make_shared<Readiness>(
      machineProbe({.freeBytes = Readiness::environmentBytes / 2}), root.path(), "26.5");
  // An engine that is already unpacked and one byte large adds next to nothing to the space
  // needed, which leaves the environment as the cause of the refusal.
  model->runner().engineFacts = [] {
    return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
  };
  // Open from the start, so a set-up that got past the check would run through and show up in
  // setUps instead of hanging the test.
  latch.release();
  Answered unready;
  model->prepareEnvironment(games, unready.answer());
  // Waits for the runner to be idle as well as for the answer, so that the issue list is read only
  // after the task is over.
  ASSERT_TRUE(drainUntil([&] { return unready.done && model->runner().runningCount() == 0; }));
  EXPECT_TRUE(unready.error);
  EXPECT_EQ(setUps, 0);
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues.front().code, IssueCode::lowDiskInstall);

  // Only the bottle's state changes between the two halves; the free space and the engine facts
  // stay the same.
  Bottle(games).markReady();
  Answered ready;
  model->prepareEnvironment(games, ready.answer());
  ASSERT_TRUE(drainUntil([&] { return ready.done; }));
  EXPECT_FALSE(ready.error) << ready.message();
  EXPECT_EQ(ready.folder, root / "runtimes" / "ombrel-9.0");
}

// The second request is neither queued nor joined to the first: it is refused while the first is
// still held, and the count of one shows that it started no set-up of its own.
TEST_F(AddedGamesBottleTest, SecondRequestWhileTheSetUpRunsIsToldToWait) {
  Answered first;
  Answered second;
  model->prepareEnvironment(games, first.answer());
  model->prepareEnvironment(games, second.answer());
  ASSERT_TRUE(drainUntil([&] { return second.done; }));
  EXPECT_FALSE(first.done);
  EXPECT_EQ(second.message(), "Wait for the setup that’s running to finish.");
  // The refusal carries no code. An answer without any error would also give nullopt here, so it
  // is the message checked above that proves there was one.
  EXPECT_EQ(second.code(), std::nullopt);
  latch.release();
  ASSERT_TRUE(drainUntil([&] { return first.done; }));
  EXPECT_FALSE(first.error);
  EXPECT_EQ(setUps, 1);
}

TEST_F(AddedGamesBottleTest, FailedSetUpLeavesOneIssueAndEndsTheCallerSilently) {
  failSetUp = true;
  // The latch stays open once released, so releasing it before the request works too.
  latch.release();
  Answered answered;
  model->prepareEnvironment(games, answered.answer());
  ASSERT_TRUE(drainUntil([&] { return answered.done; }));
  // The failure is already filed as an issue, so the caller gets a cancellation and has nothing of
  // its own to report. Passing on the real error would tell the user twice.
  EXPECT_TRUE(issue_code::isCancellation(answered.error));
  EXPECT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_FALSE(activity("Setting up Windows games"));
}

TEST_F(AddedGamesBottleTest, CancellingTheSetUpEndsTheCallerWithACancellation) {
  Answered answered;
  model->prepareEnvironment(games, answered.answer());
  ASSERT_TRUE(drainUntil([&] { return latch.enteredCount() == 1; }));
  const auto running = activity("Setting up Windows games");
  ASSERT_TRUE(running);
  model->runner().cancel(running->id);
  ASSERT_TRUE(drainUntil([&] { return answered.done; }));
  EXPECT_TRUE(issue_code::isCancellation(answered.error));
  // Unlike a failure, a cancel leaves no issue, though the caller gets the same kind of answer for
  // both.
  EXPECT_TRUE(model->tasks->issues.empty());
}

// The runner unpacked a fallback engine while no engine counts as in use: the set-up went
// well, so the caller gets the engine it was done with rather than a silent end.
TEST_F(AddedGamesBottleTest, SetUpOnAFallbackEngineAnswersThatEngine) {
  // With no engine in use, the folder in the answer can only come from prepareEngine.
  engine = std::nullopt;
  const fs::path fallback = root / "runtimes" / "ombrel-8.0";
  model->runner().prepareEngine = [fallback](std::stop_token) { return fallback; };
  latch.release();
  Answered answered;
  model->prepareEnvironment(games, answered.answer());
  ASSERT_TRUE(drainUntil([&] { return answered.done; }));
  EXPECT_FALSE(answered.error);
  EXPECT_EQ(answered.folder, fallback);
  // The folder handed to the bottle's set-up and the one answered have to be the same engine.
  EXPECT_EQ(usedEngine, fallback);
}

// A ready bottle normally skips the task, but without an engine there is no folder to answer with,
// so the task runs to unpack one. The bottle's set-up is still left out, which is why the closed
// latch doesn't matter.
TEST_F(AddedGamesBottleTest, ReadyBottleWithoutAnyEngineStillRunsTheTask) {
  engine = std::nullopt;
  Bottle(games).markReady();
  const fs::path unpacked = root / "runtimes" / "ombrel-9.1";
  model->runner().prepareEngine = [unpacked](std::stop_token) { return unpacked; };
  Answered answered;
  model->prepareEnvironment(games, answered.answer());
  ASSERT_TRUE(drainUntil([&] { return answered.done; }));
  EXPECT_EQ(answered.folder, unpacked);
  EXPECT_EQ(setUps, 0);
  EXPECT_TRUE(activity("Windows games is ready"));
}

// One blocker: the machine facts that cause it, the action asked about, the code expected back,
// and whether an issue stays in the list besides the error handed to the caller.
struct ReadinessCase {
  std::string name;
  MachineFacts facts;
  Readiness::Action action;
  IssueCode code;
  bool posted;
};

class RequireReadyTest : public ModelTest, public ::testing::WithParamInterface<ReadinessCase> {};

TEST_P(RequireReadyTest, BlockerComesBackWithItsMessageAndOnlyRosettaStaysAsAnIssue) {
  const ReadinessCase& c = GetParam();
  auto model = makeLive();
  model->runner().readiness =
      std::make_shared<Readiness>(machineProbe(c.facts), root.path(), "26.5");
  model->runner().engineFacts = [] {
    return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
  };
  // Two levels: the outer optional tells whether the callback was called, the inner pointer
  // whether it was given an error. A null pointer inside a filled optional means ready.
  std::optional<std::exception_ptr> heard;
  model->requireReady(c.action, [&](std::exception_ptr error) { heard = error; });
  ASSERT_TRUE(drainUntil([&] { return heard.has_value(); }));
  ASSERT_TRUE(*heard);
  try {
    std::rethrow_exception(*heard);
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), c.code);
    EXPECT_FALSE(error.message().empty());
  }
  EXPECT_EQ(model->tasks->issues.size(), c.posted ? 1u : 0u);
  if (c.posted) {
    EXPECT_EQ(model->tasks->issues.front().code, c.code);
  }
}

// Each case changes one fact of an otherwise ready machine. DiskTooFull, for example, has 1000
// bytes free for an install of 50,000,000,000.
INSTANTIATE_TEST_SUITE_P(
    Blockers, RequireReadyTest,
    ::testing::Values(ReadinessCase{"RosettaMissing",
                                    {.rosetta = false},
                                    Readiness::Play{},
                                    IssueCode::rosettaMissing,
                                    true},
                      ReadinessCase{"SystemTooOld",
                                    {.macOS = SystemVersion{10, 15, 0}},
                                    Readiness::Play{},
                                    IssueCode::macOSTooOld,
                                    false},
                      ReadinessCase{"DiskTooFull",
                                    {.freeBytes = 1000},
                                    Readiness::Install{std::int64_t{50'000'000'000}},
                                    IssueCode::lowDiskInstall,
                                    false}),
    [](const ::testing::TestParamInfo<ReadinessCase>& test) { return test.param.name; });

TEST_F(ModelTest, RequireReadyOnAReadyMachineHearsNoError) {
  auto model = makeLive();
  model->runner().readiness = std::make_shared<Readiness>(machineProbe(), root.path(), "26.5");
  std::optional<std::exception_ptr> heard;
  model->requireReady(Readiness::Play{}, [&](std::exception_ptr error) { heard = error; });
  ASSERT_TRUE(drainUntil([&] { return heard.has_value(); }));
  // The callback was called, as the drain above proves, and was given a null error.
  EXPECT_FALSE(*heard);
}

}  // namespace
}  // namespace ombrel::testing
