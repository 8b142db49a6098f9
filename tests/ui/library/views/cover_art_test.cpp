// Covers draw their pictures by the art views' rule: what they loaded for the size wanted,
// memory's for that size, what they loaded of the same art at another size, the largest in
// memory, else the label art; a picture that replaces the label art fades in.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/library/cover_pictures.h"
#include "ui/library/cover_tile.h"
#include "ui/library/games_grid.h"
#include "ui/library/palette_rows.h"

namespace ombrel {
namespace {

// Every pixel gets the one colour, so reading pixel (0, 0) is enough to tell which picture a cover
// chose.
QImage solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Flattens an art to text that can serve as a map key and be compared in a test. A file gives its
// url text, Steam art with appID 620 gives "steam:620", and whatever is neither gives "label", so
// all such arts share one key.
std::string keyOf(const GameItem::Art& art) {
  if (const auto* file = std::get_if<GameItem::Art::File>(&art.value)) return file->url.string();
  if (const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value))
    return "steam:" + std::to_string(steam->appID);
  return "label";
}

// Memory by art and box, the largest by art; loads wait until the test ends them.
class FakePictures final : public CoverPictures {
 public:
  // One call of loadCover, held until a test passes its index to end(). The art is stored as its
  // keyOf text, which end() uses again as part of the memory key.
  struct Load {
    std::string art;
    QSize pixels;
    std::function<void()> ended;
  };

  QImage cover(const GameItem::Art& art, QSize pixels) override {
    ++atSizeAsks;
    // Only an exact match of art, width and height counts: a picture stored at 248x372 does not
    // answer for 496x744. A miss returns a null image.
    const auto found = memory.find({keyOf(art), pixels.width(), pixels.height()});
    return found == memory.end() ? QImage() : found->second;
  }
  QImage largestCover(const GameItem::Art& art) override {
    // This map is separate from `memory` and end() does not fill it, so a test chooses on its own
    // whether a largest picture exists.
    const auto found = largest.find(keyOf(art));
    return found == largest.end() ? QImage() : found->second;
  }
  void loadCover(const GameItem::Art& art, QSize pixels, const void*,
                 std::function<void()> ended) override {
    // The callback is only stored, so to the cover the load is still running. Repeated requests
    // are not merged, which lets the tests count loads by the size of this list.
    loads.push_back({keyOf(art), pixels, std::move(ended)});
  }
  std::optional<BrandColor> tint(const GameItem::Art&) override { return std::nullopt; }
  void loadTint(const GameItem::Art&, std::function<void()>) override {}
  QImage icon(const std::string& gameID) override {
    const auto found = icons.find(gameID);
    return found == icons.end() ? QImage() : found->second;
  }
  void loadIcon(const std::string& gameID, std::function<void(bool)> ended) override {
    // The test runs this callback itself, and must put the picture in `icons` by hand before
    // reporting success.
    iconLoads.emplace_back(gameID, std::move(ended));
  }

  // Ends the load at `at`, with `picture` put in memory first when given.
  void end(std::size_t at, QImage picture = {}) {
    // A copy, because the callback may ask for another load, and the push onto `loads` could move
    // the elements and leave a reference dangling. The entry also stays in the list, so later
    // indexes do not shift.
    Load load = loads.at(at);
    // Memory is filled before the callback runs, so a cover that looks there from its callback
    // finds the picture. A null picture leaves memory as it was, like a load that brought nothing.
    if (!picture.isNull())
      memory[{load.art, load.pixels.width(), load.pixels.height()}] = std::move(picture);
    if (load.ended) load.ended();
  }

