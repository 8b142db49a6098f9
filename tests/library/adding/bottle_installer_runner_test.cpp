/*
 * Runs redistributable installers through BottleInstallerRunner with the system around it
 * scripted, and checks when the run returns, times out, is cancelled or refuses to start. The
 * fixture fills the runner's seams with a process table, a fake clock and recorders; each test
 * replaces the table or the clock's sleep hook and then calls run(). The table is a function of
 * the scripted time, so waits of twenty minutes pass without real waiting. The results are read
 * from the pids handed to terminate, the fake engine's list of runs and the event log.
 */
#include "library/adding/bottle_installer_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "bottles/bottle.h"
#include "core/preferences.h"
#include "library/adding/adding_services.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Processes::Program;
using std::chrono::milliseconds;
using testing::writeFile;

const BottleID kGames = BottleID::games();

// The installer starts for real (the fake engine's wine script); the process table and the
// time are scripted, the time moving only when the watch sleeps.
class BottleInstallerRunnerTest : public ::testing::Test {
 protected:
  BottleInstallerRunnerTest() : engine_(root_ / "engine"), bottle_(kGames) {
    fs::create_directories(root_ / "cache");
    writeFile(program(), "MZ");
    seams_.start.environment = [] { return EnvironmentMap{{"WINEPREFIX", "/p"}}; };
    // The processes seen before the start. Pid 7 is in the later tables too and carries an
    // installer's name, so only this snapshot tells the runner to leave it alone; the tests that
    // end workers expect {200} without 7.
    seams_.start.programs = [] { return std::vector<Program>{{7, "setup.exe", kGames}}; };
    // Calls through the member at each scan, so a test can assign a new table after the fixture
    // has been built.
    seams_.watch.programs = [this] {
      std::vector<Program> now = programs(clock_.now());
      // Ran before the start: never the installer's.
      now.push_back({7, "setup.exe", kGames});
      return now;
    };
    seams_.watch.activate = [this](pid_t pid) {
      activated_.push_back(pid);
      // Hold the scripted time still until the started program has ended (without reaping it,
      // so the watch still sees its end).
      siginfo_t info{};
      ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
      return true;
    };
    // Only records the pids. They are made-up numbers that could belong to real processes on this
    // machine, so no signal may go out; the signal seam below does nothing for the same reason.
    seams_.watch.terminate = [this](const std::vector<pid_t>& pids, milliseconds,
                                    const AddGame::IsLive&) {
      terminated_ = pids;
      return std::vector<pid_t>{};
    };
    seams_.watch.signal = [](pid_t, int) {};
    seams_.clock = &clock_;
  }

  fs::path program() const { return root_ / "cache" / "vcredist_x64.exe"; }

  // The limit for the whole run is 1200 s; the settle time, for which the workers must have been
  // gone, is 5 s.
  InstallerRunner::Run redistributable() const { return {program(), {"/quiet"}, 1200s, 5s}; }

  // Builds a new runner for each run, so changes that a test makes to seams_ beforehand take
  // effect.
  void run(const InstallerRunner::Run& run, std::stop_token stop = {}) {
    BottleInstallerRunner(seams_).run(run, bottle_, engine_.folder(), preferences_, stop);
  }

  double seconds() const { return std::chrono::duration<double>(clock_.now()).count(); }

  testing::TempDataRoot root_;
  testing::FakeEngine engine_;
  Bottle bottle_;
  Preferences preferences_;
  FakeClock clock_;
  BottleInstallerRunner::Seams seams_;
  std::function<std::vector<Program>(Clock::Duration)> programs = [](Clock::Duration) {
    return std::vector<Program>{};
  };
  std::vector<pid_t> activated_;
  std::vector<pid_t> terminated_;
};

TEST_F(BottleInstallerRunnerTest, ReturnsOnceTheWorkersItLeftHaveBeenGoneForTheSettleTime) {
  // The worker is there until 60 s. With the settle time of 5 s the run may not return before 65
  // s, and the 2.5 s above that leave room for the pauses between scans.
  programs = [](Clock::Duration now) {
    if (now < 60s) return std::vector<Program>{{200, "msiexec.exe", kGames}};
    return std::vector<Program>{};
  };
  run(redistributable());
  EXPECT_GE(seconds(), 65.0);
  EXPECT_LT(seconds(), 67.5);
  EXPECT_TRUE(terminated_.empty());
  const auto runs = engine_.runs("wine");
  ASSERT_EQ(runs.size(), 1u);
  // Turns off Wine's menu builder, so that the redistributable makes no menu entries on the host.
  EXPECT_EQ(runs[0].environment.at("WINEDLLOVERRIDES"), "winemenubuilder.exe=d");
  EXPECT_EQ(testing::loggedEvents("addgame", "installer.started").size(), 1u);
  EXPECT_TRUE(testing::loggedEvents("addgame", "installer.end").empty());
}

