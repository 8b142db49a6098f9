/*
 * Runs a TaskRunner against a live model and checks which tasks it refuses, what each kind of
 * ending leaves in the model, how long retries and follow-ups are kept, and how a worker thread
 * gets an answer from the main thread through onMain. Work runs on other threads, so a test
 * usually holds it at a Gate, then pumps the main queue until the runner no longer reports the key
 * as running, and only then reads the model. Polling goes through ManualTimers, which fire when a
 * test says so. Later fixtures build on the first one and add readiness checks, a shared engine
 * preparation and launches with a timeline.
 */
#include "model/task_runner.h"

#include <gtest/gtest.h>

#include "launch/timeline.h"
#include "model_fixture.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

using Scope = ActivityItem::Scope;
using namespace std::chrono_literals;

// Work that waits until the test lets it go or its stop is asked.
struct Gate {
  std::mutex lock;
  // The _any variant is needed because its wait takes a stop token, so a cancelled task wakes up
  // without anyone opening the gate.
  std::condition_variable_any open;
  bool released = false;
  // Nothing sets released back to false, so the gate stays open: work started after the release
  // passes straight through. Tests rely on this when they release first and run tasks later.
  void release() {
    std::scoped_lock guard(lock);
    released = true;
    open.notify_all();
  }
  // The returned work captures the gate by pointer, so the gate must outlive each task made from
  // it. The failure text is copied into the work and may be a temporary.
  TaskRunner::Work work(std::optional<std::string> failWith = {}) {
    return [this, failWith](TaskRunner::Context& context) -> std::optional<TaskRunner::End> {
      std::unique_lock guard(lock);
      // The wait returns the value of the predicate, so it is false only when a stop was requested
      // while the gate was still shut. With the gate already open the work goes on, even if a stop
      // was requested too.
      if (!open.wait(guard, context.stop, [this] { return released; })) throw CancellationError();
      // The failure comes after the wait, so a test that wants it has to release the gate first; a
      // cancel before that ends as a cancellation instead.
      if (failWith) throw OmbrelError(*failWith, IssueCode::gameDidntStart);
      return std::nullopt;
    };
  }
};

// Timers the test fires by hand, so polling never depends on the wall clock.
struct ManualTimers {
  // Oldest first. The delay is stored beside the callback but does not affect when it fires.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
  TaskRunner::Timer timer() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      pending.emplace_back(delay, std::move(fire));
    };
  }
  // Takes the callback out of the list before calling it, because a poll that arms its next timer
  // appends to the same vector while it runs. False means no timer was waiting, which lets the
  // polling loops end.
  bool fireNext() {
    if (pending.empty()) return false;
    auto next = std::move(pending.front());
    pending.erase(pending.begin());
    next.second();
    return true;
  }
};

TaskRunner::Options setUpKind() {
  TaskRunner::Options options;
  options.kind = ActivityItem::Kind::storeSetup;
  return options;
}

TaskRunner::Options withRetry(std::function<void()> retry) {
  TaskRunner::Options options;
  options.retry = std::move(retry);
  return options;
}

class TaskRunnerTest : public ModelTest {
 protected:
  void SetUp() override {
    model = makeLive();
    // Serves what the model's start has queued before the runner exists, so that those posts do
    // not mix with the ones a test causes.
    main->drain();
    runner = TaskRunner::make(model, timers.timer());
  }
  // The gate opens first so that work still waiting there can return; then the runner goes, before
  // the model it was made with.
  void TearDown() override {
    gate.release();
    runner.reset();
    model.reset();
  }
  // Serves the main queue while it waits. Tests assert the result, because the checks after it
  // read what the ending left behind.
  bool ended(const std::string& key) {
    return drainUntil([&] { return !runner->isRunning(key); });
  }

  ManualTimers timers;
  // Declared before the runner and so destroyed after it, since running work points back at this
  // gate. One gate serves all tasks of a test: a single release lets them all go.
  Gate gate;
  std::shared_ptr<AppModel> model;
  std::shared_ptr<TaskRunner> runner;
};

