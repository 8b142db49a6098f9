// Stopping and force-stopping a windowed Windows program started in a real bottle with
// Debian's Wine, on an Xvfb display of the test's own. Skipped where wine64 or Xvfb is
// missing.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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
#include "stores/store_client_hooks.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A game whose program, one of the sample programs, runs for ten minutes unless it is ended.
Game sampleGame(const std::string& id, const std::string& program) {
  const std::string inBottle = "drive_c/Games/" + id.substr(id.find(':') + 1) + "/" + program;
  Game game = Processes::game(id, BottleID::games(), {});
  game.title = id;
  game.launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {"600"}});
  game.mainExe = program;
  game.processNames = {program};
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
    // Two games of different programs: a game's processes are found by program name.
    library = GameLibrary({sampleGame("user:window", "window.exe"),
                           sampleGame("user:linger", "linger.exe")});
    for (const Game& game : library.games()) {
      const fs::path program = *game.programURL();
      fs::create_directories(program.parent_path());
      fs::copy_file(sourceDir() / "tests/fixtures/pe" / program.filename(), program);
    }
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
  // Starts the game and waits until the snapshot lists it and, with `window`, its window
  // shows.
  void start(const std::string& id, bool withWindow) {
    const Game& game = *library.game(GameID{id});
    DirectLauncher::start(game, library, enginePath, Preferences{}, nullptr, nullptr, {}, {},
                          LaunchWorld::live());
    X11WindowList windows(display.display());
    ASSERT_TRUE(waitFor(
        [&] {
          const Processes::Snapshot seen = Processes::snapshot(library);
          const auto pids = seen.gamePIDs.find(id);
          if (pids == seen.gamePIDs.end()) return false;
          if (!withWindow) return true;
          for (const WindowInfo& window : windows.windows().value_or(std::vector<WindowInfo>{})) {
            for (pid_t pid : pids->second) {
              if (window.ownerPID == pid && window.isOnscreen == true) return true;
            }
          }
          return false;
        },
        2min))
        << id << " did not show up on " << display.display();
  }
  // The close requests' log, in the logs folder.
  static bool closeLogSays(const std::string& text) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(Paths::logs(), error)) {
      if (entry.path().filename() != "games-close.log") continue;
      std::ifstream file(entry.path());
      const std::string contents((std::istreambuf_iterator<char>(file)), {});
      if (contents.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool runs(const std::string& id) { return Processes::snapshot(library).games.contains(id); }

  std::string why;
  std::optional<DebianEngine> shared;
  XvfbSession display;
  fs::path enginePath;
  const Bottle bottle{BottleID::games()};
  GameLibrary library;
  std::shared_ptr<AppModel> model;
  // Close requests go through the store clients' taskkill.exe, as in the app.
  Shared<const StoreClientHooks>::Override hooks{
      StoreClientHooks::sharedHolder().override(std::make_shared<const StoreClient::Hooks>())};
};

TEST_F(GameStopWineTest, StopClosesAWindowedProgramWithinItsLimit) {
  ASSERT_NO_FATAL_FAILURE(start("user:window", true));
  model->running.set(Processes::snapshot(library));
  std::optional<StopResult> answer;
  model->stopGame("user:window", [&](StopResult result) { answer = result; });
  ASSERT_TRUE(drainUntil([&] { return answer.has_value(); }, 60s));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(loggedEvents("launch", "game.close-requested").empty()) << "the game was not asked";
  if (*answer == StopResult::stillRunning && closeLogSays("Could not find process")) {
    GTEST_SKIP() << "The engine's taskkill.exe does not find the program it is asked to close, "
                    "so close requests can't reach it with this Wine.";
  }
  // Closed is the answer of a stop within its limit: past it the stop answers otherwise.
  EXPECT_EQ(answer, StopResult::closed);
  EXPECT_FALSE(runs("user:window"));
  EXPECT_TRUE(model->tasks->stopping.contains("user:window"));
}

TEST_F(GameStopWineTest, ForceStopEndsTheGamesProcessesAndLeavesAnotherGameRunning) {
  ASSERT_NO_FATAL_FAILURE(start("user:window", true));
  ASSERT_NO_FATAL_FAILURE(start("user:linger", false));
  const Processes::Snapshot both = Processes::snapshot(library);
  const std::vector<pid_t> others = both.ownPIDs(GameID{"user:linger"});
  ASSERT_FALSE(others.empty());
  ASSERT_FALSE(both.ownPIDs(GameID{"user:window"}).empty());
  model->running.set(both);
  model->forceStop("user:window");
  EXPECT_TRUE(model->tasks->stopping.contains("user:window"));
  // SIGTERM, and SIGKILL after a grace of 3 s: gone well within 10 s.
  ASSERT_TRUE(drainUntil([&] { return !runs("user:window"); }, 10s));
  EXPECT_TRUE(loggedEvents("model", "force-stop.left").empty());
  const Processes::Snapshot after = Processes::snapshot(library);
  EXPECT_TRUE(after.games.contains("user:linger"));
  EXPECT_EQ(after.ownPIDs(GameID{"user:linger"}), others);
}

}  // namespace
}  // namespace ombrel::testing
