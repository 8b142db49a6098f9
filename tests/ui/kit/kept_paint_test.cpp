// Pictures and glyphs kept between paints must draw exactly what painting afresh draws, and
// must never outlive the text, look or size they were made for.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "support/qt/qt_testing.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QImage blank(QSize size = {120, 60}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return largest;
}

// The look painted afresh: fill, then the rim inside the edge, as the kit always painted it.
QImage paintedAfresh(const KitShape& shape, const ShapeLook& look, QPointF move) {
  QImage image = blank();
  QPainter painter(&image);
  painter.translate(move);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape.path(), look.fill);
  painter.strokePath(shape.inset(look.rimWidth / 2).path(), QPen(look.rim, look.rimWidth));
  return image;
}

QImage paintedKept(const KitShape& shape, const ShapeLook& look, QPointF move) {
  QImage image = blank();
  QPainter painter(&image);
  painter.translate(move);
  paintShape(painter, shape, look);
  return image;
}

TEST(KeptShapes, AStampedOrFreshShapeLooksAsPaintingItAfreshDoes) {
  testing::qtApp();
  const ShapeLook card = ShapeLook::of(QColor(40, 38, 36, 235), QColor(255, 255, 255, 40));
  const ShapeLook button = ShapeLook::of(QColor(230, 220, 200), QColor(255, 255, 255, 90), 1.5);
  struct Case {
    const char* name;
    KitShape shape;
    ShapeLook look;
    QPointF move;
  };
  const Case cases[] = {
      {"rounded, whole pixels", KitShape::rounded({4, 6, 80, 40}, 10), card, {3, 2}},
      {"capsule, whole pixels", KitShape::capsule({10, 10, 90, 30}), button, {0, 0}},
      // Off the pixel grid the shape is painted afresh; it must still be the same shape.
      {"rounded, half a pixel off", KitShape::rounded({4, 6, 80, 40}, 10), card, {0.5, 0}},
      {"circle off the grid", KitShape::circle({3.5, 3.5, 30, 30}), button, {0, 0}},
  };
  for (const Case& c : cases) {
    // Twice: the first paint makes the picture, the second stamps it.
    for (int round = 0; round < 2; ++round)
      EXPECT_LE(largestDifference(paintedKept(c.shape, c.look, c.move),
                                  paintedAfresh(c.shape, c.look, c.move)),
                2)
          << c.name << ", paint " << round + 1;
  }
}

TEST(KeptShapes, AnotherColourOrSizeIsNeverStampedFromAnEarlierPicture) {
  testing::qtApp();
  const KitShape shape = KitShape::rounded({4, 4, 60, 30}, 8);
  const QImage cream =
      paintedKept(shape, ShapeLook::of(QColor(230, 220, 200), Qt::transparent), {});
  const QImage red = paintedKept(shape, ShapeLook::of(QColor(200, 40, 40), Qt::transparent), {});
  EXPECT_EQ(red.pixel(30, 20), QColor(200, 40, 40).rgb());
  EXPECT_EQ(cream.pixel(30, 20), QColor(230, 220, 200).rgb());
  const QImage wider = paintedKept(KitShape::rounded({4, 4, 100, 30}, 8),
                                   ShapeLook::of(QColor(230, 220, 200), Qt::transparent), {});
  EXPECT_EQ(wider.pixel(90, 20), QColor(230, 220, 200).rgb());
  EXPECT_EQ(cream.pixel(90, 20), QColor(Qt::black).rgb());
}

// A single line drawn by QPainter::drawText, the way the kit drew its titles before.
QImage drawnText(const QString& text, Qt::Alignment alignment, const QRectF& box) {
  QImage image = blank({160, 40});
  QPainter painter(&image);
  painter.setFont(qFont(TextStep::body.font()));
  painter.setPen(Qt::white);
  painter.drawText(box, alignment | Qt::TextSingleLine, text);
  return image;
}

QImage keptText(KeptLine& line, const QString& text, Qt::Alignment alignment, const QRectF& box) {
  QImage image = blank({160, 40});
  QPainter painter(&image);
  painter.setFont(qFont(TextStep::body.font()));
  painter.setPen(Qt::white);
  line.draw(painter, box, alignment, text);
  return image;
}

// Where the ink of a picture lies, and how much of it there is: glyphs may land a fraction of
// a pixel apart between two ways of drawing them, so pixels are not compared one by one.
struct Ink {
  QRect box;
  double amount = 0;
};

