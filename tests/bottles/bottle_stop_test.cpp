/*
 * Checks how BottleSession ends a bottle's session: which commands it runs, in what order, and
 * which failures it forgives or passes on. No real Wine is involved: a HeldLock on the bottle's
 * lock path plays the running server, and a scripted runner answers the commands. With a server
 * running, the full sequence is a graceful end, a forced one if that times out, then the server's
 * kill and wait. A test makes one of these steps fail, hang or be stopped and compares the
 * commands that were run.
 */
#include "bottles/bottle_stop.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "bottles/bottle.h"
#include "core/preferences.h"
#include "engine_doubles.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::FakeEngine;
using testing::HeldLock;
using testing::RecordingRunner;

using Commands = std::vector<std::string>;
// Spelled as the recorded commands are: the program's file name, then its arguments, separated by
// spaces.
const std::string graceful = "wine wineboot.exe --end-session --shutdown";
const std::string forced = "wine wineboot.exe --end-session --shutdown --force";
const std::string kill = "wineserver -k";
const std::string wait = "wineserver -w";

bool isGraceful(const ProgramRun& run) {
  return run.arguments == std::vector<std::string>{"wineboot.exe", "--end-session", "--shutdown"};
}
// The number of arguments is enough to tell it: the graceful end has three, "--force" makes four,
// and the server commands have one.
bool isForced(const ProgramRun& run) { return run.arguments.size() == 4; }
bool isKill(const ProgramRun& run) { return run.arguments == std::vector<std::string>{"-k"}; }
bool isWait(const ProgramRun& run) { return run.arguments == std::vector<std::string>{"-w"}; }

class BottleStop : public ::testing::Test {
 protected:
  // Holding the lock is all it takes for serverRunning to be true. Call it before stop if the
  // graceful end should be tried; without it, stop goes straight to the kill.
  void startServer(const Bottle& of) {
    fs::create_directories(of.prefix());
    std::optional<fs::path> path = of.serverLockPath();
    ASSERT_TRUE(path);
    server.emplace(*path);
    ASSERT_TRUE(of.serverRunning());
  }

  // Runs stop with a runner that answers the graceful and forced ends as told, lets the
  // server go at "-k" unless told to keep it, and answers the wait with waitStatus.
  bool stop(const Bottle& of, RecordingRunner& runner) {
    // The empty braces are a stop token without a source, so nothing can cancel these runs.
    return BottleSession::stop(of, engine.folder(), preferences, services, {}, runner.runner());
  }

  RecordingRunner runnerWith(std::function<std::optional<std::int32_t>(const ProgramRun&)> ends,
                             bool serverLeaves = true, std::int32_t waitStatus = 0) {
    // The answers are copied into the lambda because the runner outlives this call. The server is
    // reached through this instead, so the lambda sees whichever lock is held when the command
    // runs.
    return RecordingRunner([=, this](const ProgramRun& run) -> std::optional<std::int32_t> {
      if (isGraceful(run) || isForced(run)) return ends(run);
      if (isKill(run)) {
        // Releasing the lock is what makes serverRunning turn false, as if the server had quit.
        if (serverLeaves && server) server->release();
        return 0;
      }
      if (isWait(run)) return waitStatus;
      return std::nullopt;
    });
  }

  static std::optional<std::int32_t> endsAtOnce(const ProgramRun&) { return 0; }

  testing::TempDataRoot root;
  Bottle bottle{BottleID::games()};
  // Needs root to be declared above it, since its folder lies inside.
  FakeEngine engine{root / "runtimes/test"};
  Preferences preferences;
  const BottleServices services = testing::FakeServices().services();
  // Optional so that a loop can drop one case's server and start another for the next.
  std::optional<HeldLock> server;
};

