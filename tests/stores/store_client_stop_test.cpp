/*
 * Checks how a program in a store's bottle is asked to close and how its processes are signalled
 * when they have to be stopped. The asking runs against a CloseWorld of callbacks that read and
 * record the fixture's fields, and the signalling against a SignalWorld with fake processes, both
 * on a fake clock that lets seconds pass without waiting. Two further tests signal real child
 * processes, and the last one goes through the shared hooks.
 */
#include "stores/store_client_stop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "launch/launch_seams.h"
#include "platform/process.h"
#include "stores/store_client_hooks.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::loggedEvents;

TEST(CloseAnswers, GivesUpOnlyOnTheSecondUnansweredRequestOfAnOldProgram) {
  // One request's outcome: whether it was answered, the program's age at that time if known, and
  // whether asking should stop there.
  struct Step {
    bool answered;
    std::optional<milliseconds> age;
    bool stop;
  };
  // In the second case the two requests at 10 s are too early to stop at but still count, so the
  // first one at 30 s stops. In the third an answer clears the count, and two more unanswered
  // requests are needed. An unknown age never leads to a stop here.
  std::vector<std::vector<Step>> cases{
      {{false, 3600s, false}, {false, 3600s, true}},
      {{false, 10s, false}, {false, 10s, false}, {false, 30s, true}},
      {{false, 40s, false}, {true, 40s, false}, {false, 40s, false}, {false, 40s, true}},
      {{false, std::nullopt, false}, {false, std::nullopt, false}, {false, std::nullopt, false}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The count carries over from step to step, so each case needs its own object.
    StoreClient::CloseAnswers answers;
    for (std::size_t j = 0; j < cases[i].size(); ++j) {
      const auto& step = cases[i][j];
      EXPECT_EQ(answers.note(step.answered, step.age), step.stop) << "case " << i << " step " << j;
    }
  }
}

// A bottle world on a fake clock: the program's processes go at a chosen time, and each
// request answers with a chosen status.
struct CloseFixture : ::testing::Test {
  testing::TempDataRoot root;
  FakeClock clock;
  BottleID bottle = BottleID::steam();
  bool server = true;
  // A reading of the fake clock and not a delay, so it has to be set from clock.now() once time
  // has passed.
  std::optional<Clock::Duration> goneAt;  // never, when absent
  std::vector<pid_t> pids{4242};
  // The exit status of a request: 0 counts as answered, 1 as unanswered.
  std::int32_t status = 1;
  bool failRun = false;
  // One second is too young for giving up, so tests of that set 40 s instead.
  std::optional<milliseconds> age = 1s;
  // Filled together with programs and environments by each run, so the same index in all three
  // belongs to one request.
  std::vector<std::vector<std::string>> runs;
  std::vector<std::filesystem::path> programs;
  std::vector<EnvironmentMap> environments;
  // The engine the program's processes run from; none makes the given one stand in.
  std::optional<std::filesystem::path> ownEngine = "/engines/own";
  // Whether the program shows a window the window system can be asked to close, and when
  // its processes go once that window was asked.
  bool showsWindow = false;
  std::optional<milliseconds> goneAfterWindowAsked;
  std::vector<std::vector<pid_t>> windowsAsked;

  // The callbacks hold a pointer to the fixture and read its fields when called. A test can
  // therefore change them up to the call, and goneAt may even be set while the asking goes on, but
  // the world must not outlive the fixture.
  StoreClient::CloseWorld world() {
    StoreClient::CloseWorld world;
    world.pids = [this](std::string_view, const BottleID&) {
      if (goneAt && clock.now() >= *goneAt) return std::vector<pid_t>{};
      return pids;
    };
    world.serverRunning = [this](const BottleID&) { return server; };
    world.engineFolder = [this](pid_t) { return ownEngine; };
    // Puts the bottle and the engine into the values, so that a test can see which of each the
    // request was built for.
    world.environment = [](const BottleID& of, const std::filesystem::path& engine) {
      return EnvironmentMap{{"WINEPREFIX", "/p/" + of.rawValue()}, {"ENGINE", engine.string()}};
    };
    world.run = [this](const std::filesystem::path& wine, const std::vector<std::string>& args,
                       const EnvironmentMap& environment, std::string_view log, milliseconds,
                       const std::string&, std::stop_token) -> std::int32_t {
      // Recorded before the failure below, so a request that throws is still counted.
      runs.push_back(args);
      programs.push_back(wine);
      environments.push_back(environment);
      EXPECT_EQ(log, "steam-close.log");
      if (failRun) throw OmbrelError("It broke.");
      // A request takes 50 ms of fake time, which the time bounds in the tests allow for. One that
      // throws takes none.
      clock.advance(50ms);
      return status;
    };
    world.runningFor = [this](const std::vector<pid_t>&) { return age; };
    world.closeWindows = [this](const std::vector<pid_t>& asked) {
      windowsAsked.push_back(asked);
      if (!showsWindow) return false;
      // Counted from the moment the window is asked, not from the start of the test.
      if (goneAfterWindowAsked) goneAt = clock.now() + *goneAfterWindowAsked;
      return true;
    };
    world.clock = &clock;
    return world;
  }

  // True means that the program still runs when the asking ends, false that it is gone.
  bool ask(milliseconds limit) {
    return StoreClient::askToClose("game.exe", bottle, "/engines/given", limit, world());
  }
};

TEST_F(CloseFixture, NoProcessesMeansClosedWithoutAsking) {
  pids.clear();
  EXPECT_FALSE(ask(10s));
  EXPECT_TRUE(runs.empty());
}

// Without a running server a request is not even tried, though the processes are there.
TEST_F(CloseFixture, NoServerMeansStillRunningWithoutAskingOrLogging) {
  server = false;
  EXPECT_TRUE(ask(10s));
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(loggedEvents("launch").empty());
}

TEST_F(CloseFixture, AYoungWindowlessProgramIsAskedEverySecondUntilTheDeadline) {
  EXPECT_TRUE(ask(3500ms));
  // One request a second within 3.5 s makes four, at about 0, 1, 2 and 3 s. The reported age stays
  // at 1 s, so giving up never cuts this short.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"taskkill.exe", "/IM", "game.exe"}));
  EXPECT_EQ(programs[0], "/engines/own/bin/wine");
  auto requested = loggedEvents("launch", "game.close-requested");
  ASSERT_EQ(requested.size(), 4u);
  EXPECT_EQ(requested[0]["exit"], 1);
  EXPECT_EQ(requested[0]["bottle"], "steam");
  EXPECT_TRUE(loggedEvents("launch", "game.close-no-window").empty());
}

// The request runs the engine the program runs from, else the given one, in the bottle's
// environment for that engine.
TEST_F(CloseFixture, TheRequestRunsTheProgramsEngineInItsBottlesEnvironment) {
  struct Case {
    std::optional<std::filesystem::path> own;
    std::filesystem::path engine;
  };
  const Case cases[] = {{"/engines/own", "/engines/own"}, {std::nullopt, "/engines/given"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine.string());
    ownEngine = c.own;
    // Both cases share the fixture; without clearing, the second would find two entries and read
    // the first one's.
    programs.clear();
    environments.clear();
    status = 0;
    // Gone once the request has run.
    goneAt = clock.now() + 10ms;
    // The 10 ms end within the 50 ms that a run takes: the processes are there at the first look
    // and gone after the request, so exactly one request is made.
    EXPECT_FALSE(ask(10s));
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0], c.engine / "bin/wine");
    EXPECT_EQ(environments[0],
              (EnvironmentMap{{"WINEPREFIX", "/p/steam"}, {"ENGINE", c.engine.string()}}));
  }
}

