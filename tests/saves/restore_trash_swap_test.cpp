// The old saves a restore set aside go to the Trash from the staging folder held, by name: a
// link or a mount put at the staging folder, at "replaced" or at "replaced/N" once the restore
// checked them (at the finished restore's last step and at the next start's recovery) never
// sends the player's folder of the same name to the Trash.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/paths.h"
#include "platform/trash.h"
#include "platform/user_folders.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"
#include "saves/save_test_context.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its contents.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error))
      files[fs::relative(it->path(), folder).string()] = testing::readFile(it->path());
  }
  return files;
}

// The journal of a restore that placed every folder and set the old saves (`old`) aside.
std::string placedJournal(const fs::path& old) {
  struct stat facts {};
  if (::lstat(old.c_str(), &facts) != 0) return "{}";
  return R"({"version":2,"state":"placed","steps":[{"index":0,)"
         R"("relativePath":"users/player/Saved Games/Quill","device":1,"inode":1,)"
         R"("old":{"device":)" +
         std::to_string(facts.st_dev) + R"(,"inode":)" + std::to_string(facts.st_ino) + "}}]}";
}

struct TrashSwapCase {
  const char* name;
  enum class Kind { link, mount };
  enum class Run { restore, recovery };
  Run run;
  Kind kind;
  // Below the staging folder: "" for the staging folder itself, "replaced", "replaced/0".
  const char* place;
};

void PrintTo(const TrashSwapCase& each, std::ostream* out) { *out << each.name; }

class RestoreTrashSwapTest : public ::testing::TestWithParam<TrashSwapCase>,
                             public testing::SaveContextTest {
 protected:
  const std::string savedGames = "users/player/Saved Games/Quill";
  SaveTarget quill() { return testing::saveTarget("Quill", "b1", bottle.prefix()); }
};

