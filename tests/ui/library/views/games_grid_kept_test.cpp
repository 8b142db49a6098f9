// What the grid's covers keep between paints (the picture of the art, the title and the status
// as drawn) must follow every change of what they show, and must not pile up over a scroll.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"
#include "ui/library/games_grid.h"

namespace ombrel {
namespace {

// gtest looks for PrintTo by argument-dependent lookup, so this has to stay in the namespace of
// the case types. The constraint limits it to types whose name converts to a std::string, which
// leaves gtest's own printing in place for the rest. Without it a failing case would be reported
// as raw bytes.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The number makes both the id and the title, so game(2) is "g2" with the title "Game 2". An
// installed game with a play action is the quiet starting point: it shows the line "Installed" and
// no badge.
GameItem game(int number) {
  GameItem item;
  item.id = "g" + std::to_string(number);
  item.title = "Game " + std::to_string(number);
  item.number = number;
  item.inLibrary = true;
  item.state = GameState::installed();
  item.primary.kind = PrimaryAction::Kind::play;
  return item;
}

// The games come by value, so a test keeps its own list, changes one entry in it and sends the
// list again.
std::vector<GridSection> section(std::vector<GameItem> games) {
  return {GridSection{"your-games", std::nullopt, std::nullopt, std::move(games),
                      GridSection::Context::library}};
}

// Numbers start at 0, so list[2] is the game "g2". The tests change by index and look up by id,
// and need the two to agree.
std::vector<GameItem> games(int count) {
  std::vector<GameItem> made;
  for (int at = 0; at < count; ++at) made.push_back(game(at));
  return made;
}

struct Grid {
  explicit Grid(int width = 1000, int height = 700) {
    testing::qtApp();
    grid.resize(width, height);
    grid.show();
  }
  // Paints the grid as the screen would.
  void paint() {
    // The image has no device pixel ratio of its own, so a pixel here is a point. The bounds on
    // pixelSize in the resize test count on that.
    QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(qColor(Brand::canvasColor));
    // render() paints before it returns, so kept() may be read right after without running an
    // event loop.
    grid.viewport()->render(&frame);
  }
  GamesGrid grid;
};

std::vector<QString> words(std::initializer_list<const char*> lines) {
  std::vector<QString> made;
  for (const char* each : lines) made.push_back(QString::fromUtf8(each));
  return made;
}

// The change is made in place to the third of six games; the other members say what its cover must
// show afterwards. In each case listed below exactly one of badge and status is true.
struct ChangeCase {
  const char* name;
  std::function<void(GameItem&)> change;
  std::string title;
  // What the cover shows after the change: a badge on the art, a status line under it.
  bool badge;
  bool status;
  // Whether the art looks different, so its picture is made again.
  bool newArt;
};

class KeptCoverChange : public ::testing::TestWithParam<ChangeCase> {};

// The cover is painted, its game changes, and the next paint draws what the game now is.
TEST_P(KeptCoverChange, IsDrawnAfreshInItsNewWords) {
  const ChangeCase& c = GetParam();
  Grid g;
  auto list = games(6);
  g.grid.setSections(section(list));
  g.paint();
  const auto before = g.grid.kept("g2");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->artTitle, "Game 2");
  EXPECT_EQ(before->title, "Game 2");
  EXPECT_EQ(before->status, words({"Installed"}));
  EXPECT_EQ(before->badge, std::nullopt);