// At 40 s of age the second unanswered request ends the asking, well before the 60 s limit, and
// the log tells the number of tries.
TEST_F(CloseFixture, AnOldWindowlessProgramGivesUpAtTheSecondUnansweredRequest) {
  age = 40s;
  EXPECT_TRUE(ask(60s));
  EXPECT_EQ(runs.size(), 2u);
  auto noWindow = loggedEvents("launch", "game.close-no-window");
  ASSERT_EQ(noWindow.size(), 1u);
  EXPECT_EQ(noWindow[0]["tries"], 2);
}

// A program whose window is on screen but whose close request reached no window (as after
// the app was reopened over a running game): its window is asked through the window system
// and the program's going is waited for, instead of giving up on a windowless program.
TEST_F(CloseFixture, AShownWindowTheRequestMissedIsAskedThroughTheWindowSystem) {
  struct Case {
    const char* name;
    bool shows;
    std::optional<milliseconds> goneAfter;
    bool stillRuns;
    std::size_t noWindowLogs;
  };
  const Case cases[] = {
      {"closes once its window is asked", true, 1200ms, false, 0},
      {"keeps running after its window was asked", true, std::nullopt, true, 0},
      {"shows no window", false, std::nullopt, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = clock.now();
    // The log keeps the events of earlier cases, so only the growth since here belongs to this
    // one.
    const std::size_t noWindowBefore = loggedEvents("launch", "game.close-no-window").size();
    runs.clear();
    windowsAsked.clear();
    // A time left over from the first case would already have passed, and the next case would
    // start without processes.
    goneAt.reset();
    age = 40s;
    showsWindow = c.shows;
    goneAfterWindowAsked = c.goneAfter;
    EXPECT_EQ(ask(10s), c.stillRuns);
    ASSERT_FALSE(windowsAsked.empty());
    EXPECT_EQ(windowsAsked.front(), pids);
    if (c.shows) {
      // Asked once; the request is not repeated while the program's going is awaited.
      EXPECT_EQ(runs.size(), 1u);
      EXPECT_EQ(windowsAsked.size(), 1u);
    }
    EXPECT_EQ(loggedEvents("launch", "game.close-no-window").size() - noWindowBefore,
              c.noWindowLogs);
    if (c.goneAfter) {
      // The request's own 50 ms, then the 1200 ms until the processes go, then at most one poll
      // until that is noticed.
      EXPECT_LE(clock.now() - started, 50ms + *c.goneAfter + StoreClient::closeExitPoll);
    }
  }
}

// Status 0 means the request reached the program, so it is not repeated; the wait ends soon after
// the processes go at 2 s.
TEST_F(CloseFixture, AnAnsweredRequestWaitsForTheProgramToGo) {
  status = 0;
  goneAt = 2s;
  EXPECT_FALSE(ask(10s));
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_GE(clock.now(), 2s);
  EXPECT_LE(clock.now(), 2500ms + 50ms);
}

TEST_F(CloseFixture, AZeroLimitRunsNothingAndTellsWhetherItRuns) {
  EXPECT_TRUE(ask(0ms));
  EXPECT_TRUE(runs.empty());
}

// The error does not leave askToClose: it is logged, the wait goes on, and the processes going at
// 1 s, before the 5 s limit, make the result false.
TEST_F(CloseFixture, AFailedRequestIsLoggedAndTheDeadlineDecides) {
  failRun = true;
  goneAt = 1s;
  EXPECT_FALSE(ask(5s));
  auto failed = loggedEvents("launch", "game.close-request-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["error"], "It broke.");
}

TEST_F(CloseFixture, CancellationIsPassedOn) {
  std::stop_source stop;
  auto w = world();
  // The stop is requested while a request runs, so the cancellation is noticed in the middle of
  // the asking. It must come out as an exception, since either bool would claim something about
  // the program.
  w.run = [&](auto&&...) -> std::int32_t {
    stop.request_stop();
    return 1;
  };
  EXPECT_THROW(StoreClient::askToClose("game.exe", bottle, "/e", 10s, w, stop.get_token()),
               CancellationError);
}

// Ids of 1 and below must not reach kill(), where 0 and negative numbers address whole process
// groups and 1 is the init process. A repeated id is kept once.
TEST(StopList, DropsLowIdsAndOurselvesAndSorts) {
  EXPECT_EQ(StoreClient::stopList({0, 1, ::getpid(), 500, 500, 300, -4}),
            (std::vector<pid_t>{300, 500}));
}

// Processes that live until signalled, some ignoring the terminate signal.
struct FakeProcesses {
  // Guards both containers; each callback takes it before touching them.
  std::mutex mutex;
  std::map<pid_t, bool> ignoresTerm;  // the live ones
  // Every signal in the order sent, including one to a process that is no longer live, so a
  // needless signal would fail the comparison.
  std::vector<std::pair<pid_t, int>> sent;

  StoreClient::SignalWorld world(Clock& clock) {
    StoreClient::SignalWorld world;
    world.live = [this](pid_t pid) {
      std::scoped_lock lock(mutex);
      return ignoresTerm.contains(pid);
    };
    world.send = [this](pid_t pid, int signal) {
      std::scoped_lock lock(mutex);
      sent.emplace_back(pid, signal);
      auto found = ignoresTerm.find(pid);
      if (found == ignoresTerm.end()) return;
      // Erasing an entry ends that process: SIGKILL ends any, SIGTERM only one that does not
      // ignore it.
      if (signal == SIGKILL || !found->second) ignoresTerm.erase(found);
    };
    world.clock = &clock;
    return world;
  }
};

TEST(ForceStop, TerminatesThenKillsWhatIgnoredIt) {
  testing::TempDataRoot root;
  FakeClock clock;
  FakeProcesses processes;
  processes.ignoresTerm = {{300, false}, {500, true}};
  // Of these ids only 300 and 500 are live: 300 goes at SIGTERM, 500 stays through the 3 s grace
  // and gets SIGKILL. 777 is neither signalled nor logged.
  auto survivors =
      StoreClient::terminate({0, 1, ::getpid(), 500, 500, 300, 777}, 3s, processes.world(clock));
  EXPECT_TRUE(survivors.empty());
  EXPECT_EQ(processes.sent,
            (std::vector<std::pair<pid_t, int>>{{300, SIGTERM}, {500, SIGTERM}, {500, SIGKILL}}));
  EXPECT_GE(clock.now(), 3s);
  auto logged = loggedEvents("launch", "game.force-stop");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["pids"], "300,500");
}

// The event is written even when there is nothing to stop, with an empty list of ids.
TEST(ForceStop, NothingLiveIsLoggedEmptyAndNothingIsSignalled) {
  testing::TempDataRoot root;
  FakeClock clock;
  FakeProcesses processes;
  EXPECT_TRUE(StoreClient::forceStop({123}, 3s, processes.world(clock)).empty());
  EXPECT_TRUE(processes.sent.empty());
  auto logged = loggedEvents("launch", "game.force-stop");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["pids"], "");
}