// With no server there is no session to ask, so wineboot is never run. The kill and wait are sent
// all the same, and stop returns true.
TEST_F(BottleStop, WithoutAServerOnlyTheServerIsToldToQuitAndWaitedFor) {
  fs::create_directories(bottle.prefix());
  RecordingRunner runner;
  EXPECT_TRUE(stop(bottle, runner));
  std::vector<ProgramRun> runs = runner.runs();
  // ASSERT, not EXPECT, because the lines below index into the list.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].program, engine.folder() / "bin/wineserver");
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"-k"}));
  EXPECT_EQ(runs[0].log, "games-stop.log");
  EXPECT_EQ(runs[0].timeout, std::chrono::seconds(20));
  EXPECT_EQ(runs[0].label, "Closing Windows games");
  EXPECT_EQ(runs[0].environment, bottle.environment(engine.folder(), preferences, services));
  EXPECT_EQ(runs[1].arguments, (std::vector<std::string>{"-w"}));
  EXPECT_EQ(runs[1].log, "games-stop-wait.log");
  EXPECT_EQ(runs[1].timeout, std::chrono::seconds(30));
  // The scripts really ran, with the bottle's environment.
  EXPECT_EQ(testing::commandsOf(engine), (Commands{kill, wait}));
}

// The clean path: the graceful end succeeds, so no forced end follows and stop returns true.
TEST_F(BottleStop, RunningSessionIsAskedToEndFirst) {
  startServer(bottle);
  RecordingRunner runner = runnerWith(endsAtOnce);
  EXPECT_TRUE(stop(bottle, runner));
  EXPECT_EQ(runner.commands(), (Commands{graceful, kill, wait}));
  ProgramRun end = runner.runs()[0];
  EXPECT_EQ(end.program, engine.folder() / "bin/wine");
  EXPECT_EQ(end.log, "games-end-session.log");
  EXPECT_EQ(end.timeout, std::chrono::seconds(20));
  EXPECT_FALSE(bottle.serverRunning());
}

TEST_F(BottleStop, GracefulEndThatRunsOutOfTimeIsForced) {
  const struct {
    const char* what;
    bool forcedTimesOut;
  } cases[] = {{"forced end finishes", false}, {"forced end runs out of time too", true}};
  for (const auto& c : cases) {
    startServer(bottle);
    RecordingRunner runner = runnerWith([&](const ProgramRun& run) -> std::optional<std::int32_t> {
      if (isGraceful(run) || c.forcedTimesOut) throw OmbrelError::tookTooLong(run.label);
      return 0;
    });
    // False tells the caller that the session was not ended gracefully. It is no error: even when
    // the forced end times out too, the kill and wait still follow and settle the matter.
    EXPECT_FALSE(stop(bottle, runner)) << c.what;
    EXPECT_EQ(runner.commands(), (Commands{graceful, forced, kill, wait})) << c.what;
    ProgramRun force = runner.runs()[1];
    EXPECT_EQ(force.log, "games-end-session.log");
    EXPECT_EQ(force.timeout, std::chrono::seconds(15));
    server.reset();
  }
}

// Only a timeout of the graceful or forced end is forgiven. Another error passes on at once, and
// the server is not told to quit: "Nope." from the graceful end leaves just that one command in
// the list.
TEST_F(BottleStop, OtherFailuresOfTheEndStopEverything) {
  const struct {
    const char* what;
    std::function<void(const ProgramRun&)> fail;
    Commands commands;
  } cases[] = {
      {"other error", [](const ProgramRun&) { throw OmbrelError("Nope."); }, {graceful}},
      {"forced end fails",
       [](const ProgramRun& run) {
         // The graceful end has to time out first, or the forced end would never be tried and
         // couldn't fail.
         if (isGraceful(run)) throw OmbrelError::tookTooLong(run.label);
         throw OmbrelError("Nope.");
       },
       {graceful, forced}},
  };
  for (const auto& c : cases) {
    startServer(bottle);
    RecordingRunner runner = runnerWith([&](const ProgramRun& run) -> std::optional<std::int32_t> {
      c.fail(run);
      return 0;
    });
    EXPECT_THROW(stop(bottle, runner), OmbrelError) << c.what;
    EXPECT_EQ(runner.commands(), c.commands) << c.what;
    server.reset();
  }
}

