// Game Mode for a store's games, which start without GameMode's preload: GameMode's real
// daemon on a private session bus, real processes standing for the game's, and the pids the
// app registers for them. The daemon's reaper is slowed, so a registration that ends before
// it does ends because the app ended it.
#include "launch/game_mode_sessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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

Process sleeper() {
  return Process::start(
      {.executable = "/bin/sleep", .arguments = {"60"}, .lifetime = ChildLifetime::endsWithApp});
}

GameModeSessions onBus(const std::string& address,
                       GameModeSessions::StandingHandler told = {}) {
  return GameModeSessions([address] { return DBusConnection::openAddress(address); },
                          std::move(told));
}

// What the sessions last told the game rows.
struct Told {
  std::mutex lock;
  GameModeSessions::Standing last;
  GameModeSessions::StandingHandler handler() {
    return [this](const GameModeSessions::Standing& standing) {
      std::scoped_lock guard(lock);
      last = standing;
    };
  }
  GameModeSessions::Standing get() {
    std::scoped_lock guard(lock);
    return last;
  }
};

// Waits, at most `limit`, for the condition to hold.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Sleepers standing for a game's processes, ended with the test.
struct Sleepers {
  std::vector<Process> processes;
  explicit Sleepers(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) processes.push_back(sleeper());
  }
  ~Sleepers() {
    for (Process& process : processes) {
      process.kill();
      process.wait();
    }
  }
  std::set<pid_t> pids() const {
    std::set<pid_t> all;
    for (const Process& process : processes) all.insert(process.pid());
    return all;
  }
};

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

