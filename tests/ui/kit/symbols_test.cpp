/*
 * Checks the symbol table, the icon font behind it and the drawing of a symbol by name. The table
 * is tested first as plain data, then each of its codepoints against the installed font, and last
 * a drawn glyph by counting pixels on a transparent image.
 */
#include "ui/kit/symbols.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <set>
#include <string>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

// Any alpha above zero counts, even a faint antialiased edge, so the image must start out fully
// transparent.
int inkedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return count;
}

TEST(SymbolsTest, EveryNameTheKitDrawsIsInTheTableOnce) {
  std::set<std::string_view> names;
  for (const Symbols::Entry& entry : Symbols::table()) {
    // insert() reports false in second when the name is already in the set, which is how a
    // duplicate entry is caught.
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
  }
  for (const char* name :
       {"xmark", "xmark.circle.fill", "questionmark", "questionmark.circle",
        "exclamationmark.triangle", "shippingbox", "doc.on.doc", "arrow.down.circle",
        "slider.horizontal.3", "gearshape", "gamecontroller", "display", "square.stack.3d.up",
        "cpu", "lifepreserver", "info.circle"}) {
    EXPECT_TRUE(Symbols::codepoint(name).has_value()) << name;
  }
  EXPECT_EQ(Symbols::codepoint("gearshape"), U'\uE8B8');
  EXPECT_EQ(Symbols::codepoint("no.such.symbol"), std::nullopt);
  EXPECT_EQ(Symbols::codepoint(""), std::nullopt);
}

TEST(SymbolsTest, TheInstalledIconFontHasEveryGlyph) {
  testing::qtApp();
  QFont font = Symbols::font(IconSize::button.size());
  // QFontInfo tells which font was really matched. The test stops here on a fallback, since its
  // glyphs would say nothing about the icon font.
  ASSERT_EQ(QFontInfo(font).family().toStdString(), "Material Icons");
  QRawFont raw = QRawFont::fromFont(font);
  ASSERT_TRUE(raw.isValid());
  for (const Symbols::Entry& entry : Symbols::table()) {
    EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(entry.codepoint))) << entry.name;
  }
}

TEST(SymbolsTest, DrawsKnownSymbolsCentredAndNothingForUnknownOnes) {
  testing::qtApp();
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope destroys the painter, which ends painting before the pixels are read.
    QPainter painter(&image);
    painter.setPen(Qt::white);
    EXPECT_FALSE(Symbols::draw(painter, "no.such.symbol", QRectF(0, 0, 40, 40), IconSize::mark));
  }
  EXPECT_EQ(inkedPixels(image), 0);
  {
    QPainter painter(&image);
    painter.setPen(Qt::white);
    EXPECT_TRUE(Symbols::draw(painter, "xmark", QRectF(0, 0, 40, 40), IconSize::mark));
  }
  EXPECT_GT(inkedPixels(image), 20);
  // The glyph sits in the middle: its centre pixel is inked and the corners are not.
  EXPECT_GT(qAlpha(image.pixel(20, 20)), 0);
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
  EXPECT_EQ(qAlpha(image.pixel(38, 38)), 0);
}

}  // namespace
}  // namespace ombrel