// Stopped at any step before the server was told to quit (the player quits the app while a
// store's session closes), the session is still ended: the server is told to quit, with a
// token that can't stop that too, and the cancellation passes on.
TEST_F(BottleStop, StoppedHalfwayStillEndsTheSession) {
  // The commands show where the stop came. During the first kill, for example: the graceful end
  // times out, the forced one returns 0, the first kill is cancelled before it releases the
  // server, and a second kill does the job, hence graceful, forced, kill, kill. No case reaches
  // the wait.
  const struct {
    const char* what;
    // The step during which the stop comes; none: it came before the call.
    std::function<bool(const ProgramRun&)> stoppedAt;
    Commands commands;
  } cases[] = {
      {"during the graceful end", isGraceful, {graceful, kill}},
      {"during the forced end", isForced, {graceful, forced, kill}},
      {"during the server's kill", isKill, {graceful, forced, kill, kill}},
      {"before the call", nullptr, {graceful, kill}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startServer(bottle);
    std::stop_source source;
    // An empty stoppedAt means the token is already stopped when stop is called. The graceful end
    // is still handed to the runner, which throws at once.
    if (!c.stoppedAt) source.request_stop();
    std::vector<std::string> commands;
    std::vector<bool> stoppable;
    // Written out instead of using RecordingRunner because the test needs to see the token given
    // to each run.
    const ProgramRunner runner = [&](const ProgramRun& run, std::stop_token token) -> std::int32_t {
      std::string line = run.program.filename().string();
      for (const std::string& argument : run.arguments) line += " " + argument;
      commands.push_back(line);
      // Noted for each run, so that the check below can tell the last kill's token, which has no
      // stop source, from the caller's.
      stoppable.push_back(token.stop_possible());
      // Must come before the token check below, so that the stop hits the very run it was
      // requested in.
      if (c.stoppedAt && c.stoppedAt(run) && !source.stop_requested()) source.request_stop();
      // As the shell runner does: a stopped run ends its program and throws.
      if (token.stop_requested()) throw CancellationError();
      // A graceful end that takes too long is followed by the forced one.
      if (isGraceful(run)) throw OmbrelError::tookTooLong(run.label);
      // Reached only by a kill that wasn't stopped, so the server leaves exactly when the
      // unstoppable kill runs.
      if (isKill(run) && server) server->release();
      return 0;
    };
    EXPECT_THROW(BottleSession::stop(bottle, engine.folder(), preferences, services,
                                     source.get_token(), runner),
                 CancellationError);
    EXPECT_EQ(commands, c.commands);
    EXPECT_FALSE(stoppable.back()) << "the last kill can't be stopped";
    EXPECT_FALSE(bottle.serverRunning());
    server.reset();
  }
}

TEST_F(BottleStop, EngineWithoutWineFailsBeforeAnyServerCommand) {
  startServer(bottle);
  // Only wine is removed; the server program stays. The kill could still have run, so its absence
  // shows that the launch error ended the stop.
  fs::remove(engine.wine());
  RecordingRunner runner;
  EXPECT_THROW(stop(bottle, runner), std::system_error);
  // The graceful end is recorded although it couldn't start. The engine's own list stays empty,
  // because no script ran.
  EXPECT_EQ(runner.commands(), (Commands{graceful}));
  EXPECT_TRUE(testing::commandsOf(engine).empty());
}

// Either sign alone is enough for the error: the lock is still held although the wait returned 0,
// or the wait returned 1 although the lock is gone.
TEST_F(BottleStop, SessionThatStaysIsTheDidntCloseError) {
  const struct {
    BottleID id;
    bool serverLeaves;
    std::int32_t waitStatus;
    std::string message;
  } cases[] = {
      {BottleID::games(), false, 0,
       "Windows games didn’t close. Quit it from its window and try again."},
      {BottleID::steam(), true, 1, "Steam didn’t close. Quit it from its window and try again."},
      {*BottleID::import("foo"), false, 0,
       "import-foo didn’t close. Quit it from its window and try again."},
  };
  for (const auto& c : cases) {
    // Each case uses a bottle of its own, since the message names it. An imported bottle appears
    // under its ID, as in "import-foo".
    Bottle of(c.id);
    startServer(of);
    RecordingRunner runner = runnerWith(endsAtOnce, c.serverLeaves, c.waitStatus);
    try {
      stop(of, runner);
      // Reached only if stop returned normally, which would mean that the lingering session went
      // unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.code(), IssueCode::storeDidntClose);
    }
    EXPECT_EQ(runner.runs().front().label, "Closing " + of.displayName());
    server.reset();
  }
}

// Unlike the graceful and forced ends, the kill and the wait have no harsher step after them, so
// their timeouts are not forgiven.
TEST_F(BottleStop, ServerCommandThatRunsOutOfTimeIsPassedOn) {
  fs::create_directories(bottle.prefix());
  // No server is running, so the first command is the kill. For isWait the kill returns 0 and the
  // wait then times out. Both carry the same label, so both give the same message.
  for (auto slow : {isKill, isWait}) {
    RecordingRunner runner([&](const ProgramRun& run) -> std::optional<std::int32_t> {
      if (slow(run)) throw OmbrelError::tookTooLong(run.label);
      return 0;
    });
    try {
      stop(bottle, runner);
      ADD_FAILURE() << "no error";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), "Closing Windows games took too long.");
      EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
    }
  }
}