// The number after the # comes from one counter shared by the scopes: the store task takes 1 and
// the app task 2, rather than each scope starting again at 1.
TEST_F(TaskRunnerTest, KeysCountUpWhateverTheScope) {
  gate.release();
  EXPECT_EQ(runner->runTask("Set up", Scope::store(Store::steam), gate.work()), "store:steam#1");
  EXPECT_EQ(runner->runTask("Repair", Scope::app(), gate.work()), "app#2");
}

TEST_F(TaskRunnerTest, SecondSetUpOfTheSameStoreIsRefusedWithTheFirstsTitle) {
  const auto first =
      runner->runTask("Setting up Steam", Scope::store(Store::steam), gate.work(), setUpKind());
  ASSERT_TRUE(first);
  // The second task has another title and default options, so neither an equal title nor an equal
  // kind is needed for the refusal; the shared store scope is enough.
  EXPECT_FALSE(runner->runTask("Setting up Steam again", Scope::store(Store::steam), gate.work()));
  const auto blocked = loggedEvents("model", "task.blocked");
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0]["task"], "Setting up Steam again");
  EXPECT_EQ(blocked[0]["by"], "Setting up Steam");
  // A refused task adds no activity, so only the first one is active.
  EXPECT_EQ(model->tasks->active().size(), 1u);
}

// One pair of scopes and whether the second is refused while the first runs. The name becomes part
// of the test's name, so it may hold only letters, digits and underscores.
struct Collision {
  const char* name;
  Scope running;
  Scope next;
  bool refused;
};

class TaskRunnerCollisionTest : public TaskRunnerTest,
                                public ::testing::WithParamInterface<Collision> {};

TEST_P(TaskRunnerCollisionTest, RefusesOnlyOverlappingWork) {
  ASSERT_TRUE(runner->runTask("First", GetParam().running, gate.work()));
  // A refusal is an empty key, hence the negation. The gate is still shut here, so the first task
  // is running when the second asks.
  EXPECT_EQ(!runner->runTask("Second", GetParam().next, gate.work()), GetParam().refused);
}

// The engine is refused while a store or a game has work, and the app while it has work of its
// own. App work may run beside engine work, and two different stores may run side by side.
INSTANTIATE_TEST_SUITE_P(
    Scopes, TaskRunnerCollisionTest,
    ::testing::Values(
        Collision{"EngineWhileStore", Scope::store(Store::steam), Scope::engine(), true},
        Collision{"EngineWhileGame", Scope::game("g"), Scope::engine(), true},
        Collision{"AppWhileEngine", Scope::engine(), Scope::app(), false},
        Collision{"AppWhileApp", Scope::app(), Scope::app(), true},
        Collision{"OtherStore", Scope::store(Store::steam), Scope::store(Store::battlenet), false}),
    [](const ::testing::TestParamInfo<Collision>& test) { return std::string(test.param.name); });

TEST_F(TaskRunnerTest, CancellationLeavesNoIssueAndNoFailureLog) {
  bool then = false;
  const auto key = runner->runTask("Install", Scope::game("g"), gate.work());
  ASSERT_TRUE(key);
  // Registered while the work waits at the gate, so the follow-up is known to the runner before
  // the cancel; a cancelled task must drop it unrun.
  runner->afterWork(key, [&] { then = true; });
  EXPECT_TRUE(model->works.contains(*key));
  ASSERT_TRUE(runner->cancel(*key));
  ASSERT_TRUE(ended(*key));
  // One more drain lets anything the ending still queued run, so that the checks for absence below
  // are not merely made too early.
  main->drain();
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_TRUE(loggedEvents("model", "task.failed").empty());
  EXPECT_FALSE(model->works.contains(*key));
  EXPECT_FALSE(then);
}

