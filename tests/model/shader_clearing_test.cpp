/*
 * Runs AppModel::clearShaders on a live model and checks the activity, the issue, the files and
 * the callback it leaves behind. The fixture swaps the clearing step for a recorder unless a test
 * asks for the real one. A test calls make() first, arranges processes, links or errors, starts a
 * clearing, then pumps the main queue until the runner is idle. What it compares after that is the
 * fixture's shared state: `cleared`, `done` and the model's task lists.
 */
#include "model/shader_clearing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "core/paths.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class ShaderClearingTest : public ModelTest {
 public:
  // Replaces `model` with a new live one. Without realClear the model's clearing step becomes a
  // recorder that touches no files; with it the model's own step stays, for the tests that look at
  // folders on disk.
  std::shared_ptr<AppModel> make(bool realClear = false) {
    model = makeLive();
    model->shaderClearing.settleWait = std::chrono::milliseconds(0);
    if (!realClear) {
      model->shaderClearing.clear = [this](const BottleID& bottle, const std::vector<Game>&) {
        // Recorded before the throw, so a clearing that fails still counts as attempted.
        cleared.push_back(bottle.rawValue());
        // std::rethrow_exception must not be given a null pointer, hence the test; a null
        // clearError means the clearing succeeds.
        if (clearError) std::rethrow_exception(clearError);
      };
    }
    return model;
  }

  // The activity of the store's clearing once it ended well, or its issue once it failed.
  struct Outcome {
    std::optional<std::string> title;
    std::optional<Issue> issue;
  };
  // Pumps until a finished activity or an issue has been seen and the runner has nothing left. A
  // timeout fails the test through EXPECT_TRUE but still returns, so callers check the fields they
  // need.
  Outcome awaitEnd() {
    Outcome outcome;
    EXPECT_TRUE(drainUntil([&] {
      // The title is kept in `outcome` across polls, so it survives if the activity leaves the
      // list before the runner is idle.
      for (const ActivityItem& activity : model->tasks->activities)
        if (activity.finished) outcome.title = activity.title;
      if (!model->tasks->issues.empty()) outcome.issue = model->tasks->issues.front();
      return (outcome.title || outcome.issue) && model->runner().runningCount() == 0;
    }));
    // Runs what the last task may still have queued on the main queue, so that `done` is settled
    // when the caller reads it.
    main->drain();
    return outcome;
  }

  // Changes the fixture's snapshot and leaves model->running alone; the busy test does the reverse
  // and sets model->running directly.
  void clientStarts() { snapshot.clients.insert(Store::steam); }

  // Declared before `model`, so it is destroyed after it and the variable stays set for the
  // model's whole life.
  ScopedEnv userCaches{"OMBREL_USER_CACHES", (root / "user-caches").string()};
  std::shared_ptr<AppModel> model;
  std::vector<std::string> cleared;
  std::exception_ptr clearError;
  int done = 0;
};

