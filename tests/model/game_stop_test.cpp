/*
 * Checks how a game's processes are ended, at three levels. The signalling functions run first
 * over a process table in memory and a clock that only sleeps move: pinProcesses fixes which
 * process each pid means, and endPinned then sends SIGTERM, waits out a grace and sends SIGKILL to
 * what is left. Next, real child processes go through the live signals, where a pidfd ties a pin
 * to one process. Last, the model's stopGame, forceStop and showGame run against a fake stopper
 * that records what it is asked and gives the answers a test has set.
 */
#include "model/game_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "base/error.h"
#include "core/paths.h"
#include "platform/process.h"
#include "model_fixture.h"
#include "support/fake_process_info.h"
#include "support/fresh_run.h"
#include "support/game_builder.h"
#include "support/process_end.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

using namespace std::chrono_literals;

// Time that moves only when something sleeps on it.
class SteppingClock final : public Clock {
 public:
  Duration now() const override { return elapsed; }
  // Moves the time on and returns at once, so a grace of 3 s costs a test no real waiting. The
  // hook runs after the time has moved and gets the new total, which lets a test change the
  // process table in the middle of a grace.
  void sleep(Duration duration, std::stop_token) override {
    elapsed += duration;
    if (onSleep) onSleep(elapsed);
  }
  Duration elapsed{0};
  std::function<void(Duration)> onSleep;
};

// A process table in memory whose processes end the way each test says.
class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signals.info = &table;
    // Every pin is made without a pidfd here, so telling a process from a later one with the same
    // pid rests on what the table says, such as the start time.
    signals.open = [](pid_t) { return -1; };
    signals.send = [this](const PinnedProcess& process, int signal) {
      sent.push_back({process.pid(), signal});
      // SIGKILL ends whatever it is sent to, while SIGTERM leaves the pids in ignoresTerm in the
      // table. The signal is recorded before the process goes, so sent holds the full order of
      // signals.
      if (signal == SIGKILL || !ignoresTerm.contains(process.pid())) table.remove(process.pid());
      return true;
    };
    signals.runtimesPrefix = "/data/runtimes/";
    signals.clock = &clock;
  }
  // The path lies under runtimesPrefix, which makes the process count as an engine's program.
  // Tests call this again with the same pid and another start time to play a pid that was reused.
  void addWine(pid_t pid, double start) {
    table.add(pid, {.executable = "/data/runtimes/ombrel-9.0/bin/wine64-preloader",
                    .parent = 1,
                    .startTime = start});
  }

  // The force-stops are logged, into a data root of the test's own.
  TempDataRoot root;
  FakeProcessInfo table;
  SteppingClock clock;
  ProcessSignals signals;
  std::set<pid_t> ignoresTerm;
  std::vector<std::pair<pid_t, int>> sent;
};

TEST_F(SignalsTest, TermThenKillAfterTheGraceForAProcessThatHoldsOn) {
  addWine(500, 10.0);
  addWine(501, 11.0);
  ignoresTerm.insert(501);
  const auto pinned = pinProcesses({500, 501}, signals);
  ASSERT_EQ(pinned.size(), 2u);
  const auto left = endPinned(pinned, 3s, signals);
  EXPECT_TRUE(left.empty());
  // Both get SIGTERM before the grace begins. 500 leaves the table at once; 501 ignores it, is
  // still there when the 3 s have passed, and so is the only one to get SIGKILL.
  EXPECT_EQ(sent, (std::vector<std::pair<pid_t, int>>{{500, SIGTERM}, {501, SIGTERM}, {501, SIGKILL}}));
  EXPECT_GE(clock.elapsed, 3s);
}

TEST_F(SignalsTest, APidThatNowNamesAnotherProcessIsNeverSignalled) {
  addWine(600, 10.0);
  addWine(601, 10.0);
  ignoresTerm.insert(601);
  const auto pinned = pinProcesses({600, 601}, signals);
  ASSERT_EQ(pinned.size(), 2u);
  // 600 went and its pid came back as another program of the engine before the first signal;
  // 601 is replaced during the grace, before the kill.
  addWine(600, 99.0);
  // 601 was pinned with start time 10.0 and got its SIGTERM. From the first sleep on the table
  // gives 77.0 for that pid, so the SIGKILL that would follow the grace is not sent. 600 already
  // shows 99.0 instead of 10.0 before any signal and gets none at all.
  clock.onSleep = [&](Clock::Duration) { addWine(601, 77.0); };
  endPinned(pinned, 3s, signals);
  EXPECT_EQ(sent, (std::vector<std::pair<pid_t, int>>{{601, SIGTERM}}));
}

