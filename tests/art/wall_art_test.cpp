// The onboarding wall's covers are read from files already on this computer: the art cache's
// copy of a Steam cover (unless offline) and a game's own cover file, decoded at the tile's
// pixel size. A cover never fetched, a file that is gone or no picture gives no entry.
#include "art/wall_art.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "art/art_address.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

// ASSERT_TRUE needs a function returning void, and a failure leaves only this function: the
// calling test carries on without the file. The parent folders are made here because the art
// cache's folder may not exist yet.
void writePicture(const std::filesystem::path& file, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

GameItem game(std::string id, GameItem::Art art) {
  GameItem made;
  made.id = std::move(id);
  made.origin = Origin::catalog;
  made.art = std::move(art);
  return made;
}

// Compares covers by id alone, so a game that got no picture shows up as a missing id.
std::set<std::string> idsOf(const OnboardingWallArt::Covers& covers) {
  std::set<std::string> ids;
  for (const auto& [id, image] : covers) ids.insert(id);
  return ids;
}

TEST(ArtWallArt, ReadsOnlyTheFilesOnThisComputer) {
  testing::qtApp();
  testing::TempDataRoot root;
  const GameItem::Art cached = GameItem::Art::steam(620);
  // The file is put where ArtAddress maps this cover's address, so the cover counts as fetched
  // although nothing was downloaded. Steam app 730 gets no such file and stands for a cover never
  // fetched.
  writePicture(ArtAddress::diskFile(*ArtAddress::url(cached, ArtKind::cover)), 600, 900);
  writePicture(root / "covers" / "own.png", 600, 900);
  std::ofstream(root / "covers" / "words.png") << "not a picture" << std::flush;
  const std::vector<GameItem> games = {
      game("cached", cached),
      game("never fetched", GameItem::Art::steam(730)),
      game("own file", GameItem::Art::file(root / "covers" / "own.png")),
      game("file gone", GameItem::Art::file(root / "covers" / "gone.png")),
      game("no picture", GameItem::Art::file(root / "covers" / "words.png")),
      game("label", GameItem::Art::label()),
  };
  const auto main = std::make_shared<ManualMainQueue>();
  const auto workers = std::make_shared<ArtWorkers>(2);
  // The files stay the same in both passes and only the offline flag changes, so any difference in
  // the answer comes from that flag.
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "online");
    ArtWallArt wall(main, workers, offline);
    std::optional<OnboardingWallArt::Covers> got;
    wall.covers(games, {170, 255}, 2, [&](OnboardingWallArt::Covers covers) {
      ASSERT_FALSE(got.has_value()) << "answered twice";
      got = std::move(covers);
    });
    // The workers decode in the background and their answer arrives through the main queue, so the
    // test has to drain it until the callback has run. The round limit turns an answer that never
    // comes into a failure and not an endless loop.
    for (int round = 0; !got; ++round) {
      ASSERT_LT(round, 1000) << "the covers never came";
      main->waitForWork(std::chrono::seconds(30));
      main->drain();
    }
    // Offline leaves out the cached Steam cover even though its file is on disk; the game's own
    // file is read either way.
    const std::set<std::string> expected =
        offline ? std::set<std::string>{"own file"} : std::set<std::string>{"cached", "own file"};
    EXPECT_EQ(idsOf(*got), expected);
    // Decoded to fill the tile's 340 × 510 pixels, not at the file's own size.
    for (const auto& [id, image] : *got) {
      SCOPED_TRACE(id);
      // A tile of 170 by 255 at scale 2 needs 340 by 510 pixels. The source has the same 2:3
      // shape, so one factor, 340 / 600, fits both sides. The lower bounds allow a decoder to
      // round up, and the upper one rules out a full-size decode.
      EXPECT_GE(image.width(), 340);
      EXPECT_GE(image.height(), 510);
      EXPECT_LT(image.width(), 600);
    }
  }
}

TEST(ArtWallArt, AWallWithNothingToReadIsAnsweredAtOnce) {
  const auto main = std::make_shared<ManualMainQueue>();
  ArtWallArt wall(main, std::make_shared<ArtWorkers>(1), true);
  std::optional<OnboardingWallArt::Covers> got;
  wall.covers({game("label", GameItem::Art::label()), game("steam", GameItem::Art::steam(620))},
              {170, 255}, 1, [&](OnboardingWallArt::Covers covers) { got = std::move(covers); });
  // The answer must be there before any drain, so the callback ran inside covers itself. The empty
  // drain afterwards shows that nothing else was queued for later.
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
  EXPECT_EQ(main->drain(), 0u);
}

}  // namespace
}  // namespace ombrel
