/*
 * Checks how the name of an external volume is worked out from a bottle's path, and how the info
 * record compares and hashes. The path is tidied first, then the deepest mount root containing it
 * is found, and the next folder is the volume. The roots are passed in directly or come from the
 * shared removable drives.
 */
#include "core/cross_over_info.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/removable_drives.h"

namespace ombrel {
namespace {

// The roots overlap: /media/sam lies inside /media. So /media/sam/Games/Bottles gives "Games", not
// "sam", while /media/usb0/Bottles falls back to /media and gives "usb0".
const std::vector<std::filesystem::path> kRoots = {"/Volumes", "/run/media/sam", "/media/sam",
                                                   "/media", "/mnt"};

TEST(CrossOverInfo, TheVolumeIsTheFolderRightInsideTheDeepestMountRoot) {
  struct Case {
    const char* path;
    std::optional<std::string> volume;
  };
  const Case cases[] = {
      {"/Volumes/Games/Bottles/Steam", "Games"},
      {"/Volumes/Games", "Games"},
      {"/Volumes", std::nullopt},
      {"/Volumes/", std::nullopt},
      {"/media/sam/Games/Bottles", "Games"},
      {"/media/sam", std::nullopt},
      {"/run/media/sam/External SSD/CrossOver", "External SSD"},
      {"/media/usb0/Bottles", "usb0"},
      {"/mnt/data/bottles/x", "data"},
      {"/home/sam/.cxoffice/Steam", std::nullopt},
      {"/Volumes/Games/../Other/Bottle", "Other"},
      {"/Volumes/Games/../../home/sam", std::nullopt},
      {"Volumes/Games/Bottle", std::nullopt},
      {"/VolumesX/Games", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CrossOverInfo::volumeName(c.path, kRoots), c.volume) << c.path;
}

TEST(CrossOverInfo, TheSharedDrivesGiveTheRootsByDefault) {
  // The replacement drives last as long as this object, so it needs a name; an unnamed temporary
  // would end before the checks.
  const auto use =
      RemovableDrives::sharedHolder().override(std::make_shared<const FixedRemovableDrives>(
          std::vector<std::filesystem::path>{"/srv/disks"}));
  EXPECT_EQ(CrossOverInfo::volumeName("/srv/disks/Big/Bottles"), "Big");
  EXPECT_EQ(CrossOverInfo::volumeName("/Volumes/Big/Bottles"), std::nullopt);
}

TEST(CrossOverInfo, ComesFromCrossOverUnlessSaidOtherwiseAndComparesEveryField) {
  const CrossOverInfo info{.bottle = "Steam", .size = 10, .sameVolume = false};
  EXPECT_EQ(info.app, "CrossOver");
  CrossOverInfo other = info;
  other.volume = "Games";
  EXPECT_NE(info, other);
  EXPECT_NE(std::hash<CrossOverInfo>{}(info), std::hash<CrossOverInfo>{}(other));
}

}  // namespace
}  // namespace ombrel