TEST_F(SignalsTest, OnlyLiveProgramsOfTheEnginesArePinned) {
  addWine(700, 1.0);
  table.add(701, {.executable = "/usr/bin/bash", .parent = 1, .startTime = 2.0});
  table.add(702, {.executable = "/data/runtimes/ombrel-9.0/bin/wineserver",
                  .parent = 1,
                  .startTime = std::nullopt});
  addWine(1, 0.5);
  addWine(::getpid(), 0.5);
  // Only 700 passes. 701 runs from outside the runtimes folder, 702 has no start time to know it
  // by later, and 703 is not in the table. Pid 1 and the test's own pid are refused although their
  // entries look like an engine's program, and the second 700 adds no second pin.
  const auto pinned = pinProcesses({700, 701, 702, 703, 1, ::getpid(), 700}, signals);
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_EQ(pinned[0].pid(), 700);
  EXPECT_EQ(pinned[0].startTime(), 1.0);
}

TEST(PinnedProcessTest, LiveSignalsReachOnlyTheProcessThePidfdHolds) {
  // A real child of this test under a pretend runtimes folder: the live pidfd path.
  Process sleeper = Process::start(
      {.executable = "/bin/sleep", .arguments = {"60"}, .lifetime = ChildLifetime::endsWithApp});
  const pid_t child = sleeper.pid();
  ProcessSignals live = ProcessSignals::live();
  // The path is asked for rather than taken as /bin/sleep, because the reported one can differ,
  // for instance where /bin is a link to /usr/bin. The prefix set from it has to match what
  // pinProcesses will see.
  const auto program = live.info->executablePath(child);
  ASSERT_TRUE(program);
  live.runtimesPrefix = std::filesystem::path(*program).parent_path().string();
  const auto pinned = pinProcesses({child}, live);
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_GE(pinned[0].pidfd(), 0);
  ASSERT_TRUE(stillPinned(pinned[0], live));
  EXPECT_TRUE(live.send(pinned[0], SIGTERM));
  const std::optional<ExitStatus> ended = testing::endsWithin(sleeper, 60s);
  ASSERT_TRUE(ended) << "the sleep ran on a minute after SIGTERM";
  EXPECT_EQ(*ended, ExitStatus::signalled(SIGTERM));
  // Reaped: the pidfd names a process that is gone, whatever now holds the number.
  EXPECT_FALSE(live.send(pinned[0], SIGKILL));
}

// The pid of a game that ended is taken by another process between the check right before a
// signal and the signal itself: the signal goes through the pidfd, which holds the game that
// is gone, so the other process gets nothing. The test's own pid namespace makes the reuse
// certain: only the test starts processes there, and it names the pid the next one gets.
TEST(PinnedProcessTest, AProcessThatTakesTheGamesPidJustBeforeTheSignalGetsNone) {
  // The body runs in a process of its own and reports by its string: empty for a pass, "skip: "
  // and a reason where the pid namespace can't be had, and otherwise what went wrong.
  const std::optional<std::string> answer = testing::answerFromFreshProcess(
      []() -> std::string {
        if (const std::string why = testing::bodyPidSpace(); !why.empty()) return "skip: " + why;
        // The force-stop is logged, into a data root of the test's own.
        TempDataRoot root;
        testing::TempDir folder;
        // The game: sleep copied under a pretend engine, as the engines' programs run.
        const std::filesystem::path runtimes = folder / "runtimes";
        const std::filesystem::path program = runtimes / "ombrel-9.0" / "bin" / "wine64-preloader";
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file("/bin/sleep", program);
        std::optional<Process> game(
            Process::start({.executable = program, .arguments = {"300"}}));
        const pid_t pid = game->pid();
        ProcessSignals signals = ProcessSignals::live();
        signals.runtimesPrefix = runtimes.string() + "/";
        const auto pinned = pinProcesses({pid}, signals);
        if (pinned.size() != 1) return "the game was not pinned";
        if (pinned[0].pidfd() < 0) return "the game was pinned without a pidfd";
        // The check has passed when send is called: the game ends there, is reaped, and its
        // pid goes to a process of no engine's.
        std::optional<Process> other;
        // Starts out as a failure, so that an endPinned that never calls send can't pass for a
        // success. Only a swap that worked leaves it empty.
        std::string swapped = "the signal was never sent";
        // The live send is copied before the wrapper takes its place, since the wrapper still has
        // to pass the signal on to it.
        const auto send = signals.send;
        signals.send = [&](const PinnedProcess& process, int signal) {
          if (!other) {
            game->kill();
            // A process that has ended keeps its pid until it is waited for, so the pid can go to
            // another process only after this.
            game->wait();
            game.reset();
            swapped = testing::nextPidWillBe(pid);
            if (swapped.empty()) {
              other.emplace(Process::start({.executable = "/bin/sleep", .arguments = {"300"}}));
              if (other->pid() != pid)
                swapped = "the other process got pid " + std::to_string(other->pid()) +
                          ", not the game's " + std::to_string(pid);
            }
          }
          return send(process, signal);
        };
        const std::vector<pid_t> left = endPinned(pinned, 3s, signals);
        // Has to come before other is used below: an empty swapped means that the second process
        // was started and did get the game's pid.
        if (!swapped.empty()) return swapped;
        EXPECT_TRUE(left.empty()) << "the pid counted as the game's still";
        if (const std::optional<ExitStatus> ended = other->exitStatus()) {
          ADD_FAILURE() << "the process that took the pid was ended, by "
                        << (ended->wasSignalled() ? "signal " : "its exit with ") << ended->number;
          return "";
        }
        other->kill();
        // The status tells whose signal ended it. A SIGTERM that reached the process but had not
        // yet shown in exitStatus above would turn up here in place of the test's SIGKILL.
        const ExitStatus ended = other->wait();
        EXPECT_EQ(ended, ExitStatus::signalled(SIGKILL))
            << "the process that took the pid ended by " << ended.number << " before the test's kill";
        return "";
      },
      {.ownPidSpace = true});
  ASSERT_TRUE(answer);
  // The six characters dropped are the "skip: " mark, which leaves the reason.
  if (answer->starts_with("skip: ")) GTEST_SKIP() << answer->substr(6);
  EXPECT_EQ(*answer, "");
}

