#include "art/logo_cache.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

#include "art/art_pictures.h"
#include "art/art_store.h"
#include "support/data_root.h"
#include "base/main_queue.h"

namespace ombrel {
namespace {

ArtLogo named(int width) {
  QImage image(width, 1, QImage::Format_ARGB32);
  image.fill(Qt::white);
  return ArtLogo{image, 0.5, double(width)};
}

TEST(LogoCache, EvictsTheLeastRecentlyUsedOtherLogoAndNeverTheOneJustStored) {
  LogoCache cache(100);
  cache.insert(named(1), 40, "a");
  cache.insert(named(2), 40, "b");
  // A hit makes "a" the newer one; a miss moves nothing.
  EXPECT_TRUE(cache.logo("a"));
  EXPECT_FALSE(cache.logo("none"));
  cache.insert(named(3), 40, "c");
  EXPECT_TRUE(cache.logo("a"));
  EXPECT_FALSE(cache.logo("b")) << "the least recently used goes first";
  EXPECT_TRUE(cache.logo("c"));
  EXPECT_EQ(cache.bytes(), 80);

  // Replacing an address's logo gives back its old cost first.
  cache.insert(named(4), 10, "a");
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_EQ(cache.bytes(), 50);
  EXPECT_EQ(cache.logo("a")->image.width(), 4);

  // A logo over the limit on its own stays, alone.
  cache.insert(named(5), 500, "big");
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.logo("big"));
  EXPECT_EQ(cache.bytes(), 500);

  // A negative cost counts as nothing.
  LogoCache free(10);
  free.insert(named(1), -5, "x");
  EXPECT_EQ(free.bytes(), 0);
  EXPECT_EQ(free.count(), 1u);
}

TEST(LogoCache, CostIsTheBitmapsBytes) {
  QImage image(100, 30, QImage::Format_ARGB32);
  EXPECT_EQ(LogoCache::cost(image), 100 * 4 * 30);
  EXPECT_EQ(LogoCache::cost(QImage()), 4);
}

// A transparent picture with a filled rectangle on it.
QImage logoPicture(QSize size, QRect filled, QColor colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(filled, colour);
  return image;
}

TEST(LogoMeasure, TrimsToTheOpaqueBoxAndMeasuresItsBrightness) {
  struct Case {
    const char* name;
    QImage image;
    QSize trimmed;
    double brightness;
    double aspect;
  };
  const Case cases[] = {
      // Nothing opaque: the whole image, brightness 1.
      {"transparent", logoPicture({512, 128}, {}, Qt::white), {512, 128}, 1, 4},
      // Opaque above 24 but never above 128: trimmed, yet not measured.
      {"faint", logoPicture({512, 256}, {128, 64, 256, 64}, QColor(0, 0, 0, 100)), {256, 64}, 1, 4},
      {"white bar", logoPicture({512, 256}, {64, 96, 384, 64}, Qt::white), {384, 64}, 1, 6},
      {"black bar", logoPicture({512, 256}, {64, 96, 384, 64}, Qt::black), {384, 64}, 0, 6},
      // Pure green's luminance is its weight.
      {"green bar", logoPicture({512, 256}, {0, 0, 512, 128}, QColor(0, 255, 0)), {512, 128}, 0.7152, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArtLogo logo = measureLogo(c.image);
    EXPECT_EQ(logo.image.size(), c.trimmed);
    EXPECT_NEAR(logo.brightness, c.brightness, 0.01);
    EXPECT_NEAR(logo.aspect, c.aspect, 0.01);
  }
}

TEST(LogoMeasure, TheStoreMeasuresAnAddressOnce) {
  ManualMainQueue main;
  ArtStore::Inputs inputs;
  inputs.main = &main;
  ArtStore store(std::move(inputs));
  const QImage white = logoPicture({512, 128}, {0, 0, 512, 128}, Qt::white);
  const QImage black = logoPicture({512, 128}, {0, 0, 512, 128}, Qt::black);
  EXPECT_NEAR(store.logo("https://x/logo.png", white).brightness, 1, 0.01);
  // The address keeps its first measurement.
  EXPECT_NEAR(store.logo("https://x/logo.png", black).brightness, 1, 0.01);
  EXPECT_NEAR(store.logo("https://y/logo.png", black).brightness, 0, 0.01);
  EXPECT_EQ(store.logos().count(), 2u);
  EXPECT_EQ(store.logos().bytes(), 2 * 512 * 4 * 128);
}

TEST(LogoMeasure, TheWindowsPicturesLoadASteamLogoWholeAndMeasureIt) {
  testing::TempDataRoot root;
  ManualMainQueue main;
  const QImage picture = logoPicture({640, 320}, {40, 100, 560, 120}, Qt::white);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(picture);
  ArtStore::Inputs inputs;
  inputs.main = &main;
  inputs.workers = std::make_shared<ArtWorkers>(1);
  std::optional<ArtKind> asked;
  inputs.download = [&](ArtKind kind, std::int64_t, std::stop_token) -> std::optional<ArtStore::Bytes> {
    asked = kind;
    return ArtStore::Bytes(png.begin(), png.end());
  };
  inputs.offline = false;
  ArtPictures pictures(std::make_shared<ArtStore>(std::move(inputs)));

  std::optional<std::optional<CoverPictures::Logo>> got;
  pictures.loadLogo(GameItem::Art::steam(620), [&](auto logo) { got = std::move(logo); });
  for (int round = 0; !got; ++round) {
    ASSERT_LT(round, 10'000);
    main.waitForWork(std::chrono::seconds(30));
    main.drain();
  }
  ASSERT_TRUE(*got);
  EXPECT_EQ(asked, ArtKind::logo);
  // The margins are cut away, to the grid's precision.
  EXPECT_NEAR((*got)->image.width(), 560, 6);
  EXPECT_NEAR((*got)->image.height(), 120, 6);
  EXPECT_NEAR((*got)->aspect, 560.0 / 120, 0.3);
  EXPECT_NEAR((*got)->brightness, 1, 0.01);
  EXPECT_EQ(pictures.store().logos().count(), 1u);

  // A label has no logo, and says so at once.
  got.reset();
  pictures.loadLogo(GameItem::Art::label(), [&](auto logo) { got = std::move(logo); });
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
}

}  // namespace
}  // namespace ombrel