  // Keyed by keyOf text, then width and height in pixels, not points.
  std::map<std::tuple<std::string, int, int>, QImage> memory;
  std::map<std::string, QImage> largest;
  std::vector<Load> loads;
  int atSizeAsks = 0;
  std::map<std::string, QImage> icons;
  std::vector<std::pair<std::string, std::function<void(bool)>>> iconLoads;
};

const GameItem::Art artA = GameItem::Art::file("/covers/a.jpg");
const GameItem::Art artB = GameItem::Art::file("/covers/b.jpg");
// Sizes in points. The CoverArt tests ask at scale 2, so this one becomes 248x372 pixels and the
// large one 496x744.
const QSizeF small(124, 186);
const QSizeF large(248, 372);

class CoverArtTest : public ::testing::Test {
 protected:
  // Must stay declared before `installed`, which is initialised from it; members are destroyed in
  // reverse, so the override also goes first.
  std::shared_ptr<FakePictures> pictures = std::make_shared<FakePictures>();
  Shared<CoverPictures>::Override installed = CoverPictures::shared().override(pictures);
  int repaints = 0;
  std::function<void()> repaint = [this] { ++repaints; };
};

TEST_F(CoverArtTest, LabelArtShowsTheLabelAndStartsNoLoad) {
  CoverArt art;
  EXPECT_TRUE(art.picture(GameItem::Art::label(), small, 2, false, repaint).isNull());
  EXPECT_TRUE(pictures->loads.empty());
}

// Each case gives a cover a red picture of artA at the small size, changes what memory holds, then
// asks again. Each source has its own colour, so the colour shown names the step of the rule that
// won.
TEST_F(CoverArtTest, RuleStepsInOrder) {
  const QImage loadedSmall = solid({248, 372}, Qt::red);
  const QImage memoryLarge = solid({496, 744}, Qt::green);
  const QImage largestA = solid({600, 900}, Qt::blue);
  const QImage largestB = solid({300, 450}, Qt::yellow);
  struct Case {
    const char* name;
    // What memory holds when the cover asks again.
    bool memoryAtSize;
    bool largestOfArt;
    GameItem::Art art;
    QSizeF points;
    // The picture the rule picks; null for the label art.
    std::optional<QColor> shown;
  };
  // In the third case memory has nothing at 496x744 but does have a blue 600x900 picture of artA;
  // red must still win, because the cover's own loaded picture comes before memory's largest. In
  // the last two cases the red picture is of another art, so it must not show: yellow is picked
  // when memory has it, else the label.
  const Case cases[] = {
      {"loaded for the size wanted", false, false, artA, small, QColor(Qt::red)},
      {"memory for the size wanted", true, true, artA, large, QColor(Qt::green)},
      {"loaded of the same art at another size", false, true, artA, large, QColor(Qt::red)},
      {"largest of another art", false, true, artB, small, QColor(Qt::yellow)},
      {"nothing of another art", false, false, artB, small, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pictures->memory.clear();
    pictures->largest.clear();
    pictures->loads.clear();
    // A new cover for each case, since a cover keeps what it loaded and would carry it into the
    // next one.
    CoverArt art;
    ASSERT_TRUE(art.picture(artA, small, 2, false, repaint).isNull());
    ASSERT_EQ(pictures->loads.size(), 1u);
    pictures->end(0, loadedSmall);
    // Memory lets the loaded picture go again.
    pictures->memory.clear();
    if (c.memoryAtSize) pictures->memory[{keyOf(artA), 496, 744}] = memoryLarge;
    if (c.largestOfArt) {
      pictures->largest[keyOf(artA)] = largestA;
      pictures->largest[keyOf(artB)] = largestB;
    }
    // A load started by this ask is never ended, so the result comes only from what the cover and
    // memory already hold.
    const QImage shown = art.picture(c.art, c.points, 2, false, repaint);
    if (!c.shown) {
      EXPECT_TRUE(shown.isNull());
    } else {
      ASSERT_FALSE(shown.isNull());
      EXPECT_EQ(shown.pixelColor(0, 0), *c.shown);
    }
  }
}

TEST_F(CoverArtTest, APictureInMemoryShowsAtOnceAndLoadsNothing) {
  pictures->memory[{keyOf(artA), 248, 372}] = solid({248, 372}, Qt::red);
  CoverArt art;
  EXPECT_FALSE(art.picture(artA, small, 2, false, repaint).isNull());
  EXPECT_DOUBLE_EQ(art.opacity(), 1) << "nothing to fade from";
  // Memory lets it go: the cover keeps what it showed.
  pictures->memory.clear();
  EXPECT_FALSE(art.picture(artA, small, 2, false, repaint).isNull());
  EXPECT_TRUE(pictures->loads.empty());
}

TEST_F(CoverArtTest, AskedAgainWhileItLoadsStartsNoSecondLoad) {
  CoverArt art;
  for (int again = 0; again < 3; ++again) art.picture(artA, small, 2, false, repaint);
  ASSERT_EQ(pictures->loads.size(), 1u);
  EXPECT_EQ(pictures->loads[0].pixels, QSize(248, 372));
}

TEST_F(CoverArtTest, APictureThatReplacesTheLabelFadesInUnlessMotionIsReduced) {
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
    pictures->loads.clear();
    pictures->memory.clear();
    CoverArt art;
    ASSERT_TRUE(art.picture(artA, small, 2, reduceMotion, repaint).isNull());
    // Cleared here so that the count covers only the repaints caused by the load ending.
    repaints = 0;
    pictures->end(0, solid({248, 372}, Qt::red));
    EXPECT_GT(repaints, 0) << "the cover repaints when its picture arrives";
    // The cover is asked again before its opacity is read, as a repaint would do.
    EXPECT_FALSE(art.picture(artA, small, 2, reduceMotion, repaint).isNull());
    if (reduceMotion) {
      EXPECT_DOUBLE_EQ(art.opacity(), 1);
      continue;
    }
    ASSERT_NE(art.fade(), nullptr);
    EXPECT_DOUBLE_EQ(art.opacity(), 0);
    // Seeking sets the fade's time directly, so the test does not wait. Halfway, only a value
    // strictly between 0 and 1 is required, which leaves the easing curve free.
    art.fade()->seek(ArtRule::fadeSeconds / 2);
    EXPECT_GT(art.opacity(), 0);
    EXPECT_LT(art.opacity(), 1);
    art.fade()->seek(ArtRule::fadeSeconds);
    EXPECT_DOUBLE_EQ(art.opacity(), 1);
  }
}

TEST_F(CoverArtTest, ASharperSizeReplacesTheShownPictureWithoutAFade) {
  CoverArt art;
  // Motion is reduced for this first picture so that it arrives without a fade. The later asks
  // allow motion, so an opacity of 1 at the end shows that the change of size started none.
  art.picture(artA, small, 2, true, repaint);
  pictures->end(0, solid({248, 372}, Qt::red));
  // The cover grows: the small picture stays until the large one arrives.
  EXPECT_EQ(art.picture(artA, large, 2, false, repaint).pixelColor(0, 0), QColor(Qt::red));
  ASSERT_EQ(pictures->loads.size(), 2u);
  EXPECT_EQ(pictures->loads[1].pixels, QSize(496, 744));
  pictures->end(1, solid({496, 744}, Qt::green));
  EXPECT_EQ(art.picture(artA, large, 2, false, repaint).pixelColor(0, 0), QColor(Qt::green));
  EXPECT_DOUBLE_EQ(art.opacity(), 1);
}

TEST_F(CoverArtTest, ALoadEndingAfterTheCoverWentIsDropped) {
  {
    // The inner scope destroys the cover while its load is still waiting; the fake keeps the
    // callback, which then runs with no cover behind it.
    CoverArt art;
    art.picture(artA, small, 2, false, repaint);
  }
  repaints = 0;
  pictures->end(0, solid({248, 372}, Qt::red));
  EXPECT_EQ(repaints, 0);
}

TEST_F(CoverArtTest, TheCoverTileFadesItsPictureIn) {
  // Qt widgets cannot be constructed without an application object, so this comes before the first
  // one.
  testing::qtApp();
  Cover cover(GameItem{.id = "a", .title = "Ash Hollow", .art = artA});
  cover.resize(cover.sizeHint());
  QImage frame(cover.sizeHint(), QImage::Format_ARGB32_Premultiplied);
  // Painting is what makes the tile ask for its picture; rendering into an image does that without
  // showing a window.
  cover.render(&frame);
  EXPECT_FALSE(cover.showsPicture());
  ASSERT_EQ(pictures->loads.size(), 1u);
  // The picture takes the size the tile asked for, because the fake finds it again only under
  // those exact pixels.
  pictures->end(0, solid(pictures->loads[0].pixels, Qt::red));
  cover.render(&frame);
  EXPECT_TRUE(cover.showsPicture());
  EXPECT_DOUBLE_EQ(cover.pictureOpacity(), 0);
  cover.seek(ArtRule::fadeSeconds);
  EXPECT_DOUBLE_EQ(cover.pictureOpacity(), 1);
}

TEST_F(CoverArtTest, TheLabelCoverOfAnAddedGameAsksForItsIconAgainUntilItComes) {
  testing::qtApp();
  GameItem steamGame{.id = "steam:620", .title = "Portal 2", .art = GameItem::Art::label()};
  steamGame.store = Store::steam;
  Cover store(steamGame);
  Cover added(GameItem{.id = "user:tool", .title = "Tool", .art = GameItem::Art::label()});
  QImage frame(added.sizeHint(), QImage::Format_ARGB32_Premultiplied);
  for (Cover* cover : {&store, &added}) {
    cover->resize(cover->sizeHint());
    cover->render(&frame);
  }
  // A store's game never asks; the player's asks once, however often it paints.
  added.render(&frame);
  ASSERT_EQ(pictures->iconLoads.size(), 1u);
  EXPECT_EQ(pictures->iconLoads[0].first, "user:tool");
  EXPECT_TRUE(CoverPainter::labelIcon(added.game()).isNull());

  // Not made yet: asked again 3 s later, and it has come by then.
  pictures->iconLoads[0].second(false);
  EXPECT_EQ(pictures->iconLoads.size(), 1u);
  // Waiting this way runs the event loop, so the retry can fire; 3200 ms leaves 200 ms beyond the
  // 3 s delay.
  QTest::qWait(3200);
  ASSERT_EQ(pictures->iconLoads.size(), 2u);
  EXPECT_EQ(added.iconAttempts(), 2);
  pictures->icons["user:tool"] = solid({48, 48}, Qt::red);
  pictures->iconLoads[1].second(true);
  added.render(&frame);
  EXPECT_FALSE(CoverPainter::labelIcon(added.game()).isNull());
  // Once the icon has come, a further paint must not ask again.
  EXPECT_EQ(pictures->iconLoads.size(), 2u);
}

TEST_F(CoverArtTest, GridTilesFadeTheirPicturesInAndShowMemorysAtOnce) {
  testing::qtApp();
  GameItem first{.id = "a", .title = "Ash Hollow", .art = artA};
  GameItem second{.id = "b", .title = "Brine", .art = artB};
  first.inLibrary = second.inLibrary = true;
  GamesGrid grid;
  grid.resize(900, 700);
  grid.setSections({GridSection{"your-games", std::nullopt, std::nullopt, {first, second},
                                GridSection::Context::library}});
  grid.show();
  QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  grid.viewport()->render(&frame);
  ASSERT_EQ(pictures->loads.size(), 2u);
  // The order in which the tiles ask is not assumed, so the index is found by the art.
  const std::size_t a = pictures->loads[0].art == keyOf(artA) ? 0 : 1;
  pictures->end(a, solid(pictures->loads[a].pixels, Qt::red));
  grid.viewport()->render(&frame);
  const auto kept = grid.kept("a");
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->picture);
  EXPECT_DOUBLE_EQ(kept->pictureOpacity, 0) << "the picture starts its fade over the label";
  // The other tile's load is still waiting, so one picture's arrival must not change its
  // neighbour.
  EXPECT_FALSE(grid.kept("b")->picture);
  const int makes = kept->faceMakes;
  grid.viewport()->render(&frame);
  EXPECT_EQ(grid.kept("a")->faceMakes, makes) << "a face at rest is stamped, not made again";
}

TEST_F(CoverArtTest, PaletteRowsShowTheGamesCoverOnceItLoads) {
  testing::qtApp();
  QWidget window;
  // The window is declared first so that the row is destroyed before it. In the other order the
  // parent would delete a child that lives on the stack.
  PaletteRow row(&window);
  row.resize(320, PaletteRow::height);
  GameItem item{.id = "a", .title = "Ash Hollow", .art = artA};
  row.setItem(PaletteItem::game(item), "", false);
  QImage frame(row.sizeHint(), QImage::Format_ARGB32_Premultiplied);
  row.render(&frame);
  EXPECT_FALSE(row.showsCoverPicture()) << "the letter while nothing is in memory";
  ASSERT_EQ(pictures->loads.size(), 1u);
  EXPECT_EQ(pictures->loads[0].pixels, QSize(26, 39));
  pictures->end(0, solid(pictures->loads[0].pixels, Qt::red));
  row.render(&frame);
  EXPECT_TRUE(row.showsCoverPicture());
}

}  // namespace
}  // namespace ombrel