Ink inkOf(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int level = qRed(image.pixel(x, y));
      ink.amount += level;
      if (level > 100) ink.box = ink.box.united(QRect(x, y, 1, 1));
    }
  return ink;
}

void expectSameInk(const QImage& kept, const QImage& drawn, const std::string& what) {
  const Ink a = inkOf(kept);
  const Ink b = inkOf(drawn);
  ASSERT_FALSE(a.box.isEmpty()) << what;
  EXPECT_LE(std::abs(a.box.left() - b.box.left()), 1) << what;
  EXPECT_LE(std::abs(a.box.right() - b.box.right()), 1) << what;
  EXPECT_LE(std::abs(a.box.top() - b.box.top()), 1) << what;
  EXPECT_LE(std::abs(a.box.bottom() - b.box.bottom()), 1) << what;
  EXPECT_NEAR(a.amount, b.amount, b.amount * 0.05) << what;
}

TEST(KeptLines, SitWhereDrawTextPutsThemAndFollowANewText) {
  testing::qtApp();
  const QRectF box(4, 4, 150, 30);
  const std::pair<Qt::Alignment, const char*> alignments[] = {
      {Qt::AlignCenter, "centred"},
      {Qt::AlignLeft | Qt::AlignVCenter, "leading"},
      {Qt::AlignRight | Qt::AlignVCenter, "trailing"},
      {Qt::AlignHCenter | Qt::AlignTop, "top"}};
  for (const auto& [alignment, name] : alignments) {
    KeptLine line;
    expectSameInk(keptText(line, "Install", alignment, box), drawnText("Install", alignment, box),
                  std::string("Install, ") + name);
    // The same line with another title draws the other title.
    const QImage second = keptText(line, "Play now", alignment, box);
    expectSameInk(second, drawnText("Play now", alignment, box), std::string("Play now, ") + name);
    EXPECT_NE(inkOf(second).box.width(), inkOf(drawnText("Install", alignment, box)).box.width())
        << name;
  }
}

TEST(KeptLines, AnElidedLineIsCutAgainWhenItsRoomChanges) {
  testing::qtApp();
  KeptLine line;
  const QString title = "Open the folder that holds this game's saves";
  QImage narrow = blank({160, 40});
  QImage wide = blank({160, 40});
  for (QImage* image : {&narrow, &wide}) {
    QPainter painter(image);
    painter.setFont(qFont(TextStep::body.font()));
    painter.setPen(Qt::white);
    line.draw(painter, QRectF(0, 0, image == &narrow ? 60 : 160, 40),
              Qt::AlignLeft | Qt::AlignVCenter, title, true);
  }
  // Nothing of the narrow line reaches past its room; the wide one does.
  auto lit = [](const QImage& image, int fromX) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = fromX; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) > 0) return true;
    return false;
  };
  EXPECT_FALSE(lit(narrow, 61));
  EXPECT_TRUE(lit(wide, 61));
}

TEST(KeptLayouts, ATextBlockMeasuresAndPaintsItsNewTextAfterAChange) {
  testing::qtApp();
  TextBlock block("Short", {.font = TextStep::body.font()});
  const int oneLine = block.heightForWidth(160);
  block.resize(160, oneLine);
  QImage before(block.size(), QImage::Format_ARGB32_Premultiplied);
  before.fill(Qt::black);
  block.render(&before);
  block.setText(
      "A much longer sentence that cannot fit on one line of a narrow column and must wrap.");
  EXPECT_GT(block.heightForWidth(160), oneLine * 2) << "the height was kept from the old text";
  EXPECT_GT(block.lineCount(160), 2);
  block.resize(160, block.heightForWidth(160));
  QImage after(block.size(), QImage::Format_ARGB32_Premultiplied);
  after.fill(Qt::black);
  block.render(&after);
  // The second line holds text now.
  bool secondLineLit = false;
  for (int y = oneLine + 2; y < 2 * oneLine; ++y)
    for (int x = 0; x < after.width(); ++x) secondLineLit |= qRed(after.pixel(x, y)) > 60;
  EXPECT_TRUE(secondLineLit);
  block.setStyle({.font = TextStep::body.font(), .maxLines = 1});
  EXPECT_EQ(block.heightForWidth(160), oneLine) << "the line limit was kept from the old style";
}

}  // namespace
}  // namespace ombrel
