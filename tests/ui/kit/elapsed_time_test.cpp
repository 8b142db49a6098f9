/*
 * Checks how ElapsedTime turns a span of seconds into clock text and where that span ends. The
 * table tests the static format alone; the later tests build the widget with a fixed end, or with
 * none and a scene time from the Environment.
 */
#include "ui/kit/elapsed_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"

namespace ombrel {
namespace {

struct FormatCase {
  double seconds;
  const char* text;
};

class ElapsedTimeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ElapsedTimeFormat, ReadsAsAClock) {
  EXPECT_EQ(ElapsedTime::format(GetParam().seconds), GetParam().text);
}

// Fractions are cut, not rounded: 3599.99 stays at 59:59. Hours appear from 3600 on and run past
// 24, and negative spans, NaN and minus infinity read 0:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElapsedTimeFormat,
    ::testing::Values(FormatCase{0, "0:00"}, FormatCase{42, "0:42"}, FormatCase{59.9, "0:59"},
                      FormatCase{61, "1:01"}, FormatCase{3599, "59:59"},
                      FormatCase{3599.99, "59:59"}, FormatCase{3600, "1:00:00"},
                      FormatCase{3849, "1:04:09"}, FormatCase{-5, "0:00"}, FormatCase{-0.5, "0:00"},
                      FormatCase{360000, "100:00:00"},
                      FormatCase{std::numeric_limits<double>::quiet_NaN(), "0:00"},
                      FormatCase{-std::numeric_limits<double>::infinity(), "0:00"}));

TEST(ElapsedTime, AFixedMomentShowsTheTimeUpToIt) {
  testing::qtApp();
  Date since = Date::fromUnixSeconds(1'800'000'000);
  ElapsedTime time(since, since.adding(3849.7));
  EXPECT_EQ(time.text(), "1:04:09");
  EXPECT_FALSE(time.isLive());
  time.setTimes(since, since.adding(12));
  EXPECT_EQ(time.text(), "0:12");
}

TEST(ElapsedTime, DrawsInTheMonoStepAtTheTertiaryLevelWithEvenDigits) {
  testing::qtApp();
  ElapsedTime time(Date::fromUnixSeconds(0), Date::fromUnixSeconds(5));
  EXPECT_EQ(time.style().font, TextStep::mono.font());
  EXPECT_EQ(time.style().level, TextLevel::tertiary);
  EXPECT_TRUE(time.style().monospacedDigits);
}

TEST(ElapsedTime, ALiveClockCountsFromTheStartToTheSceneTime) {
  testing::qtApp();
  QWidget root;
  Environment environment;
  Date now = Date::fromUnixSeconds(1'800'000'000);
  // Pins the scene time, so the live clock's text does not depend on when the test runs.
  environment.demoNow = now;
  Environment::provide(&root, environment);
  // No end makes it live; 125.2 seconds cut to 125 give 2:05.
  auto* time = new ElapsedTime(now.adding(-125.2), std::nullopt, &root);
  EXPECT_TRUE(time->isLive());
  EXPECT_EQ(time->text(), "2:05");
}

}  // namespace
}  // namespace ombrel
