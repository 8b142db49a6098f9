/*
 * Checks the square icon made from a game's picture: a rounded tile, the picture filling it as a
 * veiled background, and the whole picture again as a smaller card in the middle. The geometry is
 * tested as plain numbers first, then the drawn PNG is decoded and sampled at a few pixels. A game
 * without a picture goes through the same path with a drawn label cover as its source.
 */
#include "art/shortcut_picture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "support/qt/qt_testing.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

QImage picture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor(200, 60, 40));
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(40, 120, 220));
  return image;
}

TEST(ShortcutIconTest, TheTileCardAndBackgroundFollowThePicturesShape) {
  struct Case {
    QSizeF picture;
    int size;
    QSizeF background, card;
    double cardRadius, edge;
  };
  // At size 1024 the margin is 100 a side, leaving a tile of 824. A 600 by 900 picture covers it
  // at 824 by 1236, and its card fits inside 80% of the tile, 659.2, giving 439.4667 by 659.2. The
  // card's radius is 4.5% of its shorter side: 0.045 × 439.4667 = 19.776. The edge does not shrink
  // in proportion: at size 16 it is still 0.5, where scaling 2 down would give about 0.03.
  const Case cases[] = {
      {{600, 900}, 1024, {824, 1236}, {439.4667, 659.2}, 19.776, 2},
      {{1920, 1080}, 1024, {1464.8889, 824}, {659.2, 370.8}, 16.686, 2},
      {{500, 500}, 1024, {824, 824}, {659.2, 659.2}, 29.664, 2},
      {{600, 900}, 16, {12.875, 19.3125}, {6.8667, 10.3}, 0.309, 0.5},
  };
  for (const Case& c : cases) {
    const auto g = ShortcutIcon::geometry(c.picture, c.size);
    ASSERT_TRUE(g);
    const double n = c.size;
    EXPECT_NEAR(g->tile.x(), n * 100 / 1024, 1e-9);
    EXPECT_NEAR(g->tile.width(), n - 2 * n * 100 / 1024, 1e-9);
    EXPECT_NEAR(g->tileRadius, 0.2237 * g->tile.width(), 1e-9);
    EXPECT_NEAR(g->background.width(), c.background.width(), 1e-3) << c.picture.width();
    EXPECT_NEAR(g->background.height(), c.background.height(), 1e-3);
    EXPECT_NEAR(g->card.width(), c.card.width(), 1e-3);
    EXPECT_NEAR(g->card.height(), c.card.height(), 1e-3);
    EXPECT_NEAR(g->cardRadius, c.cardRadius, 1e-3);
    EXPECT_EQ(g->edgeWidth, c.edge);
    EXPECT_NEAR(g->card.center().x(), g->tile.center().x(), 1e-9);
    EXPECT_NEAR(g->background.center().y(), g->tile.center().y(), 1e-9);
  }
  EXPECT_NEAR(ShortcutIcon::geometry({600, 900}, 1024)->tileRadius, 184.3288, 1e-4);
}

TEST(ShortcutIconTest, NothingIsDrawnForAnEmptyPictureOrSize) {
  testing::qtApp();
  // A zero side leaves no ratio to scale by, so the answer is empty and not a rectangle of zero
  // size.
  EXPECT_FALSE(ShortcutIcon::geometry({0, 900}, 1024));
  EXPECT_FALSE(ShortcutIcon::geometry({600, 900}, 0));
  EXPECT_FALSE(ShortcutIcon::image(QImage(), 512));
  EXPECT_FALSE(ShortcutIcon::png(QImage(), 512));
}

TEST(ShortcutIconTest, TheIconIsASquarePNGWithTransparentCornersAndTheCardInTheMiddle) {
  testing::qtApp();
  for (const auto& [name, source] :
       {std::pair{"shortcut-icon-portrait", picture(600, 900)},
        std::pair{"shortcut-icon-landscape", picture(1920, 1080)}}) {
    const std::optional<std::string> bytes = ShortcutIcon::png(source, 512);
    ASSERT_TRUE(bytes);
    QImage icon;
    // Naming the format makes the load fail for bytes that are a picture of another kind.
    ASSERT_TRUE(icon.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                  static_cast<int>(bytes->size()), "PNG"));
    EXPECT_EQ(icon.size(), QSize(512, 512));
    // 2835 dots per metre is 72 dots per inch: 72 / 0.0254 = 2834.6, rounded.
    EXPECT_EQ(icon.dotsPerMeterX(), 2835);
    EXPECT_EQ(qAlpha(icon.pixel(2, 2)), 0) << "the corner lies outside the tile";
    // The card shows the picture whole and bright; the veil darkens it around the card.
    const QColor middle = icon.pixelColor(256, 300);
    // At 512 the tile begins at x = 50 and the wider, landscape card at about x = 91, so x = 70
    // shows only background for both shapes. The middle sample is taken at y = 300, below the
    // centre, to land in the part of the source whose red is 200 and not in its blue top left
    // quarter.
    const QColor veiled = icon.pixelColor(70, 256);
    EXPECT_GT(middle.red(), veiled.red() + 40) << name;
    icon.save(QString::fromStdString(testing::picturePath(name).string()));
  }
}

TEST(ShortcutIconTest, AGameWithoutAPictureGetsItsLabelCover) {
  testing::qtApp();
  GameItem game;
  game.id = "user:moth";
  game.title = "Moth Harbor";
  const QImage cover = ShortcutIcon::labelCover(game);
  EXPECT_EQ(cover.size(), QSize(600, 900));
  // The game's art is left at its default and no size is passed, so this covers both the fallback
  // to the label cover and the 512 pixel size that iconPNG chooses itself.
  const std::optional<std::string> bytes = QtShortcutPicture().iconPNG(game);
  ASSERT_TRUE(bytes);
  QImage icon;
  ASSERT_TRUE(icon.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                static_cast<int>(bytes->size()), "PNG"));
  EXPECT_EQ(icon.width(), 512);
  cover.save(QString::fromStdString(testing::picturePath("shortcut-label-cover").string()));
  icon.save(QString::fromStdString(testing::picturePath("shortcut-icon-label").string()));
}

}  // namespace
}  // namespace ombrel
