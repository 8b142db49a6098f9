/*
 * Checks the colour taken from a picture, the size a picture is shrunk to, and the blurred
 * ambience with its bounded cache. The inputs are plain filled images, so each expected value
 * follows from one colour or one size.
 */
#include "art/art_tint.h"

#include <gtest/gtest.h>

#include "art/art_ambience.h"

namespace ombrel {
namespace {

// The default 64x64 gives 4096 pixels, the base for the shares of colour tested below. ARGB32
// keeps the alpha of transparent fills.
QImage filled(QColor colour, int width = 64, int height = 64) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// The tint is an adjusted colour, not the input: pure red gives #D85B4C. Greys, black, white and
// full transparency offer no hue and share the fallback #D4405A.
TEST(ArtTint, ColoursOfPlainPictures) {
  struct Case {
    QColor colour;
    std::string hex;
  };
  for (const Case& c : {Case{QColor(255, 0, 0), "#D85B4C"}, Case{QColor(0, 128, 255), "#3B84E2"},
                        Case{QColor(40, 90, 200), "#3D6CCE"}, Case{QColor(20, 60, 30), "#547D5B"},
                        Case{QColor(128, 128, 128), "#D4405A"}, Case{QColor(0, 0, 0), "#D4405A"},
                        Case{QColor(255, 255, 255), "#D4405A"}, Case{QColor(0, 0, 0, 0), "#D4405A"}})
    EXPECT_EQ(ArtTint::extract(filled(c.colour)).hex(), c.hex) << c.colour.name().toStdString();
  EXPECT_TRUE(ArtTint::extract(filled(Qt::gray)).isFallback);
  EXPECT_TRUE(ArtTint::extract(QImage()).isFallback);
}

TEST(ArtTint, SmallShareOfColour) {
  // On grey, a red area of 1 % is below the share a bin needs; 2 % is enough.
  for (const auto& [pixels, fallback] : {std::pair{41, true}, std::pair{82, false}}) {
    QImage image = filled(Qt::gray);
    // Fills row by row: 82 pixels are row 0 and 18 of row 1, or 82 / 4096 = 2.0 %.
    for (int i = 0; i < pixels; ++i) image.setPixelColor(i % 64, i / 64, Qt::red);
    EXPECT_EQ(ArtTint::extract(image).isFallback, fallback) << pixels;
  }
}

// The longer side shrinks to the limit, small pictures aren't enlarged, and no side drops below 1:
// 2 * 64 / 300 is 0.43, raised to 1.
TEST(ArtTint, FittedSizes) {
  EXPECT_EQ(ArtTint::fittedSize(1000, 500, 64), std::pair(64, 32));
  EXPECT_EQ(ArtTint::fittedSize(300, 2, 64), std::pair(64, 1));
  EXPECT_EQ(ArtTint::fittedSize(40, 30, 64), std::pair(40, 30));
  EXPECT_EQ(ArtTint::fittedSize(0, 0, 64), std::pair(1, 1));
}

TEST(ArtAmbience, BlurredPictureIsSmallAndOpaque) {
  QImage wide = filled(QColor(200, 40, 40, 120), 1920, 620);
  const auto made = ArtAmbienceMaker::ambience(wide);
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->blurred);
  // 620 * 64 / 1920 is 20.67, rounded to 21.
  EXPECT_EQ(made->blurred->size(), QSize(64, 21));
  for (int y = 0; y < made->blurred->height(); ++y)
    for (int x = 0; x < made->blurred->width(); ++x)
      ASSERT_EQ(qAlpha(made->blurred->pixel(x, y)), 255);
  EXPECT_EQ(ArtAmbienceMaker::ambience(filled(Qt::blue, 40, 30))->blurred->size(), QSize(40, 30));
}

TEST(ArtAmbienceCache, KeepsTheLatest256) {
  ArtAmbienceCache cache;
  for (int i = 0; i < 256; ++i) cache.insert(ArtAmbience::fallback(), std::to_string(i));
  // The lookup itself counts as a use, so it changes what the next insert drops.
  EXPECT_TRUE(cache.ambience("0"));  // used again: "1" is now the oldest
  cache.insert(ArtAmbience::fallback(), "new");
  EXPECT_EQ(cache.count(), 256u);
  EXPECT_TRUE(cache.ambience("0"));
  EXPECT_FALSE(cache.ambience("1"));
}

}  // namespace
}  // namespace ombrel
