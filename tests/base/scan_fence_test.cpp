/*
 * Exercises the fence that confines file access to one root folder, on real folders, links and a
 * FIFO in a temporary directory. A path is first cleaned of dots lexically, then walked with links
 * followed by resolve, which answers a link-free path and whether it is an existing folder.
 * Opening is a separate step that refuses links, so a change on disk between the two steps can't
 * redirect it. Refusals come back as empty results, not exceptions.
 */
#include "base/scan_fence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// A fence around <temp>/root, with a sibling folder outside it.
class ScanFenceTest : public ::testing::Test {
 protected:
  ScanFenceTest() {
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "outside");
    // The temporary directory may itself be reached through a link. Resolved paths are link-free,
    // so the expected paths must start from the canonical root to compare equal.
    root_ = fs::canonical(dir_ / "root");
    fence_ = ScanFence{root_.native()};
  }

  // Joins without normalizing, so dots in the argument reach the fence as written.
  fs::path in(const std::string& relative) const { return root_ / relative; }

  TempDir dir_;
  fs::path root_;
  ScanFence fence_;
};

TEST(ScanFenceNormalized, RemovesDotsLexically) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Going up from "/" stays at "/", so "/../../x" gives "/x", and an empty path counts as "/".
  const Case cases[] = {
      {"/", "/"},           {"", "/"},          {"/a/./b/../c", "/a/c"},
      {"//a///b/", "/a/b"}, {"/../../x", "/x"}, {"/a/..", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanFence::normalized(c.path), c.expected) << c.path;
}

TEST(ScanFenceRelativeComponents, NeedsTheRootFollowedBySlash) {
  ScanFence fence{"/data/b"};
  // An empty list means the root itself, while nullopt means outside it.
  EXPECT_EQ(fence.relativeComponents("/data/b"), std::vector<std::string>{});
  EXPECT_EQ(fence.relativeComponents("/data/b/x/y"), (std::vector<std::string>{"x", "y"}));
  // Shares the prefix "/data/b", but the next character is "c" rather than a slash.
  EXPECT_EQ(fence.relativeComponents("/data/bc"), std::nullopt);
  EXPECT_EQ(fence.relativeComponents("/data"), std::nullopt);

  // The empty root works by the same rule: every absolute path is "" followed by a slash.
  ScanFence disk{""};
  EXPECT_EQ(disk.relativeComponents("/"), std::vector<std::string>{});
  EXPECT_EQ(disk.relativeComponents("/etc/hosts"), (std::vector<std::string>{"etc", "hosts"}));
}

TEST_F(ScanFenceTest, PathsInsideResolveAndOutsideAreRefused) {
  fs::create_directories(in("a/c"));
  // Folder "b" does not exist. Dots go before the disk is consulted, so "b/.." cancels out and
  // leaves "a/c".
  EXPECT_EQ(fence_.resolve(in("a/./b/../c")), (ScanFence::Resolved{in("a/c"), true}));
  EXPECT_EQ(fence_.resolve(root_), (ScanFence::Resolved{root_, true}));
  EXPECT_EQ(fence_.resolve(dir_ / "outside"), std::nullopt);
  // The path starts with the root's text but leaves it once ".." is applied.
  EXPECT_EQ(fence_.resolve(in("../outside")), std::nullopt);
  EXPECT_EQ(fence_.resolve("relative/path"), std::nullopt);
}

TEST_F(ScanFenceTest, SiblingWhoseNameExtendsTheRootIsOutside) {
  fs::create_directories(dir_ / "rootc");
  EXPECT_EQ(fence_.resolve(fs::canonical(dir_ / "rootc")), std::nullopt);
}

TEST_F(ScanFenceTest, LinksAreFollowedOnlyInsideTheRoot) {
  fs::create_directories(in("games/real"));
  fs::create_symlink(in("games/real"), in("absolute"));
  fs::create_symlink("../games/real", in("games2"));  // relative: taken from the link's folder
  fs::create_directories(in("sub"));
  // Taken from root/sub, ".." lands on the root, so the target is root/games/real.
  fs::create_symlink("../games/real", in("sub/relative"));
  fs::create_symlink("/etc", in("system"));
  // From root/sub, two steps up reach the temporary directory, whose "outside" folder does exist;
  // the refusal is not for a missing target.
  fs::create_symlink("../../outside", in("sub/up"));

  EXPECT_EQ(fence_.resolve(in("absolute")), (ScanFence::Resolved{in("games/real"), true}));
  EXPECT_EQ(fence_.resolve(in("sub/relative")), (ScanFence::Resolved{in("games/real"), true}));
  // "../games/real" seen from the root's own folder climbs out of it.
  EXPECT_EQ(fence_.resolve(in("games2")), std::nullopt);
  EXPECT_EQ(fence_.resolve(in("system")), std::nullopt);
  EXPECT_EQ(fence_.resolve(in("sub/up")), std::nullopt);
  // A link in the middle of a path is held to the same rule as one at its end.
  EXPECT_EQ(fence_.resolve(in("system/passwd")), std::nullopt);
}

