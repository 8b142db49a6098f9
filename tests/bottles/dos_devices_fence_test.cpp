/*
 * Checks how Windows paths map to host paths when a fence limits the lookup to one folder. The
 * fixture builds an app folder with a bottle inside and a second folder outside; the tests then
 * add drive links or folder links and ask hostURL. A path that stays inside maps as usual, and a
 * link that leads out gives nullopt at the drive or at any later component.
 */
#include "bottles/dos_devices_fence.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Another app's folder holding one bottle, with a folder outside it.
class FencedDrives : public ::testing::Test {
 protected:
  FencedDrives() {
    fs::create_directories(dir_ / "app/bottle/drive_c/Program Files (x86)/Steam");
    fs::create_directories(dir_ / "app/bottle/dosdevices");
    fs::create_directories(dir_ / "outside/Games");
    // Resolved first, because the temporary folder's own path may contain links, and a fence
    // spelled through one would not match resolved paths.
    app_ = fs::canonical(dir_ / "app");
    bottle_ = app_ / "bottle";
    fence_ = ScanFence{app_.native()};
  }

  testing::TempDir dir_;
  fs::path app_;
  fs::path bottle_;
  ScanFence fence_;
};

TEST_F(FencedDrives, MapsThroughDriveLinksInsideTheFence) {
  fs::create_symlink("../drive_c", bottle_ / "dosdevices/c:");
  EXPECT_EQ(DosDevices::hostURL("C:\\program files (x86)\\steam", bottle_, fence_),
            bottle_ / "drive_c/Program Files (x86)/Steam");
  EXPECT_EQ(DosDevices::hostURL("c:", bottle_, fence_), bottle_ / "drive_c");
  // ".." never climbs above the drive's root.
  EXPECT_EQ(DosDevices::hostURL("C:\\..\\..\\Program Files (x86)", bottle_, fence_),
            bottle_ / "drive_c/Program Files (x86)");
  EXPECT_EQ(DosDevices::hostURL("C:\\users\\..\\..\\..\\Windows", bottle_, fence_),
            bottle_ / "drive_c/Windows");
  // A network share names no drive, so there is nothing to map.
  EXPECT_EQ(DosDevices::hostURL("\\\\server\\share", bottle_, fence_), std::nullopt);
}

TEST_F(FencedDrives, DriveCFallsBackToDriveCInsideTheFence) {
  // No "c:" entry at all: drive_c is still used inside a fence.
  EXPECT_EQ(DosDevices::hostURL("C:\\Program Files (x86)", bottle_, fence_),
            bottle_ / "drive_c/Program Files (x86)");
  // The fallback is for C alone; another letter needs its own entry in dosdevices.
  EXPECT_EQ(DosDevices::hostURL("D:\\Games", bottle_, fence_), std::nullopt);
  fs::create_directories(bottle_ / "dosdevices/D:");
  EXPECT_EQ(DosDevices::hostURL("D:\\", bottle_, fence_), bottle_ / "dosdevices/D:");
}

TEST_F(FencedDrives, DrivesAndComponentsLeadingOutsideAreRefused) {
  fs::create_symlink(dir_ / "outside", bottle_ / "dosdevices/d:");
  fs::create_symlink("/", bottle_ / "dosdevices/z:");
  EXPECT_EQ(DosDevices::hostURL("D:\\Games", bottle_, fence_), std::nullopt);
  EXPECT_EQ(DosDevices::hostURL("Z:\\etc", bottle_, fence_), std::nullopt);

  fs::create_symlink(dir_ / "outside/Games", bottle_ / "drive_c/Games");
  // The refusal comes at the Games link, whether or not x exists behind it.
  EXPECT_EQ(DosDevices::hostURL("C:\\Games\\x", bottle_, fence_), std::nullopt);
  // A link inside the fence is followed.
  fs::create_directories(app_ / "library");
  fs::create_symlink(app_ / "library", bottle_ / "drive_c/Library");
  // "library" matches the link Library, and the result is spelled through its target. "common"
  // doesn't exist and is still appended.
  EXPECT_EQ(DosDevices::hostURL("C:\\library\\common", bottle_, fence_), app_ / "library/common");
}

}  // namespace
}  // namespace ombrel
