/*
 * Checks a meter bar at two levels: first the static arithmetic that turns a fraction into a fill
 * width, then live widgets whose drawn width and opacity depend on the motion settings around
 * them. The widget tests build a root that carries an environment, parent a bar to it, give it a
 * 200 by 4 geometry and read back what would be drawn. Showing the root is what starts the
 * entrance, so expectations before and after that call differ. The last test renders several bars
 * to a picture and asserts only that it was saved.
 */
#include "ui/kit/meter_bar.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <limits>

#include "support/qt/qt_testing.h"
#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Infinity goes to 0 like NaN, not to 1 as a plain clamp would give; only finite values past the
// end, such as 1.5, become full.
TEST(MeterBarClamped, LimitsFiniteFractionsAndZeroesTheRest) {
  struct Case {
    double in;
    double out;
  };
  for (Case c : {Case{0.3, 0.3}, Case{-0.2, 0}, Case{1.5, 1}, Case{kNaN, 0}, Case{kInfinity, 0},
                 Case{-kInfinity, 0}}) {
    EXPECT_EQ(MeterBar::clamped(c.in), c.out) << c.in;
  }
}

TEST(MeterBarFillWidth, ShowsASmallValueAsADotAndNeverOverflows) {
  struct Case {
    const char* name;
    bool shown;
    double fraction;
    double width;
    double fill;
  };
  for (Case c : {
           Case{"zero shows the track only", true, 0, 200, 0},
           Case{"a small value is a round dot", true, 0.01, 200, 4},
           Case{"half", true, 0.5, 200, 100},
           Case{"past full is full", true, 1.5, 200, 200},
           Case{"NaN is empty", true, kNaN, 200, 0},
           Case{"not shown yet", false, 0.5, 200, 0},
           Case{"no room", true, 0.5, 0, 0},
           Case{"a bar narrower than its height", true, 0.5, 3, 3},
       }) {
    EXPECT_EQ(MeterBar::fillWidth(c.shown, c.fraction, c.width, 4), c.fill) << c.name;
  }
}

struct Rig {
  // The application comes before the first widget.
  bool app = (testing::qtApp(), true);
  QWidget root;
  explicit Rig(std::optional<bool> demoReduceMotion, bool reduceMotion = false) {
    testing::qtApp();
    Environment environment;
    environment.demoReduceMotion = demoReduceMotion;
    environment.systemReduceMotion = reduceMotion;
    Environment::provide(&root, environment);
  }
};

TEST(MeterBar, ADemoRenderIsFilledAtOnce) {
  // The optional holding false is not the same as an empty one: any value here marks a demo
  // render, which skips the entrance.
  Rig rig(false);
  auto* bar = new MeterBar(0.5, Brand::vineColor, 4, &rig.root);
  bar->setGeometry(0, 0, 200, 4);
  EXPECT_TRUE(bar->filled()) << "filled before it was ever shown";
  EXPECT_EQ(bar->drawnFillWidth(), 100);
  EXPECT_EQ(bar->drawnFillOpacity(), 1);
}

TEST(MeterBar, GrowsInWhenFirstShownAndFadesInUnderReduceMotion) {
  {
    Rig rig(std::nullopt);
    auto* bar = new MeterBar(0.5, Brand::creamColor, 4, &rig.root);
    bar->setGeometry(0, 0, 200, 4);
    EXPECT_FALSE(bar->filled());
    EXPECT_EQ(bar->drawnFillWidth(), 0) << "nothing before the entrance";
    rig.root.show();
    EXPECT_TRUE(bar->filled());
    EXPECT_EQ(bar->drawnFillOpacity(), 1);
  }
  {
    Rig rig(std::nullopt, true);
    auto* bar = new MeterBar(0.5, Brand::creamColor, 4, &rig.root);
    bar->setGeometry(0, 0, 200, 4);
    // The fade carries the entrance here: full width of 0.5 × 200 from the start, but opacity 0
    // until shown.
    EXPECT_EQ(bar->drawnFillWidth(), 100) << "under Reduce Motion the width never grows";
    EXPECT_EQ(bar->drawnFillOpacity(), 0);
  }
}

TEST(MeterBar, LaterValuesSlideWithoutReplayingTheEntrance) {
  Rig rig(std::nullopt, true);
  auto* bar = new MeterBar(0.2, Brand::creamColor, 4, &rig.root);
  bar->setGeometry(0, 0, 200, 4);
  rig.root.show();
  bar->setFraction(0.75);
  EXPECT_EQ(bar->fraction(), 0.75);
  EXPECT_EQ(bar->drawnFillWidth(), 150);
  // A bad value arriving later empties the bar instead of keeping the previous 0.75.
  bar->setFraction(kNaN);
  EXPECT_EQ(bar->fraction(), 0);
  EXPECT_EQ(bar->drawnFillWidth(), 0);
}

TEST(MeterBar, IsAsHighAsAsked) {
  testing::qtApp();
  MeterBar thin(0.3);
  EXPECT_EQ(thin.height(), 4);
  MeterBar thick(0.3, Brand::garnetLitColor, 8);
  EXPECT_EQ(thick.height(), 8);
  EXPECT_EQ(thick.tint(), Brand::garnetLitColor);
  EXPECT_TRUE(isDecorative(&thin)) << "the meter's number is said by the text beside it";
}

TEST(MeterBar, PictureOfSeveralValues) {
  Rig rig(false);
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::raisedColor));
  rig.root.setPalette(palette);
  rig.root.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&rig.root);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  // Covers empty, the minimum dot, partial and overfull; 0.8 and 1.5 take the second tint.
  for (double fraction : {0.0, 0.01, 0.35, 0.8, 1.5}) {
    layout->addWidget(
        new MeterBar(fraction, fraction > 0.5 ? Brand::vineColor : Brand::creamColor));
  }
  layout->addWidget(new MeterBar(0.6, Brand::garnetLitColor, 8));
  rig.root.resize(240, layout->sizeHint().height());
  rig.root.show();
  EXPECT_TRUE(testing::savePicture(rig.root, "meter_bars"));
}

}  // namespace
}  // namespace ombrel