TEST_F(TaskRunnerTest, FailureKeepsItsRetryUnderTheIssueID) {
  int retried = 0;
  const auto key = runner->runTask("Install", Scope::game("g"), gate.work("It broke."),
                                   withRetry([&] { ++retried; }));
  ASSERT_TRUE(key);
  gate.release();
  ASSERT_TRUE(ended(*key));
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  const Issue& issue = model->tasks->issues[0];
  EXPECT_EQ(issue.code, IssueCode::gameDidntStart);
  // The retry is filed under the issue's id, not the task's key, so whoever shows the issue can
  // find it after the task is gone.
  ASSERT_TRUE(runner->retries.contains(issue.id));
  runner->retries.at(issue.id)();
  EXPECT_EQ(retried, 1);
  EXPECT_TRUE(model->tasks->activities.empty());
  const auto failed = loggedEvents("model", "task.failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["task"], *key);
  EXPECT_EQ(failed[0]["code"], "gameDidntStart");
}

// The retry does nothing, as only its presence in the map counts. The gate stays open after the
// first task, so the second one runs through and succeeds.
TEST_F(TaskRunnerTest, RetryIsDroppedOnceItsIssueIsGone) {
  const auto key =
      runner->runTask("Repair", Scope::app(), gate.work("It broke."), withRetry([] {}));
  gate.release();
  ASSERT_TRUE(ended(*key));
  ASSERT_EQ(runner->retries.size(), 1u);
  // A new task of the issue's scope clears it; its ending drops the orphaned retry.
  const auto next = runner->runTask("Repair", Scope::app(), gate.work());
  ASSERT_TRUE(ended(*next));
  EXPECT_TRUE(runner->retries.empty());
}

TEST_F(TaskRunnerTest, AfterWorkRunsOnSuccessAndLeavesNothingBehind) {
  int then = 0;
  // With the gate open beforehand, the work may already be over when afterWork is called. The
  // follow-up must still run, and exactly once.
  gate.release();
  const auto key = runner->runTask("Set up", Scope::store(Store::steam), gate.work());
  runner->afterWork(key, [&] { ++then; });
  ASSERT_TRUE(ended(*key));
  main->drain();
  EXPECT_EQ(then, 1);
  EXPECT_TRUE(runner->finishedWell.empty());
  // A success keeps its activity, marked finished, whereas the cancelled and the failed task above
  // leave none.
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_TRUE(model->tasks->activities[0].finished);
  // A task nobody waits on leaves no finished key either.
  const auto lone = runner->runTask("Set up", Scope::store(Store::battlenet), gate.work());
  ASSERT_TRUE(ended(*lone));
  main->drain();
  EXPECT_TRUE(runner->finishedWell.empty());
}

// The runner goes with the last hold on it, which can be a running task's own: it then ends on
// that task's thread, which must not wait for itself.
TEST_F(TaskRunnerTest, ATaskHoldingTheLastHoldOnTheRunnerEndsItWithoutWaitingForItself) {
  // Watches the runner without keeping it alive, so its expiry shows that the last hold is gone.
  std::weak_ptr<TaskRunner> watched = runner;
  std::atomic<bool> release = false;
  const auto key = runner->runTask(
      "Repair", Scope::app(),
      [kept = runner, &release](TaskRunner::Context&) -> std::optional<TaskRunner::End> {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return std::nullopt;
      });
  ASSERT_TRUE(key);
  // From here the copy captured by the work helps keep the runner alive. The work is let go only
  // after this line, so the test's own hold cannot be the last.
  runner.reset();
  release = true;
  // The main queue is not served meanwhile, so the task's end is the last hold that goes.
  for (int wait = 0; wait < 10'000 && !watched.expired(); ++wait) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watched.expired());
  main->drain();
}

TEST_F(TaskRunnerTest, OnMainThrowsCancellationWhenTheModelIsGone) {
  std::weak_ptr<AppModel> weak = model;
  std::exception_ptr seen;
  std::atomic<bool> answered = false;
  // Both go before the worker starts, so the weak pointer cannot be locked and the hop has no
  // model to run with.
  runner.reset();
  model.reset();
  std::jthread worker([&](std::stop_token stop) {
    try {
      onMain(weak, stop, [](AppModel&) { return 1; });
    } catch (...) {
      seen = std::current_exception();
    }
    answered = true;
  });
  ASSERT_TRUE(drainUntil([&] { return answered.load(); }));
  // The join comes before reading the exception, so the worker is done with it.
  worker.join();
  EXPECT_TRUE(issue_code::isCancellation(seen));
}

TEST_F(TaskRunnerTest, OnMainAnswersFromTheMainThread) {
  std::weak_ptr<AppModel> weak = model;
  std::optional<long long> serial;
  std::jthread worker([&](std::stop_token stop) {
    // Adding 41 makes the answer differ from the bare serial, so it must be the result of the
    // function that ran on the main thread.
    serial = onMain(weak, stop, [](AppModel& m) { return m.serial + 41; });
  });
  ASSERT_TRUE(drainUntil([&] { return serial.has_value(); }));
  worker.join();
  EXPECT_EQ(serial, model->serial + 41);
}

TEST_F(TaskRunnerTest, StopAllWorkPollsWithoutBlockingAndGivesUpAtItsLimit) {
  // Work that ignores its stop: the poll must give up at the limit, never wait on it.
  std::atomic<bool> letGo = false;
  const auto key = runner->runTask("Stubborn", Scope::app(), [&](TaskRunner::Context&) {
    while (!letGo) std::this_thread::sleep_for(1ms);
    return std::optional<TaskRunner::End>{};
  });
  std::optional<bool> answer;
  runner->stopAllWork(15s, [&](bool all) { answer = all; });
  // Each fired timer stands for one poll. With 15 s as the limit, 150 polls mean one per 100 ms,
  // and the test gets through them without waiting that long.
  int polls = 0;
  while (!answer && timers.fireNext()) ++polls;
  // An optional holding false differs from an empty one, so this also proves that the callback was
  // called.
  EXPECT_EQ(answer, false);
  EXPECT_EQ(polls, 150);
  // The work looks at nothing but this flag, so the task cannot end until it is set.
  letGo = true;
  ASSERT_TRUE(ended(*key));
}

TEST_F(TaskRunnerTest, StopAllWorkAnswersOnceCooperativeWorkEnded) {
  const auto key = runner->runTask("Install", Scope::game("g"), gate.work());
  std::optional<bool> answer;
  // The gate is never opened here: the stop that stopAllWork requests is what wakes the work.
  runner->stopAllWork(15s, [&](bool all) { answer = all; });
  ASSERT_TRUE(ended(*key));
  while (!answer && timers.fireNext()) {
  }
  EXPECT_EQ(answer, true);
}

// No key comes back and no activity appears, although the same call on a model that is not a demo
// starts a task.
TEST_F(TaskRunnerTest, DemoModelStartsNothing) {
  model->isDemo = true;
  EXPECT_FALSE(runner->runTask("Set up", Scope::store(Store::steam), gate.work()));
  EXPECT_TRUE(model->tasks->activities.empty());
}

}  // namespace
}  // namespace ombrel::testing

