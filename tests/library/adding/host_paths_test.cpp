/*
 * Checks how paths of added programs are stored, found again and turned into library entries.
 * hostPath stores a path relative to the bottle when it lies inside and as an external path with a
 * bookmark otherwise; resolve turns the stored form back into a path that exists, or into nothing.
 * The fixture puts one program in a temporary bottle, and the tests move, link or remove folders
 * between the two steps.
 */
#include "library/adding/host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bottles/bottle.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

class HostPathsTest : public ::testing::Test {
 protected:
  HostPathsTest() : bottle_(BottleID::games()) {
    writeFile(bottle_.prefix() / "drive_c/Games/x/x.exe", "MZ");
  }
  testing::TempDataRoot root_;
  Bottle bottle_;
};

TEST_F(HostPathsTest, ProgramsInsideTheBottleAreStoredRelativeToIt) {
  const HostPath direct = AddGame::hostPath(bottle_.prefix() / "drive_c/Games/x/x.exe", bottle_.id);
  EXPECT_EQ(direct, HostPath::inBottle("drive_c/Games/x/x.exe"));
  // The link leads into the bottle from outside. The path is stored as where it really lies, so
  // both routes give the same value.
  fs::create_directory_symlink(bottle_.prefix() / "drive_c", root_ / "shortcut");
  EXPECT_EQ(AddGame::hostPath(root_ / "shortcut/Games/x/x.exe", bottle_.id), direct);
  // Linux names differ by letter case: another spelling is another path, kept as written.
  EXPECT_EQ(AddGame::hostPath(bottle_.prefix() / "drive_c/GAMES/x/x.exe", bottle_.id),
            HostPath::inBottle("drive_c/GAMES/x/x.exe"));
  EXPECT_TRUE(AddGame::hostPath(root_ / "elsewhere.exe", bottle_.id).externalValue());
  // The bottle folder itself is not inside itself.
  EXPECT_TRUE(AddGame::hostPath(bottle_.prefix(), bottle_.id).externalValue());
}

TEST_F(HostPathsTest, AMovedExternalFolderIsFoundThroughItsBookmark) {
  writeFile(root_ / "Disk/Game/game.exe", "MZ");
  const HostPath stored = AddGame::hostPath(root_ / "Disk/Game", bottle_.id);
  ASSERT_TRUE(stored.externalValue());
  ASSERT_TRUE(stored.externalValue()->bookmark);

  const auto unchanged = AddGame::resolve(stored, bottle_.id);
  ASSERT_TRUE(unchanged);
  // No updated value while the folder is where it was, so a caller has nothing to save.
  EXPECT_FALSE(unchanged->updated);

  fs::rename(root_ / "Disk/Game", root_ / "Disk/Renamed Game");
  const auto moved = AddGame::resolve(stored, bottle_.id);
  ASSERT_TRUE(moved);
  // The stored path is gone, but the bookmark leads to the new name. The updated value carries the
  // new path for the caller to store.
  EXPECT_EQ(moved->url, root_ / "Disk/Renamed Game");
  ASSERT_TRUE(moved->updated && moved->updated->externalValue());
  EXPECT_EQ(moved->updated->externalValue()->path, (root_ / "Disk/Renamed Game").string());

  fs::remove_all(root_ / "Disk");
  // With the folder deleted the bookmark finds nothing either, and the answer is empty, as it is
  // for an external or a bottle path that never existed.
  EXPECT_FALSE(AddGame::resolve(stored, bottle_.id));
  EXPECT_FALSE(AddGame::resolve(HostPath::external("/nowhere/at/all"), bottle_.id));
  EXPECT_FALSE(AddGame::resolve(HostPath::inBottle("drive_c/gone.exe"), bottle_.id));
}

TEST_F(HostPathsTest, EntriesOfAddedProgramsAndTheirNumbers) {
  const GameID id = AddGame::newGameID();
  EXPECT_TRUE(id.rawValue.starts_with("user:"));
  // Five characters for "user:" and 36 for the rest.
  EXPECT_EQ(id.rawValue.size(), 5u + 36u);
  const fs::path exe = bottle_.prefix() / "drive_c/Games/x/x.exe";
  const LibraryEntry made = AddGame::entry(id, "X", exe, exe.parent_path(), bottle_.id, {"-w"},
                                           exe.parent_path(), std::nullopt, Date(10));
  EXPECT_EQ(made.origin, Origin::added);
  EXPECT_EQ(made.processNames, std::vector<std::string>{"x.exe"});
  EXPECT_EQ(made.installDir, HostPath::inBottle("drive_c/Games/x"));
  const auto* launch = std::get_if<DirectLaunch>(&made.launch.value);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->exe, HostPath::inBottle("drive_c/Games/x/x.exe"));
  EXPECT_EQ(launch->arguments, std::vector<std::string>{"-w"});
  // An entry is made without a number; nextNumber works one out from the library and the profiles.
  EXPECT_FALSE(made.number);

  LibraryFile library;
  EXPECT_EQ(AddGame::nextNumber(library, {}), 1);
  library.entries.push_back(made);
  library.entries.back().number = 3;
  library.entries.push_back(made);
  library.entries.back().number = 7;
  TuningProfile profile;
  profile.number = 120;
  // The highest number in either place counts: entries 3 and 7 alone would give 8, but the
  // profile's 120 makes it 121. Gaps are not filled.
  EXPECT_EQ(AddGame::nextNumber(library, {profile}), 121);
}

TEST_F(HostPathsTest, CanonicalPathsResolveTheExistingPartAndKeepTheMissingTail) {
  fs::create_directories(root_ / "real");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  const std::string real = fs::canonical(root_ / "real").string();
  // The link is resolved although new/a/b doesn't exist, so a destination can be compared before
  // it is made.
  EXPECT_EQ(AddGame::canonicalPath(root_ / "link/new/a/b"), real + "/new/a/b");
  EXPECT_EQ(AddGame::canonicalPath(root_ / "link"), real);
  // realPath, in contrast, gives nothing as soon as a part is missing.
  EXPECT_EQ(AddGame::realPath(root_ / "link/missing"), std::nullopt);
}

}  // namespace
}  // namespace ombrel
