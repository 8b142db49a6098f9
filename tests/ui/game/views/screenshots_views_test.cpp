/*
 * Puts the screenshot strip, its show-all grid and the full viewer through made-up facts, clicks
 * and keys, and checks what each one shows and hands on. Tests build shots with listed(), wrap
 * them with factsOf() and apply them to a row, or give them straight to a grid or viewer. The two
 * harnesses record what would be presented, copied, revealed or dismissed. Decodes go through a
 * table decoder and a queue of posted work, so a test that depends on them has to settle both
 * before it looks. Fades are moved by seeking their progress to a time, never by waiting.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "page_canvas.h"
#include "screenshot_test_support.h"
#include "support/test_support.h"
#include "ui/game/screenshot_copy.h"
#include "ui/game/screenshot_viewer.h"
#include "ui/game/screenshots_row.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/presence_fade.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Quality = ScreenshotImages::Quality;
using testing::Posted;
using testing::TableDecoder;

// An installed Steam game, the combination of store and state the tests expect shots for. The id
// ties facts to a game: factsOf() copies it, so a second id such as "steam:400" makes facts that
// belong to another game.
GameItem steamGame(std::string id = "steam:620") {
  GameItem game;
  game.id = std::move(id);
  game.title = "Portal 2";
  game.store = Store::steam;
  game.state = GameState::installed();
  return game;
}

// Builds the list newest first: shot i is named i + 1 and dated 5 * i hours before the newest. A
// count of 3 gives 1.jpg, 2.jpg and 3.jpg at 0, 5 and 10 hours back. These are only paths; no file
// is written here, so a test that needs real files has to create them, as ViewerHarness::shots()
// does.
std::vector<GamePageScreenshot> listed(const testing::TempDir& folder, int count) {
  std::vector<GamePageScreenshot> shots;
  // A fixed instant instead of the clock's, so two calls with the same arguments give equal lists.
  // The "only the count" motion case relies on that: its two lists must not differ.
  const auto newest = std::chrono::system_clock::time_point(std::chrono::hours(495'000));
  for (int i = 0; i < count; ++i) {
    const std::string name = std::to_string(i + 1) + ".jpg";
    shots.push_back({.url = folder / name, .thumbnail = folder / "thumbnails" / name,
                     .date = newest - std::chrono::hours(5 * i)});
  }
  return shots;
}

// Facts that carry nothing but screenshots. Without a count, the row's total is simply the number
// of listed shots; with one, it can be larger than the list.
GamePageFacts factsOf(const GameItem& game, std::vector<GamePageScreenshot> shots,
                      std::optional<std::int64_t> count = std::nullopt) {
  return GamePageFacts::make(game.id, std::nullopt, std::nullopt, std::nullopt, std::move(shots),
                             count);
}

// Keep it alive longer than the canvas: the row's callback holds a pointer to this harness. The
// tests declare it before the canvas, so the canvas and the row in it go first.
struct Harness {
  testing::TempDir folder;
  std::shared_ptr<TableDecoder> decoder = std::make_shared<TableDecoder>();
  Posted posted;
  // Built from decoder and posted, so it has to stay declared after them; members are initialised
  // in the order they are declared.
  std::shared_ptr<ScreenshotImages> images =
      std::make_shared<ScreenshotImages>(decoder, posted.post());
  std::vector<std::pair<std::string, ScreenshotViewer::Opening>> presented;

  // The canvas owns the row as its parent. It is shown here because a Qt widget counts as visible
  // only when its ancestors are, and the tests read isVisible() as the row's own answer. The
  // callback's third argument is dropped; only the title and the opening are kept.
  ScreenshotsRow* row(testing::Canvas& canvas) {
    auto* made = new ScreenshotsRow(
        &canvas, images,
        [this](const std::string& title, const ScreenshotViewer::Opening& opening,
               std::function<void()>) { presented.emplace_back(title, opening); });
    canvas.show();
    return made;
  }
};

TEST(ScreenshotsRow, OnlyASteamGamesOwnFactsGiveShots) {
  testing::TempDir folder;
  const GameItem game = steamGame();
  const GamePageFacts facts = factsOf(game, listed(folder, 3));
  GameItem other = game;
  other.store = Store::battlenet;
  GameItem starting = game;
  starting.state = GameState::starting(LaunchProgress{});
  const GamePageFacts otherFacts = factsOf(steamGame("steam:400"), listed(folder, 3));
  // Holds references and pointers to the locals above, so those must outlive the loop over the
  // cases.
  struct Case {
    const char* name;
    const GameItem& game;
    const GamePageFacts* facts;
    std::size_t shots;
  };
  // Each refusal changes one thing from the first case. The last one has three shots like the
  // first, so its 0 can come only from the facts' id, "steam:400" against "steam:620".
  for (const Case& c : {Case{"own facts", game, &facts, 3}, Case{"another store", other, &facts, 0},
                        Case{"starting", starting, &facts, 0}, Case{"no facts", game, nullptr, 0},
                        Case{"another game's facts", game, &otherFacts, 0}}) {
    EXPECT_EQ(ScreenshotsRow::shots(c.game, c.facts).size(), c.shots) << c.name;
    EXPECT_EQ(ScreenshotsRow::hasShots(c.game, c.facts), c.shots > 0) << c.name;
  }
  const auto shots = ScreenshotsRow::shots(game, &facts);
  EXPECT_EQ(shots[0].url, facts.screenshots[0].url) << "newest first, as listed";
}

TEST(ScreenshotsRow, SizesAndTheGridsHeight) {
  EXPECT_EQ(ScreenshotsRow::limit(false), 6);
  EXPECT_EQ(ScreenshotsRow::limit(true), 4);
  EXPECT_EQ(ScreenshotsRow::tileSize(false), QSizeF(54, 30.5));
  EXPECT_EQ(ScreenshotsRow::tileSize(true), QSizeF(52, 29));
  // Five tiles fall short of the regular limit of 6, so they keep their normal gap; the compact
  // row doesn't spread even with six.
  EXPECT_FALSE(ScreenshotsRow::spreads(5, false));
  EXPECT_TRUE(ScreenshotsRow::spreads(6, false));
  EXPECT_FALSE(ScreenshotsRow::spreads(6, true));
  // Three tiles make a row of 84.5. An empty list still takes one row, 4 shots need two (169) and
  // 9 need three (253.5). Growth ends at four rows: 60 shots would fill 20 rows but stay at 338,
  // the same as 12, and the rest is scrolled.
  for (const auto& [count, height] : std::vector<std::pair<std::size_t, double>>{
           {0, 84.5}, {1, 84.5}, {3, 84.5}, {4, 169}, {9, 253.5}, {12, 338}, {60, 338}})
    EXPECT_DOUBLE_EQ(ScreenshotGrid::height(count), height) << count;
  // The total is the larger of the stored count and the list's length. A count of 4 beside 6
  // listed shots gives 6, while 80 beside 60 gives 80. With no facts the length alone decides.
  GamePageFacts stale;
  stale.screenshotCount = 4;
  EXPECT_EQ(ScreenshotsRow::total(&stale, 6), 6);
  stale.screenshotCount = 80;
  EXPECT_EQ(ScreenshotsRow::total(&stale, 60), 80);
  EXPECT_EQ(ScreenshotsRow::total(nullptr, 2), 2);
}

TEST(ScreenshotsRow, TilesShowAllAndGapFollowTheCountAndLayout) {
  testing::qtApp();
  Harness h;
  const GameItem game = steamGame();
  struct Case {
    int listed;
    std::optional<std::int64_t> count;
    bool compact;
    std::size_t tiles;
    bool showAll;
    bool spreads;
    std::string total;
  };
  // Show All appears when the total is more than the tiles shown. Seven shots give 6 regular tiles
  // or 4 compact ones, both with the button. In the 6 and 4 case the stored count is below the
  // list, so the total is 6, every shot has a tile and there is no button.
  for (const Case& c : {Case{3, std::nullopt, false, 3, false, false, "3"},
                        Case{7, std::nullopt, false, 6, true, true, "7"},
                        Case{7, std::nullopt, true, 4, true, false, "7"},
                        Case{6, 4, false, 6, false, true, "6"},
                        Case{60, 80, false, 6, true, true, "80"}}) {
    // A new canvas for each case, so each row starts with no earlier game or list and nothing
    // fades in from the case before.
    testing::Canvas canvas({900, 200});
    ScreenshotsRow* row = h.row(canvas);
    const GamePageFacts facts = factsOf(game, listed(h.folder, c.listed), c.count);
    row->apply(game, &facts, c.compact);
    const std::string label = std::to_string(c.listed) + (c.compact ? " compact" : " regular");
    EXPECT_TRUE(row->isVisible()) << label;
    EXPECT_EQ(row->tiles().size(), c.tiles) << label;
    EXPECT_EQ(row->showAllButton() != nullptr, c.showAll) << label;
    EXPECT_EQ(row->spreadsNow(), c.spreads) << label;
    EXPECT_EQ(row->totalText()->text(), c.total) << label;
    // A tile has no text of its own on screen to check, so its spoken name, made from the shot's
    // date, is compared.
    EXPECT_EQ(row->tiles()[0]->accessibleName().toStdString(),
              ScreenshotCopy::taken(facts.screenshots[0].date));
    // Each tile's own picture, at the row's small quality.
    EXPECT_EQ(row->tiles()[0]->picture()->options().quality, Quality::small);
  }
}

TEST(ScreenshotsRow, HidesWithoutShotsAndWhileTheGameStarts) {
  testing::qtApp();
  Harness h;
  testing::Canvas canvas({900, 200});
  ScreenshotsRow* row = h.row(canvas);
  GameItem game = steamGame();
  const GamePageFacts facts = factsOf(game, listed(h.folder, 3));
  row->apply(game, &facts, false);
  ASSERT_TRUE(row->isVisible());
  game.state = GameState::starting(LaunchProgress{});
  row->apply(game, &facts, false);
  // The strip sinks away before it hides.
  row->presence().progress().seek(Motion::appear.duration);
  EXPECT_FALSE(row->isVisible());
  EXPECT_TRUE(row->tiles().empty());
  game.state = GameState::installed();
  row->apply(game, &facts, false);
  EXPECT_TRUE(row->isVisible());
  // Losing the facts of the same game takes the same way out as starting it: a fade first, then
  // hidden.
  row->apply(game, nullptr, false);
  row->presence().progress().seek(Motion::appear.duration);
  EXPECT_FALSE(row->isVisible());
}

// The canvas with the desktop's Reduce Motion, not a demo scene's.
void reduceMotion(QWidget& canvas, bool on) {
  // Both motion tests call this before they make the row, so the row's first apply already runs
  // under the setting.
  Environment environment;
  environment.systemReduceMotion = on;
  Environment::provide(&canvas, environment);
}

TEST(ScreenshotsRowMotion, TheSameGamesStripRisesInAndSinksAway) {
  testing::qtApp();
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "Reduce Motion" : "motion");
    Harness h;
    testing::Canvas canvas({900, 200});
    reduceMotion(canvas, reduced);
    ScreenshotsRow* row = h.row(canvas);
    GameItem game = steamGame();
    const GamePageFacts none = factsOf(game, {});
    const GamePageFacts three = factsOf(game, listed(h.folder, 3));
    // The row first has to know this game with an empty list. Only then do the three shots count
    // as a change on the same page and rise in; a strip that is there at the first look doesn't
    // move.
    row->apply(game, &none, false);
    EXPECT_FALSE(row->isVisible());
    // The two settings use different motions, so seeking to the wrong duration could end the fade
    // early or leave it unfinished.
    const double duration = reduced ? Motion::standard.duration : Motion::appear.duration;

    row->apply(game, &three, false);
    EXPECT_TRUE(row->isVisible());
    ASSERT_TRUE(row->presence().moving());
    // The entrance starts fully at its beginning: 8 below its place with motion, 0 under Reduce
    // Motion, where opacity alone changes.
    EXPECT_EQ(row->presence().now(), PresenceFade::look(0, reduced ? 0 : 8, false));
    row->presence().progress().seek(duration / 2);
    const PresenceFade::Look mid = row->presence().now();
    EXPECT_GT(mid.opacity, 0);
    EXPECT_LT(mid.opacity, 1);
    EXPECT_EQ(mid.offset > 0, !reduced) << "under Reduce Motion it only fades";
    row->presence().progress().seek(duration);
    EXPECT_FALSE(row->presence().moving());
    EXPECT_EQ(row->tiles().size(), 3u);
    EXPECT_TRUE(row->tiles()[0]->isVisible());

    game.state = GameState::starting(LaunchProgress{});
    row->apply(game, &three, false);
    // From here the row is on its way out though its game has no shots any more. It has to stay
    // visible with its three tiles through the middle of the fade, and drops them only when the
    // fade has ended.
    ASSERT_TRUE(row->presence().moving());
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->tiles().size(), 3u) << "the tiles go with the strip, not before it";
    row->presence().progress().seek(duration / 2);
    EXPECT_TRUE(row->isVisible());
    row->presence().progress().seek(duration);
    EXPECT_FALSE(row->isVisible());
    EXPECT_TRUE(row->tiles().empty());
  }
}

TEST(ScreenshotsRowMotion, AnotherGamesStripIsSimplyThere) {
  testing::qtApp();
  Harness h;
  testing::Canvas canvas({900, 200});
  ScreenshotsRow* row = h.row(canvas);
  const GameItem portal = steamGame();
  GameItem other = steamGame("steam:400");
  other.title = "Portal";
  const GamePageFacts first = factsOf(portal, listed(h.folder, 3));
  row->apply(portal, &first, false);
  EXPECT_TRUE(row->isVisible());
  EXPECT_FALSE(row->presence().moving()) << "a page's first look doesn't move";
  const GamePageFacts second = factsOf(other, listed(h.folder, 5));
  // The game's id changes together with the list, from 3 shots to 5. The same change within one
  // game would fade the list and roll the count; here the new strip and its "5" are in place at
  // once.
  row->apply(other, &second, false);
  EXPECT_FALSE(row->presence().moving());
  EXPECT_FALSE(row->listChanging());
  EXPECT_FALSE(row->totalText()->rolling());
  EXPECT_EQ(row->totalText()->text(), "5");
  // The strip on screen belongs to the other game, so it hides within this call and no seek is
  // needed, unlike when a game loses its own shots.
  row->apply(portal, nullptr, false);
  EXPECT_FALSE(row->isVisible()) << "another game's page has no strip to sink";
}

TEST(ScreenshotsRowMotion, ANewShotFadesTheOldTilesOutAndRollsTheCount) {
  testing::qtApp();
  struct Case {
    const char* name;
    int before, after;
    std::optional<std::int64_t> countAfter;
    bool reduced;
    bool listFades;
    std::string total;
  };
  // Going from 3 to 4 shots changes the tiles and the count. Under Reduce Motion the tiles swap
  // without a fade but the count still changes over. With 7 shots before and after and a stored
  // count of 9, the total goes from 7 to 9 and the tiles stay as they are.
  for (const Case& c : {
           Case{"one more", 3, 4, std::nullopt, false, true, "4"},
           Case{"one more, Reduce Motion", 3, 4, std::nullopt, true, false, "4"},
           Case{"only the count", 7, 7, 9, false, false, "9"},
       }) {
    SCOPED_TRACE(c.name);
    Harness h;
    testing::Canvas canvas({900, 200});
    reduceMotion(canvas, c.reduced);
    ScreenshotsRow* row = h.row(canvas);
    const GameItem game = steamGame();
    const GamePageFacts before = factsOf(game, listed(h.folder, c.before));
    row->apply(game, &before, false);
    const std::string was = row->totalText()->text();
    // The newest screenshot comes first, so every tile moves along.
    std::vector<GamePageScreenshot> shots = listed(h.folder, c.after);
    // A new first url makes this a different list at its head, not just a longer one. When the
    // length doesn't change, the list is left equal so that only the count differs.
    if (c.after != c.before) shots.front().url = h.folder / "new.jpg";
    const GamePageFacts after = factsOf(game, shots, c.countAfter);
    row->apply(game, &after, false);
    EXPECT_EQ(row->totalText()->text(), c.total);
    EXPECT_TRUE(row->totalText()->rolling()) << "the count rolls, or cross-fades";
    EXPECT_EQ(row->totalText()->leaving(), was);
    EXPECT_EQ(row->listChanging(), c.listFades);
    EXPECT_FALSE(row->presence().moving()) << "the strip itself stays";
    // Without a list fade there is nothing to seek, so the rest is for the fading case.
    if (!c.listFades) continue;
    // The value starts at 1 and falls, as it belongs to the old tiles that are leaving; it is
    // strictly between 0 and 1 at half time.
    EXPECT_EQ(row->listFade().value(), 1);
    row->listFade().seek(ScreenshotsRow::listChange.duration / 2);
    EXPECT_GT(row->listFade().value(), 0);
    EXPECT_LT(row->listFade().value(), 1);
    EXPECT_TRUE(row->listChanging());
    row->listFade().seek(ScreenshotsRow::listChange.duration);
    EXPECT_FALSE(row->listChanging());
  }
}

TEST(ScreenshotsRow, ATileOpensTheViewerOnItsShotWithinTheWholeList) {
  testing::qtApp();
  Harness h;
  testing::Canvas canvas({900, 200});
  ScreenshotsRow* row = h.row(canvas);
  const GameItem game = steamGame();
  const GamePageFacts facts = factsOf(game, listed(h.folder, 9));
  row->apply(game, &facts, false);
  // The third of the six tiles. Its place in the row is also its index in the full list of nine,
  // because the row shows the head of that list.
  QTest::mouseClick(row->tiles()[2], Qt::LeftButton);
  ASSERT_EQ(h.presented.size(), 1u);
  EXPECT_EQ(h.presented[0].first, "Portal 2");
  EXPECT_EQ(h.presented[0].second.index, 2);
  EXPECT_EQ(h.presented[0].second.shots.size(), 9u) << "all shots, not only the six shown";
  QTest::mouseClick(row->tiles()[2], Qt::LeftButton);
  ASSERT_EQ(h.presented.size(), 2u);
  EXPECT_NE(h.presented[0].second.id, h.presented[1].second.id) << "a fresh opening each time";
}

TEST(ScreenshotsRow, TheGridListsEveryShotAndAChosenOneOpensAfterItCloses) {
  testing::qtApp();
  Harness h;
  testing::Canvas canvas({900, 200});
  ScreenshotsRow* row = h.row(canvas);
  const GameItem game = steamGame();
  const GamePageFacts facts = factsOf(game, listed(h.folder, 60), 80);
  row->apply(game, &facts, false);
  ASSERT_NE(row->showAllButton(), nullptr);
  EXPECT_EQ(row->showAllButton()->toolTip(), "All your screenshots of Portal 2");
  row->toggleShowAll();
  ASSERT_TRUE(row->showingAll());
  ScreenshotGrid* grid = row->grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->tiles().size(), 60u);
  // Only the four rows in view and the one after are built; the rest come as they scroll in.
  EXPECT_EQ(grid->builtTiles(), 15u);
  // A tile not built yet is a null slot. The list always has one slot for each shot, which is why
  // its size is 60 while 15 are built, and why an index still means the shot's place. Check a slot
  // before using it.
  EXPECT_EQ(grid->tiles()[15], nullptr);
  EXPECT_EQ(grid->totalText()->text(), "80");
  // The footnote is there because the total of 80 is more than the 60 listed.
  ASSERT_NE(grid->footnote(), nullptr);
  EXPECT_EQ(grid->footnote()->text(), "Showing the newest 60.");
  EXPECT_EQ(grid->tiles()[0]->picture()->options().quality, Quality::grid);
  EXPECT_EQ(grid->width(), ScreenshotGrid::gridWidth);
  // Four rows show, the rest scroll.
  QApplication::processEvents();
  // Tiles 0 and 3 start the first and second row, so the distance between them is one row with its
  // gap. It is measured after the events above have been handled, so that the layout is in place.
  const int rowHeight = grid->tiles()[3]->y() - grid->tiles()[0]->y();
  EXPECT_GE(grid->scroller()->viewport()->height(), 4 * rowHeight - 8);
  EXPECT_LT(grid->scroller()->viewport()->height(), 5 * rowHeight);

  // The scroll range is the whole list's before the far rows are built.
  EXPECT_GE(grid->scroller()->verticalScrollBar()->maximum(), 15 * rowHeight);
  // The bar tells the grid of its new value within this call, so the last row must be there on the
  // next line without handling events first.
  grid->scroller()->verticalScrollBar()->setValue(grid->scroller()->verticalScrollBar()->maximum());
  ASSERT_NE(grid->tiles()[59], nullptr) << "the last row is built once it scrolls in";
  // Tile 59 sits in row 59 / 3 = 19 and column 59 % 3 = 2, so it is 19 rows below the first tile
  // and straight under tile 2.
  EXPECT_EQ(grid->tiles()[59]->y() - grid->tiles()[0]->y(), 19 * rowHeight);
  EXPECT_EQ(grid->tiles()[59]->x(), grid->tiles()[2]->x());
  // The jump to the end can skip the rows between, so tile 40 is asked for through reveal(), which
  // returns a built tile, and not read from its slot.
  ScreenshotTile* chosen = grid->reveal(40);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->shot().url, grid->tiles()[40]->shot().url);
  // The click closes the grid at once but only queues the opening. The viewer is presented when
  // events are next handled, which keeps the popup and the viewer from being open together.
  QTest::mouseClick(chosen, Qt::LeftButton);
  EXPECT_FALSE(row->showingAll());
  EXPECT_TRUE(h.presented.empty()) << "the popup goes first";
  QApplication::processEvents();
  ASSERT_EQ(h.presented.size(), 1u);
  EXPECT_EQ(h.presented[0].second.index, 40);
  EXPECT_EQ(h.presented[0].second.shots.size(), 60u);
  // A second click on the link closes an open grid.
  row->toggleShowAll();
  row->toggleShowAll();
  EXPECT_FALSE(row->showingAll());
}

TEST(ScreenshotGrid, AllListedLeavesNoFootnote) {
  testing::qtApp();
  Harness h;
  // The grid takes its own shot type, so the fields are copied over one by one. With a total of 5
  // and five shots there is nothing left out to tell of.
  std::vector<SteamScreenshot> shots;
  for (const GamePageScreenshot& shot : listed(h.folder, 5))
    shots.push_back({.url = shot.url, .thumbnail = shot.thumbnail, .date = shot.date});
  ScreenshotGrid grid(shots, 5, {}, nullptr, h.images);
  EXPECT_EQ(grid.footnote(), nullptr);
  EXPECT_EQ(grid.tiles().size(), 5u);
}

// Stands in for what surrounds a viewer: each call it makes out is counted or kept here. As with
// the row's harness, it has to outlive the canvas, since the callbacks point back to it.
struct ViewerHarness {
  testing::TempDir folder;
  std::shared_ptr<TableDecoder> decoder = std::make_shared<TableDecoder>();
  Posted posted;
  std::shared_ptr<ScreenshotImages> images =
      std::make_shared<ScreenshotImages>(decoder, posted.post());
  int dismissed = 0;
  std::vector<QImage> copied;
  std::vector<std::filesystem::path> revealed;

  // Makes shots the viewer can really use. The file is created because showing it in the file
  // manager skips one that is gone, and the decoder is given a 4000 by 2250 picture under the same
  // path. Without a thumbnail, the paths asked of the decoder are the shots' own files.
  std::vector<SteamScreenshot> shots(int count) {
    std::vector<SteamScreenshot> made;
    for (const GamePageScreenshot& shot : listed(folder, count)) {
      testing::touch(shot.url);
      decoder->pictures[shot.url] = {4000, 2250};
      made.push_back({.url = shot.url, .thumbnail = std::nullopt, .date = shot.date});
    }
    return made;
  }
  ScreenshotViewer* make(testing::Canvas& canvas, std::vector<SteamScreenshot> list, int index) {
    ScreenshotViewer::Calls calls;
    calls.dismiss = [this] { ++dismissed; };
    // Returning true reports the copy as done, which is what lets the copied state show.
    calls.copyImage = [this](const QImage& image) {
      copied.push_back(image);
      return true;
    };
    calls.reveal = [this](const std::filesystem::path& file) { revealed.push_back(file); };
    auto* viewer = new ScreenshotViewer("Portal 2", std::move(list), index, std::move(calls),
                                        &canvas, images);
    // No layout places the viewer in the canvas, so its size is set by hand, with the height it
    // asks for itself.
    viewer->setGeometry(0, 0, ScreenshotViewer::sheetWidth, viewer->sizeHint().height());
    canvas.show();
    viewer->show();
    QApplication::setActiveWindow(&canvas);
    viewer->setFocus();
    QApplication::processEvents();
    return viewer;
  }
};

TEST(ScreenshotViewer, TheIndexIsKeptInsideTheList) {
  EXPECT_EQ(ScreenshotViewer::clamp(10, 3), 2);
  EXPECT_EQ(ScreenshotViewer::clamp(-4, 3), 0);
  EXPECT_EQ(ScreenshotViewer::clamp(1, 3), 1);
  // An empty list has no last index, so the result is 0 and not -1. It is still no valid position,
  // and the viewer has to check for an empty list itself.
  EXPECT_EQ(ScreenshotViewer::clamp(5, 0), 0);
  testing::qtApp();
  ViewerHarness h;
  testing::Canvas canvas({900, 700});
  ScreenshotViewer* empty = h.make(canvas, {}, 3);
  EXPECT_EQ(empty->detail(), nullptr) << "an empty list shows only the background";
  EXPECT_EQ(empty->doneButton(), nullptr);
}

TEST(ScreenshotViewer, TheHeaderCountsFromOneAndTheEndsHideTheirButtons) {
  testing::qtApp();
  ViewerHarness h;
  testing::Canvas canvas({900, 700});
  const auto shots = h.shots(3);
  ScreenshotViewer* viewer = h.make(canvas, shots, 0);
  // The index counts from 0 and the header from 1, so index 0 reads as 1 of 3.
  EXPECT_EQ(viewer->detail()->text(), ScreenshotCopy::position(1, 3, shots[0].date));
  EXPECT_FALSE(viewer->previousButton()->isEnabled());
  EXPECT_FALSE(viewer->previousButton()->isVisible());
  EXPECT_TRUE(viewer->nextButton()->isVisible());
  EXPECT_EQ(viewer->previousButton()->accessibleName(), "Previous screenshot");
  // Left on the first shot and, further down, Right on the last do nothing: the index stops at the
  // ends and doesn't wrap round.
  QTest::keyClick(viewer, Qt::Key_Left);
  EXPECT_EQ(viewer->index(), 0);
  QTest::keyClick(viewer, Qt::Key_Right);
  EXPECT_EQ(viewer->index(), 1);
  EXPECT_EQ(viewer->direction(), 1);
  QTest::keyClick(viewer, Qt::Key_Right);
  EXPECT_EQ(viewer->index(), 2);
  EXPECT_FALSE(viewer->nextButton()->isVisible());
  QTest::keyClick(viewer, Qt::Key_Right);
  EXPECT_EQ(viewer->index(), 2);
  EXPECT_EQ(viewer->detail()->text(), ScreenshotCopy::position(3, 3, shots[2].date));
  QTest::keyClick(viewer, Qt::Key_Left);
  EXPECT_EQ(viewer->direction(), -1);
  EXPECT_EQ(viewer->picture()->shot().url, shots[1].url);
  EXPECT_EQ(viewer->picture()->options().quality, Quality::full);
  // The smaller grid picture stands in until the full one is decoded.
  EXPECT_EQ(viewer->picture()->options().placeholder, Quality::grid);
}

TEST(ScreenshotViewer, EscapeReturnAndDoneClose) {
  testing::qtApp();
  ViewerHarness h;
  testing::Canvas canvas({900, 700});
  // Dismissing only counts up here and leaves the viewer open, so one viewer can try all three
  // ways.
  ScreenshotViewer* viewer = h.make(canvas, h.shots(2), 0);
  QTest::keyClick(viewer, Qt::Key_Escape);
  EXPECT_EQ(h.dismissed, 1);
  QTest::keyClick(viewer, Qt::Key_Return);
  EXPECT_EQ(h.dismissed, 2);
  QTest::mouseClick(viewer->doneButton(), Qt::LeftButton);
  EXPECT_EQ(h.dismissed, 3);
}

TEST(ScreenshotViewer, TheNeighboursAreDecodedAheadNextFirst) {
  testing::qtApp();
  ViewerHarness h;
  testing::Canvas canvas({900, 700});
  const auto shots = h.shots(9);
  // Returns the files decoded since the last call and empties the log, so each check sees only its
  // own round. It also checks that every decode was bounded to 2560.
  const auto asked = [&] {
    std::vector<std::filesystem::path> files;
    for (const auto& [file, bound] : h.decoder->decodes) {
      EXPECT_EQ(bound, 2560);
      files.push_back(file);
    }
    h.decoder->decodes.clear();
    return files;
  };
  using Files = std::vector<std::filesystem::path>;
  // Screenshot 5 of 9: itself, then 6, then (once 6 is in) 4.
  ScreenshotViewer* viewer = h.make(canvas, shots, 4);
  testing::settle(*h.decoder, h.posted);
  EXPECT_EQ(asked(), (Files{shots[4].url, shots[5].url, shots[3].url}));
  // A step shows what was fetched ahead and fetches the one after it.
  viewer->step(1);
  testing::settle(*h.decoder, h.posted);
  // At index 5 the picture itself and shot 4 are in from the first round, so only shot 6 is asked
  // for.
  EXPECT_EQ(asked(), (Files{shots[6].url}));
  // A step before the next one is in drops the rest of the round before it.
  viewer->step(1);
  viewer->step(1);
  testing::settle(*h.decoder, h.posted);
  // No events are settled between the two steps. Shot 7 is wanted as the next one at index 6 and
  // as the picture at index 7, yet it is asked for once; then 8 follows, and 6 is already in.
  EXPECT_EQ(asked(), (Files{shots[7].url, shots[8].url}));
  EXPECT_EQ(viewer->index(), 7);
}

TEST(ScreenshotViewer, CopyPutsTheWholeFileAndFinderSkipsAGoneFile) {
  testing::qtApp();
  ViewerHarness h;
  testing::Canvas canvas({900, 700});
  const auto shots = h.shots(2);
  ScreenshotViewer* viewer = h.make(canvas, shots, 0);
  viewer->copy();
  // Copying decodes the file again at its full size, so nothing has been copied until the decoder
  // and the posted work have run.
  testing::settle(*h.decoder, h.posted);
  ASSERT_EQ(h.copied.size(), 1u);
  EXPECT_EQ(h.copied[0].size(), QSize(4000, 2250)) << "the file, not the 2560-pixel picture";
  EXPECT_TRUE(viewer->copier()->showsCopied());
  viewer->showInFinder();
  EXPECT_EQ(h.revealed, (std::vector<std::filesystem::path>{shots[0].url}));
  // With the file gone the call reveals nothing, so the record keeps its one entry.
  std::filesystem::remove(shots[0].url);
  viewer->showInFinder();
  EXPECT_EQ(h.revealed.size(), 1u);
  // A file that gives no picture copies nothing and shows no copied state.
  viewer->step(1);
  // The file still exists but no longer decodes. The first shot's copied state must be gone here
  // as well, or the button would claim a copy that never took place.
  h.decoder->pictures.erase(shots[1].url);
  viewer->copy();
  testing::settle(*h.decoder, h.posted);
  EXPECT_EQ(h.copied.size(), 1u);
  EXPECT_FALSE(viewer->copier()->showsCopied());
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(ScreenshotViewer, PresentedOverTheWindowItClosesWithEscapeAndTellsItsPresenter) {
  testing::qtApp();
  ViewerHarness h;
  testing::Canvas canvas({1000, 800});
  auto* host = new QWidget(&canvas);
  canvas.show();
  int closed = 0;
  // Index 5 is past the end of two shots and is clamped to 1. The overlay is measured against the
  // whole canvas and not against host, the widget it was opened from.
  ScreenshotViewer* viewer = ScreenshotViewer::present(
      "Portal 2", ScreenshotViewer::Opening(h.shots(2), 5), host, [&closed] { ++closed; }, {});
  ASSERT_NE(viewer, nullptr);
  // A QPointer turns null when its widget is deleted, so the overlay's end can be checked without
  // touching freed memory.
  QPointer<QWidget> overlay(viewer->parentWidget());
  EXPECT_EQ(overlay->geometry(), canvas.rect());
  EXPECT_EQ(viewer->index(), 1) << "the opening's index, kept inside the list";
  EXPECT_EQ(viewer->width(), ScreenshotViewer::sheetWidth);
  QApplication::setActiveWindow(&canvas);
  viewer->setFocus();
  QTest::keyClick(viewer, Qt::Key_Escape);
  EXPECT_EQ(closed, 1);
  // Deferred deletes wait for an event loop to take them up, and the test runs none, so they are
  // sent by hand before the overlay is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(overlay.isNull());
}

}  // namespace
}  // namespace ombrel
