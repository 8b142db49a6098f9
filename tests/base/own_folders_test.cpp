#include "base/own_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/data_root.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The files a caller names are written and removed through their held folder: a folder of
// the data root swapped for a link is refused and the link's target left alone, while the data
// root itself and a folder outside it are reached as given, links and all.
class HeldFolderFiles : public ::testing::Test {
 protected:
  testing::TempDataRoot root;
  testing::TempDir elsewhere;
};

TEST_F(HeldFolderFiles, AFolderOfTheDataRootThatIsALinkIsNeverWrittenOrEmptiedThrough) {
  fs::create_directories(elsewhere / "player");
  testing::writeFile(elsewhere / "player" / "keep.txt", "the player's");
  fs::create_directory_symlink(elsewhere / "player", root / "logs");

  EXPECT_THROW(Paths::writeFileAt(root / "logs" / "keep.txt", "the app's"),
               fs::filesystem_error);
  std::error_code error;
  EXPECT_FALSE(Paths::removeFileAt(root / "logs" / "keep.txt", error));
  EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels) << error.message();
  EXPECT_FALSE(Paths::openFileAt(root / "logs" / "new.txt",
                                 {.access = OwnFile::Access::append, .create = true}, error));
  EXPECT_EQ(testing::readFile(elsewhere / "player" / "keep.txt"), "the player's");
  EXPECT_FALSE(fs::exists(elsewhere / "player" / "new.txt"));
}

TEST_F(HeldFolderFiles, FilesDirectlyInTheDataRootAndOutsideItAreWorkedAsGiven) {
  Paths::writeFileAt(root / "sessions.json", "{}");
  EXPECT_EQ(testing::readFile(root / "sessions.json"), "{}");
  std::error_code error;
  EXPECT_TRUE(Paths::removeFileAt(root / "sessions.json", error)) << error.message();
  EXPECT_FALSE(fs::exists(root / "sessions.json"));
  EXPECT_TRUE(Paths::removeFileAt(root / "sessions.json", error)) << "a missing file is done";

  // Outside the data root the caller's folder is followed, as the player set it up; missing
  // folders are made for the app only.
  fs::create_directories(elsewhere / "disk");
  fs::create_directory_symlink(elsewhere / "disk", elsewhere / "config");
  Paths::writeFileAt(elsewhere / "config" / "ombrel" / "preferences.json", "{\"a\":1}");
  EXPECT_EQ(testing::readFile(elsewhere / "disk" / "ombrel" / "preferences.json"), "{\"a\":1}");
  EXPECT_EQ(fs::status(elsewhere / "disk" / "ombrel").permissions() & fs::perms::all,
            fs::perms::owner_all);
  const std::optional<FileHandle> held =
      Paths::openFileAt(elsewhere / "config" / "ombrel" / "preferences.json", {}, error);
  EXPECT_TRUE(held) << error.message();
}

// A file whose folder isn't there is already gone: in a folder of a row, in one no row names,
// and in a folder outside the data root.
TEST_F(HeldFolderFiles, RemovingAFileOfAMissingFolderIsDone) {
  for (const fs::path& file :
       {root / "logs" / "perf" / "run.csv", root / "nowhere" / "deeper" / "x.json",
        elsewhere / "gone" / "preferences.json"}) {
    std::error_code error = std::make_error_code(std::errc::io_error);
    EXPECT_TRUE(Paths::removeFileAt(file, error)) << file << ": " << error.message();
    EXPECT_FALSE(error) << file;
    EXPECT_FALSE(fs::exists(file.parent_path())) << "made " << file.parent_path();
  }
}

// A folder of the data root that no row names is held step by step, and a mount met on the
// way is refused as a row's folder is: nothing is written into or removed from the player's.
TEST_F(HeldFolderFiles, AFolderNoRowNamesRefusesAMountOnTheWay) {
  fs::create_directories(root / "scratch" / "bound" / "inner");
  testing::writeFile(elsewhere / "mine.txt", "the player's");
  fs::create_directories(elsewhere / "inner");
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.from = elsewhere.path(), .onto = root / "scratch" / "bound"}}}, [&] {
        for (const fs::path& folder :
             {root / "scratch" / "bound", root / "scratch" / "bound" / "inner"}) {
          std::error_code error;
          if (Paths::heldFolder(folder, OwnFile::Create::yes, error))
            return "held " + folder.string();
          if (error != std::errc::cross_device_link) return "refused with " + error.message();
        }
        try {
          Paths::writeFileAt(root / "scratch" / "bound" / "mine.txt", "the app's");
          return std::string("written");
        } catch (const fs::filesystem_error&) {
        }
        std::error_code error;
        if (Paths::removeFileAt(root / "scratch" / "bound" / "mine.txt", error))
          return std::string("removed");
        // The folder above it is still the app's.
        if (!Paths::heldFolder(root / "scratch", OwnFile::Create::no, error))
          return "scratch refused: " + error.message();
        // What the writes did is there only in the copy of the test they ran in.
        if (testing::readFile(elsewhere / "mine.txt") != "the player's")
          return std::string("the player's file changed");
        return std::string();
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

}  // namespace
}  // namespace ombrel
