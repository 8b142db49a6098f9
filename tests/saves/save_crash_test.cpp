// A backup or a restore ended by SIGKILL at any of its file steps leaves the saves as they
// were or as the backup had them, and never lets half an archive count as a backup.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/process.h"
#include "saves/save_backup.h"
#include "saves/save_fixture.h"
#include "saves/save_kill_harness.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; it != end;
       it.increment(error)) {
    const auto relative = std::filesystem::relative(it->path(), folder).string();
    files[relative] = it->is_regular_file() ? testing::readFile(it->path()) : "/";
  }
  return files;
}

class SaveCrashTest : public ::testing::Test {
 protected:
  testing::TempDataRoot root;
  testing::TempDir backups;
  testing::SaveBottle bottle{root.path(), "game-b1"};
  const std::filesystem::path saves = bottle.driveC() / "users/player/Saved Games/Quill";

  ExitStatus runChild(const std::string& mode, int step) {
    return testing::runCrashChild(mode, root.path(), backups / "B", bottle.prefix(), step);
  }

  // Every listed backup opens whole and holds the manifest its sidecar has.
  std::set<std::filesystem::path> checked;
  void expectEveryListedBackupIsWhole() {
    for (const auto& archive : SaveBackup::archives(backups / "B")) {
      if (!checked.insert(archive.url).second) continue;
      testing::TempDir out;
      ASSERT_NO_THROW(SaveZip::live().unpack(archive.url, testing::openedFolder(out.path()), 1 << 26))
          << archive.url;
      EXPECT_EQ(SaveManifest::decoded(testing::readFile(out / "manifest.json")), archive.manifest);
    }
  }

  void writeSaves(const std::string& version) {
    std::filesystem::remove_all(saves);
    bottle.file("users/player/Saved Games/Quill/slot1.sav", version + " one");
    bottle.file("users/player/Saved Games/Quill/slot2.sav", version + " two");
    bottle.file("users/player/Saved Games/Quill/Deep/slot3.sav", version + " three");
  }
};

TEST_F(SaveCrashTest, KilledAtRandomStepsNeverLeavesAMixOrAHalfBackup) {
  std::mt19937 random(61);
  // A backup takes five steps here and a restore nine; one more lets it finish.
  std::uniform_int_distribution<int> backupSteps(1, 6);
  std::uniform_int_distribution<int> restoreSteps(1, 10);
  int killed = 0;

  writeSaves("backed up");
  const auto backedUp = tree(saves);
  for (int round = 0; round < 100; ++round) {
    const auto listed = SaveBackup::archives(backups / "B").size();
    const ExitStatus status = runChild("backup", backupSteps(random));
    if (status == ExitStatus::signalled(SIGKILL)) ++killed;
    ASSERT_TRUE(status == ExitStatus::signalled(SIGKILL) || status == ExitStatus::exited(0))
        << round;
    const auto now = SaveBackup::archives(backups / "B").size();
    EXPECT_EQ(now, listed + (status == ExitStatus::exited(0) ? 1 : 0)) << round;
    expectEveryListedBackupIsWhole();
    EXPECT_EQ(tree(saves), backedUp);
  }
  ASSERT_FALSE(SaveBackup::archives(backups / "B").empty());

  writeSaves("current");
  for (int round = 0; round < 100; ++round) {
    const auto before = tree(saves);
    const ExitStatus status = runChild("restore", restoreSteps(random));
    if (status == ExitStatus::signalled(SIGKILL)) ++killed;
    ASSERT_TRUE(status == ExitStatus::signalled(SIGKILL) || status == ExitStatus::exited(0))
        << round;
    // As the next start does: a restore the kill stopped half-way is finished or undone.
    ASSERT_EQ(runChild("recover", 1'000'000), ExitStatus::exited(0)) << round;
    const auto after = tree(saves);
    EXPECT_TRUE(after == before || after == backedUp) << round;
    if (status == ExitStatus::exited(0)) {
      EXPECT_EQ(after, backedUp) << round;
    }
    expectEveryListedBackupIsWhole();
    if (round % 2 == 1) writeSaves("current " + std::to_string(round));
  }
  // Most runs end at a step, not after the last one.
  EXPECT_GT(killed, 140);
}

