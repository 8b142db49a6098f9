/*
 * Pins the values of the design tokens, from type, colour and spacing to motion and depth, and
 * their conversion to Qt fonts and colours. Most tests hold a table of expected values and walk it
 * beside the tokens, so changing a token means changing its row here too. Small rules are tested
 * with the values: what high contrast, reduced motion or a compact window alters. The adapter
 * tests at the end need the fonts installed, because they check which family Qt really matched.
 */
#include "ui/kit/tokens.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QFontInfo>
#include <string>
#include <unordered_set>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

using W = FontWeight;
using D = FontDesign;

struct StepCase {
  TextStep step;
  double size;
  FontWeight weight;
  FontDesign design;
};

TEST(TextStepTest, EveryStepHasTheSizeWeightAndDesignOfTheScale) {
  const StepCase cases[] = {
      {TextStep::display, 60, W::bold, D::serif},
      {TextStep::displayCompact, 48, W::bold, D::serif},
      {TextStep::title1, 34, W::semibold, D::serif},
      {TextStep::title2, 22, W::semibold, D::serif},
      {TextStep::dialogTitle, 17, W::semibold, D::serif},
      {TextStep::headline, 15, W::semibold, D::serif},
      {TextStep::body, 14, W::regular, D::standard},
      {TextStep::bodyDense, 13, W::regular, D::standard},
      {TextStep::callout, 12.5, W::medium, D::standard},
      {TextStep::caption, 11.5, W::regular, D::standard},
      {TextStep::mono, 11.5, W::regular, D::monospaced},
      {TextStep::statValue, 30, W::bold, D::serif},
  };
  auto all = TextStep::allCases();
  // Stops the test on a mismatch, which keeps cases[i] in range below and makes a step added
  // without a row fail.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    // Listed in declaration order.
    EXPECT_EQ(all[i], cases[i].step);
    EXPECT_EQ(cases[i].step.size(), cases[i].size);
    EXPECT_EQ(cases[i].step.weight(), cases[i].weight);
    EXPECT_EQ(cases[i].step.design(), cases[i].design);
    // font() has to be built from the same three values the step reports one by one.
    EXPECT_EQ(cases[i].step.font(), (FontToken{cases[i].size, cases[i].weight, cases[i].design}));
  }
}

// Passing a weight replaces the step's own and leaves size and design alone: mono at semibold is
// still 11.5 and monospaced.
TEST(TextStepTest, AGivenWeightNeverChangesTheDesign) {
  EXPECT_EQ(TextStep::mono.font(W::semibold), (FontToken{11.5, W::semibold, D::monospaced}));
  EXPECT_EQ(TextStep::title1.font(W::regular), (FontToken{34, W::regular, D::serif}));
  EXPECT_EQ(CouchStep::title.font(W::bold), (FontToken{34, W::bold, D::serif}));
}

// A set resolves equal hashes with ==, so the count of 12 shows that the steps differ as keys, not
// that their hashes are all different.
TEST(TextStepTest, StepsAreDistinctWhenHashed) {
  std::unordered_set<TextStep> steps;
  for (TextStep step : TextStep::allCases()) steps.insert(step);
  EXPECT_EQ(steps.size(), 12u);
}

TEST(TypeTokensTest, CouchStepsIconSizesAndFixedFontsMatchTheScale) {
  const std::pair<CouchStep, FontToken> couch[] = {
      {CouchStep::body, {17, W::regular, D::standard}},
      {CouchStep::row, {22, W::semibold, D::standard}},
      {CouchStep::title, {34, W::semibold, D::serif}},
      {CouchStep::display, {48, W::bold, D::serif}},
  };
  ASSERT_EQ(CouchStep::allCases().size(), std::size(couch));
  for (std::size_t i = 0; i < std::size(couch); ++i) {
    EXPECT_EQ(CouchStep::allCases()[i], couch[i].first);
    EXPECT_EQ(couch[i].first.font(), couch[i].second);
  }

  // Icon fonts are medium and standard in design unless a weight is passed, as the bar case below
  // does.
  const std::pair<IconSize, double> icons[] = {
      {IconSize::small, 10}, {IconSize::bar, 13}, {IconSize::button, 15}, {IconSize::mark, 18}};
  for (const auto& [icon, size] : icons) {
    EXPECT_EQ(icon.size(), size);
    EXPECT_EQ(icon.font(), (FontToken{size, W::medium, D::standard}));
  }
  EXPECT_EQ(IconSize::bar.font(W::bold).weight, W::bold);

  EXPECT_EQ(Font::pageTitle, (FontToken{34, W::semibold, D::serif}));
  EXPECT_EQ(Font::cardTitle, (FontToken{15, W::semibold, D::serif}));
  EXPECT_EQ(Font::bodyText, (FontToken{14, W::regular, D::standard}));
  EXPECT_EQ(Font::detailText, (FontToken{12.5, W::medium, D::standard}));
  // The fixed code font is 11, apart from the mono step at 11.5.
  EXPECT_EQ(Font::code, (FontToken{11, W::regular, D::monospaced}));
}