TEST_F(BottleStop, SteamIsAskedToExitOnlyInItsOwnRunningBottle) {
  // Status 3 is deliberate: shutDownSteam returns true below all the same, so its result says that
  // Steam was asked, not that the program reported success.
  RecordingRunner runner([](const ProgramRun&) -> std::optional<std::int32_t> { return 3; });
  Bottle battlenet(BottleID::battlenet());
  startServer(battlenet);
  // A running server isn't enough: this bottle isn't Steam's, so nothing is run.
  EXPECT_FALSE(BottleSession::shutDownSteam(battlenet, engine.folder(), preferences, services, {},
                                            runner.runner()));
  server.reset();

  Bottle steam(BottleID::steam());
  fs::create_directories(steam.prefix());
  // The right bottle, but without a server. Running Steam's program here would start a session
  // just to close it.
  EXPECT_FALSE(BottleSession::shutDownSteam(steam, engine.folder(), preferences, services, {},
                                            runner.runner()));
  EXPECT_TRUE(runner.runs().empty());

  startServer(steam);
  EXPECT_TRUE(BottleSession::shutDownSteam(steam, engine.folder(), preferences, services, {},
                                           runner.runner()));
  std::vector<ProgramRun> runs = runner.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, engine.folder() / "bin/wine");
  EXPECT_EQ(
      runs[0].arguments,
      (std::vector<std::string>{
          (steam.prefix() / "drive_c/Program Files (x86)/Steam/steam.exe").string(), "-shutdown"}));
  EXPECT_EQ(runs[0].log, "steam-client-exit.log");
  EXPECT_EQ(runs[0].timeout, std::chrono::seconds(20));
  EXPECT_EQ(runs[0].label, "Closing Steam");
  EXPECT_EQ(runs[0].environment, steam.environment(engine.folder(), preferences, services));

  RecordingRunner slow([](const ProgramRun& run) -> std::optional<std::int32_t> {
    throw OmbrelError::tookTooLong(run.label);
  });
  // A timeout passes on to the caller here, whereas stop answers a graceful end that times out by
  // forcing it.
  EXPECT_THROW(BottleSession::shutDownSteam(steam, engine.folder(), preferences, services, {},
                                            slow.runner()),
               OmbrelError);
}

}  // namespace
}  // namespace ombrel