TEST_F(ShaderClearingTest, RefusedWhileTheStoreOrItsBottleIsBusy) {
  struct Case {
    std::string name;
    std::function<void(Processes::Snapshot&)> busy;
  };
  const std::vector<Case> cases = {
      {"client open", [](Processes::Snapshot& s) { s.clients.insert(Store::steam); }},
      {"bottle busy", [](Processes::Snapshot& s) { s.busyBottles.insert(BottleID(Store::steam)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    Processes::Snapshot busy;
    c.busy(busy);
    model->running.set(busy);
    model->clearShaders(Store::steam, [this] { ++done; });
    // Asked twice before the queue is drained: the same refusal has to leave one issue, not two.
    model->clearShaders(Store::steam, [this] { ++done; });
    main->drain();
    ASSERT_EQ(model->tasks->issues.size(), 1u);
    EXPECT_EQ(model->tasks->issues.front().code, IssueCode::quitBeforeShaders);
    EXPECT_EQ(model->tasks->issues.front().scope, ActivityItem::Scope::store(Store::steam));
    EXPECT_TRUE(model->tasks->activities.empty());
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(cleared.empty());
    // Dropped here because make() would otherwise build the next model while this one still lives.
    model.reset();
  }
}

TEST_F(ShaderClearingTest, ClearsTheBottlesCacheWithoutFollowingLinksOutOfIt) {
  make(true);
  const fs::path cache = Paths::storeCache(BottleID(Store::steam));
  writeFile(cache / "shaders/one.bin", "compiled");
  writeFile(cache / "pipelines/recipe.bin", "recipe");
  // A link from the cache to a folder the player keeps elsewhere.
  writeFile(root / "elsewhere/keep/precious.txt", "mine");
  fs::create_directory_symlink(root / "elsewhere/keep", cache / "shaders/linked");
  fs::create_symlink(root / "elsewhere/keep/precious.txt", cache / "pipelines/linked-file");

  model->clearShaders(Store::steam, [this] { ++done; });
  // Checked before anything is drained: the activity has to be there as soon as clearShaders
  // returns.
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities.front().title, "Clearing Steam shaders");
  const Outcome outcome = awaitEnd();
  EXPECT_EQ(outcome.title, "Steam shaders cleared");
  EXPECT_FALSE(outcome.issue);
  EXPECT_EQ(done, 1);
  // symlink_status looks at the entry itself. Plain exists() follows links, and would report a
  // link as gone when merely its target was missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "shaders/one.bin")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "shaders/linked")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "pipelines/linked-file")));
  EXPECT_EQ(readFile(root / "elsewhere/keep/precious.txt"), "mine");
}

TEST_F(ShaderClearingTest, ALinkAtTheCacheOrAFolderAboveItIsRefusedAndNothingOfThePlayersGoes) {
  for (const char* linked : {"stores", "stores/steam", "stores/steam/cache"}) {
    SCOPED_TRACE(linked);
    make(true);
    // One folder per round, such as players-stores or players-cache, so the rounds don't share
    // files.
    const fs::path players = root / ("players-" + fs::path(linked).filename().string());
    // Where the cache path lands once it has gone through the link. For "stores" the rest is
    // "steam/cache", giving players-stores/steam/cache; for "stores/steam" it is "cache"; for the
    // cache itself it is ".", the player's folder.
    const fs::path inside =
        players / fs::path("stores/steam/cache").lexically_relative(linked).lexically_normal();
    // What a clear empties: the caches' entries, and a leftover of an earlier clear.
    for (const char* name : {"shaders/one.bin", "pipelines/two.bin", "warmed.json",
                             ".clearing-1/three.bin", "notes.txt"})
      writeFile(inside / name, "player's");
    // The folders above the link are real ones, so the link under test is the one obstacle on the
    // way.
    fs::create_directories((root / linked).parent_path());
    fs::create_directory_symlink(players, root / linked);

    model->clearShaders(Store::steam, [this] { ++done; });
    const Outcome outcome = awaitEnd();
    EXPECT_FALSE(outcome.title);
    ASSERT_TRUE(outcome.issue);
    for (const char* name : {"shaders/one.bin", "pipelines/two.bin", "warmed.json",
                             ".clearing-1/three.bin", "notes.txt"})
      EXPECT_EQ(readFile(inside / name), "player's") << name;
    // Removes the link, not the folder behind it. Left in place, root/stores would lead the next
    // round's paths into players-stores.
    fs::remove(root / linked);
    model.reset();
  }
}

TEST_F(ShaderClearingTest, KeptGamePagesAreReadAgainOnceTheCachesAreCleared) {
  make();
  // The first scan has to end before the library is set by hand, so that it can't still be at work
  // on it.
  ASSERT_TRUE(drainUntil([&] { return !model->scanning; }));
  model->library.set(GameLibrary({gameWith({.id = GameID{"steam:620"},
                                            .bottle = BottleID(Store::steam),
                                            .store = Store::steam})}));
  // Atomic because the reader may be called on another thread than the test's.
  std::atomic<int> reads = 0;
  // Each read finds a different picture, so a page read again is seen to change.
  model->readGamePage = [&reads](const GamePageInput& input) {
    return GamePageFacts::make(input.gameID, std::nullopt, std::nullopt, std::nullopt, {}, ++reads);
  };
  model->loadGamePage("steam:620", false);
  ASSERT_TRUE(drainUntil([&] { return model->gamePages->contains("steam:620"); }));
  ASSERT_EQ(model->gamePages->at("steam:620").screenshotCount, 1);

  model->clearShaders(Store::steam, [this] { ++done; });
  EXPECT_EQ(awaitEnd().title, "Steam shaders cleared");
  EXPECT_EQ(done, 1);
  // The test doesn't ask for the page a second time, so a count of 2 can come only from the
  // clearing causing a new read.
  EXPECT_TRUE(drainUntil([&] { return model->gamePages->at("steam:620").screenshotCount == 2; }));
}

TEST_F(ShaderClearingTest, FailuresBecomeIssuesAndSkipDone) {
  struct Case {
    std::string name;
    std::function<void(ShaderClearingTest&)> arrange;
    IssueCode code;
  };
  const std::vector<Case> cases = {
      {"a file error",
       [](ShaderClearingTest& t) {
         t.clearError = std::make_exception_ptr(
             OmbrelError("The shaders couldn’t be cleared.", IssueCode::unexpected));
       },
       IssueCode::unexpected},
      {"the client started meanwhile",
       [](ShaderClearingTest& t) { t.clientStarts(); },
       IssueCode::quitBeforeShaders},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one fixture. A clearError left from the first would make the second fail
    // with the wrong code, so error, snapshot and record start afresh.
    clearError = nullptr;
    snapshot = {};
    cleared.clear();
    make();
    // Arranged after make(), so the model itself is built while nothing is wrong yet.
    c.arrange(*this);
    model->clearShaders(Store::steam, [this] { ++done; });
    const Outcome outcome = awaitEnd();
    ASSERT_TRUE(outcome.issue);
    EXPECT_EQ(outcome.issue->code, c.code);
    EXPECT_EQ(done, 0);
    model.reset();
  }
}

TEST_F(ShaderClearingTest, APreparationInTheBottleIsStoppedAndAwaitedOneElsewhereKeepsRunning) {
  make();
  // Puts a run in shaderPrep and a stop source in `works` under the job's key, with no task behind
  // them. The test can thus see a stop request and decides itself when the work ends.
  const auto prepare = [&](const fs::path& gameRoot) {
    PostPlayShaders::Job job;
    job.gameID = "steam:1";
    job.root = gameRoot;
    model->shaderPrep.set(ShaderPrepRun{.job = job,
                                        .startedAt = now,
                                        .detail = std::nullopt,
                                        .fraction = std::nullopt,
                                        .finishedAt = std::nullopt,
                                        .serial = 1});
    model->works[job.key()] = std::stop_source();
    return job.key();
  };

  // Another bottle's preparation is left alone.
  const std::string other = prepare(Paths::storeCache(BottleID(Store::battlenet)).parent_path());
  model->clearShaders(Store::steam, [this] { ++done; });
  ASSERT_TRUE(drainUntil([&] { return done == 1; }));
  EXPECT_TRUE(model->shaderPrep.get());
  EXPECT_FALSE(model->works.at(other).stop_requested());
  model->works.erase(other);

  // Steam's is stopped, and the clearing waits until it has ended.
  const std::string own = prepare(Paths::storeCache(BottleID(Store::steam)).parent_path());
  // The first half already recorded a clearing of this same bottle, which would hide one that
  // starts too early here.
  cleared.clear();
  model->clearShaders(Store::steam, [this] { ++done; });
  EXPECT_FALSE(model->shaderPrep.get());
  EXPECT_TRUE(model->works.at(own).stop_requested());
  // The condition is never true, so this pumps for the full 300 ms and gives a clearing that
  // doesn't wait the chance to show itself.
  drainUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(cleared.empty());
  // Erasing the entry is what marks the preparation as ended, and it lets the waiting clearing go
  // on.
  model->works.erase(own);
  ASSERT_TRUE(drainUntil([&] { return done == 2; }));
  EXPECT_EQ(cleared, std::vector<std::string>{"steam"});
}

// The activity's words are the app's texts, in its language, with the store's title put in.
TEST_F(ShaderClearingTest, TheActivitysTitleAndEndGoThroughTheLocaliser) {
  const auto speaking = Localizer::sharedHolder().override(std::make_shared<const StringTable>(
      std::map<std::string, std::string>{{"Clearing %@ shaders", "Vider les shaders de %@"},
                                         {"%@ shaders cleared", "%@ : vidé"}}));
  make();
  model->clearShaders(Store::steam, [this] { ++done; });
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities.front().title, "Vider les shaders de Steam");
  EXPECT_EQ(awaitEnd().title, "Steam : vidé");
  EXPECT_EQ(done, 1);
}

TEST_F(ShaderClearingTest, ADemoModelDoesNothing) {
  make();
  model->isDemo = true;
  model->clearShaders(Store::steam, [this] { ++done; });
  // Lets queued work run first; otherwise the checks below could pass merely because nothing had
  // happened yet.
  main->drain();
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace ombrel::testing
