/*
 * Checks the arithmetic of art sizes and the cache that keeps several variants of one picture
 * under its address. A size tells whether given pixels are enough for it and how large to decode.
 * The cache relies on such sizes to choose which variant to give and which have become useless,
 * and it evicts by use once the bytes pass its limit.
 */
#include "art/art_cache.h"

#include <gtest/gtest.h>

#include <functional>

#include "art/art_size.h"

namespace ombrel {
namespace {

QImage picture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  return image;
}

TEST(ArtSize, FramesRoundUpToMultiplesOf32) {
  struct Case {
    double width, height, scale;
    int pixelsWide, pixelsHigh;
  };
  // Each side is multiplied by the scale, then rounded up: 64 at 2.5 is exactly 160, while 96
  // gives 240 and goes up to 256. Zero, NaN and infinity end at the smallest side, 32, and a huge
  // side stops at 16384.
  for (const Case& c : {Case{0, 0, 0, 32, 32}, Case{64, 96, 2, 128, 192}, Case{64, 96, 2.5, 160, 256},
                        Case{100, 150, 2, 224, 320}, Case{101, 150, 2, 224, 320},
                        Case{124, 186, 2, 256, 384}, Case{NAN, INFINITY, 1, 32, 32}, Case{1e12, 10, 1, 16384, 32}}) {
    const ArtSize size = ArtSize::of(c.width, c.height, c.scale, true);
    EXPECT_EQ(size.width, c.pixelsWide) << c.width << "x" << c.height << "@" << c.scale;
    EXPECT_EQ(size.height, c.pixelsHigh) << c.width << "x" << c.height << "@" << c.scale;
  }
}

TEST(ArtSize, SatisfactionAndDecodeSide) {
  // With true both sides must be covered, so 320 by 480 is too narrow for 352 by 352. With false
  // its height of 480 is enough.
  EXPECT_TRUE(ArtSize::frame(256, 352, true).isSatisfied(320, 480));
  EXPECT_FALSE(ArtSize::frame(352, 352, true).isSatisfied(320, 480));
  EXPECT_TRUE(ArtSize::frame(352, 352, false).isSatisfied(320, 480));
  EXPECT_FALSE(ArtSize::full().isSatisfied(10'000, 10'000));
  struct Case {
    ArtSize size;
    std::optional<int> side;
  };
  // The result is the longer side to decode to. Covering 400 by 400 from 4000 by 3000 takes 4000 *
  // 400 / 3000 = 533.3, so 534. Covering 4000 by 4000 would take more than the picture has, so no
  // side is given.
  for (const Case& c : {Case{ArtSize::frame(400, 300, false), 400}, Case{ArtSize::frame(400, 400, true), 534},
                        Case{ArtSize::frame(400, 400, false), 400},
                        Case{ArtSize::frame(4000, 4000, true), std::nullopt},
                        Case{ArtSize::full(), std::nullopt}})
    EXPECT_EQ(c.size.maxPixelSize(4000, 3000), c.side) << c.size.width << "x" << c.size.height;
}

TEST(ArtCache, ServesTheSmallestGoodEnoughVariant) {
  ArtCache cache;
  const std::string url = "https://x/a.jpg";
  cache.insert(picture(320, 480), 600, 900, url, ArtSize::frame(320, 480, true));
  EXPECT_FALSE(cache.image(url, ArtSize::frame(256, 352, true)).isNull());
  EXPECT_TRUE(cache.image(url, ArtSize::frame(352, 352, true)).isNull());
  EXPECT_TRUE(cache.image(url, ArtSize::full()).isNull());
  // A larger variant drops the smaller one it makes useless, but keeps a wider one.
  cache.insert(picture(512, 128), 600, 900, url, ArtSize::frame(512, 128, true));
  // This covers the 320 by 480 variant both ways, so that one goes; the 512 wide one stays.
  cache.insert(picture(352, 528), 600, 900, url, ArtSize::frame(352, 528, true));
  EXPECT_EQ(cache.count(), 2u);
  // Both serve a small frame: the one of fewer pixels is given, whichever came first.
  EXPECT_EQ(cache.image(url, ArtSize::frame(256, 128, true)).width(), 512);
  // The wide variant has fewer pixels, 65,536 against 185,856, but its height of 128 doesn't reach
  // 200.
  EXPECT_EQ(cache.image(url, ArtSize::frame(300, 200, true)).width(), 352);
  // A full variant serves everything and replaces every other.
  cache.insert(picture(600, 900), 600, 900, url, ArtSize::full());
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.bytes(), 600 * 900 * 4);
  EXPECT_EQ(cache.image(url, ArtSize::frame(64, 64, true)).width(), 600);
}

TEST(ArtCache, EvictsTheLeastRecentlyUsedAndKeepsTheNewest) {
  ArtCache cache(1'000'000);
  // 700 * 700 * 4 is 1,960,000 bytes, nearly twice the limit.
  cache.insert(picture(700, 700), 2000, 2000, "a", ArtSize::frame(704, 704, true));
  EXPECT_EQ(cache.count(), 1u) << "a variant over the limit alone stays";
  cache.insert(picture(10, 10), 2000, 2000, "b", ArtSize::frame(32, 32, true));
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.largestImage("a").isNull());
  EXPECT_FALSE(cache.largestImage("b").isNull());
  cache.removeAll();
  EXPECT_EQ(cache.bytes(), 0);
}

// A hit marks its variant used: read between inserts, the older one outlives the newer.
TEST(ArtCache, AReadKeepsItsVariantThroughEviction) {
  struct Case {
    const char* name;
    std::function<QImage(ArtCache&)> read;
  };
  const ArtSize size = ArtSize::frame(128, 128, true);
  for (const Case& c : {Case{"image", [&](ArtCache& cache) { return cache.image("a", size); }},
                        Case{"largestImage", [](ArtCache& cache) { return cache.largestImage("a"); }}}) {
    // Room for two of the three pictures.
    ArtCache cache(2 * ArtCache::cost(picture(128, 128)));
    cache.insert(picture(128, 128), 2000, 2000, "a", size);
    cache.insert(picture(128, 128), 2000, 2000, "b", size);
    EXPECT_FALSE(c.read(cache).isNull()) << c.name;
    cache.insert(picture(128, 128), 2000, 2000, "c", size);
    EXPECT_EQ(cache.count(), 2u) << c.name;
    // These lookups count as use themselves, so they must come after the last insert.
    EXPECT_FALSE(cache.largestImage("a").isNull()) << c.name << ": the entry read was dropped";
    EXPECT_TRUE(cache.largestImage("b").isNull()) << c.name;
    EXPECT_FALSE(cache.largestImage("c").isNull()) << c.name;
  }
}

}  // namespace
}  // namespace ombrel