TEST_F(ScanFenceTest, SixteenLinksResolveAndSeventeenDoNot) {
  fs::create_directories(in("end"));
  // link0 -> end, link1 -> link0, ... linkN -> link(N-1).
  fs::create_symlink(in("end"), in("link0"));
  for (int i = 1; i <= 16; ++i)
    fs::create_symlink(in("link" + std::to_string(i - 1)), in("link" + std::to_string(i)));
  // Starting at link15 follows link15 down to link0, which is 16 links; link16 adds one more and
  // passes the limit.
  EXPECT_EQ(fence_.resolve(in("link15")), (ScanFence::Resolved{in("end"), true}));
  EXPECT_EQ(fence_.resolve(in("link16")), std::nullopt);

  fs::create_symlink(in("self"), in("self"));
  // A link to itself must end in a refusal, not an endless walk.
  EXPECT_EQ(fence_.resolve(in("self")), std::nullopt);
}

TEST_F(ScanFenceTest, MissingTailIsKeptAsWritten) {
  fs::create_directories(in("a"));
  // "a" exists, "new" does not, so the rest is appended unchecked and the flag is false. Callers
  // can thus ask about paths yet to be created, while folder() still refuses them.
  EXPECT_EQ(fence_.resolve(in("a/new/file.txt")),
            (ScanFence::Resolved{in("a/new/file.txt"), false}));
  EXPECT_EQ(fence_.folder(in("a/new/file.txt")), std::nullopt);
  // A dangling link inside the root leads to its target's missing path.
  fs::create_symlink(in("gone/x"), in("dangling"));
  EXPECT_EQ(fence_.resolve(in("dangling")), (ScanFence::Resolved{in("gone/x"), false}));
}

TEST_F(ScanFenceTest, FileUsedAsAFolderIsRefused) {
  writeFile(in("file"), "x");
  // The flag is false for an existing file too, so false alone does not mean that the path is
  // missing.
  EXPECT_EQ(fence_.resolve(in("file")), (ScanFence::Resolved{in("file"), false}));
  // Unlike a missing tail, a child below a regular file can't exist, so this is nullopt rather
  // than a path with a false flag.
  EXPECT_EQ(fence_.resolve(in("file/child")), std::nullopt);
}

TEST_F(ScanFenceTest, LinkToTheRootGivesTheRoot) {
  fs::create_symlink(root_, in("back"));
  EXPECT_EQ(fence_.resolve(in("back")), (ScanFence::Resolved{root_, true}));
  // Each "back" leads to the root, where the next "back" is looked up again, so the walk uses
  // three links and ends where it began.
  EXPECT_EQ(fence_.folder(in("back/back/back")), root_);
}

TEST_F(ScanFenceTest, LongLinkTargetsAreReadWhole) {
  // A target longer than a fixed 1,024-byte buffer would be cut into another path.
  std::string deep = "d";
  while (deep.size() < 1500) deep += "/dddddddddddddddddddddddddddddddddddddddddddddddd";
  // The path is built from many short names because file systems cap a single name, commonly at
  // 255 bytes.
  fs::create_directories(in(deep));
  fs::create_symlink(in(deep), in("long"));
  EXPECT_EQ(fence_.resolve(in("long")), (ScanFence::Resolved{in(deep), true}));
}