struct LevelCase {
  TextLevel level;
  BrandColor normal;
  BrandColor high;
};

// The high contrast colour of tertiary is stone, the colour of secondary, and that of disabled is
// ash, the normal colour of tertiary. Primary and secondary stay as they are.
TEST(TextLevelTest, InHighContrastTheTwoLowestLevelsMoveUpOneStep) {
  const LevelCase cases[] = {
      {TextLevel::primary, Brand::creamColor, Brand::creamColor},
      {TextLevel::secondary, Brand::stoneColor, Brand::stoneColor},
      {TextLevel::tertiary, BrandColor::fromHex(0x948B83), BrandColor::fromHex(0xA39A90)},
      // Full opacity ash in high contrast, not cream at 0.45.
      {TextLevel::disabled, BrandColor::fromHex(0xEFE8DC, 0.45), BrandColor::fromHex(0x948B83)},
  };
  ASSERT_EQ(TextLevel::allCases().size(), std::size(cases));
  for (const LevelCase& c : cases) {
    // The level's number is added to a failure message, since the loop would otherwise not show
    // which row failed.
    SCOPED_TRACE(static_cast<int>(c.level.value));
    EXPECT_EQ(c.level.color(false), c.normal);
    EXPECT_EQ(c.level.color(true), c.high);
  }
  EXPECT_EQ(TextLevel::tertiaryColor(false), Color::ash);
  EXPECT_EQ(TextLevel::tertiaryColor(true), Brand::stoneColor);
  EXPECT_EQ(TextLevel::secondaryColor, Brand::stoneColor);
}

TEST(PaletteTest, ColoursHairlinesAndReadableTints) {
  EXPECT_EQ(Color::ash, BrandColor::fromHex(0x948B83));
  EXPECT_EQ(Color::danger, BrandColor::fromHex(0xE25B73));
  EXPECT_EQ(Color::foil, BrandColor::fromHex(0xC9A86A));

  struct HairlineCase {
    bool strong, highContrast;
    double opacity;
  };
  // High contrast overrides strong: both kinds of line go to 0.25, while in normal contrast they
  // are 0.09 and 0.14.
  for (HairlineCase c : {HairlineCase{false, false, 0.09}, HairlineCase{true, false, 0.14},
                         HairlineCase{false, true, 0.25}, HairlineCase{true, true, 0.25}}) {
    // A hairline is cream at a low opacity, so it is compared by cream's hex with the opacity
    // replaced.
    EXPECT_EQ(Color::hairline(c.strong, c.highContrast),
              BrandColor::fromHex(Brand::creamColor.hex, c.opacity));
  }

  // Three tints are swapped for a colour meant for text, and the others must come back as they
  // were.
  const std::pair<BrandColor, BrandColor> readable[] = {
      {Brand::garnetLitColor, Color::danger},
      {Brand::garnetColor, Color::danger},
      {Brand::smokeColor, Color::ash},
      {Brand::creamColor, Brand::creamColor},
      {Color::foil, Color::foil},
      {Brand::vineColor, Brand::vineColor},
  };
  for (const auto& [tint, text] : readable) EXPECT_EQ(Color::readable(tint), text);
  // Compared by value: the same hex at another opacity is another colour.
  EXPECT_EQ(Color::readable(BrandColor::fromHex(0x9F1D35, 0.5)),
            BrandColor::fromHex(0x9F1D35, 0.5));
}