  c.change(list[2]);
  // The id stays "g2", so what is kept under that id has to be checked against the game's contents
  // and not just found by its id.
  g.grid.setSections(section(list));
  g.paint();
  const auto after = g.grid.kept("g2");
  // Looked up after the second setSections, so the cover is compared with the tile as it is laid
  // out now.
  const GamesGrid::Tile* tile = g.grid.tile("g2");
  ASSERT_TRUE(after);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(after->artTitle, c.title);
  EXPECT_EQ(after->title, QString::fromStdString(c.title));
  EXPECT_EQ(after->badge.has_value(), c.badge);
  EXPECT_EQ(after->badge, tile->badge);
  if (c.status) {
    ASSERT_TRUE(tile->shown);
    EXPECT_EQ(after->status, std::vector<QString>{QString::fromStdString(tile->shown->text)});
  } else {
    EXPECT_TRUE(after->status.empty());
  }
  // Counted as a difference, because a picture made twice would look right and still cost a second
  // drawing. A support note alters just the line under the art, so there the count must stand
  // still.
  EXPECT_EQ(after->faceMakes, before->faceMakes + (c.newArt ? 1 : 0));
  // Its neighbours showed nothing new and kept their pictures.
  EXPECT_EQ(g.grid.kept("g1")->faceMakes, 1);
  EXPECT_EQ(g.grid.kept("g3")->faceMakes, 1);
}

// The two Compat cases differ in their last flag. With false the text becomes a line under the
// cover and the art is left alone; with true the cover gets a badge instead of the line and its
// picture is made again.
INSTANTIATE_TEST_SUITE_P(
    Changes, KeptCoverChange,
    ::testing::Values(
        ChangeCase{"aNewTitle", [](GameItem& item) { item.title = "Renamed"; }, "Renamed", false,
                   true, true},
        ChangeCase{"startedPlaying",
                   [](GameItem& item) { item.state = GameState::playing(Date{3}); }, "Game 2", true,
                   false, true},
        ChangeCase{"aSupportNote",
                   [](GameItem& item) {
                     item.support = GameItem::Compat{"Should run · 32-bit", "", false};
                   },
                   "Game 2", false, true, false},
        ChangeCase{"aBlockedGame",
                   [](GameItem& item) {
                     item.support = GameItem::Compat{"Won’t run · anti-cheat", "", true};
                   },
                   "Game 2", true, false, true},
        ChangeCase{"downloading", [](GameItem& item) { item.state = GameState::downloading(0.25); },
                   "Game 2", true, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(KeptCover, AProgressThatMovesOnIsDrawnAtItsNewFraction) {
  Grid g;
  auto list = games(3);
  list[1].state = GameState::downloading(0.25);
  g.grid.setSections(section(list));
  g.paint();
  // The badge is a progress before and after, so comparing its kind alone would leave the cover at
  // 0.25. Two makes are expected, one for each fraction.
  list[1].state = GameState::downloading(0.5);
  g.grid.setSections(section(list));
  g.paint();
  const auto kept = g.grid.kept("g1");
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->badge && kept->badge->asProgress());
  EXPECT_DOUBLE_EQ(kept->badge->asProgress()->fraction, 0.5);
  EXPECT_EQ(kept->faceMakes, 2);
}

TEST(KeptCover, IsReusedWhileNothingItShowsChanges) {
  Grid g;
  auto list = games(12);
  g.grid.setSections(section(list));
  g.paint();
  // A scroll by whole points and an update that changes another game.
  g.grid.verticalScrollBar()->setValue(40);
  g.paint();
  list[11].title = "Another";
  // The update replaces the whole list though one game differs. After three paints "g0" must still
  // be at its first make.
  g.grid.setSections(section(list));
  g.paint();
  const auto kept = g.grid.kept("g0");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->faceMakes, 1);
}

TEST(KeptCover, TheHoveredRimAndThePlayRoomAreDrawnAndUndrawn) {
  Grid g;
  // Nothing rises under Reduce Motion, so each paint asks for a cover at rest.
  Environment still;
  still.demoReduceMotion = true;
  Environment::provide(&g.grid, still);
  g.grid.setSections(section(games(3)));
  g.paint();
  // The count is taken at rest and later checks are mostly lower bounds: hovering must add at
  // least one make and leaving at least one more. From 1 the rested count must therefore be 3 or
  // higher.
  const int made = g.grid.kept("g1")->faceMakes;
  g.grid.setForceHover(std::string("g1"));
  ASSERT_TRUE(g.grid.showsPlay("g1"));
  g.paint();
  EXPECT_GT(g.grid.kept("g1")->faceMakes, made);
  g.grid.setForceHover(std::nullopt);
  g.paint();
  const int rested = g.grid.kept("g1")->faceMakes;
  EXPECT_GT(rested, made + 1);
  // One more paint with nothing changed must add no make, which shows that the cover has settled
  // again.
  g.paint();
  EXPECT_EQ(g.grid.kept("g1")->faceMakes, rested);
}

TEST(KeptCover, AResizedGridDrawsItsCoversAtTheNewSize) {
  Grid g(1000, 700);
  auto list = games(4);
  // The title has to be too long for the narrow cover, or the check for "…" below would fail.
  list[0].title = "A Title Long Enough To Be Cut Short";
  g.grid.setSections(section(list));
  g.paint();
  const auto wide = g.grid.kept("g0");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->artSize, g.grid.tile("g0")->art.size());
  const QString wideTitle = wide->title;

  // Two columns of the narrowest covers.
  g.grid.resize(424, 700);
  g.paint();
  const auto narrow = g.grid.kept("g0");
  ASSERT_TRUE(narrow);
  const QSizeF art = g.grid.tile("g0")->art.size();
  ASSERT_NE(art, wide->artSize);
  EXPECT_EQ(narrow->artSize, art);
  // The picture is made in whole pixels while the art's size may be fractional, so a little slack
  // is allowed. An art 150.5 wide may have a picture of 150 to 152 pixels.
  EXPECT_GE(narrow->pixelSize.width(), static_cast<int>(std::floor(art.width())));
  EXPECT_LE(narrow->pixelSize.width(), static_cast<int>(std::ceil(art.width())) + 1);
  EXPECT_LE(narrow->pixelSize.height(), static_cast<int>(std::ceil(art.height())) + 1);
  // The title is cut again for the narrower cover.
  EXPECT_TRUE(narrow->title.endsWith(QChar(0x2026))) << narrow->title.toStdString();
  // Measured in the caption font, in which the title is drawn; another font would give widths that
  // say nothing about the cut.
  const QFontMetricsF metrics(qFont(TextStep::caption.font()));
  EXPECT_LE(metrics.horizontalAdvance(narrow->title), art.width());
  EXPECT_LT(narrow->title.size(), wideTitle.size());
}

TEST(KeptCover, ALongScrollKeepsOnlyTheCoversNearTheScreen) {
  Grid g;
  g.grid.setSections(section(games(400)));
  QScrollBar* bar = g.grid.verticalScrollBar();
  int most = 0;
  for (int at = 0; at <= bar->maximum(); at += bar->pageStep()) {
    bar->setValue(at);
    g.paint();
    // The peak over the whole way down is held, since the count at the end would miss covers that
    // piled up and were dropped later. With 20 covers painted in the last view, up to 3 × 20 + 32
    // = 92 may be kept.
    most = std::max(most, g.grid.keptTiles());
  }
  // Steps of a page need not land on the maximum, so the last stop is set by hand to bring "g399"
  // into view.
  bar->setValue(bar->maximum());
  g.paint();
  // A few screens of covers, not the hundreds that passed by.
  EXPECT_LE(most, 3 * g.grid.paintedTiles() + 32);
  EXPECT_FALSE(g.grid.kept("g0"));
  EXPECT_TRUE(g.grid.kept("g399"));

  // "g0" was let go on the way down, so scrolling back has to make it again from its game.
  bar->setValue(0);
  g.paint();
  const auto again = g.grid.kept("g0");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->artTitle, "Game 0");
  EXPECT_EQ(again->title, "Game 0");
}

