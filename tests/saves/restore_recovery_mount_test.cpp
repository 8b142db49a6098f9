// The recovery every start runs over staged restores, meeting a folder of the player's bound at
// a staging folder's place or inside one: what is bound stays whole, and the log names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "saves/save_backup.h"
#include "saves/save_test_context.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

struct RecoveryCase {
  const char* name;
  // Below the staging folder: where the player's folder is bound ("" for the staging folder).
  const char* mountedAt;
  // The journal the restore had written when it stopped, if any.
  std::optional<std::string> journal;
  // Whether the recovery removes the staging folder, and so logs the bound folder it left; a
  // restore that was placed keeps its staging folder when what it put aside can't be trashed.
  bool removes = true;
};

class RestoreRecoveryAcrossMounts : public ::testing::TestWithParam<RecoveryCase>,
                                    public testing::SaveContextTest {};

TEST_P(RestoreRecoveryAcrossMounts, LeavesThePlayersBoundFolderWholeAndLogsIt) {
  const RecoveryCase& c = GetParam();
  const fs::path staging = bottle.prefix() / ".ombrel-restore-3f2a9c0d";
  fs::create_directories(staging / "unpacked" / "files" / "0");
  fs::create_directories(staging / "replaced" / "0");
  testing::writeFile(staging / "unpacked" / "files" / "0" / "slot1.sav", "the backup's");
  if (c.journal) testing::writeFile(staging / "journal.json", *c.journal);
  const fs::path mountPoint = std::string(c.mountedAt).empty() ? staging : staging / c.mountedAt;
  testing::TempDir players;
  fs::create_directories(players / "Saves");
  testing::writeFile(players / "Saves" / "slot1.sav", "the player's");
  testing::writeFile(players / "readme.txt", "the player's");

  const std::optional<std::string> answer =
      testing::inMountSpace({.mounts = {{.from = players.path(), .onto = mountPoint}}}, [&] {
        SaveBackup::recoverRestores(bottle.prefix(), context);
        // What the recovery did is there only in the copy of the test it ran in.
        EXPECT_EQ(testing::folderNames(players.path()),
                  (std::vector<std::string>{"Saves", "readme.txt"}));
        EXPECT_EQ(testing::folderNames(players / "Saves"), std::vector<std::string>{"slot1.sav"});
        EXPECT_EQ(testing::readFile(players / "Saves" / "slot1.sav"), "the player's");
        EXPECT_EQ(testing::readFile(players / "readme.txt"), "the player's");
        const std::vector<nlohmann::json> left =
            testing::loggedEvents("storage", "removal.left-another-mount");
        if (!c.removes) {
          EXPECT_TRUE(left.empty());
          EXPECT_TRUE(fs::exists(staging / "journal.json"));
          return std::string();
        }
        if (left.size() != 1)
          return "the log told of " + std::to_string(left.size()) + " mounts left";
        EXPECT_EQ(left[0].value("path", ""), mountPoint.string());
        return std::string();
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    StagedRestores, RestoreRecoveryAcrossMounts,
    ::testing::Values(
        RecoveryCase{"AtTheStagingFolder", "", std::nullopt},
        RecoveryCase{"AtItsUnpackedCopy", "unpacked", std::nullopt},
        RecoveryCase{"AtItsReplacedFolders", "replaced", std::nullopt},
        RecoveryCase{"AtItsUnpackedCopyOncePlaced", "unpacked", R"({"state":"placed","steps":[]})"},
        RecoveryCase{"AtItsUnpackedCopyMidSwap", "unpacked", R"({"state":"swapping","steps":[]})"},
        // The player's folder bound where the old saves were put aside is never sent to the
        // Trash as if it were the old saves.
        RecoveryCase{"AtItsReplacedFoldersOncePlaced", "replaced", R"({"state":"placed","steps":[]})",
                     false}),
    [](const ::testing::TestParamInfo<RecoveryCase>& each) {
      return std::string(each.param.name);
    });

}  // namespace
}  // namespace ombrel
