/*
 * Checks how screenshot pictures are chosen, decoded, kept in memory and shown. A request first
 * looks in memory; otherwise it queues work on the decoder, whose result goes through the posted
 * queue to the cache and then to the callback. Both queues stand still until `settle` runs them,
 * so a test can look at the moments in between. The last tests put the `ScreenshotImage` widget on
 * top of the same cache.
 */
#include "ui/game/screenshot_images.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "screenshot_test_support.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Quality = ScreenshotImages::Quality;
using testing::Posted;
using testing::TableDecoder;

// Members are initialised in the order they are declared, so `images` has to come after the
// decoder and the queue it is built from. The posting function also holds the address of `posted`,
// so a fixture must not be copied or moved.
struct Fixture {
  testing::TempDir folder;
  std::shared_ptr<TableDecoder> decoder = std::make_shared<TableDecoder>();
  Posted posted;
  std::shared_ptr<ScreenshotImages> images =
      std::make_shared<ScreenshotImages>(decoder, posted.post());

  // A screenshot whose files exist; the table gives their pictures.
  SteamScreenshot shot(const std::string& name, bool thumbnail = true) {
    // The files hold no real picture. Until a test adds a size to `pictures`, decoding them fails,
    // which is how the tests make a broken screenshot.
    SteamScreenshot made{.url = folder / (name + ".jpg"), .thumbnail = std::nullopt, .date = {}};
    testing::touch(made.url);
    if (thumbnail) {
      made.thumbnail = folder / "thumbnails" / (name + ".jpg");
      testing::touch(*made.thumbnail);
    }
    return made;
  }
  // Works for cached and uncached pictures alike, since `settle` returns at once when nothing is
  // queued. The callback writes to locals, so it must have run before this returns; `answered`
  // tells a null picture from an answer that never came.
  QImage load(const SteamScreenshot& shot, Quality quality) {
    QImage got;
    bool answered = false;
    images->image(shot, quality, [&](QImage image) {
      got = std::move(image);
      answered = true;
    });
    testing::settle(*decoder, posted);
    EXPECT_TRUE(answered);
    return got;
  }
};

TEST(ScreenshotImages, QualitiesHaveTheirRawValuesBoundsAndPriorities) {
  struct Case {
    Quality quality;
    std::string raw;
    int bound;
    ScreenshotDecoder::Priority priority;
  };
  using P = ScreenshotDecoder::Priority;
  for (const Case& c : {Case{Quality::small, "small", 240, P::utility},
                        Case{Quality::grid, "grid", 400, P::utility},
                        Case{Quality::full, "full", 2560, P::userInitiated}}) {
    EXPECT_EQ(ScreenshotImages::rawValue(c.quality), c.raw);
    EXPECT_EQ(ScreenshotImages::fromRaw(c.raw), c.quality);
    EXPECT_EQ(ScreenshotImages::maxPixelSize(c.quality), c.bound);
    EXPECT_EQ(ScreenshotImages::priority(c.quality), c.priority);
  }
  EXPECT_EQ(ScreenshotImages::fromRaw("huge"), std::nullopt);
  // 160 MiB, that is 160 × 1024 × 1024 bytes.
  EXPECT_EQ(ScreenshotImages::costLimit, 167'772'160);
}

// Both files are listed for each quality, so the second is a fallback when the first gives
// nothing. Without a thumbnail the file stands alone. Only the order is worked out here; the paths
// needn't exist.
TEST(ScreenshotImages, SmallTriesTheThumbnailFirstAndTheOthersTheFile) {
  const SteamScreenshot with{.url = "/s/a.jpg", .thumbnail = "/s/thumbnails/a.jpg", .date = {}};
  const SteamScreenshot without{.url = "/s/b.jpg", .thumbnail = std::nullopt, .date = {}};
  using Files = std::vector<std::filesystem::path>;
  EXPECT_EQ(ScreenshotImages::candidates(with, Quality::small),
            (Files{"/s/thumbnails/a.jpg", "/s/a.jpg"}));
  EXPECT_EQ(ScreenshotImages::candidates(with, Quality::grid),
            (Files{"/s/a.jpg", "/s/thumbnails/a.jpg"}));
  EXPECT_EQ(ScreenshotImages::candidates(with, Quality::full),
            (Files{"/s/a.jpg", "/s/thumbnails/a.jpg"}));
  EXPECT_EQ(ScreenshotImages::candidates(without, Quality::small), (Files{"/s/b.jpg"}));
}

