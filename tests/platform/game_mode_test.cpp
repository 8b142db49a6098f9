// Game Mode for real: the GameMode daemon on a private session bus, and a program started
// with the preload the launch gives a game's processes. The daemon counts it as a game.
#include "platform/game_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/dbus.h"
#include "platform/desktop_session.h"
#include "platform/process.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/game_mode_daemon.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/test_support.h"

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
  EXPECT_TRUE(GameMode::reachable(*connection));

  auto statusOf = [&](pid_t pid) -> std::optional<std::int32_t> {
    const auto answer = connection->callTyped(service, object, service, "QueryStatus",
                                              {std::int32_t(pid)});
    if (!answer || answer->empty()) return std::nullopt;
    if (const auto* value = std::get_if<std::int32_t>(&answer->front())) return *value;
    return std::nullopt;
  };

  std::map<std::string, std::string> environment = busEnvironment(bus.address());
  environment["LD_PRELOAD"] = *library;
  Process game = Process::start({.executable = "/bin/sleep",
                                 .arguments = {"10"},
                                 .environment = environment,
                                 .lifetime = ChildLifetime::endsWithApp});
  Process plain = Process::start({.executable = "/bin/sleep",
                                  .arguments = {"10"},
                                  .environment = busEnvironment(bus.address()),
                                  .lifetime = ChildLifetime::endsWithApp});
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

// Reachable means this bus can reach the daemon: one that owns the name (above) or that the
// bus starts from a service file it reads. The system's service file alone is no answer for a
// bus that doesn't read the system's folders.
TEST(GameModeReach, IsTheBusesOwnAnswer) {
  struct Case {
    const char* what;
    bool serviceFile;
    bool reachable;
  };
  const Case cases[] = {
      {"a bus with no daemon and no service file", false, false},
      {"a bus that starts the daemon from its service file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir services;
    if (c.serviceFile) testing::writeServiceFile(services.path(), service, "/usr/bin/gamemoded");
    testing::PrivateBus bus(services.path());
    if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
    std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(GameMode::reachable(*connection), c.reachable);
    // The live call reads the session bus of the environment.
    testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    EXPECT_EQ(GameMode::reachable(), c.reachable);
  }
  testing::TempDir nowhere;
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                             "unix:path=" + (nowhere.path() / "no-bus").string());
  EXPECT_FALSE(GameMode::reachable()) << "without a session bus";
}

// The daemon's name watched as the settings' row follows it: told when a late daemon takes
// its name and again when it goes, while reachable() says the same on the bus; no watch where
// no bus answers.
TEST(GameModeWatch, IsToldWhenTheDaemonComesAndGoes) {
  testing::GameModeDaemon daemon("", testing::GameModeDaemon::Start::later);
  if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
  std::shared_ptr<DBusConnection> bus = DBusConnection::openAddress(daemon.address());
  ASSERT_NE(bus, nullptr);
  std::atomic<int> told = 0;
  std::shared_ptr<void> watch = GameMode::watchDaemon(daemon.address(), [&] { ++told; });
  ASSERT_NE(watch, nullptr);
  EXPECT_FALSE(GameMode::reachable(*bus));
  ASSERT_TRUE(daemon.start()) << daemon.unavailable().value_or("");
  EXPECT_TRUE(within5s([&] { return told >= 1; })) << "the daemon's coming wasn't told";
  EXPECT_TRUE(GameMode::reachable(*bus));
  const int before = told;
  daemon.stop();
  EXPECT_TRUE(within5s([&] { return told > before; })) << "the daemon's going wasn't told";
  EXPECT_FALSE(GameMode::reachable(*bus));
  watch.reset();

  // The live watch is on the session bus of the environment.
  {
    testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", daemon.address());
    EXPECT_NE(GameMode::watchDaemon([] {}), nullptr);
  }
  testing::TempDir nowhere;
  EXPECT_EQ(GameMode::watchDaemon("unix:path=" + (nowhere.path() / "no-bus").string(), [] {}),
            nullptr);
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The never-answering bus of the next test: a socket at OMBREL_TEST_SOCKET that takes each
// connection and holds it unread, in a process of its own; it writes "r" once it listens.
OMBREL_CHILD_PROCESS(gameModeSilentBus) {
  const char* path = std::getenv("OMBREL_TEST_SOCKET");
  if (path == nullptr) return 2;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return 3;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::write(STDOUT_FILENO, "r", 1) != 1)
    return 3;
  for (;;) (void)::accept(listener, nullptr, nullptr);
}