TEST_P(RestoreTrashSwapTest, ThePlayersFolderNeverReachesTheTrash) {
  const TrashSwapCase& c = GetParam();
  // The player's folders named as the old saves are at every level a swap may lead to.
  testing::TempDir players;
  for (const char* at : {"Quill", "0/Quill", "replaced/0/Quill"})
    testing::writeFile(players / at / "mine.sav", "the player's");
  const auto before = filesBelow(players.path());

  fs::path staging;
  std::optional<SaveArchive> archive;
  if (c.run == TrashSwapCase::Run::restore) {
    bottle.file(savedGames + "/slot1.sav", "old");
    now = now.adding(10);
    archive = SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()),
                                 SaveBackupReason::manual, context);
    bottle.file(savedGames + "/slot1.sav", "newer");
  } else {
    staging = bottle.prefix() / ".ombrel-restore-3f2a9c0d";
    testing::writeFile(staging / "replaced/0/Quill/slot1.sav", "newer");
    testing::writeFile(staging / "journal.json", placedJournal(staging / "replaced/0/Quill"));
  }

  bool swapped = false;
  const auto live = context.trash;
  SaveBackupContext swapping = context;
  // At the seam between the restore's check of what it set aside and the Trash's move.
  swapping.trash = [&](const FileHandle& folder, const std::string& name,
                       const EntryIdentity& checked, const fs::path& shownAs) {
    if (!swapped) {
      swapped = true;
      for (const auto& entry : testing::folderNames(bottle.prefix()))
        if (entry.starts_with(".ombrel-restore-")) staging = bottle.prefix() / entry;
      const fs::path at = std::string(c.place).empty() ? staging : staging / c.place;
      const fs::path& lead = players.path();
      if (c.kind == TrashSwapCase::Kind::link) {
        fs::rename(at, root.path() / "moved-away");
        fs::create_directory_symlink(lead, at);
      } else if (::mount(lead.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        throw std::runtime_error("no mount");
      }
    }
    live(folder, name, checked, shownAs);
  };

  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    if (c.run == TrashSwapCase::Run::recovery) {
      SaveBackup::recoverRestores(bottle.prefix(), swapping);
    } else {
      try {
        now = now.adding(10);
        const auto outcome =
            SaveBackup::restore(SaveBackup::restorePlan(*archive, swapping, {}), swapping);
        if (outcome.restored != 1) return "restored " + std::to_string(outcome.restored);
      } catch (const OmbrelError& error) {
        // Whatever the restore says, it must be true: "as they were" only with the old saves.
        const std::string text = error.what();
        if (text.find("as they were") != std::string::npos &&
            testing::readFile(bottle.driveC() / savedGames / "slot1.sav") != "newer")
          return "said as they were, untrue";
      }
      const std::string there = testing::readFile(bottle.driveC() / savedGames / "slot1.sav");
      if (there != "old" && there != "newer") return "the game's saves are " + there;
    }
    if (!swapped) return "the Trash was never asked";
    if (filesBelow(players.path()) != before) return "the player's folder changed";
    for (const auto& [file, text] : filesBelow(backups.path() / "Trash")) {
      if (text == "the player's") return "the player's " + file + " is in the Trash";
    }
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Seams, RestoreTrashSwapTest,
    ::testing::Values(
        TrashSwapCase{"RestoreLinkAtStaging", TrashSwapCase::Run::restore,
                      TrashSwapCase::Kind::link, ""},
        TrashSwapCase{"RestoreLinkAtReplaced", TrashSwapCase::Run::restore,
                      TrashSwapCase::Kind::link, "replaced"},
        TrashSwapCase{"RestoreLinkAtItsNumber", TrashSwapCase::Run::restore,
                      TrashSwapCase::Kind::link, "replaced/0"},
        TrashSwapCase{"RestoreMountAtStaging", TrashSwapCase::Run::restore,
                      TrashSwapCase::Kind::mount, ""},
        TrashSwapCase{"RestoreMountAtReplaced", TrashSwapCase::Run::restore,
                      TrashSwapCase::Kind::mount, "replaced"},
        TrashSwapCase{"RestoreMountAtItsNumber", TrashSwapCase::Run::restore,
                      TrashSwapCase::Kind::mount, "replaced/0"},
        TrashSwapCase{"RecoveryLinkAtStaging", TrashSwapCase::Run::recovery,
                      TrashSwapCase::Kind::link, ""},
        TrashSwapCase{"RecoveryLinkAtReplaced", TrashSwapCase::Run::recovery,
                      TrashSwapCase::Kind::link, "replaced"},
        TrashSwapCase{"RecoveryLinkAtItsNumber", TrashSwapCase::Run::recovery,
                      TrashSwapCase::Kind::link, "replaced/0"},
        TrashSwapCase{"RecoveryMountAtStaging", TrashSwapCase::Run::recovery,
                      TrashSwapCase::Kind::mount, ""},
        TrashSwapCase{"RecoveryMountAtReplaced", TrashSwapCase::Run::recovery,
                      TrashSwapCase::Kind::mount, "replaced"},
        TrashSwapCase{"RecoveryMountAtItsNumber", TrashSwapCase::Run::recovery,
                      TrashSwapCase::Kind::mount, "replaced/0"}),
    [](const ::testing::TestParamInfo<TrashSwapCase>& each) {
      return std::string(each.param.name);
    });

