#include "base/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(WholeFileTest, ReadsEveryByteUpToTheCap) {
  testing::TempDir dir;
  const std::string bytes = std::string("a\0b\xff", 4) + std::string(200000, 'z');
  testing::writeFile(dir / "file", bytes);
  EXPECT_EQ(readWholeFileText(dir / "file", bytes.size()), bytes);
  EXPECT_EQ(readWholeFile(dir / "file", bytes.size()),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  testing::writeFile(dir / "empty", "");
  EXPECT_EQ(readWholeFileText(dir / "empty", 0), "");
}

TEST(WholeFileTest, ReadsFilesWhoseSizeSaysNothing) {
  // /proc reports a size of 0 for a file that has bytes to read.
  auto status = readWholeFileText("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

TEST(WholeFileTest, SaysWhyAFileIsNotRead) {
  testing::TempDir dir;
  testing::writeFile(dir / "large", std::string(1001, 'x'));
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::uint64_t cap;
    int error;
  };
  const std::vector<Case> cases = {
      {dir / "large", 1000, EFBIG},
      {dir / "missing", 1000, ENOENT},
      {dir / "folder", 1000, EISDIR},
      // A device whose size says nothing is stopped by the cap while it is read.
      {"/dev/zero", 1000, EFBIG},
  };
  for (const Case& c : cases) {
    std::error_code error;
    EXPECT_EQ(readWholeFileText(c.path, c.cap, error), std::nullopt) << c.path;
    EXPECT_EQ(error, std::error_code(c.error, std::generic_category())) << c.path;
    EXPECT_EQ(readWholeFile(c.path, c.cap), std::nullopt) << c.path;
  }
  // A FIFO nobody writes to reads as empty instead of waiting for a writer.
  std::error_code error;
  EXPECT_EQ(readWholeFileText(dir / "fifo", 1000, error), "");
  EXPECT_FALSE(error);
}

TEST(WholeFileTest, TheAppsOwnFilesAreReadOnlyWhenPlainFilesInFoldersOfItsOwn) {
  testing::TempDataRoot root;
  testing::TempDir players;
  testing::writeFile(players / "secret.json", "player's");
  testing::writeFile(root / "community/real.json", "ours");
  fs::create_directory_symlink(players.path(), root / "linked-folder");
  fs::create_symlink(players / "secret.json", root / "settings.json");
  fs::create_symlink(players / "secret.json", root / "community/board.json");
  fs::create_symlink("/dev/zero", root / "community/zero.json");
  fs::create_directories(root / "logs");
  fs::create_directory_symlink(players.path(), root / "logs/frames");
  ASSERT_EQ(::mknod((root / "community/device.json").c_str(), S_IFCHR | 0600, ::makedev(1, 5)), 0);
  ASSERT_EQ(::mkfifo((root / "community/fifo.json").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    int error;
  };
  const std::vector<Case> cases = {
      {root / "settings.json", ELOOP},
      {root / "community/board.json", ELOOP},
      {root / "community/zero.json", ELOOP},
      {root / "community/device.json", EINVAL},
      {root / "community/fifo.json", EINVAL},
      // A folder of the table in the place of a link: the walk stops there.
      {root / "logs/frames/secret.json", ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::error_code error;
    EXPECT_EQ(readWholeFileText(c.path, 1 << 20, error), std::nullopt);
    EXPECT_EQ(error, std::error_code(c.error, std::generic_category()));
    EXPECT_EQ(readWholeFile(c.path, 1 << 20), std::nullopt);
  }
  EXPECT_EQ(readWholeFileText(root / "community/real.json", 100), "ours");
  // Outside the table's folders only the name is held: a link to a folder the app doesn't
  // list is someone's doing, and its file reads.
  EXPECT_EQ(readWholeFileText(root / "linked-folder/secret.json", 100), "player's");
}

TEST(WholeFileTest, ForeignFilesAndWinesTreeStillFollowLinks) {
  testing::TempDataRoot root;
  testing::TempDir elsewhere;
  testing::writeFile(elsewhere / "library.vdf", "vdf");
  fs::create_symlink(elsewhere / "library.vdf", elsewhere / "linked.vdf");
  EXPECT_EQ(readWholeFileText(elsewhere / "linked.vdf", 100), "vdf");
  // Wine links a bottle's user folders to the engine's home.
  fs::create_directories(root / "bottles/steam/drive_c/users/player");
  fs::create_directory_symlink(elsewhere.path(), root / "bottles/steam/drive_c/users/player/Documents");
  EXPECT_EQ(readWholeFileText(root / "bottles/steam/drive_c/users/player/Documents/linked.vdf", 100),
            "vdf");
}

}  // namespace
}  // namespace ombrel
