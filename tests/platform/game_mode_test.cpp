// Game Mode for real: the GameMode daemon on a private session bus, and a program started
// with the preload the launch gives a game's processes. The daemon counts it as a game.
#include "platform/game_mode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/dbus.h"
#include "platform/process.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* service = "com.feralinteractive.GameMode";
constexpr const char* object = "/com/feralinteractive/GameMode";

std::map<std::string, std::string> busEnvironment(const std::string& address) {
  std::map<std::string, std::string> environment{{"DBUS_SESSION_BUS_ADDRESS", address},
                                                 {"PATH", "/usr/bin:/bin"}};
  if (const char* home = std::getenv("HOME")) environment["HOME"] = home;
  if (const char* config = std::getenv("XDG_CONFIG_HOME")) environment["XDG_CONFIG_HOME"] = config;
  return environment;
}

// Polls until the condition holds or five seconds passed.
template <class Condition>
bool within5s(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

TEST(GameModeDaemon, AProgramStartedWithThePreloadIsRegisteredAsAGame) {
  if (!fs::exists("/usr/bin/gamemoded")) GTEST_SKIP() << "gamemoded isn't installed (Debian's gamemode)";
  const std::optional<std::string> library = GameMode::preloadLibrary();
  if (!library) GTEST_SKIP() << "libgamemodeauto.so.0 isn't installed (Debian's libgamemodeauto0)";
  testing::PrivateBus bus;
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
  ASSERT_NE(connection, nullptr);

  Process daemon = Process::start({.executable = "/usr/bin/gamemoded",
                                   .environment = busEnvironment(bus.address()),
                                   .lifetime = ChildLifetime::endsWithApp});
  if (!within5s([&] { return connection->hasOwner(service); })) {
    daemon.kill();
    daemon.wait();
    GTEST_SKIP() << "gamemoded didn't answer on the session bus";
  }

  auto statusOf = [&](pid_t pid) -> std::optional<std::int32_t> {
    const auto answer = connection->callTyped(service, object, service, "QueryStatus",
                                              {std::int32_t(pid)});
    if (!answer || answer->empty()) return std::nullopt;
    if (const auto* value = std::get_if<std::int32_t>(&answer->front())) return *value;
    return std::nullopt;
  };

  std::map<std::string, std::string> environment = busEnvironment(bus.address());
  environment["LD_PRELOAD"] = *library;
  Process game = Process::start(
      {.executable = "/bin/sleep", .arguments = {"10"}, .environment = environment});
  Process plain = Process::start({.executable = "/bin/sleep",
                                  .arguments = {"10"},
                                  .environment = busEnvironment(bus.address())});
  // 2: registered with the daemon.
  EXPECT_TRUE(within5s([&] { return statusOf(game.pid()) == 2; }))
      << "status " << statusOf(game.pid()).value_or(-9);
  EXPECT_NE(statusOf(plain.pid()), 2);
  game.terminate();
  plain.terminate();
  game.wait();
  plain.wait();
  daemon.terminate();
  daemon.wait();
}

}  // namespace
}  // namespace ombrel