namespace ombrel::testing {
namespace {

class TaskReadinessTest : public TaskRunnerTest {};

TEST_F(TaskReadinessTest, BlockerEndsTheTaskWithItsIssueBeforeAnyWork) {
  runner->readiness =
      std::make_shared<Readiness>(ombrel::testing::roomyMachine(1000), root.path(), "26.5");
  // Reports an engine that is already unpacked, leaving the room on the disk as what blocks the
  // install.
  runner->engineFacts = [] {
    return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
  };
  std::atomic<bool> worked = false;
  TaskRunner::Options options{};
  // An install of 50'000'000'000 asks for more than the machine above has free, which gives the
  // lowDiskInstall issue checked below.
  Readiness::Action install = Readiness::Install{std::int64_t{50'000'000'000}};
  options.readiness.emplace(install);
  const auto key = runner->runTask(
      "Install", Scope::game("g"),
      [&](TaskRunner::Context&) {
        worked = true;
        return std::optional<TaskRunner::End>{};
      },
      options);
  ASSERT_TRUE(key);
  ASSERT_TRUE(ended(*key));
  // The task did get a key and did end, but the check came before the work and replaced it.
  EXPECT_FALSE(worked);
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::lowDiskInstall);
  EXPECT_TRUE(model->tasks->activities.empty());
}

TEST_F(TaskReadinessTest, TwoTasksNeedingTheEngineShareOnePreparation) {
  std::atomic<int> unpacks = 0;
  std::atomic<bool> unpacked = false;
  Gate unpacking;
  // Like the real preparation, one asked after the unpack finds the engine there.
  runner->prepareEngine = [&](std::stop_token stop) {
    const std::filesystem::path folder = root.path() / "runtimes" / "ombrel-9.0";
    if (unpacked) return folder;
    ++unpacks;
    std::unique_lock guard(unpacking.lock);
    unpacking.open.wait(guard, stop, [&] { return unpacking.released; });
    unpacked = true;
    return folder;
  };
  // The two works may run at once on their own threads, so the list they share needs a lock.
  std::mutex seenLock;
  std::vector<std::filesystem::path> seen;
  auto work = [&](TaskRunner::Context& context) {
    std::scoped_lock guard(seenLock);
    seen.push_back(context.engineFolder);
    return std::optional<TaskRunner::End>{};
  };
  TaskRunner::Options options;
  options.needsEngine = true;
  // Two different stores, since a second task of the same store would be refused before it ever
  // asked for the engine.
  const auto first = runner->runTask("Set up Steam", Scope::store(Store::steam), work, options);
  const auto second =
      runner->runTask("Set up Battle", Scope::store(Store::battlenet), work, options);
  ASSERT_TRUE(first && second);
  while (unpacks == 0) std::this_thread::sleep_for(1ms);
  // Time for the second task to reach the preparation while the first still unpacks.
  std::this_thread::sleep_for(100ms);
  unpacking.release();
  ASSERT_TRUE(ended(*first));
  ASSERT_TRUE(ended(*second));
  EXPECT_EQ(unpacks, 1);
  EXPECT_EQ(seen, (std::vector<std::filesystem::path>(2, root.path() / "runtimes" / "ombrel-9.0")));
}

}  // namespace
}  // namespace ombrel::testing

namespace ombrel::testing {
namespace {

TEST_F(TaskRunnerTest, OnMainThrowsCancellationWhenAStopComesWhileWaiting) {
  std::weak_ptr<AppModel> weak = model;
  std::stop_source stop;
  std::exception_ptr seen;
  std::atomic<bool> answered = false;
  std::jthread worker([&](std::stop_token) {
    try {
      onMain(weak, stop.get_token(), [](AppModel&) { return 1; });
    } catch (...) {
      seen = std::current_exception();
    }
    answered = true;
  });
  // The main queue is never drained: only the stop can end the wait.
  ASSERT_TRUE(main->waitForWork(5s));
  // The hop is already queued at this point, so the stop meets a call that was posted but not
  // served.
  stop.request_stop();
  worker.join();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(issue_code::isCancellation(seen));
  main->drain();
}

TEST_F(TaskRunnerTest, AHopWhoseWaiterGaveUpNeverRuns) {
  std::weak_ptr<AppModel> weak = model;
  std::stop_source stop;
  // Shared with the hop, so the flag can still be read after the worker and its locals are gone.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  std::exception_ptr seen;
  std::jthread worker([&](std::stop_token) {
    // The worker's own memory, freed once it gave up: a hop that still ran would read it
    // (and the sanitizer says so).
    auto* sentinel = new int(7);
    try {
      onMain(weak, stop.get_token(), [ran, sentinel](AppModel&) {
        ran->store(true);
        return *sentinel;
      });
    } catch (...) {
      seen = std::current_exception();
    }
    delete sentinel;
  });
  ASSERT_TRUE(main->waitForWork(5s));
  stop.request_stop();
  // The order matters: the worker gives up and frees its memory, and only then is the queue
  // served, with the abandoned hop still in it.
  worker.join();
  ASSERT_TRUE(issue_code::isCancellation(seen));
  main->drain();
  EXPECT_FALSE(ran->load());
}

// The counterpart of the tests above: a stop before the hop starts cancels the call, one after it
// started does not.
TEST_F(TaskRunnerTest, AHopAlreadyUnderWayHandsBackItsAnswerThoughTheStopCame) {
  std::weak_ptr<AppModel> weak = model;
  std::stop_source stop;
  std::optional<int> answer;
  std::exception_ptr seen;
  std::atomic<bool> answered = false;
  std::jthread worker([&](std::stop_token) {
    try {
      answer = onMain(weak, stop.get_token(), [&stop](AppModel&) {
        // The stop arrives while the hop runs: what it did is reported, not lost.
        stop.request_stop();
        return 5;
      });
    } catch (...) {
      seen = std::current_exception();
    }
    answered = true;
  });
  // Other posts of the model's start may come first; drain until the hop has run.
  ASSERT_TRUE(drainUntil([&] { return answered.load(); }));
  worker.join();
  EXPECT_FALSE(seen);
  EXPECT_EQ(answer, 5);
}

}  // namespace
}  // namespace ombrel::testing

namespace ombrel::testing {
namespace {

// A launch of game "g" with its timeline; the work throws what the row gives.
class LaunchEndingTest : public TaskRunnerTest {
 protected:
  // The clock always answers zero, so the record does not depend on how long a test takes.
  std::shared_ptr<Timeline> timeline() {
    return std::make_shared<Timeline>("g", std::nullopt, std::string("ombrel-9.0"), now,
                                      root / "sessions", Timeline::Machine{"1.0", "14.0", "Test"},
                                      [] { return std::chrono::nanoseconds(0); });
  }
  // The caller keeps its own pointer to the record when it wants to read the result afterwards.
  // The empty retry is there so that tests can see whether it was kept.
  std::optional<std::string> launch(std::shared_ptr<Timeline> record, TaskRunner::Work work,
                                    bool needsDirectX12 = false) {
    TaskRunner::Options options;
    options.launch = "g";
    options.timeline = std::move(record);
    options.context.needsDirectX12 = needsDirectX12;
    options.retry = [] {};
    return runner->runTask("Starting G", Scope::game("g"), std::move(work), options);
  }
  static TaskRunner::Work failing(IssueCode code) {
    return [code](TaskRunner::Context&) -> std::optional<TaskRunner::End> {
      throw OmbrelError("It did not work.", code);
    };
  }
};

TEST_F(LaunchEndingTest, CancelledLaunchEndsItsTimelineCancelledWithNoIssue) {
  const auto record = timeline();
  const auto key = launch(record, gate.work());
  // A launch's key is made from the game alone, without the running number other tasks get.
  ASSERT_EQ(key, "launch:g");
  ASSERT_TRUE(runner->cancel(*key));
  ASSERT_TRUE(ended(*key));
  EXPECT_EQ(record->current().result, Timeline::Outcome::cancelled);
  EXPECT_EQ(record->current().issue, std::nullopt);
  EXPECT_TRUE(model->tasks->issues.empty());
  // A retry was passed in, but with no issue to hang it on it must not stay.
  EXPECT_TRUE(runner->retries.empty());
  EXPECT_TRUE(loggedEvents("model", "task.failed").empty());
}

struct LaunchFailure {
  const char* name;
  IssueCode code;
  bool needsDirectX12;
  Timeline::Outcome outcome;
};

class LaunchFailureTest : public LaunchEndingTest,
                          public ::testing::WithParamInterface<LaunchFailure> {};

TEST_P(LaunchFailureTest, EndsTheTimelineUnlessThePlayFlowDoes) {
  const auto record = timeline();
  // Readiness is the first step of every launch.
  const auto key = launch(record, failing(GetParam().code), GetParam().needsDirectX12);
  ASSERT_TRUE(ended(*key));
  // Read only after the task has ended; before that the result could still be open.
  const Timeline::Record written = record->current();
  EXPECT_EQ(written.result, GetParam().outcome);
  if (GetParam().outcome != Timeline::Outcome::open) {
    EXPECT_EQ(written.issue, GetParam().code);
  }
  const bool readiness =
      std::any_of(written.phases.begin(), written.phases.end(),
                  [](const Timeline::Phase& phase) { return phase.name == "readiness"; });
  EXPECT_TRUE(readiness);
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, GetParam().code);
  // The issue and its retry are kept in each row, also where the timeline is left open.
  EXPECT_TRUE(runner->retries.contains(model->tasks->issues[0].id));
}

// The first two rows differ only in needsDirectX12, which turns the same gameDidntStart from open
// into didntStart.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LaunchFailureTest,
    ::testing::Values(
        // A game that never showed is the play flow's to end (it may still start late).
        LaunchFailure{"DidntStartIsLeftToThePlayFlow", IssueCode::gameDidntStart, false,
                      Timeline::Outcome::open},
        LaunchFailure{"DidntStartOfADirectX12Game", IssueCode::gameDidntStart, true,
                      Timeline::Outcome::didntStart},
        LaunchFailure{"OtherFailure", IssueCode::engineDamaged, false, Timeline::Outcome::failed}),
    [](const ::testing::TestParamInfo<LaunchFailure>& test) {
      return std::string(test.param.name);
    });

TEST_F(LaunchEndingTest, FailureThatMarksTheEngineFailingGivesTheRolledBackIssue) {
  std::vector<std::string> counted;
  runner->recordEngineFailure = [&](const std::string& gameID, std::optional<IssueCode> code,
                                    const Date&) {
    counted.push_back(gameID + " " + std::string(code ? rawValue(*code) : ""));
    // True tells the runner that this failure marks the engine as failing, so the issue shown
    // becomes engineRolledBack although the work threw engineDamaged.
    return true;
  };
  const auto key = launch(timeline(), failing(IssueCode::engineDamaged));
  ASSERT_TRUE(ended(*key));
  EXPECT_EQ(counted, (std::vector<std::string>{"g engineDamaged"}));
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::engineRolledBack);
}

