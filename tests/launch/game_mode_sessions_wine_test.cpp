// Game Mode over real Wine for a store's game: the game starts as a store starts it, without
// GameMode's library preloaded, in the store's bottle; the app finds its process as the poll
// does and registers it with GameMode's daemon on a private session bus. The daemon counts
// it while it runs and no longer once it has ended. Skipped where wine64, GameMode or
// dbus-daemon is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bottles/bottle.h"
#include "core/game_library.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "launch/game_mode_sessions.h"
#include "launch/processes.h"
#include "platform/dbus.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/game_builder.h"
#include "support/game_mode_daemon.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// What the daemon took once the pass over the request has run.
GameModeSessions::Request passed(GameModeSessions& sessions,
                                 const GameModeSessions::Request& request) {
  sessions.update(request);
  return sessions.registered();
}

TEST(GameModeSessionsOverWine, AStoreGameIsRegisteredByItsPidWhileItRunsAndUnregisteredAtItsEnd) {
  testing::TempDataRoot root;
  Paths::createFolders();
  const Bottle bottle(BottleID::steam());
  std::string why;
  const std::optional<testing::DebianEngine> engine =
      testing::placedDebianEngineAndBottle(bottle.prefix(), why);
  if (!engine) GTEST_SKIP() << why;
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/linger.exe",
                bottle.prefix() / "drive_c/linger.exe");
  testing::GameModeDaemon daemon;
  if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();

  const GameLibrary library({testing::gameWith({.id = GameID{"steam:70"},
                                                .bottle = BottleID::steam(),
                                                .store = Store::steam,
                                                .mainExe = "linger.exe",
                                                .processNames = {"linger.exe"}})});
  ASSERT_TRUE(library.games().front().settings.gameMode) << "Game Mode is on by default";
  // As the store starts it: its own environment, no preload.
  fs::create_directories(root / "home");
  Process game =
      Process::start({.executable = EnginePrograms::wine(engine->folder),
                      .arguments = {"C:\\linger.exe", "600"},
                      .environment = testing::wineEnvironment(bottle.prefix(), root / "home")});

  // The poll's snapshot finds the game's process; the first start in a bottle takes a while.
  Processes::Snapshot running;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while ((running = Processes::snapshot(library)).gamePIDs["steam:70"].empty()) {
    ASSERT_TRUE(game.isRunning()) << "the game ended before it was seen";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the game was never seen";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::vector<pid_t> pids = running.gamePIDs.at("steam:70");
  for (pid_t pid : pids) {
    const std::string maps = testing::readFile("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_EQ(maps.find("libgamemodeauto"), std::string::npos) << "the game has the preload";
  }

  GameModeSessions sessions(
      [address = daemon.address()] { return DBusConnection::openAddress(address); });
  passed(sessions, GameModeSessions::request(library, running));
  for (pid_t pid : pids) EXPECT_EQ(daemon.status(pid), 2) << "pid " << pid;

  // The game ends; the next poll doesn't find it.
  testing::endBottleSessions(root.path());
  game.wait();
  running = Processes::snapshot(library);
  ASSERT_FALSE(running.gamePIDs.contains("steam:70"));
  passed(sessions, GameModeSessions::request(library, running));
  for (pid_t pid : pids) EXPECT_EQ(daemon.status(pid), 0) << "pid " << pid;
  const auto ended = testing::loggedEvents("gamemode", "unregistered");
  EXPECT_EQ(ended.size(), pids.size());
  for (const auto& event : ended) EXPECT_EQ(event["reply"], 0) << event.dump();
}

}  // namespace
}  // namespace ombrel
