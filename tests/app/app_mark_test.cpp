/*
 * Checks the app mark from its geometry up to its pixels. The geometry tests pin the outline, the
 * table, the facets and the fitting in a unit space where the mark is 1 wide and
 * `DodGeometry::aspect` high. The drawing tests then place unit points into a fitted rectangle
 * with `DodGeometry::point` and compare the pixel found there, so they lean on the geometry being
 * right. Tests that draw or make a widget call `qtApp()` first.
 */
#include "ui/kit/app_mark.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

using testing::picturePath;
using testing::qtApp;

constexpr double tolerance = 1e-9;

// Compares each coordinate on its own with an absolute tolerance. Callers pass a wider one where
// the expected point is computed from the curve and the stored point agrees to fewer digits.
void expectNear(QPointF actual, QPointF expected, double within = tolerance) {
  EXPECT_NEAR(actual.x(), expected.x(), within);
  EXPECT_NEAR(actual.y(), expected.y(), within);
}

// Evaluates a cubic Bézier by its Bernstein weights. At `t` = 0.5 these are 1/8, 3/8, 3/8 and 1/8,
// which gives the halfway points the outline test needs without asking the code under test.
QPointF cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t) {
  const double u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// Splits a 0xRRGGBB value into its channels: 0xEFE8DC becomes 239, 232, 220, fully opaque.
QColor colorOf(std::uint32_t hex) {
  return QColor(static_cast<int>(hex >> 16), static_cast<int>((hex >> 8) & 0xFF),
                static_cast<int>(hex & 0xFF));
}

// The mark drawn alone on a transparent picture of the given size.
QImage drawn(QSize size, bool monochrome, QColor foreground = Qt::white) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new `QImage` holds undefined pixels; without this fill the alpha checks outside the mark
  // would read garbage.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintDodMark(painter, QRectF(QPointF(0, 0), QSizeF(size)), monochrome, foreground);
  return image;
}

// ---- Geometry.

TEST(DodGeometryTest, OutlinePointsSitOnTheShapeTheyCut) {
  // The eight points run clockwise from the tip: 0 top, 2 right, 4 bottom, 6 left, with the odd
  // ones between them.
  const auto& points = DodGeometry::outlinePoints();
  expectNear(points[0], DodGeometry::top);
  expectNear(points[2], DodGeometry::right);
  expectNear(points[6], DodGeometry::left);
  expectNear(points[4], {0.5, DodGeometry::aspect});
  // Points 1 and 7 halve the shoulders; 3 and 5 lie on the bottom circle at 45°.
  expectNear(points[1],
             cubic(DodGeometry::top, DodGeometry::rightControl1, DodGeometry::rightControl2,
                   DodGeometry::right, 0.5),
             1e-4);
  expectNear(points[7],
             cubic(DodGeometry::left, DodGeometry::leftControl1, DodGeometry::leftControl2,
                   DodGeometry::top, 0.5),
             1e-4);
  // The bottom circle has radius 0.5 and its centre at (0.5, 0.8981), which puts its lowest point
  // at 1.3981. At 45° the offset is 0.35355 both ways, hence x 0.85355 and y 1.25165.
  expectNear(points[3], {0.8535533905932737, 1.2516533905932736});
  expectNear(points[5], {0.1464466094067262, 1.2516533905932736});
}

TEST(DodGeometryTest, TableAndFacetsScaleAboutTheFacetCentre) {
  const QPointF centre = DodGeometry::facetCenter;
  // Each facet is a quadrilateral: inner point k, outer k, outer k + 1, inner k + 1. The inner
  // ones are the outline scaled by 0.42 about the centre, the outer ones by 1.6, so facets
  // overshoot the outline. The `% 8` closes the ring: facet 7 ends at point 0.
  for (std::size_t k = 0; k < 8; ++k) {
    const QPointF outline = DodGeometry::outlinePoints()[k];
    const QPointF next = DodGeometry::outlinePoints()[(k + 1) % 8];
    expectNear(DodGeometry::innerPoints()[k], (outline - centre) * 0.42 + centre);
    const DodGeometry::Facet& facet = DodGeometry::facets()[k];
    expectNear(facet[0], DodGeometry::innerPoints()[k]);
    expectNear(facet[1], (outline - centre) * 1.6 + centre);
    expectNear(facet[2], (next - centre) * 1.6 + centre);
    expectNear(facet[3], DodGeometry::innerPoints()[(k + 1) % 8]);
  }
}

// `name` becomes the test's suffix, so it must be unique and hold just letters, digits or
// underscores, as GoogleTest requires of parameter names.
struct FitCase {
  const char* name;
  QRectF frame;
  QRectF expected;
};

class DodFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(DodFitTest, KeepsTheMarksProportionsCentred) {
  const QRectF fitted = DodGeometry::fit(GetParam().frame);
  EXPECT_NEAR(fitted.x(), GetParam().expected.x(), 1e-3);
  EXPECT_NEAR(fitted.y(), GetParam().expected.y(), 1e-3);
  EXPECT_NEAR(fitted.width(), GetParam().expected.width(), 1e-3);
  EXPECT_NEAR(fitted.height(), GetParam().expected.height(), 1e-3);
  // The ratio is held far tighter than the positions, whose expected values are partly rounded by
  // hand.
  EXPECT_NEAR(fitted.height() / fitted.width(), DodGeometry::aspect, 1e-9);
}

// Worked through for the square: the full height of 100 gives a width of 100 / 1.3981 = 71.53, and
// centring leaves 14.24 on either side.
INSTANTIATE_TEST_SUITE_P(
    Frames, DodFitTest,
    ::testing::Values(
        // The wordmark's frame: 11 wide makes 15.38 high, centred in 15.4.
        FitCase{"Wordmark", {0, 0, 11, 15.4}, {0, 0.0104500, 11, 15.3791}},
        // A square: the height fills it and the mark is centred across.
        FitCase{"Square", {0, 0, 100, 100}, {50 - 50 / 1.3981, 0, 100 / 1.3981, 100}},
        // Wide and low: the height fills the frame.
        FitCase{"WideAndLow", {10, 20, 300, 50}, {160 - 25 / 1.3981, 20, 50 / 1.3981, 50}},
        // Tall and narrow: the width fills it.
        FitCase{"TallAndNarrow", {0, 0, 10, 100}, {0, 50 - 6.9905, 10, 13.981}}),
    [](const ::testing::TestParamInfo<FitCase>& test) { return std::string(test.param.name); });

TEST(DodGeometryTest, PlacesBothCoordinatesInWidths) {
  const QRectF rect(10, 20, 200, 280);
  // Y is scaled by the rectangle's width too: 20 + 1.0 × 200 = 220. Scaling by the height of 280
  // would give 300.
  expectNear(DodGeometry::point({0.5, 1.0}, rect), {110, 220});
  expectNear(DodGeometry::point({0, DodGeometry::aspect}, rect), {10, 20 + 200 * 1.3981});
}

TEST(DodGeometryTest, OutlineRunsFromTheTipThroughTheBottom) {
  // The height is 100 × 1.3981, so the outline fills this rectangle exactly and its bounds can be
  // compared with the edges.
  const QRectF rect(0, 0, 100, 139.81);
  const QPainterPath outline = DodGeometry::outline(rect);
  const QRectF bounds = outline.boundingRect();
  EXPECT_NEAR(bounds.left(), 0, 1e-6);
  EXPECT_NEAR(bounds.right(), 100, 1e-6);
  EXPECT_NEAR(bounds.top(), 0, 1e-6);
  EXPECT_NEAR(bounds.bottom(), 139.81, 1e-3);
  // The arc bulges downwards: the bottom point is inside, a point above the tip is not.
  EXPECT_TRUE(outline.contains(QPointF(50, 139)));
  EXPECT_TRUE(outline.contains(QPointF(50, 60)));
  // Inside the bounding box but left of the sloping shoulder, so a shape that merely filled its
  // bounds would fail here.
  EXPECT_FALSE(outline.contains(QPointF(5, 10)));
}

TEST(DodGeometryTest, SilhouetteCutsTheTableOut) {
  const QRectF rect(0, 0, 100, 139.81);
  const QPainterPath silhouette = DodGeometry::silhouette(rect);
  // With odd-even filling, a point enclosed by both the outline and the table counts twice and is
  // left empty, whichever way the two paths run.
  EXPECT_EQ(silhouette.fillRule(), Qt::OddEvenFill);
  const QPointF tableCentre = DodGeometry::point(DodGeometry::facetCenter, rect);
  EXPECT_FALSE(silhouette.contains(tableCentre));
  EXPECT_TRUE(silhouette.contains(DodGeometry::point({0.5, 0.2}, rect)));
}

// ---- Drawing.

TEST(DodMarkDrawingTest, ColourMarkShowsEachFacetInItsColourAndNothingOutside) {
  qtApp();
  const QSize size(200, 280);
  const QImage image = drawn(size, false);
  const QRectF mark = DodGeometry::fit(QRectF(QPointF(0, 0), QSizeF(size)));
  // Turns a unit point into the nearest pixel of the drawn mark.
  auto at = [&](QPointF unit) {
    const QPointF placed = DodGeometry::point(unit, mark);
    return image.pixelColor(placed.toPoint());
  };
  EXPECT_EQ(at(DodGeometry::facetCenter), colorOf(DodGeometry::tableColor));
  // Between the table and the outline, halfway round each facet.
  for (std::size_t k = 0; k < 8; ++k) {
    // The sample lies 0.4 of the way from the middle of the facet's inner edge to the middle of
    // its outer one. That keeps it clear of every border, where blended pixels would break an
    // exact colour comparison.
    const QPointF inner =
        (DodGeometry::innerPoints()[k] + DodGeometry::innerPoints()[(k + 1) % 8]) / 2;
    const QPointF edge =
        (DodGeometry::outlinePoints()[k] + DodGeometry::outlinePoints()[(k + 1) % 8]) / 2;
    EXPECT_EQ(at(inner + (edge - inner) * 0.4), colorOf(DodGeometry::facetColors[k]))
        << "facet " << k;
  }
  // The facets reach outside the outline; the clip keeps them in.
  EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
  EXPECT_EQ(image.pixelColor(197, 2).alpha(), 0);
  EXPECT_EQ(image.pixelColor(2, 277).alpha(), 0);
  EXPECT_EQ(image.pixelColor(197, 277).alpha(), 0);
  // Kept for looking at; the result of `save` is not checked, so a failed write does not fail the
  // test.
  image.save(QString::fromStdString(picturePath("app-mark-colour").string()));
}

