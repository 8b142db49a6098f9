/*
 * Covers the mapping between Windows paths and host paths in a bottle without a fence. A path is
 * parsed into a drive letter and components, the drive is resolved through its dosdevices entry,
 * and the components are then matched in the folders below it. Further tests ask whether a drive's
 * disk is there and what it is called, which depends on the mount folders that RemovableDrives
 * supplies. The way back, from a host location to a path in the bottle, is checked last.
 */
#include "bottles/dos_devices.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/removable_drives.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A bottle laid out as wineboot leaves it: "c:" a relative link to drive_c, "z:" to "/".
class DosDevicesTest : public ::testing::Test {
 protected:
  DosDevicesTest() {
    fs::create_directories(bottle / "drive_c/Program Files (x86)/Steam");
    fs::create_directories(bottle / "drive_c/windows");
    fs::create_directories(bottle / "drive_c/users/player");
    fs::create_directories(bottle / "dosdevices");
    fs::create_symlink("../drive_c", bottle / "dosdevices/c:");
    fs::create_symlink("/", bottle / "dosdevices/z:");
  }
  // bottle and driveC are computed from the member before them, so this order of declaration has
  // to stay.
  testing::TempDir dir;
  fs::path bottle = dir / "bottles/steam";
  fs::path driveC = bottle / "drive_c";
};

TEST_F(DosDevicesTest, Parses) {
  using DosDevices::ParsedPath;
  EXPECT_EQ(DosDevices::parse("C:"), (ParsedPath{'c', {}}));
  EXPECT_EQ(DosDevices::parse("c:\\"), (ParsedPath{'c', {}}));
  // The letter is lowered, both kinds of slash separate, and "." is dropped. ".." is kept, since
  // climbing is settled when the path is mapped.
  EXPECT_EQ(DosDevices::parse("D:/a/./b/../c"), (ParsedPath{'d', {"a", "b", "..", "c"}}));
  // "C:Windows" has no slash after the colon and would depend on a current folder. A drive has to
  // be one ASCII letter followed by a colon.
  for (const char* bad : {"C:Windows", "1:\\x", "\xC3\xA9:\\x", "\\\\server\\share", "C", ""}) {
    EXPECT_EQ(DosDevices::parse(bad), std::nullopt) << bad;
  }
}

TEST_F(DosDevicesTest, MapsTheDriveRootInEachForm) {
  for (const char* root : {"C:", "C:\\", "c:/"}) {
    EXPECT_EQ(DosDevices::hostURL(root, bottle), driveC) << root;
  }
  EXPECT_EQ(DosDevices::hostURL("Z:\\etc", bottle), fs::path("/etc"));
  EXPECT_EQ(DosDevices::hostURL("D:\\x", bottle), std::nullopt);
}

TEST_F(DosDevicesTest, ClimbingNeverLeavesTheDrive) {
  // The first ".." returns from users to the drive's root and the other two stay there, which
  // leaves "Windows" to match the folder windows.
  EXPECT_EQ(DosDevices::hostURL("C:\\users\\..\\..\\..\\Windows", bottle), driveC / "windows");
  // Public doesn't exist, so it keeps the spelling that was asked for.
  EXPECT_EQ(DosDevices::hostURL("C:\\users\\player\\..\\Public", bottle), driveC / "users/Public");
}

TEST_F(DosDevicesTest, MatchesNamesWithoutRegardToCase) {
  EXPECT_EQ(DosDevices::hostURL("c:\\program files (x86)\\steam\\steam.exe", bottle),
            driveC / "Program Files (x86)/Steam/steam.exe");
  // An exact spelling wins; otherwise the first of the listing that matches.
  fs::create_directories(driveC / "Games/steam");
  fs::path exact = DosDevices::entry("Steam", driveC / "Program Files (x86)");
  EXPECT_EQ(exact, driveC / "Program Files (x86)/Steam");
  fs::create_directories(driveC / "Program Files (x86)/steam");
  EXPECT_EQ(DosDevices::entry("steam", driveC / "Program Files (x86)"),
            driveC / "Program Files (x86)/steam");
  EXPECT_EQ(DosDevices::entry("Steam", driveC / "Program Files (x86)"),
            driveC / "Program Files (x86)/Steam");
  // The order of a folder listing isn't fixed, so with two spellings present and neither exact,
  // either may be the answer.
  fs::path capitals = DosDevices::entry("STEAM", driveC / "Program Files (x86)");
  EXPECT_TRUE(capitals == driveC / "Program Files (x86)/steam" ||
              capitals == driveC / "Program Files (x86)/Steam");
  // A folder that can't be listed gives the name appended as it is, not a failure.
  EXPECT_EQ(DosDevices::entry("missing", driveC / "nowhere"), driveC / "nowhere/missing");
}

TEST_F(DosDevicesTest, ADiskThatIsNotMounted) {
  fs::create_symlink("/Volumes/Games/SteamLibrary", bottle / "dosdevices/d:");
  // Mapping reads the link's target and doesn't need it to exist, so the path of an unplugged disk
  // is still known.
  EXPECT_EQ(DosDevices::hostURL("D:\\steamapps\\common", bottle),
            fs::path("/Volumes/Games/SteamLibrary/steamapps/common"));
  EXPECT_FALSE(DosDevices::isDriveConnected("D:\\steamapps", bottle));
  // The disk's name is the component right below the mount folder: /Volumes/Games/SteamLibrary
  // gives Games.
  EXPECT_EQ(DosDevices::volumeName("D:\\steamapps", bottle), "Games");
  EXPECT_TRUE(DosDevices::isDriveConnected("C:\\", bottle));
  EXPECT_EQ(DosDevices::volumeName("C:\\", bottle), std::nullopt);
  EXPECT_EQ(DosDevices::volumeName("Z:\\", bottle), std::nullopt);
}