// The data root on a volume of its own (as on a FUSE drive), and the player's drive mounted over
// the staging folder once the restore set the old saves aside: no trash is made at the top of
// the player's drive, and the old saves are never lost.
TEST_F(RestoreTrashSwapTest, ADriveMountedOverTheStagingFolderGetsNoTrash) {
  testing::TempDir desktop;
  fs::create_directories(desktop / "players-drive");
  const std::string uid = std::to_string(::getuid());
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::tmpfs, .onto = root.path()},
                  {.kind = testing::MountStep::Kind::tmpfs, .onto = desktop / "players-drive"}}},
      [&]() -> std::string {
        testing::writeFile(desktop / "players-drive/replaced/0/Quill/mine.sav", "the player's");
        fs::create_directories(bottle.user());
        Paths::createFolders();
        bottle.file(savedGames + "/slot1.sav", "old");
        now = now.adding(10);
        const SaveArchive archive = SaveBackup::backUp(
            SaveDiscovery::scan(quill(), root.path()), SaveBackupReason::manual, context);
        bottle.file(savedGames + "/slot1.sav", "newer");
        FreedesktopTrash freedesktop(std::make_shared<FixedUserFolders>(
            desktop / "home", desktop / "data", desktop / "videos"));
        SaveBackupContext mounting = context;
        mounting.trash = [&](const FileHandle& folder, const std::string& name,
                             const EntryIdentity& checked, const fs::path& shownAs) {
          for (const auto& entry : testing::folderNames(bottle.prefix())) {
            if (!entry.starts_with(".ombrel-restore-")) continue;
            if (::mount((desktop / "players-drive").c_str(), (bottle.prefix() / entry).c_str(),
                        nullptr, MS_BIND, nullptr) != 0)
              throw std::runtime_error("no mount");
          }
          freedesktop.moveToTrash(folder, name, checked, shownAs);
        };
        now = now.adding(10);
        SaveBackup::restore(SaveBackup::restorePlan(archive, mounting, {}), mounting);
        if (testing::readFile(bottle.driveC() / savedGames / "slot1.sav") != "old")
          return "the backup's saves aren't back";
        if (fs::exists(desktop / "players-drive" / (".Trash-" + uid)))
          return "a trash was made on the player's drive";
        if (testing::readFile(desktop / "players-drive/replaced/0/Quill/mine.sav") !=
            "the player's")
          return "the player's folder changed";
        // The old saves are in the data root volume's trash, or kept in the staging folder
        // where the way to that volume's top is covered.
        for (const auto& entry : testing::folderNames(bottle.prefix()))
          if (entry.starts_with(".ombrel-restore-"))
            ::umount2((bottle.prefix() / entry).c_str(), MNT_DETACH);
        const auto kept = filesBelow(bottle.prefix());
        const auto trashed = filesBelow(root.path() / (".Trash-" + uid) / "files");
        const auto holds = [](const std::map<std::string, std::string>& files) {
          for (const auto& [file, text] : files)
            if (file.ends_with("Quill/slot1.sav") && text == "newer") return true;
          return false;
        };
        if (!holds(kept) && !holds(trashed)) return "the old saves are lost";
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

// A pruned backup goes from its game's backups folder held: that folder swapped for a link to
// the player's folder, or with the player's folder mounted over it, once the prune picked the
// archive, sends nothing of the player's to the Trash.
TEST_F(RestoreTrashSwapTest, APrunedBackupGoesFromItsHeldFolder) {
  for (const bool mount : {false, true}) {
    SCOPED_TRACE(mount ? "a mount" : "a link");
    bottle.file(savedGames + "/a.sav");
    std::vector<SaveArchive> made;
    for (int i = 0; i < 3; ++i) {
      now = now.adding(10);
      made.push_back(SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()),
                                        SaveBackupReason::engineChange, context));
    }
    const fs::path games = made[0].url.parent_path();
    testing::TempDir players;
    for (const SaveArchive& archive : made)
      testing::writeFile(players / archive.url.filename(), "the player's");
    bool swapped = false;
    SaveBackupContext swapping = context;
    swapping.trash = [&](const FileHandle& folder, const std::string& name,
                         const EntryIdentity& checked, const fs::path& shownAs) {
      if (!swapped) {
        swapped = true;
        if (!mount) {
          fs::rename(games, backups.path() / "moved-away");
          fs::create_directory_symlink(players.path(), games);
        } else if (::mount(players.path().c_str(), games.c_str(), nullptr, MS_BIND, nullptr) !=
                   0) {
          throw std::runtime_error("no mount");
        }
      }
      context.trash(folder, name, checked, shownAs);
    };
    const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
      SaveBackup::prune(swapping, 1'000'000'000, 1);
      if (!swapped) return "the Trash was never asked";
      for (const SaveArchive& archive : made) {
        if (testing::readFile(players / archive.url.filename()) != "the player's")
          return "the player's " + archive.url.filename().string() + " moved";
      }
      return "";
    });
    if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
    EXPECT_EQ(*answer, "");
    std::error_code error;
    fs::remove(games, error);
    fs::remove_all(backups.path() / "moved-away", error);
  }
}

// The next start's recovery of a placed restore sends to the Trash only the old saves its
// journal recorded, shown as the save folder the player knows; another folder put at their
// name stays in the staging folder.
TEST_F(RestoreTrashSwapTest, RecoveryTrashesOnlyTheRecordedOldSavesAsTheSaveFolder) {
  for (const bool replacedMeanwhile : {false, true}) {
    SCOPED_TRACE(replacedMeanwhile ? "another folder at their name" : "the old saves");
    const fs::path staging = bottle.prefix() / ".ombrel-restore-3f2a9c0d";
    testing::writeFile(staging / "replaced/0/Quill/slot1.sav", "newer");
    testing::writeFile(staging / "journal.json", placedJournal(staging / "replaced/0/Quill"));
    if (replacedMeanwhile) {
      fs::rename(staging / "replaced/0/Quill", root.path() / "moved-away");
      testing::writeFile(staging / "replaced/0/Quill/mine.sav", "the player's");
    }
    const std::size_t before = trash->trashed().size();
    SaveBackup::recoverRestores(bottle.prefix(), context);
    const std::vector<fs::path> trashed = trash->trashed();
    if (replacedMeanwhile) {
      EXPECT_EQ(trashed.size(), before);
      EXPECT_EQ(testing::readFile(staging / "replaced/0/Quill/mine.sav"), "the player's");
      std::error_code error;
      fs::remove_all(staging, error);
    } else {
      ASSERT_EQ(trashed.size(), before + 1);
      EXPECT_EQ(trashed.back(), bottle.driveC() / savedGames);
      EXPECT_FALSE(fs::exists(staging));
    }
  }
}

