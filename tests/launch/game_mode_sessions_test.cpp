// Game Mode for a store's games, which start without GameMode's preload: GameMode's real
// daemon on a private session bus, real processes standing for the game's, and the pids the
// app registers for them. The daemon's reaper is slowed, so a registration that ends before
// it does ends because the app ended it.
#include "launch/game_mode_sessions.h"

#include <gtest/gtest.h>

#include "core/game_library.h"
#include "launch/processes.h"
#include "platform/dbus.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/game_mode_daemon.h"
#include "support/logged_events.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

using testing::GameModeDaemon;

// What the daemon took once the pass over the request has run.
GameModeSessions::Request passed(GameModeSessions& sessions,
                                 const GameModeSessions::Request& request) {
  sessions.update(request);
  return sessions.registered();
}

Process sleeper() { return Process::start({.executable = "/bin/sleep", .arguments = {"60"}}); }

GameModeSessions onBus(const std::string& address) {
  return GameModeSessions([address] { return DBusConnection::openAddress(address); });
}

TEST(GameModeSessions, RegistersAStoreGamesProcessesWhileTheyRunAndEndsThatAfter) {
  testing::TempDataRoot root;
  GameModeDaemon daemon;
  if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
  Process first = sleeper();
  Process second = sleeper();
  GameModeSessions sessions = onBus(daemon.address());

  const GameModeSessions::Request both{{"steam:1", {first.pid(), second.pid()}}};
  EXPECT_EQ(passed(sessions, both), both);
  // 2: Game Mode on, and for this process.
  EXPECT_EQ(daemon.status(first.pid()), 2);
  EXPECT_EQ(daemon.status(second.pid()), 2);
  EXPECT_EQ(testing::loggedEvents("gamemode", "registered").size(), 2u);

  // One process of the game leaves while another plays: 1, on for the other only.
  passed(sessions, {{"steam:1", {second.pid()}}});
  EXPECT_EQ(daemon.status(first.pid()), 1);
  EXPECT_EQ(daemon.status(second.pid()), 2);

  // The game ends: Game Mode is off again.
  EXPECT_TRUE(passed(sessions, {}).empty());
  EXPECT_EQ(daemon.status(second.pid()), 0);
  const auto ended = testing::loggedEvents("gamemode", "unregistered");
  ASSERT_EQ(ended.size(), 2u);
  for (const auto& event : ended) EXPECT_EQ(event["reply"], 0) << event.dump();
  // Nothing was asked twice.
  EXPECT_EQ(testing::loggedEvents("gamemode", "registered").size(), 2u);
  first.kill();
  second.kill();
  first.wait();
  second.wait();
}

// Where the registration can't be made, the log says so once for the game and why; a refusal
// is the daemon's answer for that process and is not asked again.
TEST(GameModeSessions, SaysOnceWhyAGameGetsNoGameMode) {
  struct Case {
    const char* what;
    // The daemon's settings; nullopt for a bus without it.
    std::optional<std::string> daemon;
    bool noBus;
    const char* event;
    const char* reason;
  };
  const Case cases[] = {
      {"no session bus", std::nullopt, true, "not-in-effect", "no session bus answers"},
      {"a bus without the daemon", std::nullopt, false, "not-in-effect",
       "isn't on the session bus"},
      {"the daemon refuses the program", "[filter]\nblacklist=sleep\n", false, "refused", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDataRoot root;
    std::optional<GameModeDaemon> daemon;
    std::optional<testing::PrivateBus> bare;
    std::string address;
    if (c.daemon) {
      daemon.emplace(*c.daemon);
      if (daemon->unavailable()) GTEST_SKIP() << *daemon->unavailable();
      address = daemon->address();
    } else if (!c.noBus) {
      bare.emplace();
      if (bare->unavailable()) GTEST_SKIP() << *bare->unavailable();
      address = bare->address();
    }
    GameModeSessions sessions([&]() -> std::shared_ptr<DBusConnection> {
      return c.noBus ? nullptr : DBusConnection::openAddress(address);
    });
    Process game = sleeper();
    Process later = sleeper();
    passed(sessions, {{"steam:1", {game.pid()}}});
    passed(sessions, {{"steam:1", {game.pid()}}, {"steam:2", {}}});
    EXPECT_TRUE(passed(sessions, {{"steam:1", {game.pid(), later.pid()}}}).empty());
    const auto told = testing::loggedEvents("gamemode", c.event);
    // A refusal is told for each process; the rest once for the game.
    ASSERT_EQ(told.size(), c.reason ? 1u : 2u);
    EXPECT_EQ(told[0]["game"], "steam:1");
    if (c.reason)
      EXPECT_NE(told[0]["reason"].get<std::string>().find(c.reason), std::string::npos) << told[0];
    else
      EXPECT_EQ(told[0]["reply"], -1);
    EXPECT_TRUE(testing::loggedEvents("gamemode", "registered").empty());
    game.kill();
    later.kill();
    game.wait();
    later.wait();
  }
}

TEST(GameModeSessions, AsksForTheStoreGamesThatPlayWithGameModeOn) {
  EffectiveSettings off = EffectiveSettings::merge(GameSettings::Defaults());
  off.gameMode = false;
  const GameLibrary library({
      testing::gameWith(
          {.id = GameID{"steam:1"}, .bottle = BottleID::steam(), .store = Store::steam}),
      testing::gameWith({.id = GameID{"steam:2"},
                         .bottle = BottleID::steam(),
                         .store = Store::steam,
                         .settings = off}),
      // The app starts it itself, with the preload.
      testing::gameWith({.id = GameID{"user:own"}}),
      testing::gameWith(
          {.id = GameID{"steam:3"}, .bottle = BottleID::steam(), .store = Store::steam}),
  });
  Processes::Snapshot running;
  running.gamePIDs = {{"steam:1", {30, 31}}, {"steam:2", {40}}, {"user:own", {50}}, {"gone", {60}}};
  EXPECT_EQ(GameModeSessions::request(library, running),
            (GameModeSessions::Request{{"steam:1", {30, 31}}}));
}

}  // namespace
}  // namespace ombrel
