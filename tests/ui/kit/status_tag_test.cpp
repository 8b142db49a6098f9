/*
 * Checks how a status tag turns a support level or a plain word into text, a tint and a mark, and
 * how those marks are shaped and painted. Tables of cases cover the looks, the readable text
 * colours and the outline of the drop. A helper then paints a dot enlarged and reads single pixels
 * back, which tells filled, half and ring marks apart. The gallery tests save pictures and assert
 * just that saving worked, so what the pictures show has to be judged by eye.
 */
#include "ui/kit/status_tag.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"

namespace ombrel {
namespace {

using Mark = StatusTag::Mark;

struct SupportCase {
  const char* name;
  GameItem::Support support;
  std::string text;
  BrandColor tint;
  Mark mark;
};

class SupportTagTest : public ::testing::TestWithParam<SupportCase> {};

// The same look is reached by three routes, the free label function, the static look() and a
// constructed tag, and they have to agree. Changing the word or tint in one of them alone fails
// here.
TEST_P(SupportTagTest, ShowsTheLevelsWordTintAndMark) {
  testing::qtApp();
  const SupportCase& c = GetParam();
  EXPECT_EQ(supportLabel(c.support), c.text);
  EXPECT_EQ(StatusTag::look(c.support), (StatusTag::Look{c.text, c.tint, c.mark}));

  StatusTag tag(c.support);
  EXPECT_EQ(tag.text(), c.text);
  EXPECT_EQ(tag.tint(), c.tint);
  EXPECT_EQ(tag.mark(), c.mark);
  EXPECT_EQ(tag.accessibleName().toStdString(), c.text);
}

// In the Compat rows the middle string, "line" or empty, never appears in the expected text. The
// bool decides the tint: true gives garnetLit, false gives stone, and the mark is an outline
// either way.
INSTANTIATE_TEST_SUITE_P(
    Levels, SupportTagTest,
    ::testing::Values(
        SupportCase{"tuned", Support::tuned, "Tuned", Brand::garnetLitColor, Mark::drop},
        SupportCase{"supported", Support::supported, "Supported", Brand::vineColor, Mark::filled},
        SupportCase{"tuning", Support::tuning, "Being tuned", Color::foil, Mark::half},
        SupportCase{"preview", Support::preview, "Preview", Brand::stoneColor, Mark::half},
        // The tag's parts are joined with commas, the verdict picks the ring's colour.
        SupportCase{"compatBlocking", GameItem::Compat{"DirectX 12 · Anti-cheat", "line", true},
                    "DirectX 12, Anti-cheat", Brand::garnetLitColor, Mark::outline},
        SupportCase{"compatPlayable", GameItem::Compat{"DirectX 11 · Online", "line", false},
                    "DirectX 11, Online", Brand::stoneColor, Mark::outline},
        SupportCase{"compatSinglePart", GameItem::Compat{"Unknown", "", false}, "Unknown",
                    Brand::stoneColor, Mark::outline}),
    [](const auto& test) { return std::string(test.param.name); });

struct ReadableCase {
  const char* name;
  BrandColor tint;
  BrandColor text;
};

class StatusTagTextColourTest : public ::testing::TestWithParam<ReadableCase> {};

// Both garnets give the danger colour and smoke gives ash, while vine, foil and stone come back
// unchanged. tint() must still return the colour passed in, so the swap may not overwrite it.
TEST_P(StatusTagTextColourTest, TheMarkKeepsTheTintAndTheWordGetsItsReadableTwin) {
  testing::qtApp();
  const ReadableCase& c = GetParam();
  StatusTag tag("Playing", c.tint);
  EXPECT_EQ(tag.tint(), c.tint);
  EXPECT_EQ(tag.textColor(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Tints, StatusTagTextColourTest,
    ::testing::Values(ReadableCase{"garnetLit", Brand::garnetLitColor, Color::danger},
                      ReadableCase{"garnet", Brand::garnetColor, Color::danger},
                      ReadableCase{"smoke", Brand::smokeColor, Color::ash},
                      ReadableCase{"vine", Brand::vineColor, Brand::vineColor},
                      ReadableCase{"foil", Color::foil, Color::foil},
                      ReadableCase{"stone", Brand::stoneColor, Brand::stoneColor}),
    [](const auto& test) { return std::string(test.param.name); });

// The third argument may be a bool instead of a Mark: left out it means filled, false means
// outline. With the word alone the tint falls back to stone.
TEST(StatusTagTest, FilledIsADotByDefaultAndARingWhenTurnedOff) {
  testing::qtApp();
  EXPECT_EQ(StatusTag("Playing", Brand::vineColor).mark(), Mark::filled);
  EXPECT_EQ(StatusTag("Untested", Brand::stoneColor, false).mark(), Mark::outline);
  EXPECT_EQ(StatusTag("Untested").tint(), Brand::stoneColor);
}

TEST(StatusTagTest, ItsWidthHoldsTheMarkTheGapAndTheWholeWord) {
  testing::qtApp();
  StatusTag shortTag("On", Brand::vineColor);
  StatusTag longTag("Needs attention now", Brand::vineColor);
  // Measured in the tag's own default font, as another size or weight would give a different
  // advance for the same word.
  const QFontMetricsF metrics(qFont(StatusTag::defaultFont()));
  // 6 is the width of a dot's frame, Space::xs the gap after it. The half point allows for a
  // fractional text advance against a whole-number size hint.
  EXPECT_GE(longTag.sizeHint().width(),
            6 + Space::xs + metrics.horizontalAdvance("Needs attention now") - 0.5);
  EXPECT_GT(longTag.sizeHint().width(), shortTag.sizeHint().width());
  EXPECT_GE(longTag.sizeHint().height(), 8);
}

TEST(StatusTagTest, TheDefaultFontIsTheCaptionStepAtMediumWeight) {
  EXPECT_EQ(StatusTag::defaultFont(), (FontToken{11.5, FontWeight::medium, FontDesign::standard}));
}

struct DropCase {
  const char* name;
  QRectF frame;
  double radius;
};

class StatusDropTest : public ::testing::TestWithParam<DropCase> {};

// A radius r gives a box 2r wide and r(1 + √2) high: the tip lies √2 radii above the circle's
// centre and the bottom one radius below it. The largest r that fits is the smaller of width / 2
// and height / (1 + √2).
TEST_P(StatusDropTest, FitsItsFrameCentredWithThePointUp) {
  const DropCase& c = GetParam();
  const QRectF box = StatusDrop::path(c.frame).boundingRect();
  const double root2 = std::sqrt(2.0);
  EXPECT_NEAR(box.width(), 2 * c.radius, 1e-6);
  EXPECT_NEAR(box.height(), c.radius * (1 + root2), 1e-6);
  EXPECT_NEAR(box.center().x(), c.frame.center().x(), 1e-6);
  EXPECT_NEAR(box.center().y(), c.frame.center().y(), 1e-6);
  // The point is at the top, in the middle: the highest point of the path.
  const QPainterPath path = StatusDrop::path(c.frame);
  // Element 0 is where the path starts, so this also requires the outline to begin at its tip.
  // Starting the path elsewhere would fail even if the shape looked the same.
  EXPECT_NEAR(path.elementAt(0).x, c.frame.center().x(), 1e-6);
  EXPECT_NEAR(path.elementAt(0).y, box.top(), 1e-6);
  // The round end is at the bottom.
  EXPECT_TRUE(path.contains(QPointF(c.frame.center().x(), box.bottom() - 0.2)));
  // The sides slope in towards the tip, which leaves the upper corners of the box empty. A plain
  // ellipse or rectangle drawn to the same measures would not pass both this and the tip check.
  EXPECT_FALSE(path.contains(QPointF(box.left() + 0.1, box.top() + 0.1)));
}

// Worked limits: 6.5 by 8 allows 3.25 by width and about 3.31 by height, so 3.25 wins. 40 by 12
// allows 20 and about 4.97, so the height wins. 4 by 30 allows 2 and about 12.4, so the width
// wins.
INSTANTIATE_TEST_SUITE_P(Frames, StatusDropTest,
                         ::testing::Values(
                             // The mark's own frame: the width limits it.
                             DropCase{"markFrame", QRectF(0, 0, 6.5, 8), 3.25},
                             // Wider than tall: the height decides the size.
                             DropCase{"wide", QRectF(10, 20, 40, 12), 12 / (1 + std::sqrt(2.0))},
                             // Narrower than tall: half the width.
                             DropCase{"narrow", QRectF(0, 0, 4, 30), 2}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StatusMarkTest, FramesAreTheDropsAndTheDots) {
  EXPECT_EQ(StatusMark::frameSize(Mark::drop), QSizeF(6.5, 8));
  for (Mark mark : {Mark::filled, Mark::half, Mark::outline})
    EXPECT_EQ(StatusMark::frameSize(mark), QSizeF(6, 6));
}

// How much of the tint covers a pixel of a mark drawn 10 times larger on a white ground.
double coverage(Mark mark, QPointF at, Qt::LayoutDirection direction = Qt::LeftToRight) {
  // 60 by 80 pixels are 6 by 8 points at ten times the size, enough for the 6-point dots this
  // helper is called with.
  QImage image(60, 80, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(10, 10);
  // Black on white makes the red channel a direct measure: 0 where the tint covers the pixel
  // fully, 1 where the ground is untouched.
  StatusMark::paint(painter, QRectF(QPointF(0, 0), StatusMark::frameSize(mark)), mark,
                    BrandColor::fromHex(0x000000), direction);
  painter.end();
  // The point is given in mark units, so (1.8, 3) reads pixel (18, 30).
  const QColor pixel =
      image.pixelColor(static_cast<int>(at.x() * 10), static_cast<int>(at.y() * 10));
  return 1 - pixel.redF();
}

TEST(StatusMarkTest, DotsRingsAndHalvesFillWhatTheyShould) {
  // The centre of a 6-point circle; a point inside the leading and trailing halves.
  const QPointF centre(3, 3), leading(1.8, 3), trailing(4.2, 3);
  // The limits of 0.9 and 0.1 stand for covered and bare, with some room for antialiasing.
  EXPECT_GT(coverage(Mark::filled, centre), 0.9);
  EXPECT_LT(coverage(Mark::outline, centre), 0.1);
  EXPECT_GT(coverage(Mark::half, leading), 0.9);
  EXPECT_LT(coverage(Mark::half, trailing), 0.1);
  // Leading means right in a right-to-left layout, so the filled half changes sides and both
  // expectations swap.
  EXPECT_LT(coverage(Mark::half, leading, Qt::RightToLeft), 0.1);
  EXPECT_GT(coverage(Mark::half, trailing, Qt::RightToLeft), 0.9);
  // Rings are drawn inside the edge.
  EXPECT_GT(coverage(Mark::outline, QPointF(0.5, 3)), 0.5);
  // This point lies in the unfilled half, which shows that a half mark still has its ring all the
  // way to the trailing edge.
  EXPECT_GT(coverage(Mark::half, QPointF(5.5, 3)), 0.5);
}

TEST(StatusTagGalleryTest, EveryTagInNormalAndHighContrast) {
  testing::qtApp();
  for (bool highContrast : {false, true}) {
    QWidget gallery;
    Environment environment;
    environment.demoHighContrast = highContrast;
    Environment::provide(&gallery, environment);
    // setAutoFillBackground fills with the palette's Window colour, so the canvas colour has to be
    // put there to appear behind the tags.
    QPalette palette = gallery.palette();
    palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
    gallery.setPalette(palette);
    gallery.setAutoFillBackground(true);
    // The layout is installed on the gallery, so addWidget makes the gallery the parent of each
    // tag. It deletes them at the end of each pass, and the second pass starts afresh in high
    // contrast.
    auto* column = new QVBoxLayout(&gallery);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    for (const GameItem::Support& support :
         {GameItem::Support(Support::tuned), GameItem::Support(Support::supported),
          GameItem::Support(Support::tuning), GameItem::Support(Support::preview),
          GameItem::Support(GameItem::Compat{"DirectX 12 · Anti-cheat", "", true}),
          GameItem::Support(GameItem::Compat{"Online · Controller", "", false})})
      column->addWidget(new StatusTag(support));
    column->addWidget(new StatusTag("Playing", Brand::vineColor));
    column->addWidget(new StatusTag("Still closing", Brand::smokeColor, Mark::half));
    column->addWidget(new StatusTag("Needs attention", Brand::garnetColor));
    column->addWidget(new StatusTag("Untested", Brand::stoneColor, false));
    // expandedTo takes the larger value per side: the width becomes at least 220, and the 0 leaves
    // the height as hinted.
    gallery.resize(gallery.sizeHint().expandedTo(QSize(220, 0)));
    EXPECT_TRUE(
        testing::savePicture(gallery, highContrast ? "status_tags_high_contrast" : "status_tags"));
  }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// The marks are a few points across: a picture eight times larger shows their shapes.
TEST(StatusTagGalleryTest, MarksEightTimesLarger) {
  testing::qtApp();
  // Each of the four marks gets 80 pixels, which is the 10-point step below at eight times the
  // size. The marks start at 2, 12, 22 and 32 points, and the last ends at 38 of 40.
  QImage image(4 * 80, 100, QImage::Format_ARGB32);
  image.fill(qColor(Brand::canvasColor));
  QPainter painter(&image);
  painter.scale(8, 8);
  double x = 2;
  for (Mark mark : {Mark::drop, Mark::filled, Mark::half, Mark::outline}) {
    StatusMark::paint(painter, QRectF(QPointF(x, 2), StatusMark::frameSize(mark)), mark,
                      Brand::garnetLitColor);
    x += 10;
  }
  painter.end();
  EXPECT_TRUE(
      image.save(QString::fromStdString(testing::picturePath("status_marks_zoomed").string())));
}

}  // namespace
}  // namespace ombrel