TEST(KeptCover, AStatusThatGrowsTakesItsSecondLineAndShrinksBack) {
  Grid g;
  auto list = games(3);
  for (GameItem& each : list) {
    each.inLibrary = false;
    each.state = GameState::notInstalled();
    each.support = Support::tuned;
  }
  // Wraps the games in a search section, the context in which these tests let a status take a
  // second line.
  const auto search = [](std::vector<GameItem> found) {
    return std::vector<GridSection>{GridSection{"search-catalog", "In the catalog", std::nullopt,
                                                std::move(found), GridSection::Context::search}};
  };
  g.grid.setSections(search(list));
  g.paint();
  ASSERT_EQ(g.grid.tile("g1")->statusLines, 1);
  EXPECT_EQ(g.grid.kept("g1")->status, words({"Tuned"}));

  list[1].support = GameItem::Compat{"DirectX 12 · experimental", "", false};
  g.grid.setSections(search(list));
  g.paint();
  const GamesGrid::Tile* grown = g.grid.tile("g1");
  ASSERT_TRUE(grown->shown);
  EXPECT_EQ(grown->statusLines, 2);
  const auto kept = g.grid.kept("g1");
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->status.size(), 2u);
  // The two lines joined must give back the text unchanged, so the space at the break has to stay
  // in one of them.
  EXPECT_EQ(kept->status[0] + kept->status[1], QString::fromStdString(grown->shown->text));

  // Going back to the short text must drop the second line from both the layout and the kept
  // words.
  list[1].support = Support::tuned;
  g.grid.setSections(search(list));
  g.paint();
  EXPECT_EQ(g.grid.tile("g1")->statusLines, 1);
  EXPECT_EQ(g.grid.kept("g1")->status, words({"Tuned"}));
}

