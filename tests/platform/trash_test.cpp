#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A trash in a temporary data home; the items to trash live beside it on the same file
// system.
class FreedesktopTrashTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path dataHome = dir / "data";
  FreedesktopTrash trash{
      std::make_shared<FixedUserFolders>(dir / "home", dataHome, dir / "videos")};
  fs::path files = dataHome / "Trash/files";
  fs::path info = dataHome / "Trash/info";
};

TEST_F(FreedesktopTrashTest, MovesAFileAndRecordsWhereItCameFrom) {
  writeFile(dir / "work/old engine", "contents");
  std::time_t before = std::time(nullptr);
  fs::path placed = trash.moveToTrash(dir / "work/old engine");

  EXPECT_EQ(placed, files / "old engine");
  EXPECT_FALSE(fs::exists(dir / "work/old engine"));
  EXPECT_EQ(readFile(files / "old engine"), "contents");
  std::string text = readFile(info / "old engine.trashinfo");
  std::string path = FreedesktopTrash::escapedPath((dir / "work/old engine").string());
  EXPECT_TRUE(text.starts_with("[Trash Info]\nPath=" + path + "\nDeletionDate="));
  std::string date = text.substr(text.find("DeletionDate=") + 13);
  ASSERT_EQ(date.size(), 20u) << date;  // YYYY-MM-DDThh:mm:ss and the line end
  for (std::size_t i = 0; i < 19; ++i) {
    char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0') {
      EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    } else {
      EXPECT_EQ(date[i], expected) << date;
    }
  }
  std::tm local{};
  ::localtime_r(&before, &local);
  EXPECT_EQ(date.substr(0, 4), std::to_string(local.tm_year + 1900));
  struct stat status {};
  ASSERT_EQ(::stat(info.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(FreedesktopTrashTest, TrashesAWholeFolderAndALinkWithoutFollowingIt) {
  writeFile(dir / "runtimes/1.0/bin/wine", "x");
  fs::create_directory_symlink(dir / "runtimes/1.0", dir / "runtimes/link");
  trash.moveToTrash(dir / "runtimes/link");
  EXPECT_TRUE(fs::is_symlink(files / "link"));
  EXPECT_TRUE(fs::exists(dir / "runtimes/1.0/bin/wine"));
  trash.moveToTrash(dir / "runtimes/1.0/");
  EXPECT_EQ(readFile(files / "1.0/bin/wine"), "x");
  EXPECT_FALSE(fs::exists(dir / "runtimes/1.0"));
  EXPECT_TRUE(fs::exists(info / "1.0.trashinfo"));
}

TEST_F(FreedesktopTrashTest, GivesTakenNamesANumber) {
  for (int i = 0; i < 3; ++i) {
    writeFile(dir / ("place" + std::to_string(i)) / "1.0", std::to_string(i));
  }
  EXPECT_EQ(trash.moveToTrash(dir / "place0/1.0"), files / "1.0");
  // An info file alone also holds its name.
  writeFile(info / "1.0.2.trashinfo", "");
  EXPECT_EQ(trash.moveToTrash(dir / "place1/1.0"), files / "1.0.3");
  EXPECT_EQ(trash.moveToTrash(dir / "place2/1.0"), files / "1.0.4");
  EXPECT_EQ(readFile(files / "1.0"), "0");
  EXPECT_EQ(readFile(files / "1.0.3"), "1");
  EXPECT_TRUE(readFile(info / "1.0.4.trashinfo").find("place2/1.0") != std::string::npos);
}

TEST_F(FreedesktopTrashTest, AMissingItemIsRefusedAndLeavesNoRecord) {
  EXPECT_THROW(trash.moveToTrash(dir / "missing"), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(info / "missing.trashinfo"));
}

// The folder that holds the trash can't be moved into it, whoever runs the test: the
// rename fails, and the record made for it goes again.
TEST_F(FreedesktopTrashTest, AnItemThatCantBeMovedKeepsNoRecord) {
  writeFile(dataHome / "item", "x");
  EXPECT_THROW(trash.moveToTrash(dataHome), fs::filesystem_error);
  EXPECT_TRUE(fs::exists(dataHome / "item"));
  EXPECT_TRUE(fs::is_empty(info));
  EXPECT_TRUE(fs::is_empty(files));
}

TEST(FreedesktopTrashInfo, EscapesThePathAndWritesLocalTime) {
  EXPECT_EQ(FreedesktopTrash::escapedPath("/a b/ü%/x-_.!~*'()"), "/a%20b/%C3%BC%25/x-_.!~*'()");
  testing::ScopedEnv zone("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(FreedesktopTrash::infoText("/data/runtimes/1.0", 1767604443),
            "[Trash Info]\nPath=/data/runtimes/1.0\nDeletionDate=2026-01-05T09:14:03\n");
}

TEST(FakeTrash, MovesItemsAsideAndRefusesTheOnesItIsToldTo) {
  TempDir dir;
  FakeTrash trash(dir / "held");
  writeFile(dir / "a", "a");
  writeFile(dir / "b", "b");
  trash.failFor(dir / "b");
  fs::path placed = trash.moveToTrash(dir / "a");
  EXPECT_EQ(readFile(placed), "a");
  EXPECT_THROW(trash.moveToTrash(dir / "b"), fs::filesystem_error);
  EXPECT_TRUE(fs::exists(dir / "b"));
  EXPECT_EQ(trash.trashed(), std::vector<fs::path>{dir / "a"});
}

}  // namespace
}  // namespace ombrel