TEST_F(BottleInstallerRunnerTest, AnExeIsStartedItselfAnMsiThroughWindowsInstaller) {
  struct Case {
    std::string file;
    std::vector<std::string> arguments;
    std::function<std::vector<std::string>(const fs::path&)> expected;
  };
  const std::vector<Case> cases = {
      {"vc_redist.x64.exe",
       {"/install", "/quiet", "/norestart"},
       [](const fs::path& file) {
         return std::vector<std::string>{file.string(), "/install", "/quiet", "/norestart"};
       }},
      {"Runtime.MSI",
       {"/qn"},
       [](const fs::path& file) {
         // Wine maps drive Z: to the host's root, so /tmp/a/Runtime.MSI is passed as
         // Z:\tmp\a\Runtime.MSI. The capitals in the extension show that its letter case doesn't
         // matter.
         std::string windows = file.string();
         for (char& c : windows) {
           if (c == '/') c = '\\';
         }
         return std::vector<std::string>{"msiexec", "/i", "Z:" + windows, "/qn"};
       }},
  };
  for (const Case& item : cases) {
    // Clears the previous case's start, or the count below would be 2 in the second case.
    engine_.clearRuns();
    const fs::path file = root_ / "cache" / item.file;
    writeFile(file, "MZ");
    run({file, item.arguments, 1200s, 5s});
    const auto runs = engine_.runs("wine");
    ASSERT_EQ(runs.size(), 1u) << item.file;
    EXPECT_EQ(runs[0].arguments, item.expected(file)) << item.file;
  }
}

TEST_F(BottleInstallerRunnerTest, AWorkerThatNeverEndsRunsIntoTheLimitAndIsEnded) {
  // The worker never leaves the table, so the settle time can't begin and only the limit ends the
  // run.
  programs = [](Clock::Duration) {
    return std::vector<Program>{{200, "C:\\windows\\temp\\vcredist_x64.tmp", kGames}};
  };
  try {
    run(redistributable());
    FAIL() << "no time-out";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), std::string(InstallerRunner::label) + " took too long.");
    EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
  }
  // The limit is kept to within 2 s of scripted time: neither early nor a long wait beyond it.
  EXPECT_GE(seconds(), 1200.0);
  EXPECT_LT(seconds(), 1202.0);
  EXPECT_EQ(terminated_, (std::vector<pid_t>{200}));
}

TEST_F(BottleInstallerRunnerTest, ACancelStopsTheWatchAndEndsTheWorkers) {
  programs = [](Clock::Duration) { return std::vector<Program>{{200, "msiexec.exe", kGames}}; };
  std::stop_source stop;
  // The stop is requested from inside the watch's own sleep, so it arrives in the middle of the
  // watch on the same thread, with no race.
  clock_.onSleep = [&](Clock::Duration) {
    if (clock_.now() >= 30s) stop.request_stop();
  };
  EXPECT_THROW(run(redistributable(), stop.get_token()), CancellationError);
  EXPECT_LT(seconds(), 32.0);
  EXPECT_EQ(terminated_, (std::vector<pid_t>{200}));
}

TEST_F(BottleInstallerRunnerTest, ACancelBeforeTheStartRunsNothing) {
  std::stop_source stop;
  stop.request_stop();
  // The stop is already requested when run() is entered, so even the start must be held back.
  EXPECT_THROW(run(redistributable(), stop.get_token()), CancellationError);
  EXPECT_TRUE(engine_.runs().empty());
}

TEST_F(BottleInstallerRunnerTest, AnInstallerThatIsGoneOrCannotStartIsPassedOnUnwatched) {
  int scans = 0;
  // Counts the watch's scans. It has to stay at 0 through both failures, because nothing was
  // started that could be watched.
  seams_.watch.programs = [&] {
    ++scans;
    return std::vector<Program>{};
  };
  fs::remove(program());
  try {
    run(redistributable());
    FAIL() << "started";
  } catch (const OmbrelError& error) {
    // The message names only the file, not the folder it was in.
    EXPECT_EQ(error.message(),
              "The installer isn’t at vcredist_x64.exe any more. Choose it again.");
  }
  EXPECT_TRUE(engine_.runs().empty());

  writeFile(program(), "MZ");
  fs::remove(engine_.wine());
  // With the installer back but no wine program, the start itself fails, and that system error
  // reaches the caller unchanged.
  EXPECT_THROW(run(redistributable()), std::system_error);
  EXPECT_EQ(scans, 0);
  EXPECT_TRUE(testing::loggedEvents("addgame", "installer.started").empty());
}

TEST(AddingServices, InstallSetsTheWatchingRunnerIn) {
  // The holder is emptied first, so a runner found afterwards can only be the one that install()
  // has set.
  auto restore = InstallerRunner::sharedHolder().override(nullptr);
  AddingServices::install();
  // The cast gives null both for an empty holder and for a runner of another type.
  EXPECT_NE(dynamic_cast<const BottleInstallerRunner*>(InstallerRunner::shared().get()), nullptr);
}

}  // namespace
}  // namespace ombrel