// The engine and window side of stopping, answering as the test sets.
class FakeStopper final : public GameStopper {
 public:
  StopResult close(const Game& game, const GameLibrary&, const std::filesystem::path& engine,
                   const Preferences&, std::chrono::milliseconds within,
                   std::stop_token) override {
    std::scoped_lock guard(lock);
    // Recorded as id, engine folder name and limit in milliseconds, for example "a ombrel-8.0
    // 15000". This comes before closeError is thrown, so a failed request is listed too.
    closes.push_back(game.id.rawValue + " " + engine.filename().string() + " " +
                     std::to_string(within.count()));
    if (closeError) std::rethrow_exception(closeError);
    return closeAnswer;
  }
  std::optional<std::filesystem::path> runningEngine(const BottleID&,
                                                     const Processes::Snapshot&) override {
    return sessionEngine;
  }
  // Pins whatever pids it is given without checking them, so the pids that reach end are purely
  // the model's choice.
  std::vector<PinnedProcess> pin(const std::vector<pid_t>& pids) override {
    std::vector<PinnedProcess> pinned;
    for (pid_t pid : pids) pinned.emplace_back(pid, 1.0, std::string("wine"), -1);
    return pinned;
  }
  std::vector<pid_t> end(const std::vector<PinnedProcess>& processes,
                         std::chrono::milliseconds grace) override {
    std::scoped_lock guard(lock);
    for (const auto& process : processes) ended.push_back(process.pid());
    endGrace = grace;
    return survivors;
  }
  bool activate(pid_t pid) override {
    // Noted whether or not it succeeds, so tried shows both the order of the attempts and where
    // they stopped.
    tried.push_back(pid);
    return shows.contains(pid);
  }

  std::mutex lock;
  std::vector<std::string> closes;
  StopResult closeAnswer = StopResult::closed;
  std::exception_ptr closeError;
  std::optional<std::filesystem::path> sessionEngine;
  std::vector<pid_t> ended;
  std::chrono::milliseconds endGrace{0};
  std::vector<pid_t> survivors;
  std::vector<pid_t> tried;
  std::set<pid_t> shows;
};

class GameStopTest : public ModelTest {
 protected:
  void SetUp() override {
    model = makeLive();
    // Runs what makeLive queued before the stopper and the library of the test go in.
    main->drain();
    model->gameStopper = stopper;
    model->library.set(GameLibrary({
        gameWith({.id = GameID{"a"}, .mainExe = "Main.exe", .processNames = {"helper.exe", "main.exe"}}),
        gameWith({.id = GameID{"b"}}),
    }));
  }
  void TearDown() override { model.reset(); }
  // Returns nothing when no answer comes before drainUntil gives up, which then fails a comparison
  // with any StopResult.
  std::optional<StopResult> stop(const std::string& gameID) {
    std::optional<StopResult> answer;
    model->stopGame(gameID, [&](StopResult result) { answer = result; });
    drainUntil([&] { return answer.has_value(); });
    return answer;
  }

  std::shared_ptr<FakeStopper> stopper = std::make_shared<FakeStopper>();
  std::shared_ptr<AppModel> model;
};

