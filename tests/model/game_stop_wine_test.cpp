// Stopping and force-stopping a windowed Windows program started in a real bottle with
// Debian's Wine, on an Xvfb display of the test's own. Skipped where wine64 or Xvfb is
// missing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "launch/direct_launcher.h"
#include "launch/placement_world.h"
#include "model/game_stop.h"
#include "model_fixture.h"
#include "platform/process.h"
#include "platform/window_list.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Game windowGame(const std::string& id, const std::string& folder) {
  const std::string inBottle = "drive_c/Games/" + folder + "/window.exe";
  Game game = Processes::game(id, BottleID::games(), {});
  game.title = folder;
  // The window stays up for ten minutes unless it is closed.
  game.launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {"600"}});
  game.mainExe = "window.exe";
  game.processNames = {"window.exe"};
  game.state = InstallState::installed();
  game.settings = EffectiveSettings::merge(GameSettings::Defaults());
  return game;
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

class GameStopWineTest : public ModelTest {
 protected:
  void SetUp() override {
    shared = sharedDebianEngine(why);
    if (!shared) GTEST_SKIP() << why;
    if (display.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    engine = "debian-wine";
    enginePath = *Paths::runtime("debian-wine");
    ASSERT_TRUE(placeEngine(shared->folder, enginePath));
    ASSERT_TRUE(copyTemplateBottle(bottle.prefix(), why)) << why;
    bottle.markReady();
    fs::create_directories(Paths::tmp());
    for (const char* folder : {"First", "Second"}) {
      const fs::path program = bottle.prefix() / "drive_c/Games" / folder / "window.exe";
      fs::create_directories(program.parent_path());
      fs::copy_file(sourceDir() / "tests/fixtures/pe/window.exe", program);
    }
    library = GameLibrary({windowGame("user:first", "First"), windowGame("user:second", "Second")});
    model = makeLive();
    main->drain();
    model->library.set(library);
  }
  void TearDown() override {
    model.reset();
    if (!enginePath.empty()) {
      Process::start({.executable = enginePath / "bin/wineserver",
                      .arguments = {"-k"},
                      .environment = bottle.environment(enginePath, Preferences{},
                                                        BottleServices::fromShared())})
          .wait();
    }
  }
  // Starts the game and waits until its window shows; the snapshot then lists it.
  void startAndShow(const std::string& id) {
    const Game& game = *library.game(GameID{id});
    DirectLauncher::start(game, library, enginePath, Preferences{}, nullptr, nullptr, {}, {},
                          LaunchWorld::live());
    X11WindowList windows(display.display());
    ASSERT_TRUE(waitFor(
        [&] {
          const Processes::Snapshot seen = Processes::snapshot(library);
          const auto pids = seen.gamePIDs.find(id);
          if (pids == seen.gamePIDs.end()) return false;
          for (const WindowInfo& window : windows.windows().value_or(std::vector<WindowInfo>{})) {
            for (pid_t pid : pids->second) {
              if (window.ownerPID == pid && window.isOnscreen == true) return true;
            }
          }
          return false;
        },
        2min))
        << id << " showed no window on " << display.display();
  }
  bool runs(const std::string& id) { return Processes::snapshot(library).games.contains(id); }

  std::string why;
  std::optional<DebianEngine> shared;
  XvfbSession display;
  fs::path enginePath;
  const Bottle bottle{BottleID::games()};
  GameLibrary library;
  std::shared_ptr<AppModel> model;
};

TEST_F(GameStopWineTest, StopClosesAWindowedProgramWithinItsLimit) {
  ASSERT_NO_FATAL_FAILURE(startAndShow("user:first"));
  model->running.set(Processes::snapshot(library));
  const auto asked = std::chrono::steady_clock::now();
  std::optional<StopResult> answer;
  model->stopGame("user:first", [&](StopResult result) { answer = result; });
  ASSERT_TRUE(drainUntil([&] { return answer.has_value(); }, 20s));
  EXPECT_EQ(answer, StopResult::closed);
  EXPECT_LE(std::chrono::steady_clock::now() - asked, stopWithin + 2s);
  EXPECT_FALSE(runs("user:first"));
  EXPECT_TRUE(model->tasks->stopping.contains("user:first"));
}

TEST_F(GameStopWineTest, ForceStopEndsTheGamesProcessesAndLeavesAnotherGameRunning) {
  ASSERT_NO_FATAL_FAILURE(startAndShow("user:first"));
  ASSERT_NO_FATAL_FAILURE(startAndShow("user:second"));
  const Processes::Snapshot both = Processes::snapshot(library);
  const std::vector<pid_t> others = both.ownPIDs(GameID{"user:second"});
  ASSERT_FALSE(others.empty());
  model->running.set(both);
  model->forceStop("user:first");
  EXPECT_TRUE(model->tasks->stopping.contains("user:first"));
  // The grace is 3 s, then SIGKILL; the store files are checked again when it is over.
  ASSERT_TRUE(drainUntil([&] { return !runs("user:first"); }, 10s));
  EXPECT_TRUE(loggedEvents("model", "force-stop.left").empty());
  const Processes::Snapshot after = Processes::snapshot(library);
  EXPECT_TRUE(after.games.contains("user:second"));
  EXPECT_EQ(after.ownPIDs(GameID{"user:second"}), others);
}

}  // namespace
}  // namespace ombrel::testing