TEST_F(LaunchEndingTest, CancelledOrSuccessfulLaunchCountsNothingAgainstTheEngine) {
  int counted = 0;
  runner->recordEngineFailure = [&](const std::string&, std::optional<IssueCode>, const Date&) {
    ++counted;
    return true;
  };
  const auto cancelled = launch(timeline(), gate.work());
  // Cancelled while the gate is still shut; released first, the work could succeed before the
  // cancel came. Both launches are of one game, so the first must end before the second starts.
  runner->cancel(*cancelled);
  ASSERT_TRUE(ended(*cancelled));
  gate.release();
  const auto started = launch(timeline(), gate.work());
  ASSERT_TRUE(ended(*started));
  EXPECT_EQ(counted, 0);
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(TaskRunnerTest, RosettaFailureKeepsItsRetryForAfterRosetta) {
  int retried = 0;
  const auto key = runner->runTask(
      "Set up", Scope::store(Store::steam),
      [](TaskRunner::Context&) -> std::optional<TaskRunner::End> {
        throw OmbrelError("Rosetta is missing.", IssueCode::rosettaMissing);
      },
      withRetry([&] { ++retried; }));
  ASSERT_TRUE(ended(*key));
  ASSERT_TRUE(runner->afterRosetta);
  // Called by hand here, it runs the very retry given to the failed task.
  runner->afterRosetta();
  EXPECT_EQ(retried, 1);
}

}  // namespace
}  // namespace ombrel::testing