// The row of a store game the daemon doesn't count says so: refused, with the daemon's own
// words where it gives any, or not asked because it isn't there.
TEST(GameModeSessions, TellsTheRowWhyTheDaemonDoesntCountAGame) {
  struct Case {
    const char* what;
    enum { realDaemon, refusingDaemon, noDaemon } daemon;
    std::optional<GameMode::NotCounted> told;
  };
  const Case cases[] = {
      {"the daemon refuses the program", Case::realDaemon,
       GameMode::NotCounted{.refused = true, .reason = std::nullopt}},
      {"a daemon refuses with words of its own", Case::refusingDaemon,
       GameMode::NotCounted{.refused = true,
                            .reason = "Client [sleep] was rejected (in blacklist)"}},
      {"no daemon on the bus", Case::noDaemon,
       GameMode::NotCounted{
           .refused = false,
           .reason = "GameMode's daemon isn't on the session bus and the bus can't start it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDataRoot root;
    GameModeDaemon daemon("[filter]\nblacklist=sleep\n", c.daemon == Case::realDaemon
                                                               ? GameModeDaemon::Start::now
                                                               : GameModeDaemon::Start::later);
    if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
    std::optional<testing::RefusingGameMode> refusing;
    if (c.daemon == Case::refusingDaemon) {
      refusing.emplace(daemon.address(), "Client [sleep] was rejected (in blacklist)");
      ASSERT_TRUE(refusing->ready());
    }
    Told told;
    GameModeSessions sessions = onBus(daemon.address(), told.handler());
    Sleepers game(2);
    EXPECT_TRUE(passed(sessions, {{"steam:1", game.pids()}}).empty());
    EXPECT_EQ(told.get(), (GameModeSessions::Standing{{"steam:1", *c.told}}));
    // The game ends: its row has nothing more to say.
    passed(sessions, {});
    EXPECT_TRUE(told.get().empty());
  }
}

// A registration an earlier run left behind: the daemon answers -1 ("already known client")
// and counts the process, so Game Mode is in effect for it; the app lets go of it at the end.
TEST(GameModeSessions, AProcessTheDaemonAlreadyCountsIsInEffect) {
  testing::TempDataRoot root;
  GameModeDaemon daemon;
  if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
  Sleepers game(1);
  const pid_t pid = *game.pids().begin();
  ASSERT_EQ(daemon.registerElsewhere(pid), 0);
  Told told;
  GameModeSessions sessions = onBus(daemon.address(), told.handler());
  EXPECT_EQ(passed(sessions, {{"steam:1", {pid}}}),
            (GameModeSessions::Request{{"steam:1", {pid}}}));
  EXPECT_TRUE(testing::loggedEvents("gamemode", "refused").empty());
  EXPECT_EQ(testing::loggedEvents("gamemode", "registered").size(), 1u);
  EXPECT_TRUE(told.get().empty());
  passed(sessions, {});
  EXPECT_EQ(daemon.status(pid), 0);
}

// At quit the app lets go of what it registered, so no registration outlives it; what comes
// after is not asked.
TEST(GameModeSessions, LetsGoOfEverythingAtQuit) {
  testing::TempDataRoot root;
  GameModeDaemon daemon;
  if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
  Sleepers game(2);
  Sleepers later(1);
  GameModeSessions sessions = onBus(daemon.address());
  passed(sessions, {{"steam:1", game.pids()}});
  for (pid_t pid : game.pids()) ASSERT_EQ(daemon.status(pid), 2);
  sessions.letGo();
  for (pid_t pid : game.pids()) EXPECT_EQ(daemon.status(pid), 0) << pid;
  EXPECT_TRUE(passed(sessions, {{"steam:1", later.pids()}}).empty());
  EXPECT_EQ(daemon.status(*later.pids().begin()), 0);
}

// A daemon that stops answering holds neither a game's end nor the quit past one bound for
// every process together: the test waits far longer than that bound, and far less than a
// wait for each process would take.
TEST(GameModeSessions, LettingGoHasOneBoundWhenTheDaemonStopsAnswering) {
  struct Case {
    const char* what;
    std::function<void(GameModeSessions&)> end;
  };
  const Case cases[] = {
      {"the game ends", [](GameModeSessions& sessions) { passed(sessions, {}); }},
      {"the app quits", [](GameModeSessions& sessions) { sessions.letGo(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDataRoot root;
    GameModeDaemon daemon;
    if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
    Sleepers game(6);
    GameModeSessions sessions = onBus(daemon.address());
    ASSERT_EQ(passed(sessions, {{"steam:1", game.pids()}}).at("steam:1").size(), 6u);
    daemon.pause();
    auto ended = std::async(std::launch::async, [&] { c.end(sessions); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ended.wait();
    daemon.resume();
    EXPECT_EQ(testing::loggedEvents("gamemode", "unregistered").size(), 6u);
  }
}

// A new owner of the daemon's name knows nothing of what the last one counted: a restarted
// daemon, or one that came up after the game started, is asked for the running games without
// a change in their processes, and what the new one refuses is told, though the old one
// counted it.
TEST(GameModeSessions, ANewDaemonIsAskedForTheRunningGames) {
  struct Case {
    const char* what;
    GameModeDaemon::Start first;
    std::function<void(GameModeDaemon&, std::optional<testing::RefusingGameMode>&)> change;
    // What the row is told at the end; none where the new daemon counts the game.
    std::optional<GameMode::NotCounted> told;
  };
  const Case cases[] = {
      {"the daemon restarts", GameModeDaemon::Start::now,
       [](GameModeDaemon& daemon, auto&) {
         daemon.stop();
         ASSERT_TRUE(daemon.start());
       },
       std::nullopt},
      {"the daemon comes after the game", GameModeDaemon::Start::later,
       [](GameModeDaemon& daemon, auto&) { ASSERT_TRUE(daemon.start()); }, std::nullopt},
      {"the daemon restarts as one that refuses the game", GameModeDaemon::Start::now,
       [](GameModeDaemon& daemon, std::optional<testing::RefusingGameMode>& refusing) {
         daemon.stop();
         refusing.emplace(daemon.address(), "Client [sleep] was rejected (in blacklist)");
         ASSERT_TRUE(refusing->ready());
       },
       GameMode::NotCounted{.refused = true,
                            .reason = "Client [sleep] was rejected (in blacklist)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDataRoot root;
    GameModeDaemon daemon("", c.first);
    if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
    std::optional<testing::RefusingGameMode> refusing;
    Sleepers game(3);
    Told told;
    GameModeSessions sessions = onBus(daemon.address(), told.handler());
    const GameModeSessions::Request request{{"steam:1", game.pids()}};
    passed(sessions, request);
    c.change(daemon, refusing);
    if (c.told) {
      EXPECT_TRUE(eventually([&] { return !told.get().empty(); }))
          << "the new daemon's refusal was never told";
      EXPECT_EQ(told.get(), (GameModeSessions::Standing{{"steam:1", *c.told}}));
      EXPECT_TRUE(sessions.registered().empty());
      continue;
    }
    EXPECT_TRUE(eventually([&] {
      for (pid_t pid : game.pids())
        if (daemon.status(pid) != 2) return false;
      return true;
    })) << "the running game was never asked for again";
    EXPECT_EQ(sessions.registered(), request);
    EXPECT_TRUE(told.get().empty());
  }
}

// A registration that couldn't be made is asked again at the next pass, with the game's
// processes unchanged, until it is answered: a daemon that keeps its name and doesn't answer
// (stopped where it stands) is told as not answering, never as refusing, and the session bus
// that didn't answer the first pass is opened again.
TEST(GameModeSessions, AGameNotAnsweredIsAskedAgainAtTheNextPass) {
  struct Case {
    const char* what;
    bool busAtFirst;
    const char* reason;
  };
  const Case cases[] = {
      {"the daemon doesn't answer", true, "GameMode's daemon didn't answer"},
      {"no session bus answers the first pass", false, "no session bus answers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDataRoot root;
    GameModeDaemon daemon;
    if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
    std::atomic<bool> bus = c.busAtFirst;
    Told told;
    GameModeSessions sessions(
        [&]() -> std::shared_ptr<DBusConnection> {
          return bus ? DBusConnection::openAddress(daemon.address()) : nullptr;
        },
        told.handler());
    Sleepers game(1);
    const GameModeSessions::Request request{{"steam:1", game.pids()}};
    if (c.busAtFirst) daemon.pause();
    EXPECT_TRUE(passed(sessions, request).empty());
    EXPECT_EQ(told.get(), (GameModeSessions::Standing{
                              {"steam:1", GameMode::NotCounted{.refused = false, .reason = c.reason}}}));
    EXPECT_TRUE(testing::loggedEvents("gamemode", "refused").empty());
    daemon.resume();
    bus = true;
    EXPECT_EQ(passed(sessions, request), request) << "the game was never asked again";
    EXPECT_EQ(daemon.status(*game.pids().begin()), 2);
    EXPECT_TRUE(told.get().empty());
  }
}

// A bus connection that failed between passes is opened again by the next pass that needs
// it, and what the new bus's daemon counts is asked again.
TEST(GameModeSessions, OpensAFailedBusAgain) {
  testing::TempDataRoot root;
  GameModeDaemon daemon;
  if (daemon.unavailable()) GTEST_SKIP() << *daemon.unavailable();
  Sleepers first(1);
  Sleepers second(1);
  std::atomic<int> opened = 0;
  GameModeSessions sessions([&] {
    ++opened;
    return DBusConnection::openAddress(daemon.address());
  });
  passed(sessions, {{"steam:1", first.pids()}});
  ASSERT_TRUE(daemon.restartBus()) << daemon.unavailable().value_or("");
  std::set<pid_t> both = first.pids();
  both.merge(second.pids());
  EXPECT_EQ(passed(sessions, {{"steam:1", both}}).at("steam:1").count(*second.pids().begin()), 1u);
  EXPECT_TRUE(eventually([&] {
    for (pid_t pid : both)
      if (daemon.status(pid) != 2) return false;
    return true;
  }));
  EXPECT_EQ(sessions.registered(), (GameModeSessions::Request{{"steam:1", both}}));
  EXPECT_EQ(opened, 2);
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
