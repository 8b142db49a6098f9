// The runner's engine preparation: the engine in use is taken as it is; with none, one task
// unpacks while the others wait for it, and an install that fell back says so.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "base/issue_code.h"
#include "core/paths.h"
#include "engine/engine_install.h"
#include "engine/engine_release.h"
#include "launch/timeline.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/fake_engine.h"
#include "support/logged_events.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Scope = ActivityItem::Scope;
using namespace std::chrono_literals;

// Gives each test a model without an engine in use and a runner of its own, whose installer the
// test replaces.
class EnginePreparationTest : public ModelTest {
 protected:
  void SetUp() override {
    engine = std::nullopt;
    model = makeLive();
    main->drain();
    // The delay function drops its callbacks, so whatever the runner puts off until later doesn't
    // happen during a test.
    runner = TaskRunner::make(model, [](std::chrono::milliseconds, std::function<void()>) {});
  }
  void TearDown() override {
    // The runner was made from the model, so it is let go first.
    runner.reset();
    model.reset();
  }

  // Pumps the main queue until the task is over, and answers false if that takes longer than 30
  // seconds.
  bool ended(const std::string& key) {
    return drainUntil([&] { return !runner->isRunning(key); }, 30s);
  }
  // The pointer leads into the model's list and is good only until that list changes. It is null
  // when no row has the key.
  const ActivityItem* activity(const std::string& key) const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.id == key) return &item;
    return nullptr;
  }
  std::shared_ptr<Timeline> timeline(const std::string& game) {
    fs::create_directories(root / "timelines");
    return std::make_shared<Timeline>(game, std::nullopt, std::nullopt, now, root / "timelines");
  }
  static bool recorded(const Timeline& line, const std::string& phase) {
    // Copied once, so that both iterators come from the same list.
    const auto phases = line.current().phases;
    return std::any_of(phases.begin(), phases.end(),
                       [&](const Timeline::Phase& seen) { return seen.name == phase; });
  }
  TaskRunner::Options needingEngine(std::shared_ptr<Timeline> line = nullptr) {
    TaskRunner::Options options;
    options.needsEngine = true;
    options.timeline = std::move(line);
    return options;
  }
  // Work that notes the engine folder it was given.
  TaskRunner::Work noting() {
    return [this](TaskRunner::Context& context) -> std::optional<TaskRunner::End> {
      // Two tasks may do their work at the same time and both append here.
      std::scoped_lock guard(seenLock);
      seen.push_back(context.engineFolder);
      return std::nullopt;
    };
  }

  std::shared_ptr<AppModel> model;
  std::shared_ptr<TaskRunner> runner;
  std::mutex seenLock;
  std::vector<fs::path> seen;
  const fs::path unpacked = root / "runtimes" / "ombrel-10.0";
};

// An install the test lets go of; each call is counted and can be told to fail.
struct HeldInstall {
  std::mutex lock;
  // The plain condition_variable can't wait on a stop token; this type can, so a cancelled task
  // doesn't hang in the install.
  std::condition_variable_any open;
  bool released = false;
  int calls = 0;
  // Holds call numbers counted from 1: {1} fails the first install and lets the second succeed.
  std::set<int> failing;
  void release() {
    std::scoped_lock guard(lock);
    released = true;
    open.notify_all();
  }
  // The returned function points back at this object, so a test has to see its tasks end before
  // the object goes out of scope.
  TaskRunner::InstallEngine install(fs::path folder) {
    return [this, folder](const ProgressCallback& progress, std::stop_token stop) {
      // Reported before the wait, so the row shows this text for as long as the install is held.
      progress(std::string(EngineInstall::checkingText), std::nullopt);
      std::unique_lock guard(lock);
      const int call = ++calls;
      // wait() answers with the predicate's value, so false means that a stop came before the
      // release.
      if (!open.wait(guard, stop, [this] { return released; })) throw CancellationError();
      if (failing.contains(call)) throw EngineInstall::unpackError();
      return TaskRunner::InstalledEngine{.folder = folder, .fellBack = false};
    };
  }
};

TEST_F(EnginePreparationTest, TheEngineInUseIsTakenWithoutAnInstall) {
  engine = "ombrel-9.0";
  std::atomic<int> installs = 0;
  runner->installEngine = [&](const ProgressCallback&, std::stop_token) {
    ++installs;
    return TaskRunner::InstalledEngine{.folder = unpacked, .fellBack = false};
  };
  const auto line = timeline("g");
  const auto key = runner->runTask("Set up Steam", Scope::store(Store::steam), noting(),
                                   needingEngine(line));
  ASSERT_TRUE(key);
  ASSERT_TRUE(ended(*key));
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(seen, std::vector<fs::path>{root / "runtimes" / "ombrel-9.0"});
  // With no install there must be no install phase either, or the timeline would tell of time that
  // wasn't spent.
  EXPECT_FALSE(recorded(*line, "engine_install"));
}

