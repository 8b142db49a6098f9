// The start's display check on an X server that takes the connection and never answers it:
// Xlib would wait for good, the check gives up at its bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/display_probe.h"
#include "support/silent_display.h"

namespace ombrel {
namespace {

using Clock = std::chrono::steady_clock;

TEST(DisplayCheckTest, AServerThatNeverAnswersCountsAsNoneAtTheBound) {
  const testing::SilentDisplay silent;
  const std::string& display = silent.display();
  ASSERT_FALSE(display.empty());
  const Clock::time_point asked = Clock::now();
  EXPECT_FALSE(DisplayProbe::opensWithin(display, std::chrono::milliseconds(500)));
  // Given up at its own bound, with room for a loaded machine; Xlib alone never returns.
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(10));
  DisplayProbe::letGo();
}

}  // namespace
}  // namespace ombrel