TEST(ScanFenceDisk, TheEmptyRootAdmitsEveryPath) {
  TempDir dir;
  const fs::path real = fs::canonical(dir.path());
  fs::create_symlink("/etc", real / "etc-link");
  ScanFence fence{""};
  EXPECT_EQ(fence.resolve("/"), (ScanFence::Resolved{"/", true}));
  // With the whole disk as root, a link to /etc is followed; the same kind of link is refused
  // under a narrower root. The expected value relies on /etc being a real folder on the test
  // machine.
  EXPECT_EQ(fence.resolve(real / "etc-link"), (ScanFence::Resolved{"/etc", true}));
  writeFile(real / "data", "abc");
  EXPECT_EQ(fence.read(real / "data", 10), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST_F(ScanFenceTest, FolderNeedsARealFolder) {
  fs::create_directories(in("dir"));
  writeFile(in("file"), "x");
  fs::create_symlink(in("dir"), in("link"));
  EXPECT_EQ(fence_.folder(in("dir")), in("dir"));
  EXPECT_EQ(fence_.folder(in("link")), in("dir"));  // the link's target, which is real
  EXPECT_EQ(fence_.folder(in("file")), std::nullopt);
  EXPECT_EQ(fence_.folder(in("missing")), std::nullopt);
  EXPECT_EQ(fence_.folder(dir_ / "outside"), std::nullopt);
}

TEST_F(ScanFenceTest, ReadsRegularFilesWithinTheLimit) {
  writeFile(in("a/data.bin"), "12345");
  fs::create_symlink(in("a/data.bin"), in("link.bin"));
  writeFile(dir_ / "outside/secret", "secret");
  fs::create_symlink(dir_ / "outside/secret", in("secret"));
  // Opening a FIFO for reading normally blocks until a writer appears, so a read that failed to
  // guard against it would hang here instead of failing.
  ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);

  const std::vector<std::uint8_t> bytes{'1', '2', '3', '4', '5'};
  // The limit is inclusive: five bytes fit a limit of 5. With a limit of 4 the read is refused
  // whole, not cut short.
  EXPECT_EQ(fence_.read(in("a/data.bin"), 5), bytes);
  EXPECT_EQ(fence_.read(in("link.bin"), 5), bytes);
  EXPECT_EQ(fence_.read(in("a/data.bin"), 4), std::nullopt);
  EXPECT_EQ(fence_.read(in("a"), 100), std::nullopt);
  EXPECT_EQ(fence_.read(in("missing"), 100), std::nullopt);
  EXPECT_EQ(fence_.read(in("secret"), 100), std::nullopt);
  EXPECT_EQ(fence_.read(in("fifo"), 100), std::nullopt);
}

TEST_F(ScanFenceTest, ComponentSwappedForALinkAfterTheWalkIsRefused) {
  writeFile(in("steam/config.vdf"), "inside");
  // Has the same name as the inside file, so a read that followed the swapped folder would succeed
  // and return "outside", making the mistake visible.
  writeFile(dir_ / "outside/config.vdf", "outside");
  auto resolved = fence_.resolve(in("steam/config.vdf"));
  ASSERT_TRUE(resolved);
  // Shows that the path is readable before any swap, so the refusals below come from the links.
  ASSERT_EQ(fence_.readResolved(resolved->path, 100),
            (std::vector<std::uint8_t>{'i', 'n', 's', 'i', 'd', 'e'}));

  // Between the walk and the open, the folder becomes a link that leads outside.
  fs::rename(in("steam"), in("steam-old"));
  fs::create_symlink(dir_ / "outside", in("steam"));
  EXPECT_EQ(fence_.readResolved(resolved->path, 100), std::nullopt);
  // Even a link that stays inside is refused at open: the walk answered a link-free path.
  fs::remove(in("steam"));
  // fs::remove deleted the link itself and left its target alone, so steam-old still holds the
  // file this link leads to.
  fs::create_symlink(in("steam-old"), in("steam"));
  EXPECT_EQ(fence_.readResolved(resolved->path, 100), std::nullopt);
  // And the final file swapped for a link.
  fs::remove(in("steam"));
  // Puts the real folder back, leaving the last component as the sole link on the path.
  fs::rename(in("steam-old"), in("steam"));
  fs::remove(in("steam/config.vdf"));
  fs::create_symlink(dir_ / "outside/config.vdf", in("steam/config.vdf"));
  EXPECT_EQ(fence_.readResolved(resolved->path, 100), std::nullopt);
  // A path that did not come from resolve is checked against the root here as well.
  EXPECT_EQ(fence_.readResolved(dir_ / "outside/config.vdf", 100), std::nullopt);
}

TEST_F(ScanFenceTest, OpenNoLinksCanAskForAFolder) {
  writeFile(in("game/Game.exe"), "MZ");
  fs::create_directory_symlink(in("game"), in("linked"));
  EXPECT_TRUE(fence_.openNoLinks(in("game"), O_DIRECTORY));
  // The root has no components below it and still opens.
  EXPECT_TRUE(fence_.openNoLinks(root_, O_DIRECTORY));
  EXPECT_TRUE(fence_.openNoLinks(in("game/Game.exe")));
  // O_DIRECTORY makes the open fail on a regular file, though the same path opens without the
  // flag.
  EXPECT_FALSE(fence_.openNoLinks(in("game/Game.exe"), O_DIRECTORY));
  // The link's target is inside the root and is a folder; being a link is enough for refusal.
  EXPECT_FALSE(fence_.openNoLinks(in("linked"), O_DIRECTORY));
  EXPECT_FALSE(fence_.openNoLinks(dir_ / "outside", O_DIRECTORY));
}

}  // namespace
}  // namespace ombrel