TEST(ScreenshotImages, AFullDecodeIsBoundedAndCostsItsPixels) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot shot = f.shot("big");
  f.decoder->pictures[shot.url] = {4000, 2250};
  const QImage image = f.load(shot, Quality::full);
  // The longer side comes down to the bound and the other follows: 2560 / 4000 = 0.64, and 2250 ×
  // 0.64 = 1440. The cost is four bytes a pixel, 2560 × 1440 × 4 = 14,745,600.
  EXPECT_EQ(image.size(), QSize(2560, 1440));
  EXPECT_EQ(ScreenshotImages::cost(image), 14'745'600);
  EXPECT_EQ(f.images->cachedCost(), 14'745'600);
  ASSERT_EQ(f.decoder->decodes.size(), 1u);
  EXPECT_EQ(f.decoder->decodes[0].second, 2560);
}

TEST(ScreenshotImages, AThumbnailPictureIsKeptUnderTheScreenshotsOwnPath) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot shot = f.shot("a");
  // Only the thumbnail has a picture, so the image can't have come from the full file.
  f.decoder->pictures[*shot.thumbnail] = {200, 112};
  const QImage image = f.load(shot, Quality::small);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(ScreenshotImages::key(shot.url, Quality::small),
            QString::fromStdString("small:" + shot.url.string()));
  EXPECT_EQ(f.images->cached(shot.url, Quality::small).cacheKey(), image.cacheKey());
  // Views look pictures up by the screenshot's path and needn't know which file was read. The
  // quality is part of the key too, so a small picture is never handed out as a grid one.
  EXPECT_TRUE(f.images->cached(*shot.thumbnail, Quality::small).isNull());
  EXPECT_TRUE(f.images->cached(shot.url, Quality::grid).isNull());
}

TEST(ScreenshotImages, TwoAsksAtOnceShareOneDecode) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot shot = f.shot("a", false);
  f.decoder->pictures[shot.url] = {1920, 1080};
  QImage first, second;
  f.images->image(shot, Quality::grid, [&](QImage image) { first = image; });
  f.images->image(shot, Quality::grid, [&](QImage image) { second = image; });
  // The second request joins the first while it is still queued. Equal cache keys below show that
  // both callers got the same image data, not two equal copies.
  EXPECT_EQ(f.images->inFlightCount(), 1u);
  testing::settle(*f.decoder, f.posted);
  EXPECT_EQ(f.decoder->decodes.size(), 1u);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.cacheKey(), second.cacheKey());
  EXPECT_EQ(f.images->cachedCount(), 1);
  EXPECT_EQ(f.images->inFlightCount(), 0u);
  // From now on memory answers at once.
  QImage third;
  f.images->image(shot, Quality::grid, [&](QImage image) { third = image; });
  // There is no `settle` between the request and this check, so the callback must have run inside
  // `image()` itself.
  EXPECT_EQ(third.cacheKey(), first.cacheKey());
  EXPECT_EQ(f.decoder->decodes.size(), 1u);
}