// A socket that takes every connection and never says a word, as a hung bus daemon does: the
// check gives up on it within a bound, each time, and keeps no descriptor of it.
TEST(GameModeReach, GivesUpOnABusThatNeverAnswers) {
  testing::TempDir folder;
  const fs::path socketPath = folder / "bus";
  testing::ScopedEnv named("OMBREL_TEST_SOCKET", socketPath.string());
  int listening[2];
  ASSERT_EQ(::pipe2(listening, O_CLOEXEC), 0);
  testing::ChildOutput errors("The silent bus");
  Process server = Process::start({.executable = testing::thisProgram(),
                                   .arguments = testing::childArguments("gameModeSilentBus"),
                                   .standardOutput = listening[1],
                                   .standardError = errors.fd(),
                                   .lifetime = ChildLifetime::endsWithApp});
  ::close(listening[1]);
  pollfd ready{listening[0], POLLIN, 0};
  char said = 0;
  const bool listens = ::poll(&ready, 1, 60'000) == 1 && ::read(listening[0], &said, 1) == 1;
  ::close(listening[0]);
  ASSERT_TRUE(listens) << "the silent bus never listened";
  const std::map<std::string, std::string> environment{
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath.string()}};

  const std::size_t before = openDescriptors();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(GameMode::reachable(environment));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "attempt " << attempt;
  }
  EXPECT_EQ(openDescriptors(), before);
  server.kill();
  EXPECT_TRUE(testing::endsWithin(server, std::chrono::seconds(60)))
      << "the silent bus ran on after SIGKILL";
}

// A daemon that takes a request and gives no answer has not refused it: whether the bus tells
// that no reply will come (the daemon left without one) or the app's own limit runs out, the
// app has no answer, and no refusal with the bus's words to show the player.
TEST(GameModeAnswers, NoReplyIsNoAnswerAndNoRefusal) {
  using Then = testing::SilentGameMode::Then;
  struct Case {
    const char* daemon;
    Then then;
    // The app's limit for the answer; the bus's word comes long before it when the daemon
    // leaves.
    std::chrono::milliseconds limit;
  };
  for (const Case& c :
       {Case{"leaves the bus without answering", Then::leave, std::chrono::seconds(60)},
        Case{"holds the request past the limit", Then::hold, std::chrono::milliseconds(300)}}) {
    SCOPED_TRACE(c.daemon);
    testing::PrivateBus bus;
    if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
    testing::SilentGameMode daemon(bus.address(), c.then);
    ASSERT_TRUE(daemon.ready());
    const std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
    ASSERT_NE(connection, nullptr);
    const GameMode::Answer answer = GameMode::registerGame(*connection, ::getpid(), c.limit);
    EXPECT_EQ(answer.value, std::nullopt);
    EXPECT_EQ(answer.reason, std::nullopt);
    // Only a daemon that left is sure to have had the request.
    if (c.then == Then::leave) {
      EXPECT_EQ(daemon.taken(), std::vector<std::string>{"RegisterGameByPID"});
    }
  }
}

// The bus starts the real daemon on the first call to it, as a desktop session does.
TEST(GameModeDaemon, IsStartedByTheBusFromItsServiceFile) {
  if (!fs::exists("/usr/bin/gamemoded")) GTEST_SKIP() << "gamemoded isn't installed (Debian's gamemode)";
  testing::TempDir services;
  testing::writeServiceFile(services.path(), service, "/usr/bin/gamemoded");
  testing::PrivateBus bus(services.path());
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(bus.address());
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(GameMode::reachable(*connection));
  EXPECT_FALSE(connection->hasOwner(service));
  const auto answer = connection->callTyped(service, object, service, "QueryStatus",
                                            {std::int32_t(::getpid())});
  ASSERT_TRUE(answer && !answer->empty()) << "the daemon didn't answer";
  // 0: Game Mode off, since no game registered.
  EXPECT_EQ(answer->front(), DBusValue(std::int32_t(0)));
  EXPECT_TRUE(connection->hasOwner(service));
}

