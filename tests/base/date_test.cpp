/*
 * Checks that Date counts seconds from the start of 2001 in UTC, prints milliseconds, and survives
 * a trip through a time point to within a microsecond.
 */
#include "base/date.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(Date, ReferenceEpochAndIsoText) {
  EXPECT_EQ(Date{0}.iso8601(), "2001-01-01T00:00:00.000Z");
  EXPECT_EQ(Date::fromUnixSeconds(0).iso8601(), "1970-01-01T00:00:00.000Z");
  // 0.9996 s rounds up into the next second rather than printing ".1000".
  EXPECT_EQ(Date{59.9996}.iso8601(), "2001-01-01T00:01:00.000Z");
  // Times before the reference count back into the previous year.
  EXPECT_EQ(Date{-0.25}.iso8601(), "2000-12-31T23:59:59.750Z");
}

TEST(Date, TimePointRoundTripIsCloseAndOrdered) {
  Date a{820000000.123};
  Date b = Date::fromTimePoint(a.timePoint());
  EXPECT_NEAR(a.secondsSinceReference, b.secondsSinceReference, 1e-6);
  EXPECT_LT(a, a.adding(1));
  EXPECT_DOUBLE_EQ(a.adding(5).secondsSince(a), 5);
}

}  // namespace
}  // namespace ombrel
