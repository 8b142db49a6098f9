/*
 * Pins the numbers behind the kit's looks: text on glass, shadows, focus rings, reveals, presses,
 * pulses and rolling text. Many cases hand an Environment built on the spot to a function and
 * compare the result. Others build small widget trees, in which an environment provided at the
 * root reaches the widgets below it. Shadows are judged by reading pixels from an image, and
 * animated parts are moved by seeking their progress instead of waiting.
 */
#include "ui/kit/modifiers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "support/qt/qt_testing.h"
#include "ui/kit/focus_ring_overlay.h"
#include "ui/kit/glass_panel.h"
#include "ui/kit/motion_value.h"

namespace ombrel {
namespace {

// Widgets need a running Qt application, so it is brought up before each test body.
class ModifiersTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

Environment contrastEnvironment() {
  Environment environment;
  environment.systemHighContrast = true;
  return environment;
}

TEST_F(ModifiersTest, TertiaryTextReadsAsSecondaryOnlyOnTranslucentGlass) {
  Environment solid;
  solid.systemReduceTransparency = true;
  Environment translucent;
  // glassContent turns an environment into the one seen by what lies on the glass. Solid glass
  // leaves the tertiary colour alone; translucent glass swaps in the lighter one.
  EXPECT_EQ(textLevelColor(TextLevel::tertiary, glassContent(solid)), QColor(0x94, 0x8B, 0x83));
  EXPECT_EQ(textLevelColor(TextLevel::tertiary, glassContent(translucent)),
            QColor(0xA3, 0x9A, 0x90));
  // Other levels keep their colour on glass.
  Environment onGlass;
  onGlass.onGlass = true;
  for (TextLevel level : {TextLevel::primary, TextLevel::secondary, TextLevel::disabled}) {
    EXPECT_EQ(effectiveTextLevel(level, true), level);
    EXPECT_EQ(textLevelColor(level, onGlass), qColor(level.color(false)));
  }
}

TEST_F(ModifiersTest, ShadowsCastFromTheShapeShrunkByANegativeSpreadOnly) {
  KitShape shape = KitShape::rounded(QRectF(0, 0, 200, 100), 10);
  SoftShadowGeometry cover = softShadowGeometry(shape, *Elevation::cover.shadow());
  // The caster is pulled in by 14 on each side: 200 - 28 = 172 wide and 100 - 28 = 72 high.
  EXPECT_EQ(cover.caster.rect, QRectF(14, 14, 172, 72));
  EXPECT_EQ(cover.radius, 11);
  // 22 is twice the radius of 11, and 14 is the same inset as above.
  EXPECT_EQ(cover.margin, 22 + 10 + 14);
  SoftShadowGeometry positive = softShadowGeometry(shape, ShadowSpec{0, 10, 10, 1});
  // A positive spread does not grow the caster: it stays equal to the shape.
  EXPECT_EQ(positive.caster, shape);
  EXPECT_EQ(positive.margin, 20);
}

TEST_F(ModifiersTest, TheOutsideOfAShapeCoversTheMarginAndNothingWithin) {
  KitShape shape = KitShape::rounded(QRectF(20, 20, 100, 60), 10);
  // The shape covers x 20 to 120 and y 20 to 80, and the margin adds 30 around that. So (70, 105)
  // is outside, 25 below the bottom edge. The corner's arc has its centre at (30, 30) and radius
  // 10; (20.5, 20.5) is about 13.4 away from it and so counts as outside.
  QPainterPath outside = outsidePath(shape, 30);
  EXPECT_FALSE(outside.contains(QPointF(70, 50)));
  EXPECT_FALSE(outside.contains(QPointF(25, 50)));
  EXPECT_TRUE(outside.contains(QPointF(10, 50)));
  EXPECT_TRUE(outside.contains(QPointF(70, 105)));
  // The corner's cut-off lies outside the rounded shape.
  EXPECT_TRUE(outside.contains(QPointF(20.5, 20.5)));
}

TEST_F(ModifiersTest, ASoftShadowNeverDarkensTheInsideOfItsShape) {
  QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  KitShape shape = KitShape::rounded(QRectF(40, 40, 160, 100), 10);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&image);
    paintElevation(painter, Elevation::panel, shape);
  }
  // The shape spans x 40 to 200 and y 40 to 140. (45, 135) and (195, 135) lie just within the
  // rounded bottom corners, about 7 from the arc's centre where the radius is 10, and (120, 139)
  // is in the last row. An exact match with white means no shadow at all reached them.
  for (QPoint inside : {QPoint(120, 90), QPoint(45, 135), QPoint(195, 135), QPoint(120, 139)}) {
    EXPECT_EQ(image.pixelColor(inside), QColor(Qt::white)) << inside.x() << "," << inside.y();
  }
  // Below the shape the shadow shows.
  EXPECT_LT(image.pixelColor(120, 150).lightness(), 200);