// What decides the preload is the bus the game's own environment names, not the app's: the
// library finds no bus of its own where the session's is named only by its address.
TEST(GameModeReach, IsWhatTheGamesOwnEnvironmentReaches) {
  testing::TempDir services;
  testing::writeServiceFile(services.path(), service, "/usr/bin/gamemoded");
  testing::PrivateBus withGameMode(services.path());
  testing::PrivateBus withoutGameMode;
  if (withGameMode.unavailable()) GTEST_SKIP() << *withGameMode.unavailable();
  // The app itself reaches GameMode all along.
  testing::ScopedEnv own("DBUS_SESSION_BUS_ADDRESS", withGameMode.address());
  testing::TempDir nowhere;
  using Environment = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Environment environment;
    bool reachable;
  };
  const Case cases[] = {
      {"the game's bus starts the daemon", {{"DBUS_SESSION_BUS_ADDRESS", withGameMode.address()}}, true},
      {"the game's bus has no daemon", {{"DBUS_SESSION_BUS_ADDRESS", withoutGameMode.address()}}, false},
      {"the game is handed no bus", {{"XDG_RUNTIME_DIR", nowhere.path().string()}}, false},
      {"the game's bus is empty", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, false},
      {"the game's bus is gone",
       {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (nowhere.path() / "bus").string()}},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(GameMode::reachable(c.environment), c.reachable) << c.what;
}

// The session's bus behind a link in the runtime folder, named by no address: the app's own
// connection finds it there, libdbus doesn't, and the preloaded library aborts a program that
// isn't handed its address. A program started with the session's variables runs.
TEST(GameModePreload, RunsWhereTheSessionBusIsALinkInTheRuntimeFolder) {
  const std::optional<std::string> library = GameMode::preloadLibrary();
  if (!library) GTEST_SKIP() << "libgamemodeauto.so.0 isn't installed (Debian's libgamemodeauto0)";
  testing::TempDir services;
  testing::writeServiceFile(services.path(), service, "/usr/bin/gamemoded");
  testing::PrivateBus bus(services.path());
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  testing::TempDir runtime;
  fs::create_symlink(bus.socket(), runtime / "bus");
  testing::ScopedEnv own("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  testing::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().string());
  const std::shared_ptr<DBusConnection> apps = DBusConnection::open(DBusConnection::Bus::session);
  ASSERT_TRUE(apps && GameMode::reachable(*apps)) << "the app's own connection finds the bus";

  std::map<std::string, std::string> environment = DesktopSession::variables();
  ASSERT_TRUE(GameMode::reachable(environment));
  environment["PATH"] = "/usr/bin:/bin";
  environment["LD_PRELOAD"] = *library;
  Process program = Process::start({.executable = "/bin/true", .environment = environment});
  const ExitStatus status = program.wait();
  EXPECT_FALSE(status.wasSignalled()) << "ended by signal " << status.number;
  EXPECT_EQ(status.number, 0);
}

TEST(GameModeLibrary, Finds32BitCopiesInTheSystemsI386Folders) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool found;
  };
  const Case cases[] = {
      {"Debian's i386 multiarch folder", {"usr/lib/i386-linux-gnu/libgamemodeauto.so.0"}, true},
      {"a lib32 folder", {"usr/lib32/libgamemodeauto.so.0"}, true},
      {"the 64-bit copy alone", {"usr/lib/x86_64-linux-gnu/libgamemodeauto.so.0"}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    testing::TempDir root;
    for (const std::string& file : c.files) testing::writeFile(root.path() / file, "");
    EXPECT_EQ(GameMode::has32BitLibrary(root.path()), c.found) << c.what;
  }
}

}  // namespace
}  // namespace ombrel