TEST(LayoutTokensTest, SpacingRadiiAndCompactWindows) {
  const double spaces[] = {Space::xxs, Space::xs, Space::s,   Space::m,
                           Space::l,   Space::xl, Space::xxl, Space::xxxl};
  const double expected[] = {4, 8, 12, 16, 24, 32, 40, 56};
  for (std::size_t i = 0; i < std::size(spaces); ++i) EXPECT_EQ(spaces[i], expected[i]);
  // A compact window brings the first inset down from 56 to 40 and leaves the second at 40.
  EXPECT_EQ(Space::pageInsets(true), (Space::Insets{40, 40}));
  EXPECT_EQ(Space::pageInsets(false), (Space::Insets{56, 40}));

  struct CompactCase {
    double width, height;
    bool compact;
  };
  // Both limits are exclusive and either side is enough: 1180 by 760 is not compact, but 1179.5
  // wide or 759.9 high is.
  for (CompactCase c : {CompactCase{1180, 760, false}, CompactCase{1179.5, 760, true},
                        CompactCase{1180, 759.9, true}, CompactCase{1600, 1000, false}}) {
    EXPECT_EQ(Space::isCompact(c.width, c.height), c.compact) << c.width << "x" << c.height;
  }

  EXPECT_EQ(Radius::s, 8);
  EXPECT_EQ(Radius::m, 10);
  EXPECT_EQ(Radius::l, 14);
  EXPECT_EQ(Radius::xl, 16);
  EXPECT_EQ(Radius::capsule, 999);
  // The inner radius is the outer one less the inset, but at least 2: 10 - 9 = 1 becomes 2, 16 - 4
  // stays 12, and 8 - 20 = -12 becomes 2.
  EXPECT_EQ(Radius::inner(10, 9), 2);
  EXPECT_EQ(Radius::inner(16, 4), 12);
  EXPECT_EQ(Radius::inner(8, 20), 2);
}

TEST(MotionTest, NamedAnimationsHaveTheirDurations) {
  const std::pair<Motion::Animation, double> cases[] = {
      {Motion::press, 0.12},    {Motion::hover, 0.22},   {Motion::select, 0.32},
      {Motion::standard, 0.25}, {Motion::smooth, 0.4},   {Motion::layout, 0.45},
      {Motion::fill, 0.45},     {Motion::morph, 0.45},   {Motion::appear, 0.5},
      {Motion::crossfade, 0.6}, {Motion::ambience, 0.6}, {Motion::glow, 0.32},
      {Motion::slow, 1.0},      {Motion::breathe, 1.4},
  };
  for (const auto& [animation, duration] : cases) {
    EXPECT_DOUBLE_EQ(animation.duration, duration);
    // Only the last row, index 13, may breathe. The row is recognised by its address, so the loop
    // has to bind by reference, and breathe has to stay at that index when rows are added.
    EXPECT_EQ(animation.breathes, &animation == &cases[13].first);
  }
  EXPECT_DOUBLE_EQ(Motion::stagger, 0.04);
  EXPECT_EQ(Motion::staggerCap, 12);
  // 0.98 equals twelve stagger steps of 0.04, which make 0.48, plus the 0.5 of appear.
  EXPECT_DOUBLE_EQ(Motion::revealTotal, 0.98);
  EXPECT_DOUBLE_EQ(Motion::previewDelay, 0.3);
  EXPECT_DOUBLE_EQ(Motion::previewGrace, 0.2);
}

TEST(MotionTest, AnimationChoiceUnderReduceMotion) {
  struct Case {
    bool quick, reduceMotion, force;
    std::optional<Motion::Animation> result;
  };
  // quick chooses between standard and smooth. Reduced motion then removes the animation
  // altogether, giving nullopt, unless force is set, which brings back the same choice.
  const Case cases[] = {
      {true, false, false, Motion::standard}, {false, false, false, Motion::smooth},
      {true, true, false, std::nullopt},      {false, true, false, std::nullopt},
      {true, true, true, Motion::standard},   {false, true, true, Motion::smooth},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Motion::animation(c.quick, c.reduceMotion, c.force), c.result)
        << c.quick << c.reduceMotion << c.force;
  }
}

// A loop runs for just one of the four combinations, the one where both flags are false.
TEST(MotionTest, LoopsRunOnlyWithoutReduceMotionAndWithoutPlay) {
  EXPECT_TRUE(Motion::runs(false, false));
  EXPECT_FALSE(Motion::runs(false, true));
  EXPECT_FALSE(Motion::runs(true, false));
  EXPECT_FALSE(Motion::runs(true, true));
}

TEST(MotionTest, TheCurveStartsFastAndSettles) {
  QEasingCurve curve = motionEasing();
  EXPECT_EQ(curve.type(), QEasingCurve::BezierSpline);
  EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-9);
  EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-9);
  // Nearly there at half time.
  EXPECT_NEAR(curve.valueForProgress(0.5), 0.972, 0.01);
  // Motion::progress and the Qt curve have to give the same value, so code that steps an animation
  // by hand matches one driven by QEasingCurve.
  EXPECT_NEAR(Motion::progress(0.5), curve.valueForProgress(0.5), 1e-9);
  EXPECT_GT(Motion::progress(0.1), 0.3);
  // Progress outside 0 to 1 is held at the ends, so -1 gives 0 and 2 gives 1.
  EXPECT_EQ(Motion::progress(-1), 0);
  EXPECT_EQ(Motion::progress(2), 1);
}

