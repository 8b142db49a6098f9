// The long run of the save kills: SIGKILLs at random moments of three-folder backups and
// restores, each followed by the next start. Afterwards no game's saves are mixed, no restore
// folder stays in the bottle, every listed backup opens whole, and no saves were lost: what a
// restore replaced is in a backup. OMBREL_SOAK_KILLS sets how many kills (200 for the full
// run; a few dozen by default, so the suite stays quick).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "saves/save_kill_harness.h"

namespace ombrel {
namespace {

int killsWanted() {
  const char* asked = std::getenv("OMBREL_SOAK_KILLS");
  const int kills = asked != nullptr ? std::atoi(asked) : 0;
  return kills > 0 ? kills : 12;
}

TEST(SaveKillSoak, RandomKillsOfBackupsAndRestoresLeaveNoMixNoStagingAndNothingLost) {
  testing::SaveKillHarness harness;
  const int wanted = killsWanted();
  std::mt19937 random(7331);
  // A three-folder backup takes about ten steps and a restore about twenty; the range goes
  // past both so some runs finish.
  std::uniform_int_distribution<int> steps(1, 24);
  std::bernoulli_distribution restoring(0.6);
  harness.writeSaves("first");
  ASSERT_EQ(harness.runChild("backup", 1'000'000), ExitStatus::exited(0));
  int killed = 0, finished = 0, round = 0;
  std::vector<std::string> versions = harness.versions();
  while (killed < wanted) {
    ++round;
    SCOPED_TRACE("round " + std::to_string(round));
    // New saves now and then, so restores have something to replace.
    if (round % 3 == 0) {
      harness.writeSaves("round " + std::to_string(round));
      versions = harness.versions();
    }
    const std::string before = harness.fingerprintNow();
    const bool restore = restoring(random);
    const ExitStatus status = harness.runChild(restore ? "restore" : "backup", steps(random));
    ASSERT_TRUE(status == ExitStatus::signalled(SIGKILL) || status == ExitStatus::exited(0));
    status == ExitStatus::exited(0) ? ++finished : ++killed;
    harness.nextStart();

    const auto now = harness.versions();
    ASSERT_TRUE(std::all_of(now.begin(), now.end(), [&](const auto& v) { return v == now[0]; }))
        << now[0] << " | " << now[1] << " | " << now[2];
    ASSERT_NE(now[0], "mixed");
    ASSERT_EQ(harness.staleRestoreFolders(), std::vector<std::string>{});
    const auto backups = harness.wholeBackups();
    if (now != versions) {
      // Only a restore changes the saves, and what it replaced was backed up first.
      ASSERT_TRUE(restore);
      ASSERT_TRUE(backups.contains(before));
      versions = now;
    }
    ASSERT_LT(round, wanted * 10) << "too few runs were killed";
  }
  EXPECT_GT(finished, 0);
}

}  // namespace
}  // namespace ombrel