// A folder of the player's bound inside the game's save folder: nothing is restored, the save
// folder stays as it is with the player's folder in it, and the player is told which folder
// is mounted where.
TEST_F(RestoreTrashSwapTest, AFolderMountedInsideTheSavesRestoresNothing) {
  bottle.file(savedGames + "/slot1.sav", "old");
  now = now.adding(10);
  const SaveArchive archive = SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()),
                                                 SaveBackupReason::manual, context);
  bottle.file(savedGames + "/slot1.sav", "newer");
  const fs::path music = bottle.driveC() / savedGames / "Music";
  fs::create_directories(music);
  testing::TempDir players;
  testing::writeFile(players / "song.ogg", "the player's");
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::bind, .from = players.path(), .onto = music}}},
      [&]() -> std::string {
        now = now.adding(10);
        try {
          SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
          return "told restored";
        } catch (const OmbrelError& error) {
          const std::string expected = "Your folder " + players.path().string() +
                                       " is mounted at " + music.string() +
                                       ", inside Quill’s saves, so nothing was restored. Unmount "
                                       "it, then restore again.";
          if (error.what() != expected) return std::string("told ") + error.what();
        }
        if (!trash->trashed().empty()) return "something went to the Trash";
        if (testing::readFile(music / "song.ogg") != "the player's") return "the song moved";
        if (testing::readFile(bottle.driveC() / savedGames / "slot1.sav") != "newer")
          return "the saves changed";
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

// The same file system shown a second time elsewhere: a folder of the player's mounted on the
// save folder, or inside it, through that view is found as well, and nothing is restored.
TEST_F(RestoreTrashSwapTest, AFolderMountedThroughAnotherViewRestoresNothing) {
  bottle.file(savedGames + "/slot1.sav", "old");
  now = now.adding(10);
  const SaveArchive archive = SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()),
                                                 SaveBackupReason::manual, context);
  bottle.file(savedGames + "/slot1.sav", "newer");
  fs::create_directories(bottle.driveC() / savedGames / "Music");
  testing::TempDir views;
  const fs::path view = views / "drive_c";
  fs::create_directories(view);
  testing::TempDir players;
  testing::writeFile(players / "song.ogg", "the player's");
  struct Case {
    const char* name;
    fs::path point;
    std::string told;
  };
  const fs::path saves = view / savedGames;
  const std::string mine = "Your folder " + players.path().string();
  for (const Case& c :
       {Case{"on the save folder", saves,
             mine + " is mounted on Quill’s save folder at " + saves.string() +
                 ", so nothing was restored. Unmount it, then restore again."},
        Case{"inside the save folder", saves / "Music",
             mine + " is mounted at " + (saves / "Music").string() +
                 ", inside Quill’s saves, so nothing was restored. Unmount it, then restore "
                 "again."}}) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> answer = testing::inMountSpace(
        {.mounts = {{.kind = testing::MountStep::Kind::bind, .from = bottle.driveC(), .onto = view},
                    {.kind = testing::MountStep::Kind::bind,
                     .from = players.path(),
                     .onto = c.point}}},
        [&]() -> std::string {
          now = now.adding(10);
          try {
            SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
            return "told restored";
          } catch (const OmbrelError& error) {
            if (error.what() != c.told) return std::string("told ") + error.what();
          }
          if (!trash->trashed().empty()) return "something went to the Trash";
          if (testing::readFile(c.point / "song.ogg") != "the player's") return "the song moved";
          if (testing::readFile(bottle.driveC() / savedGames / "slot1.sav") != "newer")
            return "the saves changed";
          return "";
        });
    if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
    EXPECT_EQ(*answer, "");
  }
}

}  // namespace
}  // namespace ombrel
