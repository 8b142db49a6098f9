/*
 * Follows an art band from empty to filled: the band asks the blur source, the source gets the
 * picture through the art store, and the result arrives by way of the manual queue. The test
 * drains that queue itself, so it decides when the band can change.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "art/art_pictures.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

TEST(ArtBlurSource, ASheetsArtBandPutsTheAmbiencesBlurredPictureInPlaceOnceMade) {
  testing::qtApp();
  testing::TempDataRoot root;
  const std::filesystem::path file = root.path() / "hero.png";
  QImage hero(320, 120, QImage::Format_RGB32);
  hero.fill(QColor(40, 90, 200));
  ASSERT_TRUE(hero.save(QString::fromStdString(file.string())));

  // Declared before the store, which is given its address, so that the queue outlives it.
  ManualMainQueue main;
  ArtStore::Inputs inputs;
  inputs.main = &main;
  inputs.workers = std::make_shared<ArtWorkers>(1);
  inputs.offline = false;
  auto store = std::make_shared<ArtStore>(std::move(inputs));
  auto source = std::make_shared<ArtBlurSource>(store);

  const auto art = GameItem::Art::file(file);
  PreblurredArt picture(art, source);
  EXPECT_FALSE(picture.hasPicture()) << "nothing is made while the sheet is built";
  for (int round = 0; !picture.hasPicture(); ++round) {
    ASSERT_LT(round, 10'000) << "the blurred picture never came";
    main.waitForWork(std::chrono::seconds(30));
    main.drain();
  }
  EXPECT_FALSE(source->blurred(art).isNull());
  // A label has none, and another band of the same art has it at once.
  EXPECT_TRUE(source->blurred(GameItem::Art::label()).isNull());
  // Nothing is drained between making this band and looking at it, so its picture must already be
  // held.
  PreblurredArt again(art, source);
  EXPECT_TRUE(again.hasPicture());
}

}  // namespace
}  // namespace ombrel