  QImage flat(240, 200, QImage::Format_ARGB32_Premultiplied);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    paintElevation(painter, Elevation::flat, shape);
  }
  // The same pixel that is dark under the panel elevation stays untouched, as a flat shape casts
  // nothing.
  EXPECT_EQ(flat.pixelColor(120, 150), QColor(Qt::white));
}

TEST_F(ModifiersTest, GlassIsSolidWithoutHighlightInHighContrast) {
  GlassLook contrast = glassLook(contrastEnvironment());
  EXPECT_TRUE(contrast.solid);
  // rgb() leaves the alpha out, so colour and opacity are checked apart, the opacity with room for
  // rounding.
  EXPECT_EQ(contrast.fill.rgb(), QColor(0x1F, 0x18, 0x1A).rgb());
  EXPECT_NEAR(contrast.fill.alphaF(), 0.96, 0.005);
  EXPECT_NEAR(contrast.rim.alphaF(), 0.25, 0.005);
  EXPECT_FALSE(contrast.highlight.has_value());
  EXPECT_FALSE(glassContent(contrastEnvironment()).onGlass);

  GlassLook translucent = glassLook(Environment{});
  EXPECT_FALSE(translucent.solid);
  EXPECT_EQ(translucent.fill.rgb(), QColor(0x0D, 0x0A, 0x0B).rgb());
  EXPECT_NEAR(translucent.fill.alphaF(), 0.85, 0.005);
  EXPECT_NEAR(translucent.rim.alphaF(), 0.11, 0.005);
  ASSERT_TRUE(translucent.highlight.has_value());
  EXPECT_NEAR(translucent.highlight->alphaF(), 0.06, 0.005);
  EXPECT_TRUE(glassContent(Environment{}).onGlass);
}

TEST_F(ModifiersTest, AGlassPanelTellsItsContentWhetherItIsOnGlass) {
  QWidget root;
  auto* panel = new GlassPanel(Radius::l, &root);
  auto* label = new QWidget(panel);
  EXPECT_TRUE(Environment::of(label).onGlass);
  // Provided after the tree was built and two levels above the label. The panel must answer for
  // its content from the environment it has now, not from the one at its making.
  Environment::provide(&root, contrastEnvironment());
  EXPECT_FALSE(Environment::of(label).onGlass);
  // The label is off glass here, yet gets the lighter tertiary colour: high contrast lifts it,
  // where the merely solid glass of the first test does not.
  EXPECT_EQ(textLevelColor(TextLevel::tertiary, Environment::of(label)), QColor(0xA3, 0x9A, 0x90));
}

TEST_F(ModifiersTest, TintGlowsNeedAColourAndNeverShowInHighContrast) {
  Environment art;
  art.artTint = Brand::vineColor;
  // The glow's own colour goes before the art's tint, which only fills in when none is given. With
  // neither there is no glow, and high contrast refuses it even with both.
  EXPECT_EQ(tintGlowColor(true, std::nullopt, art), qColor(Brand::vineColor));
  EXPECT_EQ(tintGlowColor(true, Color::foil, art), qColor(Color::foil));
  EXPECT_EQ(tintGlowColor(false, Color::foil, art), std::nullopt);
  EXPECT_EQ(tintGlowColor(true, std::nullopt, Environment{}), std::nullopt);
  Environment contrast = contrastEnvironment();
  contrast.artTint = Brand::vineColor;
  EXPECT_EQ(tintGlowColor(true, Color::foil, contrast), std::nullopt);
}