TEST_F(EnginePreparationTest, WorkThatNeedsNoEngineGetsTheDataRootAndNoInstall) {
  std::atomic<int> installs = 0;
  runner->installEngine = [&](const ProgressCallback&, std::stop_token) {
    ++installs;
    return TaskRunner::InstalledEngine{.folder = unpacked, .fellBack = false};
  };
  // No options are passed, so the task doesn't ask for an engine and its folder is the data root.
  const auto key = runner->runTask("Export", Scope::app(), noting());
  ASSERT_TRUE(key);
  ASSERT_TRUE(ended(*key));
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(seen, std::vector<fs::path>{Paths::dataRoot()});
}

TEST_F(EnginePreparationTest, OneTaskUnpacksWhileTheOtherShowsItWaitsAndBothGetTheEngine) {
  HeldInstall held;
  runner->installEngine = held.install(unpacked);
  const auto steamLine = timeline("steam");
  const auto battleLine = timeline("battle");
  const auto steam = runner->runTask("Set up Steam", Scope::store(Store::steam), noting(),
                                     needingEngine(steamLine));
  const auto battle = runner->runTask("Set up Battle", Scope::store(Store::battlenet), noting(),
                                      needingEngine(battleLine));
  ASSERT_TRUE(steam && battle);
  // The unpacker shows the install's own steps; the other says what it waits for.
  const std::set<std::string> expected{std::string(EngineInstall::checkingText),
                                       std::string(EngineInstall::unpackingText)};
  // Which task gets to unpack isn't fixed, so the two texts are compared as a set. Both rows must
  // show theirs before the install is released, or the second might not have had to wait at all.
  ASSERT_TRUE(drainUntil([&] {
    const ActivityItem* one = activity(*steam);
    const ActivityItem* two = activity(*battle);
    if (!one || !two || !one->detail || !two->detail) return false;
    return std::set<std::string>{*one->detail, *two->detail} == expected;
  }));
  held.release();
  ASSERT_TRUE(ended(*steam));
  ASSERT_TRUE(ended(*battle));
  EXPECT_EQ(held.calls, 1);
  EXPECT_EQ(seen, std::vector<fs::path>(2, unpacked));
  // Only the task that unpacked records the install on its timeline.
  EXPECT_NE(recorded(*steamLine, "engine_install"), recorded(*battleLine, "engine_install"));
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(EnginePreparationTest, TheWaitingTaskSaysWhatItWaitsForInThePlayersLanguage) {
  // The variable hides the function of the same name within its own initialiser, hence the
  // qualified call.
  const auto bracketed = testing::bracketed();
  HeldInstall held;
  runner->installEngine = held.install(unpacked);
  const auto steam =
      runner->runTask("Set up Steam", Scope::store(Store::steam), noting(), needingEngine());
  const auto battle =
      runner->runTask("Set up Battle", Scope::store(Store::battlenet), noting(), needingEngine());
  ASSERT_TRUE(steam && battle);
  // The unpacker shows the stand-in install's step as it is; the waiting task its own.
  const std::set<std::string> expected{std::string(EngineInstall::checkingText),
                                       "[" + std::string(EngineInstall::unpackingText) + "]"};
  EXPECT_TRUE(drainUntil([&] {
    const ActivityItem* one = activity(*steam);
    const ActivityItem* two = activity(*battle);
    if (!one || !two || !one->detail || !two->detail) return false;
    return std::set<std::string>{*one->detail, *two->detail} == expected;
  }));
  held.release();
  ASSERT_TRUE(ended(*steam));
  ASSERT_TRUE(ended(*battle));
}

TEST_F(EnginePreparationTest, AFailedUnpackFailsItsTaskAndTheWaitingTaskUnpacksItself) {
  HeldInstall held;
  held.failing = {1};
  runner->installEngine = held.install(unpacked);
  const auto steam =
      runner->runTask("Set up Steam", Scope::store(Store::steam), noting(), needingEngine());
  const auto battle = runner->runTask("Set up Battle", Scope::store(Store::battlenet), noting(),
                                      needingEngine());
  ASSERT_TRUE(steam && battle);
  // Different texts mean that one task is in the install and the other is waiting. Releasing
  // earlier could let the first fail before the second had begun to wait.
  ASSERT_TRUE(drainUntil([&] {
    const ActivityItem* one = activity(*steam);
    const ActivityItem* two = activity(*battle);
    return one && two && one->detail && two->detail && *one->detail != *two->detail;
  }));
  held.release();
  ASSERT_TRUE(ended(*steam));
  ASSERT_TRUE(ended(*battle));
  // The waiting task isn't failed along with the first: it makes the second call, which passes the
  // wait at once because released stays true.
  EXPECT_EQ(held.calls, 2);
  // One entry, since the work of the task whose install failed isn't run.
  EXPECT_EQ(seen, std::vector<fs::path>{unpacked});
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues.front().code, IssueCode::engineDamaged);
}