// A restore of three folders killed at each of its steps in turn: after the next start the
// game's saves are all as they were or all as the backup had them, never a mix, and no
// restore folder stays in the bottle.
TEST(SaveKilledRestore, EveryStepOfAThreeFolderRestoreLeavesAllOldOrAllNew) {
  testing::SaveKillHarness harness;
  harness.writeSaves("backed up");
  ASSERT_EQ(harness.runChild("backup", 1'000'000), ExitStatus::exited(0));
  const std::vector<std::string> backedUp(3, "backed up");
  ASSERT_EQ(harness.versions(), backedUp);
  int killed = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    const std::string current = "current " + std::to_string(step);
    harness.writeSaves(current);
    const std::string before = harness.fingerprintNow();
    const ExitStatus status = harness.runChild("restore", step);
    ASSERT_TRUE(status == ExitStatus::signalled(SIGKILL) || status == ExitStatus::exited(0));
    harness.nextStart();
    const auto found = harness.versions();
    EXPECT_TRUE(found == backedUp || found == std::vector<std::string>(3, current))
        << found[0] << " | " << found[1] << " | " << found[2];
    EXPECT_EQ(harness.staleRestoreFolders(), std::vector<std::string>{});
    // Saves the restore replaced are in its safety backup.
    if (found == backedUp) {
      EXPECT_TRUE(harness.wholeBackups().contains(before));
    }
    if (status == ExitStatus::exited(0)) break;
    ++killed;
    ASSERT_LT(step, 200) << "the restore never finished";
  }
  EXPECT_GT(killed, 8);
}

// The same restore, with one of the three folders absent before it, killed at each step in
// turn and the next start killed at its own first step too: killed before every folder was in,
// the saves come back as they were, the absent folder absent again and nothing in the Trash;
// killed after, the next start finishes the restore and the folders it replaced are in the
// Trash.
TEST(SaveKilledRestore, KilledBeforeEveryFolderIsInItComesBackAsItWasAndAfterItFinishes) {
  testing::SaveKillHarness harness;
  harness.writeSaves("backed up");
  ASSERT_EQ(harness.runChild("backup", 1'000'000), ExitStatus::exited(0));
  const std::vector<std::string> backedUp(3, "backed up");
  int undone = 0;
  int finished = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    const std::string current = "current " + std::to_string(step);
    harness.writeSaves(current, 2);
    harness.emptyTrash();
    const ExitStatus status = harness.runChild("restore", step);
    ASSERT_TRUE(status == ExitStatus::signalled(SIGKILL) || status == ExitStatus::exited(0));
    const std::string state = harness.journalState();
    if (!state.empty()) {
      const ExitStatus first = harness.runChild("recover", 1);
      ASSERT_TRUE(first == ExitStatus::signalled(SIGKILL) || first == ExitStatus::exited(0));
    }
    harness.nextStart();
    EXPECT_EQ(harness.staleRestoreFolders(), std::vector<std::string>{});
    const auto found = harness.versions();
    if (status == ExitStatus::exited(0) || state == "placed") {
      ++finished;
      EXPECT_EQ(found, backedUp) << found[0] << " | " << found[1] << " | " << found[2];
      EXPECT_EQ(harness.trashed(), (std::vector<std::string>{current, current}));
    } else {
      ++undone;
      EXPECT_EQ(found, (std::vector<std::string>{current, current, ""}))
          << "journal " << state << ": " << found[0] << " | " << found[1] << " | " << found[2];
      EXPECT_EQ(harness.trashed(), std::vector<std::string>{});
    }
    if (status == ExitStatus::exited(0)) break;
    ASSERT_LT(step, 200) << "the restore never finished";
  }
  // Kills in the safety backup, the unpacking and each of the five folder moves; and in the
  // two moves to the Trash.
  EXPECT_GT(undone, 8);
  EXPECT_GT(finished, 2);
}

}  // namespace
}  // namespace ombrel