TEST_F(ModifiersTest, FocusRingsSitFourPointsOutsideWithTheirCornerFollowing) {
  KitShape button = KitShape::rounded(QRectF(10, 10, 100, 44), 10);
  KitShape ring = focusRingShape(button);
  EXPECT_EQ(ring.rect, QRectF(6, 6, 108, 52));
  // The corner grows by 3 although the ring sits 4 outside: 10 becomes 13, and 3 becomes 6. A
  // capsule instead follows its new height, 38 / 2 = 19.
  EXPECT_EQ(ring.radius, 13);
  KitShape text = focusRingShape(KitShape::rounded(QRectF(0, 0, 60, 28), 3));
  EXPECT_EQ(text.radius, 6);
  KitShape circle = focusRingShape(KitShape::circle(QRectF(0, 0, 28, 28)));
  EXPECT_EQ(circle.kind, KitShape::Kind::circle);
  EXPECT_EQ(circle.rect, QRectF(-4, -4, 36, 36));
  KitShape capsule = focusRingShape(KitShape::capsule(QRectF(0, 0, 80, 30)));
  EXPECT_EQ(capsule.rect, QRectF(-4, -4, 88, 38));
  EXPECT_EQ(capsule.cornerRadius(), 19);
}

TEST_F(ModifiersTest, TheWindowOverlayDrawsRingsWhereTheirSourcesAre) {
  QWidget window;
  window.resize(300, 200);
  auto* holder = new QWidget(&window);
  holder->setGeometry(50, 40, 200, 100);
  auto* source = new QWidget(holder);
  source->setGeometry(10, 20, 80, 30);
  window.show();

  FocusRingOverlay* overlay = FocusRingOverlay::of(source);
  ASSERT_NE(overlay, nullptr);
  // One overlay serves the whole window, whichever widget inside it asks.
  EXPECT_EQ(FocusRingOverlay::of(holder), overlay);
  EXPECT_EQ(overlay->parentWidget(), &window);
  // The overlay covers the widgets it draws over, so the mouse has to pass through to them.
  EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
  overlay->showRing(source, KitShape::rounded(QRectF(0, 0, 80, 30), 10));
  std::optional<KitShape> ring = overlay->ringOf(source);
  ASSERT_TRUE(ring.has_value());
  // The ring is given in the source's coordinates and comes back in the window's: 50 + 10 - 4 = 56
  // across, 40 + 20 - 4 = 56 down.
  EXPECT_EQ(ring->rect, QRectF(56, 56, 88, 38));

  source->hide();
  EXPECT_EQ(overlay->ringOf(source), std::nullopt);
  source->show();
  // Deleting the source has to drop its entry, or the overlay would keep a ring for a widget that
  // is gone.
  delete source;
  EXPECT_EQ(overlay->ringCount(), 0u);
}

TEST_F(ModifiersTest, RevealsStaggerByIndexUpToTheCap) {
  struct Case {
    int index;
    bool reduceMotion;
    double delay;
  };
  // Each index adds 0.04 s up to index 12, so 3 gives 0.12 and 30 stays at 0.48. A negative index
  // counts as 0, and reduce motion removes the stagger.
  for (Case c : {Case{0, false, 0}, Case{3, false, 0.12}, Case{12, false, 0.48},
                 Case{30, false, 0.48}, Case{-3, false, 0}, Case{30, true, 0}}) {
    EXPECT_NEAR(Reveal::delay(c.index, c.reduceMotion), c.delay, 1e-9) << c.index;
  }
  EXPECT_EQ(Reveal::animation(false), Motion::appear);
  EXPECT_EQ(Reveal::animation(true), Motion::standard);
  EXPECT_EQ(Reveal::rise(false), 8);
  EXPECT_EQ(Reveal::rise(true), 0);

  Environment demo;
  // Set to false, not left unset: having a value at all marks a demo scene, where nothing is
  // revealed by animation.
  demo.demoReduceMotion = false;
  EXPECT_TRUE(Reveal::animates(true, Environment{}));
  EXPECT_FALSE(Reveal::animates(false, Environment{}));
  EXPECT_FALSE(Reveal::animates(true, demo));
}

