// The onboarding wall's covers: only files already on this computer, through the wall's own
// loader, one load per wall list and scale; the artwork's picture store (which downloads what
// it lacks) is never asked.
#include "ui/onboarding/onboarding_stage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/library/cover_pictures.h"
#include "ui/onboarding/onboarding_wall_art.h"

namespace ombrel {
namespace {

// Counts every ask of the covers' picture store; holds no picture.
class CountingPictures final : public CoverPictures {
 public:
  int memoryAsks = 0;
  int loads = 0;
  QImage cover(const GameItem::Art&, QSize) override {
    ++memoryAsks;
    return {};
  }
  QImage largestCover(const GameItem::Art&) override {
    ++memoryAsks;
    return {};
  }
  void loadCover(const GameItem::Art&, QSize, const void*, std::function<void()>) override {
    ++loads;
  }
  std::optional<BrandColor> tint(const GameItem::Art&) override { return std::nullopt; }
  void loadTint(const GameItem::Art&, std::function<void()>) override {}
};

// Keeps each ask of the wall's loader, to be answered when the test says.
class HeldWallArt final : public OnboardingWallArt {
 public:
  struct Ask {
    std::vector<std::string> games;
    QSizeF tile;
    double scale = 0;
    std::function<void(Covers)> done;
  };
  std::vector<Ask> asks;
  void covers(const std::vector<GameItem>& games, QSizeF tile, double scale,
              std::function<void(Covers)> done) override {
    Ask ask{{}, tile, scale, std::move(done)};
    for (const GameItem& game : games) ask.games.push_back(game.id);
    asks.push_back(std::move(ask));
  }
};

GameItem catalogGame(std::string id, std::int64_t number, GameItem::Art art) {
  GameItem game;
  game.id = std::move(id);
  game.title = "Game " + game.id;
  game.number = number;
  game.origin = Origin::catalog;
  game.art = std::move(art);
  return game;
}

QImage picture() {
  QImage image(34, 51, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image;
}

TEST(OnboardingStageCovers, TheWallTakesOnlyCoversOnThisComputerAndDownloadsNothing) {
  testing::qtApp();
  const auto pictures = std::make_shared<CountingPictures>();
  const auto pictureStore = CoverPictures::shared().override(pictures);
  const auto art = std::make_shared<HeldWallArt>();
  const auto wallArt = OnboardingWallArt::shared().override(art);
  // A demo scene's root: the stage listens to no power daemon and shows its covers at once.
  QWidget root;
  Environment scene;
  scene.demoReduceMotion = false;
  Environment::provide(&root, scene);
  auto* stage = new OnboardingStage(&root);
  GameList games{catalogGame("steam", 2, GameItem::Art::steam(620)),
                 catalogGame("file", 1, GameItem::Art::file("/covers/file.png")),
                 catalogGame("label", 3, GameItem::Art::label())};
  stage->setGames(games);
  root.resize(1280, 820);
  stage->resize(root.size());
  root.show();

  ASSERT_EQ(art->asks.size(), 1u) << "one load for the wall list and scale";
  EXPECT_EQ(art->asks[0].games, (std::vector<std::string>{"file", "steam", "label"}));
  EXPECT_EQ(art->asks[0].tile, QSizeF(170, 255));
  EXPECT_EQ(art->asks[0].scale, stage->devicePixelRatioF());
  EXPECT_FALSE(stage->covers().has_value()) << "no wall before the covers are read";

  art->asks[0].done({{"file", picture()}});
  ASSERT_TRUE(stage->covers().has_value());
  EXPECT_EQ(stage->covers()->size(), 1u);
  EXPECT_TRUE(stage->covers()->contains("file"));
  stage->repaint();
  EXPECT_EQ(art->asks.size(), 1u) << "a repaint reads nothing again";

  // Another wall list loads again; the covers in hand stay until that load ends, and an answer
  // of a load the stage moved on from is dropped.
  games = GameList{catalogGame("steam", 2, GameItem::Art::steam(620)),
                   catalogGame("file", 1, GameItem::Art::file("/covers/file.png")),
                   catalogGame("more", 4, GameItem::Art::steam(730))};
  stage->setGames(games);
  ASSERT_EQ(art->asks.size(), 2u);
  EXPECT_EQ(art->asks[1].games, (std::vector<std::string>{"file", "steam", "more"}));
  EXPECT_TRUE(stage->covers()->contains("file"));
  games = GameList{catalogGame("more", 4, GameItem::Art::steam(730))};
  stage->setGames(games);
  ASSERT_EQ(art->asks.size(), 3u);
  art->asks[1].done({{"steam", picture()}});
  EXPECT_EQ(stage->covers()->size(), 1u);
  EXPECT_TRUE(stage->covers()->contains("file")) << "a stale load replaced the covers";
  art->asks[2].done({{"more", picture()}});
  EXPECT_EQ(stage->covers()->size(), 1u);
  EXPECT_TRUE(stage->covers()->contains("more"));
  stage->repaint();

  EXPECT_EQ(pictures->loads, 0) << "the wall asked the picture store to load (and download)";
  EXPECT_EQ(pictures->memoryAsks, 0) << "the wall read the picture store's memory";
  root.hide();
}

}  // namespace
}  // namespace ombrel
