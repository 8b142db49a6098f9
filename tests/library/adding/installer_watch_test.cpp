/*
 * Checks the wait that follows a started installer: which processes count as its workers, when the
 * watch ends, and how leftovers are ended at the time limit. InstallerWatchTest drives
 * AddGame::waitForInstaller on a fake clock, with the program list, activation and signals
 * replaced by functions that read and write fixture fields, so long waits take no real time. Later
 * tests cover the filter by Wine prefix, the forced end on real child processes and the request to
 * bring a window forward.
 */
#include "library/adding/installer_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/process.h"
#include "platform/window_activation.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/process_end.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using AddGame::StartedProgram;
using Processes::Program;
using std::chrono::milliseconds;

const BottleID kGames = BottleID::games();
const BottleID kOther = BottleID::steam();

TEST(InstallerProcess, CountsTheInstallerItsTwinAndNamesOfSetup) {
  struct Case {
    std::string exe;
    std::string installer;
    bool counts;
  };
  // The file name decides, with the Windows folder part dropped and letter case ignored.
  // Setup_Game.exe matches setup_game.EXE, Witcher3_GOTY.tmp is accepted as the twin of
  // Witcher3_GOTY.exe, and GameSetup64.exe counts although it has nothing in common with x.exe.
  // The name unins000.exe doesn't count.
  const std::vector<Case> cases = {
      {"C:\\windows\\system32\\msiexec.exe", "Game.msi", true},
      {"Z:\\home\\me\\Setup_Game.exe", "setup_game.EXE", true},
      {"C:\\users\\me\\Temp\\is-AB.tmp\\Witcher3_GOTY.tmp", "Witcher3_GOTY.exe", true},
      {"witcher3_goty.tmp", "Witcher3_GOTY.exe", true},
      {"C:\\Temp\\GameSetup64.exe", "x.exe", true},
      {"unins000.exe", "x.exe", false},
      {"C:\\Program Files\\Game\\InstallShield.exe", "x.exe", true},
      {"C:\\Program Files\\Game\\game.exe", "x.exe", false},
      {"ping", "x.exe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddGame::isInstallerProcess(c.exe, c.installer), c.counts) << c.exe;
  }
}

TEST(InstallerProcess, PollIntervalIsAQuarterOfTheQuietPeriodWithinBounds) {
  // A quarter of the period, held between 10 ms and 1000 ms: 44 ms gives 11, while 20 ms would
  // give 5 and is raised to 10, and 5000 ms would give 1250 and is cut to 1000.
  const std::vector<std::pair<milliseconds, milliseconds>> cases = {
      {3000ms, 750ms}, {5000ms, 1000ms}, {20ms, 10ms}, {44ms, 11ms}, {60s, 1000ms}};
  for (const auto& [grace, interval] : cases) {
    EXPECT_EQ(AddGame::pollInterval(grace), interval) << grace.count();
  }
}

TEST(InstallerProcess, LiveWorkersMatchPidBottleAndNameIgnoringCase) {
  const std::map<pid_t, std::string> seen = {{10, "Setup.exe"}, {11, "a.tmp"}, {12, "b.exe"}};
  // Pid 10 stays and keeps the spelling it was first seen with. Pid 11 now belongs to another
  // bottle and pid 12 carries another name, as happens when the system reuses a pid, so both drop
  // out.
  const std::vector<Program> now = {
      {10, "SETUP.EXE", kGames}, {11, "a.tmp", kOther}, {12, "other.exe", kGames}};
  EXPECT_EQ(AddGame::liveWorkers(seen, now, kGames),
            (std::map<pid_t, std::string>{{10, "Setup.exe"}}));
}

// A scripted world: the program list and the started program's state as functions of the
// fake clock's time.
class InstallerWatchTest : public ::testing::Test {
 protected:
  InstallerWatchTest() {
    program_.pid = 100;
    // With programEnds_ left at zero the started program counts as over from the first pass; a
    // test that needs it running sets a later time.
    program_.isRunning = [this] { return clock_.now() < programEnds_; };
    program_.preexisting = {7};
    // The lambda looks programs up through this at call time, so a test can assign a new list
    // after the fixture is built.
    watch_.programs = [this] {
      ++scans_;
      return programs(clock_.now());
    };
    watch_.activate = [this](pid_t pid) {
      activations_.push_back(pid);
      // The attempt is recorded before the comparison, so activateAfter_ = 3 answers false, false,
      // true.
      return activations_.size() >= activateAfter_;
    };
    watch_.terminate = [this](const std::vector<pid_t>& pids, milliseconds grace,
                              const AddGame::IsLive&) {
      terminated_ = pids;
      endGrace_ = grace;
      return survivors_;
    };
    watch_.signal = [this](pid_t pid, int number) { signals_.push_back({pid, number}); };
  }

  void run(std::stop_token stop = {}) {
    AddGame::waitForInstaller(program_, "/home/me/Downloads/Setup.exe", kGames, watch_, stop,
                              clock_);
  }

  double seconds() const { return std::chrono::duration<double>(clock_.now()).count(); }

  testing::TempDataRoot root_;
  FakeClock clock_;
  StartedProgram program_;
  AddGame::InstallerWatch watch_;
  Clock::Duration programEnds_{0};
  std::function<std::vector<Program>(Clock::Duration)> programs = [](Clock::Duration) {
    return std::vector<Program>{};
  };
  std::size_t activateAfter_ = 1;
  std::vector<pid_t> activations_;
  std::vector<pid_t> terminated_;
  std::optional<milliseconds> endGrace_;
  std::vector<pid_t> survivors_;
  std::vector<std::pair<pid_t, int>> signals_;
  int scans_ = 0;
};

TEST_F(InstallerWatchTest, NothingRunningEndsAfterTheQuietPeriod) {
  run();
  EXPECT_DOUBLE_EQ(seconds(), 3.0);
  // Passes come every 750 ms, at 0, 0.75, 1.5, 2.25 and 3 seconds, which makes five scans for a
  // quiet period of 3 seconds.
  EXPECT_EQ(scans_, 5);
  EXPECT_TRUE(activations_.empty());
}

TEST_F(InstallerWatchTest, ATmpTwinThatOutlivesTheInstallerKeepsTheWatchGoing) {
  programs = [](Clock::Duration now) {
    if (now < 60s) return std::vector<Program>{{200, "C:\\users\\me\\Temp\\Setup.tmp", kGames}};
    return std::vector<Program>{};
  };
  run();
  // The twin is listed until 60 s and a full quiet period has to follow, so 63 s is the earliest
  // end. The spare second leaves room for the spacing of the passes.
  EXPECT_GE(seconds(), 63.0);
  EXPECT_LT(seconds(), 64.0);
}

TEST_F(InstallerWatchTest, OtherBottlesAndProgramsThatRanBeforeNeverCount) {
  programs = [](Clock::Duration) {
    return std::vector<Program>{{300, "msiexec.exe", kOther}, {7, "setup.exe", kGames}};
  };
  run();
  EXPECT_DOUBLE_EQ(seconds(), 3.0);
}

TEST_F(InstallerWatchTest, ActivationIsTriedEachPassUntilItSucceeds) {
  programEnds_ = 10s;
  activateAfter_ = 3;
  run();
  // The program runs for 10 s, long enough for more passes, so exactly three entries show that the
  // tries stop at the first success.
  EXPECT_EQ(activations_, (std::vector<pid_t>{100, 100, 100}));
}

TEST_F(InstallerWatchTest, AtTheLimitTheInstallerAndItsWorkersAreEnded) {
  programEnds_ = 100h;
  watch_.limit = 10s;
  programs = [](Clock::Duration) {
    // Only 240 qualifies: unins.tmp is neither a twin nor a setup name, and msiexec.exe has the
    // right name but no known bottle.
    return std::vector<Program>{
        {250, "unins.tmp", kGames}, {240, "Setup.tmp", kGames}, {230, "msiexec.exe", std::nullopt}};
  };
  survivors_ = {100};
  try {
    run();
    FAIL() << "no time-out";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Running the installer took too long.");
    EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
  }
  EXPECT_EQ(signals_, (std::vector<std::pair<pid_t, int>>{{100, SIGTERM}}));
  // Only workers with a bottle were recorded; the started program comes last.
  EXPECT_EQ(terminated_, (std::vector<pid_t>{240, 100}));
  const auto ended = testing::loggedEvents("addgame", "installer.end");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0]["programs"], 2);
  EXPECT_EQ(ended[0]["bottle"], "games");
  const auto left = testing::loggedEvents("addgame", "installer.end-left");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["pids"], 1);
}

