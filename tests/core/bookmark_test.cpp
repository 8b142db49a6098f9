// Bookmarks of external paths: a moved file is found again by its file system's mount or by
// its inode, without mounting anything.
#include "core/bookmark.h"

#include <gtest/gtest.h>

#include "platform/volume_identity.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Gives every path the same UUID and lets a test decide where that volume is mounted. A drive that
// moved is played by pointing oldMount and newMount at different folders; an empty newMount means
// the volume isn't mounted.
class FixedVolumes final : public VolumeIdentity {
 public:
  std::optional<std::string> uuid(const fs::path&) const override { return "ABCD-1234"; }
  std::optional<fs::path> mountPoint(const fs::path&) const override { return oldMount; }
  std::optional<fs::path> mountOf(const std::string& id) const override {
    if (id == "ABCD-1234") return newMount;
    return std::nullopt;
  }
  fs::path oldMount;
  std::optional<fs::path> newMount;
};

TEST(Bookmarks, TheStoredPathWinsWhileSomethingIsThere) {
  testing::TempDir dir;
  testing::writeFile(dir / "a/game.exe", "MZ");
  auto bookmark = Bookmark::make(dir / "a/game.exe");
  ASSERT_TRUE(bookmark);
  EXPECT_EQ(Bookmark::resolve(*bookmark), dir / "a/game.exe");
  // A bookmark can only be made of something that exists.
  EXPECT_FALSE(Bookmark::make(dir / "missing"));
}

TEST(Bookmarks, AFileMovedBelowASurvivingFolderIsFoundByItsInode) {
  testing::TempDir dir;
  testing::writeFile(dir / "Games/Old/game.exe", "MZ");
  auto bookmark = Bookmark::make(dir / "Games/Old/game.exe");
  ASSERT_TRUE(bookmark);
  // Games stays in place while Games/Old goes away, so there is still a folder above the stored
  // path to search from. The rename keeps the file's inode, though the file now lies one level
  // deeper.
  fs::create_directories(dir / "Games/New/bin");
  fs::rename(dir / "Games/Old/game.exe", dir / "Games/New/bin/game.exe");
  fs::remove(dir / "Games/Old");
  EXPECT_EQ(Bookmark::resolve(*bookmark), dir / "Games/New/bin/game.exe");
  fs::remove(dir / "Games/New/bin/game.exe");
  EXPECT_FALSE(Bookmark::resolve(*bookmark));
}

TEST(Bookmarks, ADriveMountedElsewhereIsFoundByItsUUID) {
  testing::TempDir dir;
  auto volumes = std::make_shared<FixedVolumes>();
  volumes->oldMount = dir / "media/old";
  volumes->newMount = dir / "media/new";
  auto scope = VolumeIdentity::sharedHolder().override(volumes);
  testing::writeFile(dir / "media/old/Games/game.exe", "MZ");
  auto bookmark = Bookmark::make(dir / "media/old/Games/game.exe");
  ASSERT_TRUE(bookmark);
  // The relative part is what remains below the mount point: media/old/Games/game.exe without
  // media/old.
  EXPECT_EQ(Bookmark::decode(*bookmark)->relative, "Games/game.exe");
  fs::create_directories(dir / "media/new");
  // The stored path is now empty. The UUID leads to media/new, and Games/game.exe is joined to
  // that.
  fs::rename(dir / "media/old/Games", dir / "media/new/Games");
  EXPECT_EQ(Bookmark::resolve(*bookmark), dir / "media/new/Games/game.exe");
  // Not mounted: nothing is found, and nothing is mounted.
  volumes->newMount.reset();
  // Deleting the whole tree takes the file away too, so neither the stored path nor the inode can
  // still answer.
  fs::remove_all(dir / "media");
  EXPECT_FALSE(Bookmark::resolve(*bookmark));
}

TEST(Bookmarks, ARelativePartThatClimbsOutIsRefused) {
  testing::TempDir dir;
  auto volumes = std::make_shared<FixedVolumes>();
  volumes->newMount = dir / "mnt";
  auto scope = VolumeIdentity::sharedHolder().override(volumes);
  testing::writeFile(dir / "secret", "x");
  // Joined to the mount and normalised, "../secret" would name the file written above, which lies
  // beside the mount and not below it.
  std::string text = R"({"path": "/gone/x", "uuid": "ABCD-1234", "relative": "../secret"})";
  EXPECT_FALSE(Bookmark::resolve(std::vector<std::uint8_t>(text.begin(), text.end())));
  // Data that isn't JSON resolves to nothing and doesn't throw.
  std::string junk = "not json";
  EXPECT_FALSE(Bookmark::resolve(std::vector<std::uint8_t>(junk.begin(), junk.end())));
}

}  // namespace
}  // namespace ombrel