TEST_F(EnginePreparationTest, AnInstallThatFellBackRunsTheWorkOnTheOlderEngineAndSaysSo) {
  const fs::path older = root / "runtimes" / "ombrel-9.0";
  runner->installEngine = [older](const ProgressCallback&, std::stop_token) {
    return TaskRunner::InstalledEngine{.folder = older, .fellBack = true};
  };
  const auto key =
      runner->runTask("Set up Steam", Scope::store(Store::steam), noting(), needingEngine());
  ASSERT_TRUE(key);
  ASSERT_TRUE(ended(*key));
  // The card may still be queued for the main thread when the task has ended.
  main->drain();
  EXPECT_EQ(seen, std::vector<fs::path>{older});
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues.front().code, IssueCode::engineUpdateFailed);
}

// The live install, from an archive that isn't the release's.
class LiveEngineInstallTest : public ModelTest {
 protected:
  void SetUp() override {
    const fs::path resources = root / "elsewhere/resources";
    fs::create_directories(resources);
    writeFile(resources / "engine.tar.gz", "not an engine archive");
    // Has the length of a SHA-256 in hex but doesn't belong to the text file above, so the install
    // must refuse the archive.
    const std::string digest(64, 'a');
    writeFile(resources / "engines.json",
              R"([{"id":"ombrel-10","runtimeVersion":"ombrel-10.0",)"
              R"("runtimeArchive":"engine.tar.gz","runtimeSHA256":")" +
                  digest + R"(","installedBytes":1000}])");
    releases_.emplace("OMBREL_ENGINE_RELEASES", (resources / "engines.json").string());
    archive_.emplace("OMBREL_RUNTIME_ARCHIVE", (resources / "engine.tar.gz").string());
    // Comes after the variables are set, and in TearDown after they are gone, so a list read under
    // other values isn't carried over.
    EngineRelease::resetBuiltInForTesting();
    Paths::createFolders();
  }
  void TearDown() override {
    releases_.reset();
    archive_.reset();
    EngineRelease::resetBuiltInForTesting();
  }

  // Optionals let SetUp and TearDown choose when the variables begin and end.
  std::optional<ScopedEnv> releases_;
  std::optional<ScopedEnv> archive_;
};

TEST_F(LiveEngineInstallTest, AFailedInstallFallsBackOnlyToAnIntactOlderEngineAndNeverOnAStop) {
  struct Case {
    const char* name;
    bool olderEngine;
    bool stopped;
    // The folder the install answers, fallen back; none: it throws.
    bool fallsBack;
    // Empty for a case that throws means that a cancellation is expected.
    std::optional<IssueCode> thrown;
  };
  const Case cases[] = {
      {"older engine there", true, false, true, std::nullopt},
      {"no older engine", false, false, false, IssueCode::engineDamaged},
      {"stopped, older engine there", true, true, false, std::nullopt},
  };
  const fs::path older = root / "runtimes" / "ombrel-9.0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Clears the engine an earlier case made; otherwise "no older engine" would find one.
    fs::remove_all(older, ignored);
    // Events pile up over the cases, so the ones already there are counted now and cut off after
    // the run.
    const std::size_t before = loggedEvents("model", "engine.install-failed").size();
    if (c.olderEngine) FakeEngine(older, FakeEngine::Options{.version = "ombrel-9.0"});
    std::stop_source stop;
    // The stop is requested before the install starts. An intact older engine is there, yet the
    // answer must be the cancellation, not a fallback.
    if (c.stopped) stop.request_stop();
    std::optional<TaskRunner::InstalledEngine> answer;
    std::exception_ptr error;
    try {
      answer = TaskRunner::liveInstall([](const std::string&, std::optional<double>) {},
                                       stop.get_token());
    } catch (...) {
      // Kept instead of checked here, so that an unexpected throw and a missing one are both
      // judged by the same code below.
      error = std::current_exception();
    }
    auto logged = loggedEvents("model", "engine.install-failed");
    logged.erase(logged.begin(), logged.begin() + static_cast<std::ptrdiff_t>(before));
    if (c.fallsBack) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->folder, older);
      EXPECT_TRUE(answer->fellBack);
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged.front().value("fallback", ""), "ombrel-9.0");
      EXPECT_FALSE(logged.front().value("error", "").empty());
    } else {
      EXPECT_FALSE(answer);
      ASSERT_TRUE(error);
      EXPECT_TRUE(logged.empty());
      if (c.thrown)
        EXPECT_EQ(issue_code::fromError(error), c.thrown);
      else
        EXPECT_TRUE(issue_code::isCancellation(error));
    }
    // Whichever way it ended, no folder may stay under the new engine's name, where it could pass
    // for an installed engine.
    EXPECT_FALSE(fs::exists(root / "runtimes" / "ombrel-10.0"));
  }
}

}  // namespace
}  // namespace ombrel::testing
