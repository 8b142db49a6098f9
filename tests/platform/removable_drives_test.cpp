#include "platform/removable_drives.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Every account's folder in the media folders is a root, this user's even before it exists;
// files and links are none, and the shared folders come after the ones inside them.
TEST(LinuxRemovableDrives, EveryUsersMediaFolderIsARootOfItsOwn) {
  testing::TempDir dir;
  fs::create_directories(dir / "media/ann/Disk");
  fs::create_directories(dir / "media/bob");
  testing::writeFile(dir / "media/notes.txt", "");
  fs::create_directory_symlink(dir / "media/ann", dir / "media/link");
  fs::create_directories(dir / "run/media/ann");
  const LinuxRemovableDrives drives(dir / "media", dir / "run/media", "carl");
  EXPECT_EQ(drives.roots(),
            (std::vector<fs::path>{dir / "run/media/carl", dir / "run/media/ann",
                                   dir / "media/carl", dir / "media/ann", dir / "media/bob",
                                   dir / "media", "/mnt", "/Volumes"}));
}

TEST(LinuxRemovableDrives, MissingMediaFoldersLeaveTheUsersOwnAndTheSharedOnes) {
  testing::TempDir dir;
  EXPECT_EQ(LinuxRemovableDrives(dir / "media", dir / "run", "carl").roots(),
            (std::vector<fs::path>{dir / "run/carl", dir / "media/carl", dir / "media", "/mnt",
                                   "/Volumes"}));
  // A name that isn't one path component adds no folder of its own.
  EXPECT_EQ(LinuxRemovableDrives(dir / "media", dir / "run", "..").roots(),
            (std::vector<fs::path>{dir / "media", "/mnt", "/Volumes"}));
}

// A drive that isn't connected is named where this system would mount it: udisks' folder of
// this user, under /run/media where the system has it (Fedora, Arch), else under /media
// (Debian, Ubuntu), before the folder exists.
TEST(LinuxRemovableDrives, TheMountFolderIsTheSystemsFolderForThisUser) {
  struct Case {
    const char* name;
    bool runMedia;
    std::string user;
    fs::path expected;
  };
  const Case cases[] = {
      {"Debian", false, "carl", "media/carl"},
      {"Fedora", true, "carl", "run/media/carl"},
      {"no user", false, "..", "media"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    fs::create_directories(dir / "media");
    if (c.runMedia) fs::create_directories(dir / "run/media");
    const LinuxRemovableDrives drives(dir / "media", dir / "run/media", c.user);
    EXPECT_EQ(drives.mountFolder(), dir / c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ombrel