// A copy of the shell inside an engine folder: its processes count as the app's own.
std::filesystem::path engineShell() {
  // The caller needs its data root in place first, because the copy goes below Paths::runtimes().
  auto bin = Paths::runtimes() / "test-engine" / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file("/bin/sh", bin / "sh",
                             std::filesystem::copy_options::overwrite_existing);
  return bin / "sh";
}

// Waits at most 200 times 10 ms, about 2 s, and returns whether or not the file has appeared.
void waitUntilTrapped(const std::filesystem::path& ready) {
  for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i) {
    std::this_thread::sleep_for(10ms);
  }
}

TEST(ForceStopReal, AChildThatIgnoresTerminateIsKilledAfterTheGrace) {
  testing::TempDataRoot root;
  auto ready = root / "trapped";
  // The shell takes the argument after the script as $0, here the path of the ready file. It
  // creates that file only after setting the trap, so the file proves that SIGTERM is ignored.
  auto child =
      Process::start({.executable = engineShell(),
                      .arguments = {"-c", "trap '' TERM; : > \"$0\"; while :; do sleep 0.05; done",
                                    ready.string()},
                      .lifetime = ChildLifetime::endsWithApp});
  // A SIGTERM sent before the trap is set would end the child at once, and neither the grace nor
  // the SIGKILL would be seen.
  waitUntilTrapped(ready);
  auto started = std::chrono::steady_clock::now();
  auto survivors = StoreClient::terminate({child.pid()}, 300ms);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(survivors.empty());
  EXPECT_GE(took, 300ms);
  auto status = child.wait();
  EXPECT_TRUE(status.wasSignalled());
  EXPECT_EQ(status.rawValue(), SIGKILL);
}

TEST(ForceStopReal, AProcessOutsideTheRuntimesIsNeverSignalled) {
  testing::TempDataRoot root;
  std::filesystem::create_directories(Paths::runtimes());
  auto child = Process::start(
      {.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
  // The list of survivors is empty although the child still runs: a process that does not count as
  // the app's own is left out altogether.
  EXPECT_TRUE(StoreClient::terminate({child.pid()}, 100ms).empty());
  EXPECT_TRUE(child.isRunning());
  // The child was spared by the call under test, so the test ends it itself and waits for it.
  child.kill();
  child.wait();
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(StoreClientHooks, LaunchingReachesTheCloseRequests) {
  testing::TempDataRoot root;
  auto scope =
      StoreClientHooks::sharedHolder().override(std::make_shared<const StoreClient::Hooks>());
  // No such program runs anywhere: the request returns at once and runs nothing.
  StoreClientHooks::shared()->askToClose("no-such-program.exe", BottleID::steam(), "/engine",
                                         Preferences(), std::chrono::seconds(1), {});
  EXPECT_TRUE(loggedEvents("launch").empty());
}

}  // namespace
}  // namespace ombrel
