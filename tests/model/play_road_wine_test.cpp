// Play pressed on the headless model under Xvfb starts a real windowed Windows program in a
// real bottle with Debian's Wine: the launch steps, the process in the /proc snapshot, its
// first window, its own session, the play and its booking when it exits. Skipped where
// wine64 or Xvfb is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <thread>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "model/task_runner.h"
#include "play_fixture.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Step = LaunchProgress::Step;

class PlayRoadWineTest : public PlayTest {
 protected:
  // Polls as the poll loop does, noting each launch step seen.
  bool pollUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    return PlayTest::pollUntil(done, limit, [this] { noteStep(); });
  }
  void noteStep() {
    auto found = model->launches->find(id);
    if (found == model->launches->end()) return;
    if (steps.empty() || steps.back() != found->second.current)
      steps.push_back(found->second.current);
  }

  std::string id = "user:probe";
  std::vector<Step> steps;
};

TEST_F(PlayRoadWineTest, PlayStartsTheProgramFollowsItsWindowAndBooksThePlayWhenItExits) {
  if (const std::string skip = useRealPlay(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const std::optional<Game> probe = probeModel(id, "25");
  ASSERT_TRUE(probe);
  const Game game = *probe;

  model->start(game);
  ASSERT_TRUE(model->launches->contains(id));
  noteStep();
  ASSERT_TRUE(pollUntil([&] { return model->playingSince->contains(id); }, std::chrono::minutes(2)))
      << "the program never showed up in the snapshot";
  ASSERT_TRUE(settleLaunch(id, nullptr, false, std::chrono::seconds(30)));
  ASSERT_FALSE(steps.empty());
  // No warm-up helper is built here, so no shader step is shown.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), Step::preparingShaders()), 0);
  EXPECT_EQ(steps.back(), Step::startingGame());
  EXPECT_FALSE(model->launches->contains(id));

  // Its own session: quitting the app leaves it playing.
  ASSERT_TRUE(model->running->gamePIDs.contains(id));
  for (pid_t pid : model->running->gamePIDs.at(id)) EXPECT_NE(::getsid(pid), ::getsid(0)) << pid;

  ASSERT_TRUE(pollUntil([&] { return model->windowsSeen.contains(id); }, std::chrono::minutes(1)))
      << "no window of the program was seen on " << display->display();
  EXPECT_FALSE(model->openingWindows->contains(id));
  const std::shared_ptr<Timeline> timeline = model->timelines.at(id);
  const auto phases = timeline->current().phases;
  auto named = [&](const std::string& name) {
    return std::any_of(phases.begin(), phases.end(),
                       [&](const Timeline::Phase& phase) { return phase.name == name; });
  };
  EXPECT_TRUE(named("game_process"));
  EXPECT_TRUE(named("game_window"));

  const Date startedAt = model->playingSince->at(id);
  ASSERT_TRUE(pollUntilExited(id));
  EXPECT_EQ(Timeline::read(timeline->file())->result, Timeline::Outcome::played);
  const double played = Date::now().secondsSince(startedAt);
  ASSERT_TRUE(model->tracker);
  const double booked = model->tracker->playtime().seconds.at(id);
  EXPECT_GT(booked, 15);
  EXPECT_LE(booked, played + 1);
  EXPECT_EQ(model->playtime->seconds.at(id), booked);

  endSession(Bottle(BottleID::games()));
}

// A game whose program ends as soon as it starts, before any window and before any poll
// cycle saw it (none runs meanwhile, as when it dies between two): the start's own look at the
// bottle ends Starting well inside the launch's limit, and the page tells that the game closed
// right after starting.
TEST_F(PlayRoadWineTest, AGameThatEndsBeforeAnyPollSawItEndsStartingAsClosedRightAfterStarting) {
  if (const std::string skip = useRealPlay(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const Bottle bottle(BottleID::games());
  std::string why;
  const std::optional<Game> brief = bottleProgram(bottle, id, "Brief", "linger.exe", {"0"}, why);
  ASSERT_TRUE(brief) << why;
  const Game game = *brief;
  makePlayModel();
  model->starters.pollEvery = std::chrono::milliseconds(200);
  model->engineReady.set(true);
  model->library.set(GameLibrary({game}));

  model->start(game);
  const std::string key = TaskCenter::launchKey(id);
  // Well before the launch's own limit of 90 seconds.
  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(key); }, std::chrono::minutes(1)))
      << "Starting went on with nothing of the game left";
  main->drain();
  EXPECT_FALSE(model->playingSince->contains(id));
  const auto& issues = model->tasks->issues;
  auto posted = [&](IssueCode code) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const Issue& issue) { return issue.code == code; });
  };
  EXPECT_TRUE(posted(IssueCode::gameClosedAtStart));
  EXPECT_FALSE(posted(IssueCode::gameDidntStart));
  EXPECT_FALSE(model->launches->contains(id));
  EXPECT_FALSE(model->openingWindows->contains(id));

  endSession(bottle);
}

}  // namespace
}  // namespace ombrel::testing
