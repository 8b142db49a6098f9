/*
 * Feeds sample mountinfo and xdg user-dirs text to two parsers and checks which paths they take
 * out and which lines they pass over.
 */
#include <gtest/gtest.h>

#include "library/removal_guards.h"

namespace ombrel::Removal {
namespace {

namespace fs = std::filesystem;

TEST(RemovalHostFiles, MountPointsWithTheirOctalEscapes) {
  // The doubled backslashes leave the octal escapes in the text: \040 is 32, a space, and \134 is
  // 92, a backslash. \04 has two digits, not three, so it stays as written.
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/player/Game\\040Disk rw - ext4 /dev/sdb1 rw\n"
      "41 22 0:35 /b /home/player/back\\134slash rw - ext4 /dev/sda1 rw\n"
      "42 22 0:36 / /trailing\\04 rw - tmpfs tmpfs rw\n"
      "short line\n"
      "\n";
  EXPECT_EQ(mountPointsIn(mountinfo),
            (std::vector<fs::path>{"/", "/media/player/Game Disk", "/home/player/back\\slash",
                                   "/trailing\\04"}));
  EXPECT_TRUE(mountPointsIn("").empty());
}

TEST(RemovalHostFiles, UserFoldersFromHomeOrAbsolutePaths) {
  // $HOME becomes the home passed in; a relative path, a missing closing quote or another kind of
  // key gives no folder.
  const std::string dirs =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_MUSIC_DIR=\"/srv/music\"\n"
      "XDG_VIDEOS_DIR=\"relative/not/taken\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
      "XDG_BROKEN_DIR=\"$HOME/unclosed\n"
      "OTHER=\"/not/xdg\"\n";
  EXPECT_EQ(userFoldersIn(dirs, "/home/player"),
            (std::vector<fs::path>{"/home/player/Desktop", "/srv/music", "/home/player/Bilder"}));
}

}  // namespace
}  // namespace ombrel::Removal