TEST_F(DosDevicesTest, LinuxMountFoldersNameTheirDisks) {
  // /media and /media/player are both mount folders, and the deeper one must win: for
  // /media/player/Disk/Lib the shorter would give "player" and not "Disk". The override lasts as
  // long as scope, so it has to be kept in a variable.
  auto scope = RemovableDrives::sharedHolder().override(std::make_shared<FixedRemovableDrives>(
      std::vector<fs::path>{"/Volumes", "/media", "/media/player", "/run/media/player"}));
  fs::create_symlink("/media/player/Disk/Lib", bottle / "dosdevices/e:");
  fs::create_symlink("/run/media/player/USB", bottle / "dosdevices/f:");
  fs::create_symlink("/media", bottle / "dosdevices/g:");
  EXPECT_EQ(DosDevices::volumeName("E:\\", bottle), "Disk");
  EXPECT_EQ(DosDevices::volumeName("F:\\x", bottle), "USB");
  // The drive is a mount folder itself, with no component below it that could be a name.
  EXPECT_EQ(DosDevices::volumeName("G:\\", bottle), std::nullopt);
}

TEST_F(DosDevicesTest, AnotherAccountsDiskIsNamedAfterTheDiskNotTheAccount) {
  fs::create_directories(dir / "media/ann/Games Disk/Lib");
  // The drives are set up for the account "player" while the disk lies under ann's folder. Taking
  // the first component below media would give "ann".
  auto scope = RemovableDrives::sharedHolder().override(
      std::make_shared<LinuxRemovableDrives>(dir / "media", dir / "run/media", "player"));
  fs::create_symlink(dir / "media/ann/Games Disk/Lib", bottle / "dosdevices/e:");
  EXPECT_EQ(DosDevices::volumeName("E:\\Game\\game.exe", bottle), "Games Disk");
}

TEST_F(DosDevicesTest, UpperCaseEntriesAndPlainFolders) {
  fs::create_directories(dir / "lib");
  fs::create_symlink(dir / "lib", bottle / "dosdevices/D:");
  // Asked with a small letter, the entry D: is still found.
  EXPECT_EQ(DosDevices::driveRoot('d', bottle), dir / "lib");
  fs::create_directories(bottle / "dosdevices/e:");
  // An entry that is a plain folder is itself the drive's root.
  EXPECT_EQ(DosDevices::driveRoot('e', bottle), bottle / "dosdevices/e:");
  // A link to nowhere still names its drive.
  fs::create_symlink("../gone", bottle / "dosdevices/f:");
  // A relative target counts from dosdevices, where the link lies, so ../gone is bottle/gone.
  EXPECT_EQ(DosDevices::driveRoot('f', bottle), bottle / "gone");
  EXPECT_FALSE(DosDevices::isDriveConnected("F:", bottle));
}

TEST_F(DosDevicesTest, DriveCWithoutDosdevices) {
  fs::path bare = dir / "bottles/bare";
  fs::create_directories(bare / "drive_c");
  // C falls back to drive_c when its entry is missing, D has no such fallback, and C gives nothing
  // once drive_c is missing too.
  EXPECT_EQ(DosDevices::driveRoot('c', bare), bare / "drive_c");
  EXPECT_EQ(DosDevices::driveRoot('d', bare), std::nullopt);
  fs::path noC = dir / "bottles/no-c";
  fs::create_directories(noC / "dosdevices");
  EXPECT_EQ(DosDevices::driveRoot('c', noC), std::nullopt);
}

TEST_F(DosDevicesTest, ExistingFileByARelativePath) {
  testing::writeFile(driveC / "Program Files (x86)/Steam/config/loginusers.vdf", "x");
  EXPECT_EQ(
      DosDevices::existingFile("steam\\.\\CONFIG\\LoginUsers.VDF", driveC / "Program Files (x86)"),
      driveC / "Program Files (x86)/Steam/config/loginusers.vdf");
  // Steam/config does exist, so a ".." that was simply dropped would have found it.
  EXPECT_EQ(DosDevices::existingFile("..\\Steam\\config", driveC / "Program Files (x86)"),
            std::nullopt);
  // Here the last component has to exist, whereas hostURL would append a missing one.
  EXPECT_EQ(DosDevices::existingFile("Steam\\missing.txt", driveC / "Program Files (x86)"),
            std::nullopt);
}

TEST_F(DosDevicesTest, HostPathOfALocation) {
  EXPECT_EQ(DosDevices::hostPath(driveC / "Games/g.exe", bottle),
            HostPath::inBottle("drive_c/Games/g.exe"));
  // "steam-other" begins with the bottle's path as text but is another folder, so the comparison
  // has to go by whole components.
  EXPECT_EQ(DosDevices::hostPath(dir / "bottles/steam-other/x", bottle),
            HostPath::external((dir / "bottles/steam-other/x").string()));
  // The bottle's own folder leaves no path inside it to name, so it counts as external.
  EXPECT_EQ(DosDevices::hostPath(bottle, bottle), HostPath::external(bottle.string()));
  // The path is tidied as text before it is compared: a/../drive_c becomes drive_c although "a"
  // doesn't exist.
  EXPECT_EQ(DosDevices::hostPath(bottle / "a/../drive_c", bottle), HostPath::inBottle("drive_c"));
}

}  // namespace
}  // namespace ombrel