TEST(KeptCover, AGameThatLeavesAndComesBackIsDrawnAfresh) {
  Grid g;
  auto list = games(4);
  g.grid.setSections(section(list));
  g.paint();
  auto without = list;
  without.erase(without.begin() + 2);
  g.grid.setSections(section(without));
  // Checked before another paint: setSections itself has to let go of a game that is no longer
  // listed. Otherwise the old picture could be found again when the id returns.
  EXPECT_FALSE(g.grid.kept("g2"));
  list[2].title = "Back Again";
  g.grid.setSections(section(list));
  g.paint();
  const auto back = g.grid.kept("g2");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->artTitle, "Back Again");
  EXPECT_EQ(back->title, "Back Again");
}

// A status as the grid breaks it.

struct StatusCase {
  const char* name;
  QString text;
  double width;
  // The height of the box in lines, multiplied by the font's line spacing when the box is made. It
  // limits how many lines can show, while expectedLines says how many do.
  int lines;
  bool cut;
  int expectedLines;
  // Whether the lines hold the whole text, or only its start (cut off at the box's last line,
  // with or without "…").
  bool whole;
};

class KeptStatusLines : public ::testing::TestWithParam<StatusCase> {};

TEST_P(KeptStatusLines, BreakAsDrawTextDoes) {
  testing::qtApp();
  const StatusCase& c = GetParam();
  const QFont font = qFont(TextStep::caption.font());
  const QFontMetricsF metrics(font);
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // One object serves both draws of the test, so the second draw shows that a break made for one
  // text isn't used for the next.
  KeptStatus status;
  const QRectF box(10, 10, c.width, metrics.lineSpacing() * c.lines);
  status.draw(painter, box, c.text, c.cut);
  ASSERT_EQ(status.count(), c.expectedLines);
  QString joined;
  for (int at = 0; at < status.count(); ++at) {
    // A line keeps the space it was broken at, and that space may hang over the edge of the box.
    // It is trimmed for measuring but left in the joined text, which has to match the original.
    EXPECT_LE(metrics.horizontalAdvance(status.line(at).trimmed()), c.width) << at;
    joined += status.line(at);
  }
  if (c.whole) {
    EXPECT_EQ(joined, c.text);
    // As many lines as drawText takes for it.
    const QRectF wrapped = metrics.boundingRect(box, Qt::TextWordWrap, c.text);
    // The wrapped height is rarely an exact multiple of the line spacing, as the leading after the
    // last line may be left out. Rounding turns the ratio into a count of lines.
    EXPECT_EQ(std::lround(wrapped.height() / metrics.lineSpacing()), c.expectedLines);
  } else {
    QString start = joined;
    // The ellipsis isn't part of the text, so it is removed before what is left is compared with
    // the start of the text.
    if (start.endsWith(QChar(0x2026))) start.chop(1);
    EXPECT_TRUE(c.text.startsWith(start)) << joined.toStdString();
    EXPECT_LT(start.size(), c.text.size());
  }

  // Another text in the same box is broken again.
  status.draw(painter, box, QStringLiteral("Installed"), c.cut);
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status.line(0), "Installed");
}

// The same sentence appears with a box of two lines and with one of one line. It fits whole in the
// first and must stop after one line in the second, so the height alone makes the difference.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeptStatusLines,
    ::testing::Values(
        StatusCase{"oneLine", "Installed", 150, 1, false, 1, true},
        StatusCase{"twoLines", "Drive not connected to this computer", 150, 2, true, 2, true},
        StatusCase{"tooLongForTwo",
                   "Should run with a patch, a launcher, a codec and a great deal more", 150, 2,
                   true, 2, false},
        StatusCase{"aOneLineBoxShowsOneLine", "Drive not connected to this computer", 150, 1, false,
                   1, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel
