// An issue raised for a game in the library names that game, so the cards of two games can be
// told apart and each Try Again known for whose it is.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "base/error.h"
#include "model/game_stop.h"
#include "model/issue_texts.h"
#include "model/task_runner.h"
#include "play_fixture.h"

namespace ombrel::testing {
namespace {

using namespace std::chrono_literals;

// The app's own words, and the context the last issue was worded from.
class WordedIssues final : public IssueCatalog {
 public:
  // Keeps a copy of the context, then has the real IssueTexts word the issue, so the titles the
  // tests compare are the ones the app would show. The override is const, which is why last_ and
  // lock_ are mutable.
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    std::scoped_lock guard(lock_);
    last_ = context;
    return texts_.issue(code, scope, context);
  }
  // Empties last_ as it reads it: no value means that nothing was worded since the previous take.
  std::optional<IssueContext> takeLast() {
    std::scoped_lock guard(lock_);
    return std::exchange(last_, std::nullopt);
  }

 private:
  IssueTexts texts_;
  // Guards last_.
  mutable std::mutex lock_;
  mutable std::optional<IssueContext> last_;
};

// A stop that fails as a Wine that never answers does.
class FailingStopper final : public GameStopper {
 public:
  StopResult close(const Game&, const GameLibrary&, const std::filesystem::path&,
                   const Preferences&, std::chrono::milliseconds, std::stop_token) override {
    // Throws instead of returning a StopResult, so a stop takes the path that raises an issue.
    throw OmbrelError("Closing the game took too long.", IssueCode::stepTimedOut);
  }
  std::optional<std::filesystem::path> runningEngine(const BottleID&,
                                                     const Processes::Snapshot&) override {
    return std::nullopt;
  }
  std::vector<PinnedProcess> pin(const std::vector<pid_t>&) override { return {}; }
  std::vector<pid_t> end(const std::vector<PinnedProcess>&, std::chrono::milliseconds) override {
    return {};
  }
  bool activate(pid_t) override { return false; }
};

Game titled(Game game, std::string title) {
  game.title = std::move(title);
  return game;
}

class GameIssueTitlesTest : public PlayTest {
 protected:
  void SetUp() override {
    // The catalog has to be in setup before makePlayModel builds the model from it. The starter
    // and the stopper are replaced on the finished model.
    setup.ports.issues = issues;
    makePlayModel();
    model->engineReady.set(true);
    model->library.set(GameLibrary({quake, doom}));
    model->starters.direct = [](auto&&...) {};
    model->gameStopper = std::make_shared<FailingStopper>();
  }

  // Plays the game for a few seconds, as one that closes right after it starts.
  void playBriefly(const Game& game, pid_t pid) {
    // The ASSERTs in here return from this helper only; the calling test goes on.
    const std::string id = game.id.rawValue;
    model->start(game);
    ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
    poll(running(id, {pid}));
    ASSERT_TRUE(settleLaunch(id));
    // All three clocks move together. Five seconds is well below the 20 at which an exit counts as
    // a play, so the empty snapshot that follows books the game as closed at its start.
    now = now.adding(5);
    continuous += 5s;
    suspending += 5s;
    poll(Processes::Snapshot{});
  }
  // The pointer leads into the model's own list of issues, so it is good only until that list
  // changes. It is null when no issue has the id.
  const Issue* issue(const std::string& id) const {
    for (const Issue& each : model->tasks->issues)
      if (each.id == id) return &each;
    return nullptr;
  }

  std::shared_ptr<WordedIssues> issues = std::make_shared<WordedIssues>();
  Game quake = titled(directGame("user:quake", "quake.exe"), "Quake");
  Game doom = titled(directGame("user:doom", "doom.exe"), "Doom");
};

TEST_F(GameIssueTitlesTest, TwoGamesThatCloseRightAfterStartingEachNameTheirOwn) {
  playBriefly(quake, 4242);
  playBriefly(doom, 4343);
  // Both are looked up after the second play, since raising Doom's issue could move Quake's within
  // the list.
  const Issue* first = issue("gameClosedAtStart@game:user:quake");
  const Issue* second = issue("gameClosedAtStart@game:user:doom");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->title, "Quake closed right after starting");
  EXPECT_EQ(second->title, "Doom closed right after starting");
}

TEST_F(GameIssueTitlesTest, EveryIssueRaisedForAGameCarriesItsTitle) {
  struct Case {
    const char* name;
    std::function<void()> raise;
  };
  const std::vector<Case> cases = {
      {"it closes right after starting", [&] { playBriefly(quake, 4444); }},
      {"its stop fails",
       [&] {
         // The game is put straight into the running snapshot, without a launch, so that the stop
         // has a process to close.
         model->running.set(running("user:quake", {4545}));
         bool answered = false;
         model->stopGame("user:quake", [&](StopResult) { answered = true; });
         // The callback writes to a local by reference, so the wait also keeps that local alive
         // until the answer came.
         ASSERT_TRUE(drainUntil([&] { return answered; }));
       }},
      {"a task of its own fails with a context that names no game",
       [&] {
         const std::optional<std::string> key = model->runner().runTask(
             "Installing Quake", ActivityItem::Scope::game("user:quake"),
             [](TaskRunner::Context&) -> std::optional<TaskRunner::End> {
               throw OmbrelError("There isn’t room.", IssueCode::lowDiskInstall);
             },
             TaskRunner::Options{});
         ASSERT_TRUE(key.has_value());
         ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(*key); }));
         // Runs what is still queued for the main thread after the task's end, so that its issue
         // is there to check.
         main->drain();
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Clears what the case before left behind. Without the take, an old context naming Quake would
    // pass for this case's own.
    model->tasks.modify([](TaskCenter& center) { center.issues.clear(); });
    model->running.set(Processes::Snapshot{});
    issues->takeLast();
    test.raise();
    const std::optional<IssueContext> worded = issues->takeLast();
    ASSERT_TRUE(worded.has_value()) << "no issue was raised";
    // In the last case the error holds only a text and a code, and the scope only the id
    // "user:quake", so the title has to be looked up from the game.
    EXPECT_EQ(worded->game, "Quake");
    EXPECT_FALSE(model->tasks->issues.empty());
  }
}

}  // namespace
}  // namespace ombrel::testing
