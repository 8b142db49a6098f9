// Play pressed on the headless model under Xvfb starts a real windowed Windows program in a
// real bottle with Debian's Wine: the launch steps, the process in the /proc snapshot, its
// first window, its own session, the play and its booking when it exits. Skipped where
// wine64 or Xvfb is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "model/task_runner.h"
#include "play_fixture.h"
#include "support/debian_wine.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Step = LaunchProgress::Step;

class PlayRoadWineTest : public PlayTest {
 protected:
  // Real clocks and the real process table: the program is watched as the app watches it.
  void useTheMachine() {
    setup.now = Date::now;
    setup.continuousNow = ContinuousClock::now;
    setup.suspendingNow = SuspendingClock::now;
    setup.snapshot = [](const GameLibrary& library) { return Processes::snapshot(library); };
    setup.windows = WindowList::shared();
    engine = "debian-wine";
  }

  // Polls as the poll loop does until the condition holds or the time is up.
  bool pollUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      main->drain();
      poll(Processes::snapshot(model->library.get()));
      main->drain();
      noteStep();
      if (done()) return true;
      main->waitForWork(std::chrono::milliseconds(250));
    }
    return false;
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
  std::string why;
  auto shared = sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  useTheMachine();

  const fs::path folder = *Paths::runtime("debian-wine");
  ASSERT_TRUE(placeEngine(shared->folder, folder));
  setup.engineFolder = [folder]() -> std::optional<fs::path> { return folder; };
  const Bottle bottle(BottleID::games());
  ASSERT_TRUE(copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();
  fs::create_directories(Paths::tmp());
  const std::string inBottle = "drive_c/Games/Probe/window.exe";
  fs::create_directories((bottle.prefix() / inBottle).parent_path());
  fs::copy_file(sourceDir() / "tests/fixtures/pe/window.exe", bottle.prefix() / inBottle);

  Game game =
      gameWith({.id = GameID{id},
                .title = std::string("Window Probe"),
                .launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {"25"}}),
                .mainExe = std::string("window.exe"),
                .processNames = {"window.exe"}});
  makePlayModel();
  model->starters.pollEvery = std::chrono::milliseconds(200);
  model->engineReady.set(true);
  model->library.set(GameLibrary({game}));

  model->start(game);
  ASSERT_TRUE(model->launches->contains(id));
  noteStep();
  ASSERT_TRUE(pollUntil([&] { return model->playingSince->contains(id); }, std::chrono::minutes(2)))
      << "the program never showed up in the snapshot";
  ASSERT_TRUE(settleLaunch(id, nullptr, false, std::chrono::seconds(30)));
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front(), Step::preparingShaders());
  EXPECT_EQ(steps.back(), Step::startingGame());
  EXPECT_FALSE(model->launches->contains(id));

  // Its own session: quitting the app leaves it playing.
  ASSERT_TRUE(model->running->gamePIDs.contains(id));
  for (pid_t pid : model->running->gamePIDs.at(id)) EXPECT_NE(::getsid(pid), ::getsid(0)) << pid;

  ASSERT_TRUE(pollUntil([&] { return model->windowsSeen.contains(id); }, std::chrono::minutes(1)))
      << "no window of the program was seen on " << server.display();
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
  ASSERT_TRUE(
      pollUntil([&] { return !model->playingSince->contains(id); }, std::chrono::minutes(1)))
      << "the program's exit was never seen";
  EXPECT_EQ(Timeline::read(timeline->file())->result, Timeline::Outcome::played);
  const double played = Date::now().secondsSince(startedAt);
  ASSERT_TRUE(model->tracker);
  const double booked = model->tracker->playtime().seconds.at(id);
  EXPECT_GT(booked, 15);
  EXPECT_LE(booked, played + 1);
  EXPECT_EQ(model->playtime->seconds.at(id), booked);

  Process::start(
      {.executable = folder / "bin/wineserver",
       .arguments = {"-k"},
       .environment = bottle.environment(folder, Preferences{}, BottleServices::fromShared())})
      .wait();
}

}  // namespace
}  // namespace ombrel::testing
