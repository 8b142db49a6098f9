/*
 * Checks how Rosetta is probed, prompted for and waited for. The probe tests run real programs and
 * cover exit status, a missing program, a hang and a stop request. The RosettaWait fixture
 * replaces the probe with lambdas on a fake clock, so long waits pass at once and probes and
 * prompts can be counted exactly. Once a wait has seen Rosetta, the same Readiness answers later
 * calls from that memory.
 */
#include "engine/rosetta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "core/paths.h"
#include "engine/readiness.h"
#include "platform/system_facts.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::writeFile;

// The default runtime path is meant not to exist, so the fallback to the runtime file can't turn
// an expected false into true.
Rosetta::ProbeCommand command(std::string program, std::vector<std::string> arguments,
                              fs::path runtime = "/no/such/runtime") {
  return {std::move(program), std::move(arguments), std::move(runtime)};
}

TEST(RosettaProbe, AnswersByTheExitStatus) {
  Clock& clock = Clock::system();
  EXPECT_TRUE(Rosetta::runProbe(command("/bin/true", {}), 10s, {}, clock));
  EXPECT_FALSE(Rosetta::runProbe(command("/bin/false", {}), 10s, {}, clock));
  EXPECT_FALSE(Rosetta::runProbe(command("/bin/sh", {"-c", "exit 1"}), 10s, {}, clock));
  // Ended by a signal, not by exiting.
  EXPECT_FALSE(Rosetta::runProbe(command("/bin/sh", {"-c", "kill -KILL $$"}), 10s, {}, clock));
}

TEST(RosettaProbe, AProgramThatCantStartFallsBackToTheRuntimeFile) {
  FakeClock clock;
  testing::TempDir folder;
  // Nothing named arch is in the fresh folder, so the start fails. The first call has no runtime
  // file either and gives false; the second gives true from an empty file, so its presence is what
  // counts.
  EXPECT_FALSE(Rosetta::runProbe(command((folder / "arch").string(), {}), 10s, {}, clock));
  writeFile(folder / "runtime", "");
  EXPECT_TRUE(Rosetta::runProbe(command((folder / "arch").string(), {}, folder / "runtime"), 10s,
                                {}, clock));
}

// A fake clock whose sleeps also let a little real time pass, so that real programs move.
class SlowFakeClock {
 public:
  SlowFakeClock() {
    // Without the real millisecond, the fake limit could pass before the system has had time to
    // run or end the child.
    clock.onSleep = [](Clock::Duration) { std::this_thread::sleep_for(1ms); };
  }
  FakeClock clock;
};

TEST(RosettaProbe, AHangingProgramIsStoppedAtTheLimit) {
  SlowFakeClock slow;
  FakeClock& clock = slow.clock;
  EXPECT_FALSE(Rosetta::runProbe(command("/bin/sleep", {"30"}), 10s, {}, clock));
  // The limit, then the grace before the kill.
  EXPECT_GE(clock.now(), Clock::Duration(10s + 500ms));
  EXPECT_LT(clock.now(), Clock::Duration(10s + 600ms));
}

TEST(RosettaProbe, StopEndsTheProbeWithFalse) {
  FakeClock clock;
  std::stop_source stop;
  clock.onSleep = [&](Clock::Duration) {
    std::this_thread::sleep_for(1ms);
    // The request comes at 1 s of fake time, well before the 10 s limit, so an end before 2 s is
    // due to the stop and not to the limit.
    if (clock.now() >= Clock::Duration(1s)) stop.request_stop();
  };
  EXPECT_FALSE(Rosetta::runProbe(command("/bin/sleep", {"30"}), 10s, stop.get_token(), clock));
  EXPECT_LT(clock.now(), Clock::Duration(2s));
}

TEST(Rosetta, NeverNeededOnX86_64Linux) {
  if (!SystemFacts::runsX86_64Natively()) GTEST_SKIP() << "not an x86_64 machine";
  EXPECT_TRUE(Readiness::rosettaInstalled(Durations::tenSeconds));
  EXPECT_TRUE(Readiness::Probe::live().rosetta({}));
  EXPECT_NO_THROW(Readiness::Probe::live().openRosettaCheck());
}

TEST(RosettaHelper, MissingProgramIsAnEngineMissingError) {
  testing::TempDir folder;
  const fs::path helper = folder / (Readiness::helperName() + ".app");
  // The bundle's folders exist but hold no program, so the error has to come from looking for the
  // executable, not just for the bundle.
  fs::create_directories(helper / "Contents" / "MacOS");
  try {
    Readiness::openRosettaHelper(helper);
    FAIL() << "no error";
  } catch (const OmbrelError& error) {
    const std::string product = Brand::name;
    EXPECT_EQ(error.message(), "This copy of " + product +
                                   " is missing its Rosetta helper. Download " + product +
                                   " again.");
    EXPECT_EQ(error.code(), IssueCode::engineMissing);
  }
}

