// Game Mode over real Wine where the session bus is named only by its address (a session
// started with dbus-launch or startx, a container): the app's bus is a private one of the
// test's own, with GameMode's daemon on it, and the runtime folder has no bus. A 64-bit and a
// 32-bit game start with their launch environment, GameMode's library preloaded, and run:
// the library reaches the daemon instead of aborting every process of the game. Skipped where
// wine64, GameMode or dbus-daemon is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "engine_doubles.h"
#include "fake_bottle_services.h"
#include "platform/dbus.h"
#include "platform/file_handle.h"
#include "platform/game_mode.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* service = "com.feralinteractive.GameMode";
constexpr const char* object = "/com/feralinteractive/GameMode";

// The Wine process below the data root that runs the Windows program of that name.
std::optional<pid_t> windowsProgram(const fs::path& root, const std::string& name) {
  for (pid_t pid : testing::wineProcessesBelow(root)) {
    std::string command = testing::readFile("/proc/" + std::to_string(pid) + "/comm");
    while (!command.empty() && command.back() == '\n') command.pop_back();
    if (command == name) return pid;
  }
  return std::nullopt;
}

TEST(GameModeOverWine, GamesStartWithItWhereTheSessionBusIsNamedOnlyByItsAddress) {
  if (!fs::exists("/usr/bin/gamemoded")) GTEST_SKIP() << "gamemoded isn't installed (Debian's gamemode)";
  const std::optional<std::string> library = GameMode::preloadLibrary();
  if (!library) GTEST_SKIP() << "libgamemodeauto.so.0 isn't installed (Debian's libgamemodeauto0)";
  testing::TempDataRoot root;
  Paths::createFolders();
  const Bottle bottle(BottleID::games());
  std::string why;
  const std::optional<testing::DebianEngine> shared =
      testing::placedDebianEngineAndBottle(bottle.prefix(), why);
  if (!shared) GTEST_SKIP() << why;
  const fs::path engine = shared->folder;
  for (const char* program : {"linger.exe", "exit32.exe"})
    fs::copy_file(testing::sourceDir() / "tests/fixtures/pe" / program,
                  bottle.prefix() / "drive_c" / program);

  testing::PrivateBus bus;
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  const std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
  ASSERT_NE(connection, nullptr);
  FileHandle daemonLog(::open((root / "gamemoded.log").c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  Process daemon = Process::start(
      {.executable = "/usr/bin/gamemoded",
       .environment = std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                                         {"PATH", "/usr/bin:/bin"},
                                                         {"HOME", Paths::home().string()}},
       .standardOutput = daemonLog.fd(),
       .standardError = daemonLog.fd(),
       .lifetime = ChildLifetime::endsWithApp});
  if (!testing::within([&] { return connection->hasOwner(service); }, std::chrono::seconds(10)))
    GTEST_SKIP() << "gamemoded didn't answer on the session bus";

  // The app's session: its bus named by the address alone, a runtime folder without one.
  testing::TempDir runtime;
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  testing::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().string());
  testing::FakeServices fakes;
  const auto launchOf = [&](const std::string& program) {
    Game game = testing::makeGame("user:" + program, bottle.id, program);
    game.settings.gameMode = true;
    return bottle.launchEnvironment(engine, Preferences(), game, std::nullopt, fakes.services());
  };
  const Bottle::Environment launch = launchOf("linger.exe");
  ASSERT_EQ(launch.at("LD_PRELOAD"), *library);
  ASSERT_EQ(launch.at("DBUS_SESSION_BUS_ADDRESS"), bus.address());

  // The 64-bit game: registered with the daemon while it runs.
  const auto statusOf = [&](pid_t pid) -> std::int32_t {
    const auto answer =
        connection->callTyped(service, object, service, "QueryStatus", {std::int32_t(pid)});
    if (!answer || answer->empty()) return -9;
    const auto* value = std::get_if<std::int32_t>(&answer->front());
    return value ? *value : -9;
  };
  Process game = Shell::launch(EnginePrograms::wine(engine),
                               {.arguments = {"C:\\linger.exe", "600"}, .environment = launch},
                               "game-64.log");
  std::optional<pid_t> running;
  const bool registered = testing::within(
      [&] {
        if (!game.isRunning()) return true;
        running = windowsProgram(root.path(), "linger.exe");
        return running && statusOf(*running) == 2;
      },
      std::chrono::minutes(2));
  const std::string log64 = testing::readFile(*Shell::logFile("game-64.log"));
  EXPECT_TRUE(registered && game.isRunning()) << "the 64-bit game didn't run registered:\n" << log64;
  EXPECT_EQ(log64.find("GameMode ERROR"), std::string::npos) << log64;
  testing::endBottleSessions(root.path());

  // The 32-bit game, with the i386 copy of the library: it runs to its own exit code.
  if (shared->has32Bit && GameMode::has32BitLibrary()) {
    const std::int32_t status = Shell::run(
        EnginePrograms::wine(engine),
        {.arguments = {"C:\\exit32.exe", "7"}, .environment = launchOf("exit32.exe")},
        "game-32.log", std::chrono::minutes(2), "Running the 32-bit game");
    const std::string log32 = testing::readFile(*Shell::logFile("game-32.log"));
    EXPECT_EQ(status, 7) << log32;
    EXPECT_EQ(log32.find("GameMode ERROR"), std::string::npos) << log32;
    testing::endBottleSessions(root.path());
  }
  daemon.terminate();
  daemon.wait();
}

}  // namespace
}  // namespace ombrel
