/*
 * Checks the texts that go with a screenshot: its date, the line saying when it was taken, its
 * position in the list and the note about the newest ones. They share one fixed moment, so
 * expected values don't depend on the clock.
 */
#include "ui/game/screenshot_copy.h"

#include <gtest/gtest.h>

#include "base/date.h"

namespace ombrel {
namespace {

// 3 October 2026, 04:00 UTC.
ScreenshotCopy::Moment demoMoment() { return Date::fromUnixSeconds(1'791'000'000).timePoint(); }

TEST(ScreenshotCopy, DatesReadAsLongDayAndShortTimeInTheZoneGiven) {
  const std::string utc = ScreenshotCopy::dateText(demoMoment(), "UTC");
  // Looks for parts of the text, leaving the separator between day and time open.
  EXPECT_NE(utc.find("3 October 2026"), std::string::npos) << utc;
  EXPECT_NE(utc.find("04:00"), std::string::npos) << utc;
  EXPECT_EQ(utc.find(":00:00"), std::string::npos) << "no seconds: " << utc;
  const std::string tokyo = ScreenshotCopy::dateText(demoMoment(), "Asia/Tokyo");
  // Tokyo is nine hours ahead of UTC, so 04:00 becomes 13:00.
  EXPECT_NE(tokyo.find("13:00"), std::string::npos) << tokyo;
}

TEST(ScreenshotCopy, TextsCarryTheirValues) {
  // Built with the default zone, as the texts below are, so the comparison holds on a machine in
  // any zone.
  const std::string date = ScreenshotCopy::dateText(demoMoment());
  ASSERT_FALSE(date.empty());
  EXPECT_EQ(ScreenshotCopy::taken(demoMoment()), "Screenshot taken " + date);
  EXPECT_EQ(ScreenshotCopy::newest(60), "Showing the newest 60.");
  // Counted from 1, no grouping of digits.
  EXPECT_EQ(ScreenshotCopy::position(1, 3, demoMoment()), "1 of 3, " + date);
  EXPECT_EQ(ScreenshotCopy::position(1200, 1500, demoMoment()), "1200 of 1500, " + date);
}

}  // namespace
}  // namespace ombrel