TEST(ScreenshotImages, ALinkedScreenshotIsNotReadAndTheThumbnailIsTried) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot real = f.shot("real");
  SteamScreenshot linked = real;
  linked.url = f.folder / "linked.jpg";
  std::filesystem::create_symlink(real.url, linked.url);
  f.decoder->pictures[real.url] = {1920, 1080};
  // The link has a picture in the table as well. If it were followed, the result would be 400 ×
  // 225, so the thumbnail's 200 × 112 shows that the link was refused.
  f.decoder->pictures[linked.url] = {1920, 1080};
  f.decoder->pictures[*real.thumbnail] = {200, 112};
  const QImage image = f.load(linked, Quality::grid);
  EXPECT_EQ(image.size(), QSize(200, 112));
  ASSERT_EQ(f.decoder->decodes.size(), 1u);
  EXPECT_EQ(f.decoder->decodes[0].first, *real.thumbnail);
}

TEST(ScreenshotImages, AFileThatGivesNoPictureLeavesNothingBehindAndIsTriedAgain) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot shot = f.shot("broken");
  const SteamScreenshot missing{.url = f.folder / "gone.jpg", .thumbnail = std::nullopt, .date = {}};
  EXPECT_TRUE(f.load(shot, Quality::full).isNull());
  EXPECT_TRUE(f.load(missing, Quality::full).isNull());
  // A failure isn't remembered, so a file that is still being written can succeed on a later
  // request.
  EXPECT_EQ(f.images->cachedCount(), 0);
  EXPECT_EQ(f.images->inFlightCount(), 0u);
  // The two files of the first and none of the missing one, whose file isn't there.
  EXPECT_EQ(f.decoder->decodes.size(), 2u);
  f.load(shot, Quality::full);
  // Two more decodes, one for the file and one for its thumbnail, since both are tried again.
  EXPECT_EQ(f.decoder->decodes.size(), 4u);
}

TEST(ScreenshotImages, MemoryStaysWithinItsBound) {
  testing::qtApp();
  Fixture f;
  // Fourteen pictures would cost 206,438,400 bytes, well over the limit, so some must go. Eleven
  // cost 162,201,600 and a twelfth would bring it to 176,947,200, past 167,772,160.
  for (int i = 0; i < 14; ++i) {
    const SteamScreenshot shot = f.shot("big" + std::to_string(i), false);
    f.decoder->pictures[shot.url] = {2560, 1440};
    EXPECT_FALSE(f.load(shot, Quality::full).isNull());
    EXPECT_LE(f.images->cachedCost(), ScreenshotImages::costLimit);
  }
  // Eleven pictures of 2560 × 1440 fit in 160 MiB.
  EXPECT_EQ(f.images->cachedCount(), 11);
}

TEST(ScreenshotImages, ADemoLoaderAnswersWithoutReadingOrCaching) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot shot = f.shot("a");
  QImage picture(960, 540, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  f.images->setDemo([&](const std::filesystem::path& url) -> std::optional<QImage> {
    if (url == shot.url) return picture;
    return std::nullopt;
  });
  EXPECT_EQ(f.images->cached(shot.url, Quality::grid).cacheKey(), picture.cacheKey());
  // The demo picture is 960 wide, far over the 240 of this quality, yet it comes back with the
  // same cache key: it is passed on without scaling.
  EXPECT_EQ(f.load(shot, Quality::small).cacheKey(), picture.cacheKey());
  QImage whole;
  f.images->unscaledImage(shot.url, [&](QImage image) { whole = image; });
  EXPECT_EQ(whole.cacheKey(), picture.cacheKey());
  EXPECT_TRUE(f.decoder->decodes.empty());
  EXPECT_TRUE(f.decoder->wholes.empty());
  EXPECT_EQ(f.images->cachedCount(), 0);
}

