/*
 * Follows add-game tasks from the worker that starts them to the row they show and the result
 * their caller gets. A task runs on its own worker, has its row made on the main thread, and
 * registers a stop source under the row's id. The tests therefore alternate between waiting on
 * latches and draining the main queue, and look at rows only after the hop that changes them. The
 * second half checks locating a moved game, where a file picker with a fixed answer takes the
 * place of the panel.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "model/ports/file_picker.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/adding_games.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Scope = ActivityItem::Scope;

// Runs an add-game task on a worker, as the sheet's flow does, while the test drains the
// main queue.
struct Worker {
  std::future<void> result;
  // Initialised before the constructor's body runs, so the token taken there for the worker is
  // already valid.
  std::stop_source stop;

  Worker(const std::shared_ptr<AppModel>& model, std::string title,
         std::function<void(std::stop_token)> work,
         std::optional<std::string> doneTitle = std::nullopt) {
    // The worker gets a weak pointer, so a running task doesn't by itself keep the model alive.
    std::weak_ptr<AppModel> weak = model;
    result = std::async(std::launch::async,
                        [weak, title, work, token = stop.get_token(), doneTitle] {
                          AppModel::addGameTask(weak, title, work, token, doneTitle);
                        });
  }
  // Looks without blocking, so it can be the condition of a loop that drains the main queue.
  bool ready() const {
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
};

// Gives an empty string for success. It takes the result out of the future, so it can be called
// once per worker.
std::string messageOf(std::future<void>& result) {
  try {
    result.get();
  } catch (const CancellationError&) {
    return "cancelled";
  } catch (const OmbrelError& error) {
    return error.message();
  }
  return "";
}

// Makes an unfinished row without a worker behind it, which stays in place for the whole test. The
// id is the scope's key with #99 added, well clear of the first serial numbers.
ActivityItem blockingActivity(Scope scope, std::string title) {
  return ActivityItem{.id = scope.key() + "#99",
                      .scope = scope,
                      .title = std::move(title),
                      .detail = std::nullopt,
                      .fraction = std::nullopt,
                      .cancellable = false,
                      .startedAt = Date{0},
                      .action = std::nullopt,
                      .finished = false,
                      .kind = ActivityItem::Kind::other};
}

class AddGameTaskTest : public ModelTest {
 protected:
  void SetUp() override { model = makeLive(); }

  // Returns a copy, so a test can go on reading the row after the list has changed.
  std::optional<ActivityItem> activity(const std::string& id) const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.id == id) return item;
    return std::nullopt;
  }

  std::shared_ptr<AppModel> model;
};

TEST_F(AddGameTaskTest, TwoInstallersRunSideBySideUnderTheirOwnKeys) {
  Latch first;
  Latch second;
  // Keys are numbered from the model's serial. If it is 4 here, the two tasks become addgame#5 and
  // addgame#6.
  const long long before = model->serial;
  Worker one(
      model, "Running setup.exe", [&](std::stop_token stop) { first.wait(stop); },
      "setup.exe finished");
  // The second worker starts after the first is inside its work, which settles which of them gets
  // the lower number.
  ASSERT_TRUE(drainUntil([&] { return first.enteredCount() == 1; }));
  Worker two(model, "Running other.exe", [&](std::stop_token stop) { second.wait(stop); });
  ASSERT_TRUE(drainUntil([&] { return second.enteredCount() == 1; }));
  const std::string firstKey = "addgame#" + std::to_string(before + 1);
  const std::string secondKey = "addgame#" + std::to_string(before + 2);
  ASSERT_TRUE(activity(firstKey));
  ASSERT_TRUE(activity(secondKey));
  EXPECT_EQ(activity(firstKey)->scope, Scope::game(firstKey));
  EXPECT_TRUE(activity(firstKey)->cancellable);
  EXPECT_TRUE(model->works.contains(firstKey));

  first.release();
  second.release();
  ASSERT_TRUE(drainUntil([&] { return one.ready() && two.ready(); }));
  // A worker can be ready while the change to its row is still queued for the main thread, so the
  // queue is drained before the rows are read.
  main->drain();
  EXPECT_EQ(messageOf(one.result), "");
  const auto finished = activity(firstKey);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->finished);
  // A finished installer no longer says it runs; a task without its own words keeps its title.
  EXPECT_EQ(finished->title, "setup.exe finished");
  const auto other = activity(secondKey);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->title, "Running other.exe");
  EXPECT_FALSE(finished->action);
  // The stop source goes when the task ends, although the finished row stays on show.
  EXPECT_FALSE(model->works.contains(firstKey));
  EXPECT_FALSE(model->runner().finishedWell.contains(firstKey));
}

struct BlockCase {
  std::string name;
  Scope scope;
  bool refused;
};

// Puts one activity in place and then starts a task. Work on the engine refuses it, while a store
// being set up or work of the app itself lets it through.
class AddGameTaskBlockTest : public ModelTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(AddGameTaskBlockTest, OnlyEngineWorkRefusesAnAddGameTask) {
  const BlockCase& c = GetParam();
  auto model = makeLive();
  model->tasks.modify([&](TaskCenter& centre) {
    centre.start(blockingActivity(c.scope, "Repairing the engine"), model->storeLookup());
  });
  // A plain bool is enough: it is read after the future's get(), which makes the worker's write
  // visible here.
  bool ran = false;
  Worker worker(model, "Running setup.exe", [&](std::stop_token) { ran = true; });
  ASSERT_TRUE(drainUntil([&] { return worker.ready(); }));
  const std::string message = messageOf(worker.result);
  main->drain();
  if (c.refused) {
    EXPECT_EQ(message, "Waiting for the engine to finish.");
    EXPECT_FALSE(ran);
    // The refused task must not have added a row, so the blocking one is still alone.
    EXPECT_EQ(model->tasks->activities.size(), 1u);
  } else {
    EXPECT_EQ(message, "");
    EXPECT_TRUE(ran);
  }
}

INSTANTIATE_TEST_SUITE_P(Scopes, AddGameTaskBlockTest,
                         ::testing::Values(BlockCase{"Engine", Scope::engine(), true},
                                           BlockCase{"StoreSetUp", Scope::store(Store::steam), false},
                                           BlockCase{"App", Scope::app(), false}),
                         [](const ::testing::TestParamInfo<BlockCase>& test) { return test.param.name; });

TEST_F(AddGameTaskTest, CancellingTheActivityStopsTheWorkWithoutAnIssue) {
  Latch latch;
  Worker worker(model, "Running setup.exe", [&](std::stop_token stop) { latch.wait(stop); });
  // The row and its stop source exist by the time the work is running, which makes front() and
  // at() below valid.
  ASSERT_TRUE(drainUntil([&] { return latch.enteredCount() == 1; }));
  const std::string key = model->tasks->activities.front().id;
  // What the activity's cancel button reaches.
  model->works.at(key).request_stop();
  ASSERT_TRUE(drainUntil([&] { return worker.ready(); }));
  EXPECT_EQ(messageOf(worker.result), "cancelled");
  main->drain();
  // A cancelled task loses its row, unlike one that ends well, whose row stays and is marked
  // finished.
  EXPECT_FALSE(activity(key));
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_FALSE(model->works.contains(key));
}

TEST_F(AddGameTaskTest, CallerStopCancelsTheWork) {
  Latch latch;
  Worker worker(model, "Copying Game", [&](std::stop_token stop) { latch.wait(stop); });
  ASSERT_TRUE(drainUntil([&] { return latch.enteredCount() == 1; }));
  // Stops through the caller's token, not the model's stop source as in the test above. Both ways
  // have to reach the work.
  worker.stop.request_stop();
  ASSERT_TRUE(drainUntil([&] { return worker.ready(); }));
  EXPECT_EQ(messageOf(worker.result), "cancelled");
  main->drain();
  EXPECT_TRUE(model->tasks->activities.empty());
}

TEST_F(AddGameTaskTest, ACallerThatStopsBeforeItsRowIsMadeLeavesNoRow) {
  // The start-up work lands first, so the next thing posted is the row's hop.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    main->waitForWork(std::chrono::milliseconds(10));
    main->drain();
  } while ((model->busyWorkers() > 0 || main->pending() > 0 || model->scanning) &&
           std::chrono::steady_clock::now() < limit);
  std::atomic<bool> worked = false;
  Worker worker(model, "Running setup.exe", [&](std::stop_token) { worked = true; });
  // The row is asked for on the main thread, which has not run yet when the caller stops.
  ASSERT_TRUE(main->waitForWork(std::chrono::seconds(5)));
  worker.stop.request_stop();
  // The wait is done without draining, so the worker has to notice the stop while its request for
  // a row is still queued. If it waited for the main thread, this line would hang.
  worker.result.wait();
  EXPECT_EQ(messageOf(worker.result), "cancelled");
  // Now the late request runs. It must see that its caller has gone and make neither a row nor a
  // stop source.
  main->drain();
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(model->works.empty());
  EXPECT_FALSE(worked.load());
}

// The error goes to the caller, who can show it, so the model keeps no issue of its own for it.
TEST_F(AddGameTaskTest, FailedWorkPassesItsErrorOnAndLeavesNothing) {
  Worker worker(model, "Running setup.exe", [](std::stop_token) {
    throw OmbrelError("The installer quit before it finished.", IssueCode::unexpected);
  });
  ASSERT_TRUE(drainUntil([&] { return worker.ready(); }));
  EXPECT_EQ(messageOf(worker.result), "The installer quit before it finished.");
  main->drain();
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_TRUE(model->works.empty());
}

// Answers the panel with what the test chose and remembers what it was asked.
class ChosenPicker final : public FilePicker {
 public:
  explicit ChosenPicker(std::optional<fs::path> chosen) : chosen_(std::move(chosen)) {}
  // Answers before it returns, so the request is on record and the answer delivered as soon as
  // locate comes back.
  void choose(const Request& request, Answer chosen) override {
    requests.push_back(request);
    chosen(chosen_);
  }
  std::vector<Request> requests;

 private:
  std::optional<fs::path> chosen_;
};

class LocateTest : public ModelTest {
 protected:
  // Adds a game whose program path points to a file that was not created. The start-up scan is
  // waited for first, so it can't overlap with the change.
  std::shared_ptr<AppModel> modelWithGame() {
    auto model = makeLive();
    drainUntil([&] { return !model->scanning; });
    LibraryStore::shared()->update([&](LibraryFile& file) {
      file.entries.push_back(LibraryEntry{
          .id = GameID{"user:moved"},
          .title = "Moved Game",
          .bottle = BottleID::games(),
          .launch = LaunchMethod::direct({.exe = HostPath::external((root / "gone/game.exe").string())}),
          .inYourGames = true});
    });
    // The saved file is handed to the model and the library rebuilt from it, so the game is there
    // without another scan.
    model->librarySources.file = LibraryStore::shared()->load();
    model->rebuildLibrary();
    return model;
  }
};

TEST_F(LocateTest, AskedWithTheGamesTitleAndAFailedLocateLeavesAnIssue) {
  auto model = modelWithGame();
  ASSERT_TRUE(model->library->game(GameID{"user:moved"}));
  // The chosen path doesn't exist either, so the panel gets an answer but the locate that follows
  // fails.
  auto picker = std::make_shared<ChosenPicker>(root / "nowhere");
  model->filePicker = picker;
  model->locate("user:moved");
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests.front().message, "Choose Moved Game’s folder or program.");
  EXPECT_EQ(picker->requests.front().kind, FilePicker::Request::Kind::openItem);
  // The failure is reported after locate has returned, so the issue has to be waited for.
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  EXPECT_EQ(model->tasks->issues.front().scope, Scope::game("user:moved"));
}

TEST_F(LocateTest, AFailedLocateIsTheGamesMissingProgramIssue) {
  auto model = modelWithGame();
  ASSERT_TRUE(drainUntil([&] { return !model->scanning; }));
  model->filePicker = std::make_shared<ChosenPicker>(root / "nowhere");
  model->locate("user:moved");
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues.front().code, IssueCode::programMissing);
  EXPECT_EQ(model->tasks->issues.front().scope, Scope::game("user:moved"));
}

TEST_F(LocateTest, ShowsNoPanelForAnUnknownGameOrADemo) {
  auto model = modelWithGame();
  auto picker = std::make_shared<ChosenPicker>(std::nullopt);
  model->filePicker = picker;
  // Tried before isDemo is set, so the unknown id alone must keep the panel away. The known game
  // is then tried in a demo, where the demo alone must do it.
  model->locate("user:unknown");
  model->isDemo = true;
  model->locate("user:moved");
  EXPECT_TRUE(picker->requests.empty());
}

TEST_F(LocateTest, CancelledPanelDoesNothing) {
  auto model = modelWithGame();
  auto picker = std::make_shared<ChosenPicker>(std::nullopt);
  model->filePicker = picker;
  model->locate("user:moved");
  // The panel was shown once, so the missing issue below comes from the cancelled choice and not
  // from a locate that didn't start.
  EXPECT_EQ(picker->requests.size(), 1u);
  main->drain();
  EXPECT_TRUE(model->tasks->issues.empty());
}

}  // namespace
}  // namespace ombrel::testing