TEST(DepthTokensTest, LiftShadowsGlowsAndGlass) {
  EXPECT_EQ(Lift::hover, 4);
  EXPECT_EQ(Lift::selected, 8);
  EXPECT_EQ(Lift::pressScale, 0.98);
  EXPECT_EQ(Lift::pressDim, 0.85);
  EXPECT_EQ(Lift::pressedDim, 0.8);
  EXPECT_EQ(Lift::arrivalScale, 1.03);
  EXPECT_EQ(Lift::slide, 24);

  // Flat has no shadow at all, expressed as nullopt instead of a spec filled with zeros.
  EXPECT_EQ(Elevation::flat.shadow(), std::nullopt);
  EXPECT_EQ(Elevation::cover.shadow(), (ShadowSpec{10, 22, -14, 0.9}));
  EXPECT_EQ(Elevation::panel.shadow(), (ShadowSpec{22, 44, -26, 0.9}));
  EXPECT_EQ(Glow::cover, (ShadowSpec{26, 46, -16, 0.75}));
  EXPECT_EQ(Glow::button, (ShadowSpec{14, 34, -14, 0.85}));
  // Unequal values may share a hash in general, so this holds for the chosen pair and is no
  // promise for others.
  EXPECT_NE(std::hash<ShadowSpec>()(Glow::cover), std::hash<ShadowSpec>()(Glow::button));
  // The fields hash in order, so swapped values hash apart.
  EXPECT_NE(std::hash<ShadowSpec>()(ShadowSpec{1, 2, 0, 1}),
            std::hash<ShadowSpec>()(ShadowSpec{2, 1, 0, 1}));

  EXPECT_EQ(Glass::fillOpacity, 0.85);
  EXPECT_EQ(Glass::solidOpacity, 0.96);
  EXPECT_EQ(Glass::strokeOpacity, 0.11);
  EXPECT_EQ(Glass::highlightOpacity, 0.06);
}

TEST(QtAdapterTest, FontsAreSetByFamilyAndWholePixels) {
  testing::qtApp();
  struct Case {
    FontToken token;
    const char* family;
    int pixels;
    int weight;
  };
  // Half sizes are cut down, not rounded to nearest: 12.5 gives 12 and 11.5 gives 11. The weights
  // are Qt's own, so semibold is expected as DemiBold.
  const Case cases[] = {
      {TextStep::body.font(), "Inter", 14, QFont::Normal},
      {TextStep::callout.font(), "Inter", 12, QFont::Medium},
      {TextStep::caption.font(), "Inter", 11, QFont::Normal},
      {TextStep::mono.font(), "Noto Sans Mono", 11, QFont::Normal},
      {TextStep::headline.font(), "Noto Serif", 15, QFont::DemiBold},
      {TextStep::display.font(), "Noto Serif", 60, QFont::Bold},
      {FontToken::from(Brand::smallFont), "Inter", 12, QFont::Normal},
      {FontToken::from(Brand::headlineFont), "Noto Serif", 22, QFont::DemiBold},
  };
  for (const Case& c : cases) {
    QFont font = qFont(c.token);
    EXPECT_EQ(font.family().toStdString(), c.family);
    EXPECT_EQ(font.pixelSize(), c.pixels) << c.token.size;
    EXPECT_EQ(font.weight(), c.weight);
    // The installed font answers, not a fallback.
    EXPECT_EQ(QFontInfo(font).family().toStdString(), c.family);
  }
  // The two rounded steps stay apart from the brand sizes beside them.
  EXPECT_NE(qFont(TextStep::caption.font()).pixelSize(), qFont(Brand::smallFont).pixelSize());
  // Rounding up would give 13 for callout, the same as bodyDense, and 12 for caption, the same as
  // the brand's small font.
  EXPECT_NE(qFont(TextStep::callout.font()).pixelSize(),
            qFont(TextStep::bodyDense.font()).pixelSize());
}

TEST(QtAdapterTest, ColoursKeepTheirOpacity) {
  QColor cream = qColor(Brand::creamColor);
  EXPECT_EQ(cream, QColor(0xEF, 0xE8, 0xDC));
  QColor faint = qColor(Brand::creamColor, 0.16);
  // rgb() leaves the alpha out, so this compares the colour alone and the next line checks the
  // opacity.
  EXPECT_EQ(faint.rgb(), cream.rgb());
  EXPECT_NEAR(faint.alphaF(), 0.16, 0.005);
  // The second argument multiplies the colour's own opacity: 0.45 × 0.5 = 0.225.
  EXPECT_NEAR(qColor(TextLevel::disabled.color(false), 0.5).alphaF(), 0.225, 0.005);
}

}  // namespace
}  // namespace ombrel
