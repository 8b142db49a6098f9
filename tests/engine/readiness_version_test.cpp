/*
 * Pins how version text is read, written and compared: absent parts become zero, malformed text
 * gives no value, and the newer of two requirements wins.
 */
#include "engine/readiness_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrel {
namespace {

TEST(ReadinessVersion, ParseAndText) {
  EXPECT_EQ(ReadinessVersion::parseVersion("26"), (SystemVersion{26, 0, 0}));
  EXPECT_EQ(ReadinessVersion::parseVersion("26.5.1"), (SystemVersion{26, 5, 1}));
  for (const char* bad : {"26..5", "1.2.3.4", "", "26.", ".5", "-1", "26.x", "26.5 "}) {
    EXPECT_EQ(ReadinessVersion::parseVersion(std::string(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(ReadinessVersion::parseVersion(std::nullopt), std::nullopt);
  EXPECT_EQ(ReadinessVersion::versionText({26, 0, 0}), "26.0");
  EXPECT_EQ(ReadinessVersion::versionText({26, 5, 0}), "26.5");
  EXPECT_EQ(ReadinessVersion::versionText({26, 5, 1}), "26.5.1");
  EXPECT_TRUE(ReadinessVersion::isAtLeast({26, 6, 0}, {26, 5, 9}));
  EXPECT_FALSE(ReadinessVersion::isAtLeast({26, 5, 0}, {26, 5, 1}));
  // The second argument wins when it parses and is newer, as 27.1 is against 26.5. Unreadable text
  // on either side leaves the other in force, returned as written: "27" doesn't become "27.0".
  EXPECT_EQ(ReadinessVersion::requiredMacOS("26.5", "27.1"), "27.1");
  EXPECT_EQ(ReadinessVersion::requiredMacOS("26.5", "26.1"), "26.5");
  EXPECT_EQ(ReadinessVersion::requiredMacOS("26.5", "twenty"), "26.5");
  EXPECT_EQ(ReadinessVersion::requiredMacOS("?", "27"), "27");
  EXPECT_EQ(ReadinessVersion::requiredMacOS("26.5", std::nullopt), "26.5");
}

}  // namespace
}  // namespace ombrel
