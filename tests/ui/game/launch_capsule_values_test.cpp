/*
 * Pins down how a launch's progress becomes the numbers and words of the capsule: its fill, step
 * number, count text, width and border. The progress() helper builds a LaunchProgress from bare
 * values, and the tests pass it to the LaunchCapsuleValues functions and compare the results. The
 * tests share nothing but the two constant step lists, so they can run in any order.
 */
#include "ui/game/launch_capsule_values.h"

#include <gtest/gtest.h>

#include <limits>

namespace ombrel {
namespace {

using Step = LaunchProgress::Step;
namespace V = LaunchCapsuleValues;

LaunchProgress progress(std::vector<Step> steps, Step current, std::optional<double> fraction,
                        bool waiting = false) {
  LaunchProgress made;
  made.steps = std::move(steps);
  made.current = std::move(current);
  made.fraction = fraction;
  made.waitingForWindow = waiting;
  return made;
}

const std::vector<Step> three{Step::installingEngine(), Step::preparingShaders(),
                              Step::startingGame()};
const std::vector<Step> two{Step::preparingShaders(), Step::startingGame()};

TEST(LaunchCapsuleValues, FillAndStepNumber) {
  struct Case {
    const char* name;
    LaunchProgress progress;
    double fill;
    int step;
  };
  // Fill is (steps before the current one + the part of it that is done) / number of steps, raised
  // to 0.06 when it falls lower. Second of three at 0.5 gives (1 + 0.5) / 3 = 0.5. While the
  // window is awaited the part counts as 0.5 whatever the fraction says, so the last of two gives
  // (1 + 0.5) / 2 = 0.75, not 0.55. With no steps the part stands alone and the step number is 0.
  const Case cases[] = {
      {"second of three, half done", progress(three, Step::preparingShaders(), 0.5), 0.5, 2},
      {"waiting for the window on the last of two",
       progress(two, Step::startingGame(), 0.1, true), 0.75, 2},
      {"last step done", progress(three, Step::startingGame(), 1.0), 1.0, 3},
      {"fraction above 1 counts as 1", progress(three, Step::startingGame(), 7.0), 1.0, 3},
      {"negative fraction counts as 0", progress(three, Step::preparingShaders(), -2.0),
       1.0 / 3, 2},
      {"first step, nothing done", progress(three, Step::installingEngine(), std::nullopt), 0.06,
       1},
      {"current not among the steps is the first",
       progress(two, Step::openingStore(Store::steam), 0.5), 0.25, 1},
      {"no steps: only the within part, at least 0.06", progress({}, Step::startingGame(), 0.02),
       0.06, 0},
      {"no steps while waiting", progress({}, Step::startingGame(), std::nullopt, true), 0.5, 0},
      {"a fraction that is not a number counts as 0",
       progress(two, Step::startingGame(), std::numeric_limits<double>::quiet_NaN()), 0.5, 2},
      {"an infinite fraction counts as 0",
       progress(two, Step::preparingShaders(), std::numeric_limits<double>::infinity()), 0.06,
       1},
  };
  for (const Case& c : cases) {
    // Several expected fills are thirds, which a double can't hold exactly, hence the tolerance.
    EXPECT_NEAR(V::fill(c.progress), c.fill, 1e-9) << c.name;
    EXPECT_EQ(V::stepNumber(c.progress), c.step) << c.name;
  }
}

TEST(LaunchCapsuleValues, CountTextAndAccessibilityValue) {
  const std::vector<Step> four{Step::installingEngine(), Step::preparingShaders(),
                               Step::openingStore(Store::steam), Step::startingGame()};
  const LaunchProgress third = progress(four, Step::openingStore(Store::steam), std::nullopt);
  EXPECT_EQ(V::countText(third), "3 of 4");
  EXPECT_EQ(V::accessibilityValue(third), "Step 3 of 4");
  // Without steps both texts must be empty, or the capsule would read "0 of 0".
  const LaunchProgress none = progress({}, Step::startingGame(), std::nullopt);
  EXPECT_EQ(V::countText(none), "");
  EXPECT_EQ(V::accessibilityValue(none), "");
}

TEST(LaunchCapsuleValues, ShownFillStartsFullOnlyInLiveUse) {
  // With none of the three flags set the capsule shows 1.0 although the launch is half done;
  // setting any one of them is enough to bring back the real fill, (1 + 0.5) / 3 = 0.5.
  const LaunchProgress half = progress(three, Step::preparingShaders(), 0.5);
  EXPECT_EQ(V::shownFill(half, false, false, false), 1.0);
  EXPECT_EQ(V::shownFill(half, true, false, false), 0.5);
  EXPECT_EQ(V::shownFill(half, false, true, false), 0.5);
  EXPECT_EQ(V::shownFill(half, false, false, true), 0.5);
}

TEST(LaunchCapsuleValues, WidthAndBorder) {
  EXPECT_EQ(V::width(true), 240);
  EXPECT_EQ(V::width(false), 264);
  EXPECT_EQ(V::border(false), (V::Border{0.16, 1}));
  EXPECT_EQ(V::border(true), (V::Border{0.55, 1.5}));
}

}  // namespace
}  // namespace ombrel