TEST_F(GameStopTest, StopAsksThroughTheSessionsEngineAndMarksARunningGame) {
  model->running.set(running("a", {10}));
  stopper->sessionEngine = root / "runtimes/ombrel-8.0";
  stopper->closeAnswer = StopResult::stillRunning;
  EXPECT_EQ(stop("a"), StopResult::stillRunning);
  // The session's engine, ombrel-8.0, is asked rather than ombrel-9.0, the one in use, and the
  // limit is 15 s. The mark checked next stays although the game was still running at the end.
  EXPECT_EQ(stopper->closes, (std::vector<std::string>{"a ombrel-8.0 15000"}));
  EXPECT_TRUE(model->tasks->stopping.contains("a"));
  // Without a session the engine in use is asked; a game not running gets no mark.
  stopper->sessionEngine.reset();
  stopper->closeAnswer = StopResult::closed;
  EXPECT_EQ(stop("b"), StopResult::closed);
  EXPECT_EQ(stopper->closes.back(), "b ombrel-9.0 15000");
  EXPECT_FALSE(model->tasks->stopping.contains("b"));
}

TEST_F(GameStopTest, StopWithNoEngineOrForAnUnknownGameAsksNothing) {
  engine.reset();
  EXPECT_EQ(stop("a"), StopResult::notAsked);
  EXPECT_EQ(stop("missing"), StopResult::notAsked);
  model->isDemo = true;
  EXPECT_EQ(stop("b"), StopResult::notAsked);
  EXPECT_TRUE(stopper->closes.empty());
}

// Both failures answer notAsked, so the caller can't tell them apart; the difference lies in the
// issues. The cancellation adds none, and the engine error adds one that keeps its code.
TEST_F(GameStopTest, FailedStopPostsAnIssueButACancelledOneDoesNot) {
  stopper->closeError = std::make_exception_ptr(CancellationError());
  EXPECT_EQ(stop("a"), StopResult::notAsked);
  EXPECT_TRUE(model->tasks->issues.empty());
  stopper->closeError = std::make_exception_ptr(OmbrelError("The engine is damaged.", IssueCode::engineDamaged));
  EXPECT_EQ(stop("a"), StopResult::notAsked);
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::engineDamaged);
}

TEST_F(GameStopTest, ForceStopEndsOnlyTheGamesOwnProcessesAndLogsSurvivors) {
  Processes::Snapshot both = running("a", {10, 11, 12});
  both.games.insert("b");
  // Pid 12 now belongs to both games. Stopping "a" must not take it from "b", so of 10, 11 and 12
  // only 10 and 11 are ended.
  both.gamePIDs["b"] = {12};
  model->running.set(both);
  stopper->survivors = {11};
  model->forceStop("a");
  EXPECT_TRUE(model->tasks->stopping.contains("a"));
  ASSERT_TRUE(drainUntil([&] { return !loggedEvents("model", "force-stop.left").empty(); }));
  EXPECT_EQ(stopper->ended, (std::vector<pid_t>{10, 11}));
  EXPECT_EQ(stopper->endGrace, 3s);
  const auto left = loggedEvents("model", "force-stop.left");
  EXPECT_EQ(left[0]["game"], "a");
  // The log gives the number of processes left, not their pids: the one survivor, 11, makes it 1.
  EXPECT_EQ(left[0]["pids"], 1);
}

// "a" is in the library but has no processes, and "missing" is in no library. Neither may be
// marked as stopping, and nothing may reach the stopper.
TEST_F(GameStopTest, ForceStopWithoutProcessesLeavesNoMark) {
  model->forceStop("a");
  model->forceStop("missing");
  main->drain();
  EXPECT_TRUE(model->tasks->stopping.empty());
  EXPECT_TRUE(stopper->ended.empty());
}

TEST_F(GameStopTest, ShowTriesTheMainProgramFirstAndTheRestLast) {
  Processes::Snapshot shown;
  shown.games.insert("a");
  shown.gamePIDs["a"] = {30, 31, 32, 33};
  shown.programs = {{30, "launcher.exe", BottleID::games()},
                       {31, "helper.exe", BottleID::games()},
                       {32, "main.exe", BottleID::games()},
                       {33, "MAIN.EXE", BottleID::steam()},
                       {34, "main.exe", BottleID::games()}};
  model->running.set(shown);
  model->showGame("a");
  // 32 comes first because main.exe matches the game's "Main.exe" whatever the case, then 31,
  // whose name is among processNames. 30 has a name the game doesn't list, and 33 has the right
  // name but runs in the Steam bottle, so both come last. 34 is not among the game's pids and is
  // never tried.
  EXPECT_EQ(stopper->tried, (std::vector<pid_t>{32, 31, 30, 33}));
  stopper->tried.clear();
  stopper->shows = {31};
  model->showGame("a");
  // The attempts end with the first that succeeds: 32 fails, 31 shows its window, and 30 and 33
  // are left alone.
  EXPECT_EQ(stopper->tried, (std::vector<pid_t>{32, 31}));
}

}  // namespace
}  // namespace ombrel::testing