TEST_F(InstallerWatchTest, TheForcedEndGivesThreeSecondsWhateverTheQuietPeriod) {
  for (const milliseconds quiet : {500ms, 3000ms, 20000ms}) {
    // Cleared so that a value from the round before can't pass the check below.
    endGrace_.reset();
    programEnds_ = 100h;
    watch_.limit = 10s;
    watch_.grace = quiet;
    EXPECT_THROW(run(), OmbrelError) << quiet.count();
    EXPECT_EQ(endGrace_, 3s) << quiet.count();
  }
}

TEST_F(InstallerWatchTest, WorkersThatGoWithinTheGraceLeaveNoEndLeftEvent) {
  watch_.limit = 5s;
  // The started program is already over here, so the worker alone is left at the limit: it goes to
  // terminate, and no SIGTERM is sent to pid 100.
  programs = [](Clock::Duration) { return std::vector<Program>{{240, "Setup.tmp", kGames}}; };
  EXPECT_THROW(run(), OmbrelError);
  EXPECT_EQ(terminated_, (std::vector<pid_t>{240}));
  EXPECT_TRUE(signals_.empty());
  EXPECT_EQ(testing::loggedEvents("addgame", "installer.end").size(), 1u);
  EXPECT_TRUE(testing::loggedEvents("addgame", "installer.end-left").empty());
}