TEST(RosettaHelper, PresentProgramIsOpened) {
  testing::TempDir folder;
  const fs::path program = folder / "Helper.app" / "Contents" / "MacOS" / "game-support";
  // The script writes to a .part name and then renames it. The loop below stops as soon as the
  // marker exists, and without the rename it could read a file that is still empty.
  const fs::path marker = folder / "opened";
  // The helper records that it ran, and where.
  writeFile(program, "#!/bin/sh\npwd > \"" + marker.string() + ".part\" && mv \"" +
                         marker.string() + ".part\" \"" + marker.string() + "\"\n");
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_NO_THROW(Readiness::openRosettaHelper(folder / "Helper.app"));
  // The open doesn't wait for the helper; the helper soon runs.
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(marker)) << "the helper was not opened";
  EXPECT_EQ(readFile(marker), "/\n");
  EXPECT_EQ(Readiness::helperName(), std::string(Brand::name) + " Game Support");
}

// A readiness whose Rosetta probe answers from the fake clock and counts its prompts.
class RosettaWait : public ::testing::Test {
 protected:
  // The lambdas capture this fixture, so the Readiness made here must not outlive it. While
  // installedAt is unset the probe answers false.
  Readiness make() {
    Readiness::Probe probe;
    probe.rosetta = [this](std::stop_token) {
      ++probes;
      return installedAt && clock.now() >= *installedAt;
    };
    probe.openRosettaCheck = [this] {
      ++prompts;
      if (promptFails) throw OmbrelError("missing", IssueCode::engineMissing);
    };
    probe.appleSilicon = [] { return true; };
    return Readiness(probe, root.path(), "26.5");
  }

  std::string log() { return readFile(Log::fileURL()); }

  testing::TempDataRoot root;
  FakeClock clock;
  std::optional<Clock::Duration> installedAt;
  bool promptFails = false;
  int probes = 0;
  int prompts = 0;
};

TEST_F(RosettaWait, FindsRosettaOnTheThirdPoll) {
  Paths::createFolders();
  // Each probe follows a sleep, at 2, 4 and 6 s. The one at 6 s is the first at or past 5 s, which
  // makes three.
  installedAt = 5s;
  Readiness readiness = make();
  EXPECT_TRUE(readiness.waitForRosetta(Durations::twoSeconds, Durations::tenMinutes, {}, clock));
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(readiness.rosettaSeen());
  EXPECT_NE(log().find(R"("event":"rosetta prompt opened")"), std::string::npos);
  EXPECT_NE(log().find(R"("event":"rosetta installed")"), std::string::npos);

  // Seen: no prompt, no probe, nothing logged.
  const std::string before = log();
  EXPECT_TRUE(readiness.waitForRosetta(Durations::twoSeconds, Durations::tenMinutes, {}, clock));
  readiness.reopenRosettaPrompt();
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(log(), before);
  // The readiness check trusts it too.
  EXPECT_EQ(readiness.check(Readiness::Play{}, {std::nullopt, std::nullopt, true}), std::nullopt);
  EXPECT_EQ(probes, 3);
}

TEST_F(RosettaWait, GivesUpAtTheLimit) {
  Readiness readiness = make();
  // Sleeps of 2 s up to a limit of 10 s give probes at 2, 4, 6, 8 and 10 s, so the one at the
  // limit itself still takes place.
  EXPECT_FALSE(readiness.waitForRosetta(2s, 10s, {}, clock));
  EXPECT_EQ(probes, 5);
  EXPECT_FALSE(readiness.rosettaSeen());
}

TEST_F(RosettaWait, APromptThatFailsEndsTheWaitBeforeAnySleep) {
  promptFails = true;
  Readiness readiness = make();
  // The prompt is opened before the first sleep, so its error leaves the clock at zero and the
  // probe uncalled.
  EXPECT_THROW(readiness.waitForRosetta(2s, 10s, {}, clock), OmbrelError);
  EXPECT_EQ(clock.now(), Clock::Duration(0));
  EXPECT_EQ(probes, 0);
  EXPECT_THROW(readiness.reopenRosettaPrompt(), OmbrelError);
}

TEST_F(RosettaWait, CancellationDuringTheSleep) {
  std::stop_source stop;
  // The stop arrives inside the first sleep. No probe may follow it, and the wait throws instead
  // of returning false, which is the answer for a reached limit.
  clock.onSleep = [&](Clock::Duration) { stop.request_stop(); };
  Readiness readiness = make();
  EXPECT_THROW(readiness.waitForRosetta(2s, 10s, stop.get_token(), clock), CancellationError);
  EXPECT_EQ(probes, 0);
}

TEST_F(RosettaWait, ReopeningThePromptIsLogged) {
  Paths::createFolders();
  Readiness readiness = make();
  readiness.reopenRosettaPrompt();
  EXPECT_EQ(prompts, 1);
  EXPECT_NE(log().find(R"("event":"rosetta prompt opened again")"), std::string::npos);
}

}  // namespace
}  // namespace ombrel