TEST_F(ModifiersTest, ARevealedItemFadesAndRisesOnceWhenShown) {
  QWidget root;
  auto* item = new QWidget(&root);
  // Owned by the item it reveals.
  auto& reveal = *new RevealState(item, 2);
  EXPECT_EQ(reveal.opacity(), 0);
  EXPECT_EQ(reveal.offset(), 8);
  root.show();
  EXPECT_TRUE(reveal.shown());
  // Index 2 waits 2 × 0.04 = 0.08 s, so this is the last moment before the fade begins.
  reveal.progress().seek(0.08);
  EXPECT_EQ(reveal.opacity(), 0);
  reveal.progress().seek(2);
  EXPECT_EQ(reveal.opacity(), 1);
  EXPECT_EQ(reveal.offset(), 0);
  // Coming on screen again changes nothing.
  root.hide();
  root.show();
  EXPECT_EQ(reveal.opacity(), 1);
  EXPECT_FALSE(reveal.progress().animating());

  QWidget demoRoot;
  Environment demo;
  demo.demoReduceMotion = true;
  Environment::provide(&demoRoot, demo);
  auto* demoItem = new QWidget(&demoRoot);
  auto& atOnce = *new RevealState(demoItem, 5);
  EXPECT_EQ(atOnce.opacity(), 1);
  EXPECT_EQ(atOnce.offset(), 0);
  // This item is never shown itself; with revealing switched off it is fully visible from the
  // start.
  auto* offItem = new QWidget(&root);
  auto& off = *new RevealState(offItem, 0, false);
  EXPECT_EQ(off.opacity(), 1);
}

TEST_F(ModifiersTest, PressesShrinkAndDimButOnlyDimUnderReduceMotion) {
  EXPECT_EQ(pressLook(true, pressDefaultScale, pressDefaultDim, false), (PressLook{0.98, 0.85}));
  EXPECT_EQ(pressLook(true, 0.94, 0.85, true), (PressLook{1, 0.85}));
  EXPECT_EQ(pressLook(false, 0.94, 0.85, false), (PressLook{1, 1}));
  // The press can be partial: at 0.5 the scale is 1 - 0.1 × 0.5 = 0.95 and the opacity 1 - 0.2 ×
  // 0.5 = 0.9.
  PressLook half = pressLook(0.5, 0.9, 0.8, false);
  EXPECT_NEAR(half.scale, 0.95, 1e-9);
  EXPECT_NEAR(half.opacity, 0.9, 1e-9);
}

TEST_F(ModifiersTest, CoversRiseForHoverAndHigherForSelection) {
  EXPECT_EQ(coverLift(false, false), 0);
  EXPECT_EQ(coverLift(true, false), 4);
  EXPECT_EQ(coverLift(false, true), 8);
  // Selection wins over hover; the two lifts do not add up to 12.
  EXPECT_EQ(coverLift(true, true), 8);
}

TEST_F(ModifiersTest, PulsesGrowAndFadeOnceOutsideDemoScenesAndReduceMotion) {
  EXPECT_TRUE(Pulse::shows(Environment{}));
  Environment reduced;
  reduced.systemReduceMotion = true;
  EXPECT_FALSE(Pulse::shows(reduced));
  Environment demo;
  demo.demoReduceMotion = false;
  EXPECT_FALSE(Pulse::shows(demo));
  EXPECT_EQ(Pulse::look(0), (Pulse::Look{1, 0.7}));
  EXPECT_NEAR(Pulse::look(1).scale, 1.35, 1e-9);
  EXPECT_NEAR(Pulse::look(1).opacity, 0, 1e-9);
}

TEST_F(ModifiersTest, RollingNumbersChangeAtOnceInTheBackgroundWhenAsked) {
  EXPECT_EQ(rollingAnimation(true, false, false), std::nullopt);
  EXPECT_EQ(rollingAnimation(false, false, false), Motion::smooth);
  EXPECT_EQ(rollingAnimation(true, true, false), Motion::smooth);
  EXPECT_EQ(rollingAnimation(true, true, true), Motion::standard);

  RollingText text;
  text.setText("1", false, Environment{});
  // The first text has nothing to roll from, so it stands finished at once.
  EXPECT_EQ(text.progress().value(), 1);
  text.setText("2", false, Environment{});
  EXPECT_TRUE(text.progress().animating());
  // The new text is reported as soon as it is set, while the roll is still running.
  EXPECT_EQ(text.text(), "2");
  // An in-front-only change rolls only while the app is the active one.
  bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
  // The roll to "2" has not ended yet, so where the app is not active this also shows that the
  // jump stops it.
  text.setText("3", true, Environment{});
  EXPECT_EQ(text.progress().animating(), active);
}

}  // namespace
}  // namespace ombrel