TEST_F(InstallerWatchTest, ACancelWithNothingLeftPassesTheCancellationOnAtOnce) {
  std::stop_source stop;
  // The stop arrives during the first sleep, after a pass that found nothing, so there are no pids
  // to end and no event to log.
  clock_.onSleep = [&](Clock::Duration) { stop.request_stop(); };
  EXPECT_THROW(run(stop.get_token()), CancellationError);
  EXPECT_TRUE(terminated_.empty());
  EXPECT_TRUE(testing::loggedEvents("addgame", "installer.end").empty());
}

// Processes of an engine whose WINEPREFIX lies outside the bottles belong to another Wine
// prefix: a setup.exe there must never keep our watch waiting.
TEST(InstallerPrograms, ProgramsOfOtherWinePrefixesAreLeftOut) {
  Processes::Sources sources;
  sources.runtimes = "/data/runtimes/";
  sources.bottleRoots = {"/data/bottles/"};
  sources.executable = [](pid_t) {
    return std::optional<std::string>("/data/runtimes/e/bin/wine");
  };
  sources.prefix = [](pid_t pid) {
    return std::optional<std::string>(pid == 1 ? "/data/bottles/games" : "/home/me/.wine");
  };
  // With no live bottles and no host path to go by, the prefix has to tell the two processes
  // apart: pid 1 maps to games, pid 2 to a folder outside bottleRoots. Their executables and
  // command lines are the same.
  sources.liveBottles = [] { return std::vector<BottleID>{}; };
  sources.hostPath = [](std::string_view, const BottleID&) {
    return std::optional<std::filesystem::path>();
  };
  sources.canonical = [](const std::filesystem::path& path) { return path.string(); };
  sources.isGameFolder = [](const std::filesystem::path&, const BottleID&) { return false; };
  const std::vector<Processes::Row> rows = {{1, 0, "C:\\setup.exe"}, {2, 0, "C:\\setup.exe"}};
  const std::vector<Program> programs = AddGame::ownPrograms(rows, sources);
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].pid, 1);
  EXPECT_EQ(programs[0].bottle, kGames);
}