TEST(ScreenshotImages, TheWholeFileIsReadUnscaledAndNeverCached) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot shot = f.shot("a");
  f.decoder->pictures[shot.url] = {4000, 2250};
  QImage whole;
  f.images->unscaledImage(shot.url, [&](QImage image) { whole = image; });
  // Read before `settle`, while the work is still waiting; afterwards the queue is empty and
  // `front()` would be invalid.
  ASSERT_EQ(f.decoder->queued.front().first, ScreenshotDecoder::Priority::userInitiated);
  testing::settle(*f.decoder, f.posted);
  EXPECT_EQ(whole.size(), QSize(4000, 2250));
  EXPECT_EQ(f.images->cachedCount(), 0);
  // A link is not followed.
  const std::filesystem::path link = f.folder / "link.jpg";
  std::filesystem::create_symlink(shot.url, link);
  f.decoder->pictures[link] = {10, 10};
  // Starts as a real picture of one pixel, so finding it null later proves that the callback ran
  // and delivered nothing.
  QImage linked(1, 1, QImage::Format_RGB32);
  f.images->unscaledImage(link, [&](QImage image) { linked = image; });
  testing::settle(*f.decoder, f.posted);
  EXPECT_TRUE(linked.isNull());
}

TEST(ScreenshotImages, AnAnswerAfterTheCacheWentIsDropped) {
  testing::qtApp();
  auto decoder = std::make_shared<TableDecoder>();
  Posted posted;
  testing::TempDir folder;
  const SteamScreenshot shot{.url = folder / "a.jpg", .thumbnail = std::nullopt, .date = {}};
  testing::touch(shot.url);
  decoder->pictures[shot.url] = {100, 50};
  bool called = false;
  {
    // The loader dies at the end of this block with its work still queued, while the decoder and
    // the queue live on. The work must then notice that the loader is gone and not touch it.
    ScreenshotImages images(decoder, posted.post());
    images.image(shot, Quality::grid, [&](QImage) { called = true; });
  }
  testing::settle(*decoder, posted);
  EXPECT_FALSE(called);
}

TEST(ScreenshotImageView, ShowsACachedPlaceholderAtOnceThenTheWantedPicture) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot shot = f.shot("a");
  f.decoder->pictures[shot.url] = {4000, 2250};
  // Puts the grid picture in memory first, as the placeholder is taken from there. At 400 × 225 it
  // can't be mistaken for the full one.
  const QImage grid = f.load(shot, Quality::grid);
  ASSERT_EQ(grid.size(), QSize(400, 225));
  ScreenshotImage view(shot, {.quality = Quality::full, .fit = true, .placeholder = Quality::grid,
                              .backdrop = std::nullopt},
                       nullptr, f.images);
  EXPECT_EQ(view.image().cacheKey(), grid.cacheKey()) << "no empty frame first";
  view.resize(880, 495);
  view.show();
  testing::settle(*f.decoder, f.posted);
  EXPECT_EQ(view.image().size(), QSize(2560, 1440));
}

// The widget swaps pictures only when a new one has arrived, so browsing never flashes an empty
// frame. The sizes 400 × 225 and 300 × 200 tell the two screenshots apart.
TEST(ScreenshotImageView, AnotherScreenshotReplacesThePictureOnlyWhenReady) {
  testing::qtApp();
  Fixture f;
  const SteamScreenshot first = f.shot("a", false);
  const SteamScreenshot second = f.shot("b", false);
  f.decoder->pictures[first.url] = {800, 450};
  f.decoder->pictures[second.url] = {300, 200};
  ScreenshotImage view(first, {.quality = Quality::grid, .fit = false, .placeholder = std::nullopt},
                       nullptr, f.images);
  view.resize(136, 76);
  view.show();
  testing::settle(*f.decoder, f.posted);
  const qint64 shown = view.image().cacheKey();
  ASSERT_EQ(view.image().size(), QSize(400, 225));
  view.setShot(second);
  EXPECT_EQ(view.image().cacheKey(), shown) << "kept while the new one decodes";
  testing::settle(*f.decoder, f.posted);
  EXPECT_EQ(view.image().size(), QSize(300, 200));
  // A load that fails keeps what is shown.
  view.setShot(f.shot("c", false));
  // The third file exists but has no picture in the table, so its load ends with a null image,
  // which must not replace the second picture.
  testing::settle(*f.decoder, f.posted);
  EXPECT_EQ(view.image().size(), QSize(300, 200));
}

}  // namespace
}  // namespace ombrel
