/*
 * Checks how GameArtView moves between its placeholder and a picture from the store, and how the
 * header thumbnail and letter tile choose what to show. ViewRig joins a real view and store to a
 * hand-drained main queue, so each test can look at the view before and after a load lands.
 */
#include "art/game_art.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

#include "support/data_root.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

ArtStore::Bytes jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 80, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  return {bytes.begin(), bytes.end()};
}

struct ViewRig {
  // The application object comes first, since the view is a widget. The placeholder callback is
  // set before show(), so the first drawing of the placeholder is recorded too.
  ViewRig() {
    testing::qtApp();
    ArtStore::Inputs inputs;
    inputs.main = &main;
    inputs.workers = std::make_shared<ArtWorkers>(1);
    inputs.offline = false;
    inputs.download = [this](ArtKind, std::int64_t, std::stop_token) -> std::optional<ArtStore::Bytes> {
      ++downloads;
      // At 600x900 the source is larger than both sizes the view asks for, 256x384 and 512x768, so
      // the second one really is sharper.
      return jpeg(600, 900);
    };
    store = std::make_shared<ArtStore>(std::move(inputs));
    view = std::make_unique<GameArtView>(store, [](QWidget* parent) {
      return new ArtLetter("Lantern Drift", parent);
    });
    view->setScale(2);
    view->resize(124, 186);
    view->onPlaceholderDrawn([this](bool drawn) { told.push_back(drawn); });
    view->show();
  }
  void runUntil(const std::function<bool()>& ended) {
    for (int round = 0; !ended(); ++round) {
      ASSERT_LT(round, 10'000);
      main.waitForWork(std::chrono::seconds(30));
      main.drain();
    }
  }
  testing::TempDataRoot root;
  ManualMainQueue main;
  std::atomic<int> downloads{0};
  std::shared_ptr<ArtStore> store;
  std::unique_ptr<GameArtView> view;
  std::vector<bool> told;
};

// Sizes become pixels and are rounded up in steps of 32: 124x186 at scale 2 is 248x372, which
// becomes 256x384. Without a size the full picture is wanted.
TEST(GameArtView, WantedSizes) {
  EXPECT_EQ(GameArtView::wantedSize(std::nullopt, 2, ArtContentMode::fill), ArtSize::full());
  EXPECT_EQ(GameArtView::wantedSize(QSizeF(124, 186), 2, ArtContentMode::fill),
            ArtSize::frame(256, 384, true));
  EXPECT_EQ(GameArtView::wantedSize(QSizeF(64, 30), 1, ArtContentMode::fit),
            ArtSize::frame(64, 32, false));
}

TEST(GameArtView, PlaceholderUntilThePictureAndTheOldPictureWhileANewSizeLoads) {
  ViewRig rig;
  const auto steam = GameItem::Art::steam(620);
  rig.view->apply(steam, ArtKind::cover, ArtContentMode::fill, QSizeF(124, 186));
  // Nothing has been drained yet, so no picture can have arrived.
  EXPECT_TRUE(rig.view->shownImage().isNull());
  EXPECT_TRUE(rig.view->placeholder()->isVisible());
  rig.runUntil([&] { return !rig.view->shownImage().isNull(); });
  EXPECT_FALSE(rig.view->placeholder()->isVisible());
  EXPECT_EQ(rig.told, (std::vector<bool>{true, false})) << "told once each way";
  const QSize first = rig.view->shownImage().size();

  // A new size keeps the last picture until the sharper one comes.
  rig.view->apply(steam, ArtKind::cover, ArtContentMode::fill, QSizeF(248, 372));
  EXPECT_EQ(rig.view->shownImage().size(), first);
  EXPECT_FALSE(rig.view->placeholder()->isVisible());
  rig.runUntil([&] { return rig.view->shownImage().size() != first; });
  EXPECT_EQ(rig.told.size(), 2u) << "the placeholder never came back";
  // The second size was made from bytes already on hand, without another download.
  EXPECT_EQ(rig.downloads.load(), 1);
  // Back to the small size: memory serves it at once.
  rig.view->apply(steam, ArtKind::cover, ArtContentMode::fill, QSizeF(124, 186));
  EXPECT_FALSE(rig.view->shownImage().isNull());
  EXPECT_EQ(rig.downloads.load(), 1);
  EXPECT_TRUE(testing::savePicture(*rig.view, "game_art_cover"));

  // A label game loads nothing and keeps its placeholder.
  rig.view->apply(GameItem::Art::label(), ArtKind::cover, ArtContentMode::fill, QSizeF(124, 186));
  EXPECT_TRUE(rig.view->shownImage().isNull());
  EXPECT_TRUE(rig.view->placeholder()->isVisible());
  // The third entry is the placeholder coming back; the size changes in between added none.
  EXPECT_EQ(rig.told, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(testing::savePicture(*rig.view, "game_art_placeholder"));
}

// Either reason is enough for the label: an app id of 0, or artwork switched off.
TEST(HeaderThumbnail, SteamArtOnlyForARealAppWithArtworkShown) {
  EXPECT_EQ(HeaderThumbnail::art(620, true), GameItem::Art::steam(620));
  EXPECT_EQ(HeaderThumbnail::art(0, true), GameItem::Art::label());
  EXPECT_EQ(HeaderThumbnail::art(620, false), GameItem::Art::label());
}

// The letter is a whole grapheme, not one QChar. The emoji takes two UTF-16 units, so cutting
// after the first would leave half a character.
TEST(ArtLetter, FirstGraphemeOrNothing) {
  EXPECT_EQ(ArtLetter::letter("Lantern Drift"), "L");
  EXPECT_EQ(ArtLetter::letter(""), "");
  // An accent made of two code points stays whole.
  EXPECT_EQ(ArtLetter::letter("E\u0301clair"), QStringLiteral("E\u0301"));
  EXPECT_EQ(ArtLetter::letter("\U0001F3AE Pad"), QStringLiteral("\U0001F3AE"));

  testing::qtApp();
  ArtLetter tile("Tidewater 2");
  tile.resize(52, 78);
  EXPECT_TRUE(testing::savePicture(tile, "art_letter"));
  ArtLetter empty("");
  empty.resize(52, 78);
  const QImage drawn = empty.grab().toImage();
  // (26, 39) is the middle of the 52x78 tile, where a letter would be drawn.
  EXPECT_EQ(drawn.pixelColor(26, 39), QColor(0x0D, 0x0A, 0x0B)) << "only the canvas";
}

}  // namespace
}  // namespace ombrel
