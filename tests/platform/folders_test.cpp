/*
 * Checks on a temporary tree how folders are created and how shared write permission is taken
 * away, comparing mode bits before and after. The trees are made first and their modes set
 * explicitly afterwards, so the expected values do not depend on the umask for existing items.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "support/test_support.h"
#include "support/unprivileged.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Follows links and drops the file type, keeping the permission and special bits. A path that
// can't be read gives 0, which matches none of the modes expected here.
unsigned permissionsOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(MakeFolders, NewFoldersGetThePermissionsExistingOnesKeepTheirs) {
  TempDir dir;
  fs::create_directory(dir / "kept");
  fs::permissions(dir / "kept", fs::perms(0755));
  // The empty last part gives the path a trailing slash, which must not count as one more folder
  // to make.
  makeFolders(dir / "kept" / "a" / "b" / "");
  EXPECT_EQ(permissionsOf(dir / "kept"), 0755u);
  EXPECT_EQ(permissionsOf(dir / "kept" / "a"), 0700u);
  EXPECT_EQ(permissionsOf(dir / "kept" / "a" / "b"), 0700u);
  EXPECT_NO_THROW(makeFolders(dir / "kept" / "a" / "b"));
}

TEST(MakeFolders, LinksToFoldersCountAsFolders) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  makeFolders(dir / "link" / "inside");
  EXPECT_TRUE(fs::is_directory(dir / "real" / "inside"));
}

TEST(MakeFolders, AFileInTheWayFailsWithItsPathAndKeepsEarlierFolders) {
  TempDir dir;
  testing::writeFile(dir / "a" / "file", "x");
  try {
    makeFolders(dir / "a" / "file" / "b");
    FAIL() << "expected a file-system error";
  } catch (const fs::filesystem_error& error) {
    // The error names the part that is in the way, a/file, not the longer path that was asked for.
    EXPECT_EQ(error.path1(), dir / "a" / "file");
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
  }
  EXPECT_TRUE(fs::is_directory(dir / "a"));
}

TEST(RemoveSharedWrite, TakesGroupAndWorldWriteFromEveryItemAndNothingElse) {
  TempDir dir;
  testing::writeFile(dir / "engine/bin/wine", "x");
  testing::writeFile(dir / "engine/lib/data", "x");
  testing::writeFile(dir / "outside", "x");
  fs::create_symlink("../../outside", dir / "engine/lib/link");
  fs::permissions(dir / "outside", fs::perms(0666));
  fs::permissions(dir / "engine/bin/wine", fs::perms(04777));
  fs::permissions(dir / "engine/lib/data", fs::perms(0620));
  // Each mode loses only the bits in 0022: 04777 becomes 04755 with its set-user-ID bit kept, and
  // 0575 becomes 0555. The folder modes come last because 0575 denies the owner writing, so an
  // ordinary user could no longer add entries to lib.
  fs::permissions(dir / "engine/bin", fs::perms(0777));
  fs::permissions(dir / "engine/lib", fs::perms(0575));
  fs::permissions(dir / "engine", fs::perms(0770));
  EXPECT_TRUE(removeSharedWrite(dir / "engine"));
  EXPECT_EQ(permissionsOf(dir / "engine"), 0750u);
  EXPECT_EQ(permissionsOf(dir / "engine/bin"), 0755u);
  EXPECT_EQ(permissionsOf(dir / "engine/bin/wine"), 04755u);
  EXPECT_EQ(permissionsOf(dir / "engine/lib"), 0555u);
  EXPECT_EQ(permissionsOf(dir / "engine/lib/data"), 0600u);
  // The link's destination is none of the tree's business.
  EXPECT_EQ(permissionsOf(dir / "outside"), 0666u);
  EXPECT_FALSE(removeSharedWrite(dir / "missing"));
}

}  // namespace
}  // namespace ombrel
