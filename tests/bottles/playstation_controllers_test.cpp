/*
 * Checks that switching the controller mapping on gives the golden registry file, that off gives
 * an empty one, and that the summary line tells both states apart.
 */
#include "bottles/playstation_controllers.h"

#include <gtest/gtest.h>

#include "registry_golden.h"

namespace ombrel {
namespace {

TEST(PlayStationControllers, SwitchWritesOneValueUnderSonysKey) {
  EXPECT_TRUE(
      testing::matchesGolden(ControllerMapping::registryFile(true), "playstation-as-xbox.reg"));
  EXPECT_TRUE(ControllerMapping::registryFile(false).isEmpty());
  // The doubled backslash is a single key separator, so the subkey is 054C.
  EXPECT_EQ(ControllerMapping::sonyDevicesKey,
            std::string(ControllerMapping::devicesKey) + "\\054C");
}

TEST(PlayStationControllers, SummaryLine) {
  EXPECT_EQ(ControllerMapping::summary(true),
            "Controllers: PlayStation controllers reach games as Xbox controllers (experimental "
            "switch on)");
  EXPECT_EQ(ControllerMapping::summary(false), "Controllers: the engine’s defaults");
}

}  // namespace
}  // namespace ombrel