TEST(DodMarkDrawingTest, MonochromeMarkIsTheForegroundWithAHole) {
  qtApp();
  const QSize size(200, 280);
  // A foreground other than the helper's default white shows that the colour passed in is the one
  // painted.
  const QImage image = drawn(size, true, QColor(0xEF, 0xE8, 0xDC));
  const QRectF mark = DodGeometry::fit(QRectF(QPointF(0, 0), QSizeF(size)));
  EXPECT_EQ(image.pixelColor(DodGeometry::point(DodGeometry::facetCenter, mark).toPoint()).alpha(),
            0);
  EXPECT_EQ(image.pixelColor(DodGeometry::point({0.5, 0.2}, mark).toPoint()),
            QColor(0xEF, 0xE8, 0xDC));
  image.save(QString::fromStdString(picturePath("app-mark-monochrome").string()));
}

TEST(DodMarkDrawingTest, WidgetKeepsTheMarksProportions) {
  qtApp();
  DodMark mark;
  EXPECT_TRUE(mark.hasHeightForWidth());
  // 100 × 1.3981 is 139.81, and a widget's height is a whole number of pixels.
  EXPECT_EQ(mark.heightForWidth(100), 140);
  EXPECT_FALSE(mark.monochrome());
  EXPECT_TRUE(DodMark(true).monochrome());
}

// `size` is the height of the mark itself, `pixels` the side of the square picture around it:
// 1.125 times as much, so 16 gives 18.
struct TemplateCase {
  double size;
  int pixels;
};

class DodTemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(DodTemplateTest, IsABlackSilhouetteWithRoomAboveAndBelow) {
  qtApp();
  const TemplateCase sizes = GetParam();
  const QImage image = DodTemplate::image(sizes.size);
  ASSERT_EQ(image.size(), QSize(sizes.pixels, sizes.pixels));
  // Rebuilds the expected placement: a sixteenth of the size above and below, the mark centred
  // across. For 16 that is 1 pixel of space, a width of 11.44 and a left edge at 3.28.
  const double space = sizes.size / 16;
  const double width = sizes.size / DodGeometry::aspect;
  const QRectF mark((1.125 * sizes.size - width) / 2, space, width, sizes.size);
  // Nothing in the space above the tip and below the bottom.
  for (int x = 0; x < image.width(); ++x) {
    EXPECT_EQ(image.pixelColor(x, 0).alpha(), 0) << "x " << x;
    EXPECT_EQ(image.pixelColor(x, image.height() - 1).alpha(), 0) << "x " << x;
  }
  // At 16 the table is about 0.42 × 11.44, or 4.8 pixels, across; single pixels are compared from
  // 32 up, where hole and body are larger.
  if (sizes.size >= 32) {
    const QPoint table = DodGeometry::point(DodGeometry::facetCenter, mark).toPoint();
    EXPECT_EQ(image.pixelColor(table).alpha(), 0);
    const QPoint body = DodGeometry::point({0.5, 0.25}, mark).toPoint();
    EXPECT_EQ(image.pixelColor(body), QColor(Qt::black));
  }
  image.save(QString::fromStdString(
      picturePath("app-mark-template-" + std::to_string(static_cast<int>(sizes.size))).string()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DodTemplateTest,
                         ::testing::Values(TemplateCase{16, 18}, TemplateCase{32, 36},
                                           TemplateCase{128, 144}),
                         [](const ::testing::TestParamInfo<TemplateCase>& test) {
                           return std::to_string(static_cast<int>(test.param.size));
                         });

// A plain `TEST` beside the parameterized ones: those run as `Sizes/DodTemplateTest`, so the suite
// names stay apart.
TEST(DodTemplateTest, TwiceThePixelsAtTwiceTheRatio) {
  qtApp();
  // The 18 points at a ratio of 2 take 36 pixels, and dividing by the ratio gives 18 again.
  const QImage image = DodTemplate::image(16, 2);
  EXPECT_EQ(image.size(), QSize(36, 36));
  EXPECT_EQ(image.deviceIndependentSize(), QSizeF(18, 18));
}

}  // namespace
}  // namespace ombrel