// The live forced end over real processes.
class InstallerEnd : public ::testing::Test {
 protected:
  static Process start(std::vector<std::string> arguments) {
    // setpriv execs the shell in its place: the pid is the installer's, and it ends with the
    // test program however that ends.
    return Process::start(
        testing::diesWithThisThread({.executable = "/bin/sh", .arguments = std::move(arguments)}));
  }

  // Blocks until the child has ended, leaving it unreaped: a zombie.
  static void waitUntilEnded(pid_t pid) {
    // WNOWAIT leaves the exit status in place, so the pid stays taken and child.wait() can still
    // collect it later.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  }

  testing::TempDataRoot root_;
};

TEST_F(InstallerEnd, AZombieWorkerIsGoneAtOnce) {
  Process child = start({"-c", "exit 0"});
  waitUntilEnded(child.pid());
  FakeClock clock;
  const AddGame::InstallerWatch watch = AddGame::InstallerWatch::live();
  EXPECT_TRUE(AddGame::terminateProcesses({child.pid()}, 3s, watch.isAlive, clock).empty());
  // No grace was waited out for a process that had already ended.
  EXPECT_EQ(clock.now(), Clock::Duration(0));
  child.wait();
}

TEST_F(InstallerEnd, TheStartedInstallerEndedBySigtermIsNoSurvivor) {
  // exec puts sleep in the shell's own process, so the signalled pid is the one that sleeps and no
  // child is left behind.
  Process installer = start({"-c", "exec sleep 100"});
  StartedProgram program{installer.pid(), [&installer] { return installer.isRunning(); }, {}};
  AddGame::InstallerWatch watch = AddGame::InstallerWatch::live();
  watch.programs = [] { return std::vector<Program>{}; };
  const std::vector<pid_t> left = AddGame::endInstaller(program, {}, kGames, watch);
  EXPECT_TRUE(left.empty());
  EXPECT_FALSE(installer.isRunning());
}

TEST_F(InstallerEnd, PidOneAndTheAppItselfAreNeverSignalled) {
  FakeClock clock;
  std::vector<pid_t> asked;
  const AddGame::IsLive live = [&asked](pid_t pid) {
    asked.push_back(pid);
    return true;
  };
  // To kill, 0 means the caller's process group and -5 means group 5, so such numbers must be
  // dropped before any signal. live would answer true for them, and an empty asked shows that they
  // are sorted out before it is consulted.
  EXPECT_TRUE(AddGame::terminateProcesses({0, 1, ::getpid(), -5}, 3s, live, clock).empty());
  EXPECT_TRUE(asked.empty());
}

class RecordingActivation final : public WindowActivation {
 public:
  explicit RecordingActivation(bool answer) : answer_(answer) {}
  bool activate(pid_t pid) const override {
    asked.push_back(pid);
    return answer_;
  }
  mutable std::vector<pid_t> asked;

 private:
  bool answer_;
};

TEST(InstallerWindow, TheLiveWatchAsksThePlatformToBringTheWindowForward) {
  auto activation = std::make_shared<RecordingActivation>(false);
  auto held = WindowActivation::sharedHolder().override(activation);
  EXPECT_FALSE(AddGame::InstallerWatch::live().activate(4242));
  EXPECT_EQ(activation->asked, (std::vector<pid_t>{4242}));
  // Redistributable installs leave windows where they are.
  EXPECT_TRUE(AddGame::InstallerWatch::live(AddGame::WindowFront::leave).activate(4243));
  // Still one entry: with leave, the answer true comes without a call to the platform, and true is
  // also what stops the watch from trying again on its next pass.
  EXPECT_EQ(activation->asked, (std::vector<pid_t>{4242}));
}

}  // namespace
}  // namespace ombrel
