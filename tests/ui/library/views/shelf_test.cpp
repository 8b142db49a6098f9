/*
 * Builds a shelf widget over a view state made in code and checks its order, words, labels, ring,
 * menus and keys. The state goes in through the window's context, and the shelf turns it into
 * covers and tiles. Tests then change something, such as a published state, a favourite, the
 * search text or a selection, and read the shelf back straight after. The covers exist before the
 * host is shown, so it is shown where painting, focus or scrolling matters. Reduce Motion is on
 * throughout, which lets the ring be compared with its final place at once.
 */
#include "ui/library/shelf.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/main_queue.h"
#include "library/library_collections.h"
#include "model/app_model.h"
#include "model/ports/demo_run.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_tile.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/game_context_menu.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/views/demo_window.h"
#include "ui/library/views/top_bar_fixture.h"
#include "ui/library/week_of_play.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

// A game of the user's own. With lastPlayed left out the play date stays unset, so an order test
// can choose which games count as played.
GameItem libraryGame(const std::string& id, std::int64_t number, GameState state,
                     std::optional<double> lastPlayed = std::nullopt) {
  GameItem game;
  game.id = id;
  game.title = "Game " + id;
  game.number = number;
  game.origin = Origin::steam;
  game.store = Store::steam;
  game.state = std::move(state);
  game.inLibrary = true;
  if (lastPlayed) game.lastPlayed = Date{*lastPlayed};
  return game;
}

// A game that is not the user's: inLibrary, store and state keep the defaults of GameItem, and the
// catalog origin with tuned support is what sets it apart.
GameItem catalogGame(const std::string& id, std::int64_t number) {
  GameItem game;
  game.id = id;
  game.title = "Catalog " + id;
  game.number = number;
  game.origin = Origin::catalog;
  game.support = Support::tuned;
  return game;
}

ViewState stateOf(std::vector<GameItem> games) {
  ViewState state;
  state.games = std::move(games);
  return state;
}

// Library ids run from g0 with numbers from 1, catalog ids from c0 with numbers from 100. So
// libraryOf(2, 1) gives g0 as 1, g1 as 2 and c0 as 100; the numbers stay distinct while count is
// below 100.
ViewState libraryOf(int count, int catalogCount = 0) {
  std::vector<GameItem> games;
  for (int index = 0; index < count; ++index)
    games.push_back(libraryGame("g" + std::to_string(index), index + 1, GameState::installed()));
  for (int index = 0; index < catalogCount; ++index)
    games.push_back(catalogGame("c" + std::to_string(index), 100 + index));
  return stateOf(std::move(games));
}

// One library window's context over a demo model, memory-only collections and a store, with
// the shelf over the window's canvas.
struct ShelfWindow : testing::DemoWindowContext {
  explicit ShelfWindow(const ViewState& state) : DemoWindowContext("shelf", state) {
    // The model's own view gets the same state as the context, because a click on a cover is later
    // checked through the model's selectedID.
    model->view.set(state);
    host = std::make_unique<testing::CanvasHost>();
    Environment environment;
    environment.demoReduceMotion = true;
    // The environment goes on the host before the shelf is built inside it, so Reduce Motion is
    // already in place when the shelf's constructor runs.
    Environment::provide(host.get(), environment);
    host->resize(1280, 420);
    shelf = new Shelf(context, host.get());
    shelf->setGeometry(0, 0, 1280, 420);
  }

  // The row as game ids, in the order the shelf holds its covers. Comparing ids rather than
  // pointers lets a test state the whole expected row in one line.
  std::vector<std::string> coverIDs() const {
    std::vector<std::string> ids;
    for (ShelfCover* cover : shelf->covers()) ids.push_back(cover->gameID());
    return ids;
  }

  // Members of this struct are destroyed before those of its base, so the host and the shelf in it
  // go while the context they were built on still exists.
  std::unique_ptr<QWidget> host;
  // Owned by the host as its Qt child, so it must not be deleted here.
  Shelf* shelf = nullptr;
};

TEST(Shelf, ShowsTheGamesInShelfOrderWithTheirWords) {
  // The input is shuffled on purpose. The expected row is playing, downloading, installed by
  // latest play (900 before 100), not installed, then needs attention. Neither position nor number
  // decides this: "now" has the highest number and comes fifth here, yet leads the row.
  ViewState state = stateOf({
      libraryGame("quiet", 5, GameState::notInstalled()),
      libraryGame("recent", 4, GameState::installed(), 900),
      libraryGame("old", 3, GameState::installed(), 100),
      libraryGame("busy", 2, GameState::downloading(0.5)),
      libraryGame("now", 9, GameState::playing(Date{5})),
      libraryGame("trouble", 8, GameState::needsAttention("engine")),
  });
  ShelfWindow window(state);
  EXPECT_EQ(window.coverIDs(),
            (std::vector<std::string>{"now", "busy", "recent", "old", "quiet", "trouble"}));
  std::vector<std::string> words;
  for (ShelfCover* cover : window.shelf->covers()) words.push_back(cover->statusText());
  // The fraction 0.5 reads as 50%, and a game that is not installed has an empty status rather
  // than a word for it.
  EXPECT_EQ(words, (std::vector<std::string>{"Playing", "Downloading 50%", "Installed", "Installed",
                                             "", "Needs attention"}));
  ShelfCover* first = window.shelf->covers().front();
  EXPECT_EQ(first->accessibleName().toStdString(), "Game now");
  EXPECT_EQ(first->accessibleDescription().toStdString(), "Playing");
  EXPECT_EQ(window.shelf->heading()->titleText()->text(), "Your Games");
  // Two of the six are in the plain installed state, yet the count is 4, so some other states
  // count as installed too.
  EXPECT_EQ(window.shelf->heading()->detailText()->text(), "6 games, 4 installed");
  EXPECT_TRUE(window.shelf->labels().empty());
  EXPECT_FALSE(window.shelf->allGamesTile()->isVisibleTo(window.shelf));
  EXPECT_TRUE(window.shelf->addGameTile()->isVisibleTo(window.shelf));
  EXPECT_DOUBLE_EQ(window.shelf->addGameTile()->topPadding(), 0);
}

// The row's labels and tiles for libraries of different sizes.
struct RowCase {
  // Becomes the tail of the test's name, so it must be unique among the cases and free of spaces
  // and punctuation.
  const char* name;
  int libraryGames;
  int catalogGames;
  int favorites;
  std::size_t covers;
  // One entry for each labelled part of the row, with an empty string for a part that takes up
  // label space but has no words. An empty list means the row has no labels, which is not the same
  // as {""}.
  std::vector<std::string> labels;
  bool allGamesTile;
  // Unset where the All Games tile is hidden; its detail is then not compared.
  std::optional<std::string> allGamesDetail;
  // 32 in the cases that have labels and 0 in those without.
  double addGamePadding;
  std::string title;
};

class ShelfRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(ShelfRows, LabelsAndTiles) {
  const RowCase& c = GetParam();
  ShelfWindow window(libraryOf(c.libraryGames, c.catalogGames));
  // Favourites are taken from the start of the library, g0 upwards, so a case must not ask for
  // more of them than it has library games. The shelf is then given the current view again, and
  // the checks below read a row built with the favourites in place.
  for (int index = 0; index < c.favorites; ++index)
    window.collections->setFavorite("g" + std::to_string(index), true);
  window.shelf->apply(window.views->view());

  EXPECT_EQ(window.shelf->covers().size(), c.covers);
  EXPECT_EQ(window.shelf->labels(), c.labels);
  EXPECT_EQ(window.shelf->allGamesTile()->isVisibleTo(window.shelf), c.allGamesTile);
  if (c.allGamesDetail) {
    EXPECT_EQ(window.shelf->allGamesTile()->detail(), c.allGamesDetail);
  }
  EXPECT_DOUBLE_EQ(window.shelf->addGameTile()->topPadding(), c.addGamePadding);
  EXPECT_EQ(window.shelf->heading()->titleText()->text(), c.title);
}

// Serves as the heading when the library is empty, and as the label over the catalog part when
// library games come before it.
const std::string tested = std::string("Tested on ") + Brand::name;

// The cases sit on the edges of two limits. Catalog games fill the row up to six covers: 0 games
// take 6 of 8, 5 games take 1 of 3, and 6 games take none. Library games stop at 20: with 20 there
// is no All Games tile, with 21 the tile appears and gives the full number. In the last case the
// 25 favourites fill all 20 places, so no second part and no second label remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShelfRows,
    ::testing::Values(
        RowCase{"emptyWithCatalog", 0, 8, 0, 6, {}, false, std::nullopt, 0, tested},
        RowCase{"emptyWithoutCatalog", 0, 0, 0, 0, {}, false, std::nullopt, 0, "Your Games"},
        RowCase{"fiveAndAPick", 5, 3, 0, 6, {"", tested}, false, std::nullopt, 32, "Your Games"},
        RowCase{"sixGames", 6, 3, 0, 6, {}, false, std::nullopt, 0, "Your Games"},
        RowCase{"twentyGames", 20, 0, 0, 20, {}, false, std::nullopt, 0, "Your Games"},
        RowCase{"twentyOne", 21, 0, 0, 20, {}, true, "21 games", 0, "Your Games"},
        RowCase{"favourites", 8, 0, 2, 8, {"Favorites", ""}, false, std::nullopt, 32, "Your Games"},
        RowCase{"allFavourites", 30, 0, 25, 20, {"Favorites"}, true, "30 games", 32, "Your Games"}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(Shelf, FavouritesComeFirstAndChangesOfThemReorderTheRow) {
  ShelfWindow window(libraryOf(4));
  EXPECT_EQ(window.coverIDs(), (std::vector<std::string>{"g0", "g1", "g2", "g3"}));
  // No apply call follows: the shelf hears of the change from the collections by itself. The other
  // three keep their order behind g2.
  window.collections->setFavorite("g2", true);
  EXPECT_EQ(window.coverIDs(), (std::vector<std::string>{"g2", "g0", "g1", "g3"}));
  EXPECT_EQ(window.shelf->cover("g2")->accessibleDescription().toStdString(),
            "Installed, In Favorites");
}

TEST(Shelf, TheSearchTextNarrowsTheRow) {
  ViewState state = libraryOf(8);
  // The list is indexed from 0, so these two titles belong to g3 and g6, the ids expected below.
  state.games.edit()[3].title = "Hollow Depths";
  state.games.edit()[6].title = "Hollow Crown";
  ShelfWindow window(state);
  // The blanks around the query and its small h must not matter, or neither title would match.
  window.ui->allGames().setQuery("  hollow ");
  EXPECT_EQ(window.coverIDs(), (std::vector<std::string>{"g3", "g6"}));
  // While a search is on, the heading counts the matches and drops the installed part, though both
  // games are installed.
  EXPECT_EQ(window.shelf->heading()->detailText()->text(), "2 games");
  window.ui->allGames().setQuery("nothing like it");
  EXPECT_TRUE(window.coverIDs().empty());
  // An empty query means no filter, unlike one that matches nothing, so the full row returns.
  window.ui->allGames().setQuery("");
  EXPECT_EQ(window.coverIDs().size(), 8u);
}

TEST(Shelf, AChangedGameRepaintsOnlyItsCover) {
  ViewState resting = libraryOf(12);
  // g4 is downloading before the window is built and so already stands first. Had it started as
  // installed, the change below would move it along the row and other covers could repaint for
  // that reason.
  resting.games.edit()[4].state = GameState::downloading(0.25);
  ShelfWindow window(resting);
  window.host->show();
  // Showing lays the window out and paints it; let that settle first.
  for (int round = 0; round < 3; ++round) QApplication::processEvents();
  // Both records are kept by game id, not by position, so a cover that was replaced or moved is
  // told apart from one that was updated in place.
  std::map<std::string, ShelfCover*> before;
  std::map<std::string, int> paints;
  for (ShelfCover* cover : window.shelf->covers()) {
    before[cover->gameID()] = cover;
    paints[cover->gameID()] = cover->paints();
  }

  // The download moves on; the game keeps its place.
  ViewState changed = resting;
  changed.games.edit()[4].state = GameState::downloading(0.5);
  window.publish(changed);
  // Qt posts repaints instead of running them at once, so without this the paint counts could not
  // have moved and the checks for the resting covers would prove nothing.
  QApplication::processEvents();

  for (ShelfCover* cover : window.shelf->covers()) {
    const std::string& id = cover->gameID();
    EXPECT_EQ(before[id], cover) << id << " was made anew";
    const bool isChanged = id == "g4";
    // No earlier count is subtracted here: building and showing the shelf must leave updates() at
    // 0, and one published change must raise it to exactly 1 for g4.
    EXPECT_EQ(cover->updates(), isChanged ? 1 : 0) << id;
    if (isChanged) {
      // More than before, not exactly one more, because Qt may paint a widget more than once for
      // one change.
      EXPECT_GT(cover->paints(), paints[id]) << id;
    } else {
      EXPECT_EQ(cover->paints(), paints[id]) << id << " repainted";
    }
  }
  EXPECT_EQ(window.shelf->cover("g4")->statusText(), "Downloading 50%");
}

TEST(Shelf, SelectionMarksOneCoverAndRingsIt) {
  ShelfWindow window(libraryOf(25));
  window.host->show();
  QApplication::processEvents();
  EXPECT_FALSE(window.shelf->ringRect().has_value());

  window.shelf->setSelectedID("g3");
  ShelfCover* selected = window.shelf->cover("g3");
  ASSERT_NE(selected, nullptr);
  EXPECT_TRUE(selected->inputs().selected);
  EXPECT_TRUE(selected->isChecked());
  ASSERT_TRUE(window.shelf->ringRect().has_value());
  // Under Reduce Motion the ring stands on the cover's art itself.
  const QRectF art = selected->artRect().translated(selected->mapTo(window.shelf, QPoint(0, 0)));
  // artRect is in the cover's own coordinates and ringRect in the shelf's, which is why the art
  // was moved over with mapTo before comparing.
  EXPECT_EQ(*window.shelf->ringRect(), art);

  // A selection far along the row scrolls it into view.
  window.shelf->setSelectedID("g19");
  // Twenty arts 124 wide with 16 between them take 20 * 124 + 19 * 16 = 2784, more than twice the
  // window's 1280, so g19 cannot be in view unless the row scrolled. The whole cover must fit in
  // the viewport, not just its edge.
  ShelfCover* far = window.shelf->cover("g19");
  const QRect inView(far->mapTo(window.shelf->scrollArea()->viewport(), QPoint(0, 0)), far->size());
  EXPECT_TRUE(window.shelf->scrollArea()->viewport()->rect().contains(inView));
  EXPECT_FALSE(window.shelf->cover("g3")->inputs().selected);

  // The 21st game is not on the shelf: no ring, and the row stays where it is.
  const int scrolled = window.shelf->scrollArea()->horizontalScrollBar()->value();
  // Ids count from 0, so g20 is the first game past the limit of 20. Selecting it must still clear
  // the ring that stood on g19.
  window.shelf->setSelectedID("g20");
  EXPECT_FALSE(window.shelf->ringRect().has_value());
  EXPECT_EQ(window.shelf->scrollArea()->horizontalScrollBar()->value(), scrolled);
}

TEST(Shelf, PointingFollowsTheLastEnteredCover) {
  ShelfWindow window(libraryOf(3));
  ShelfCover* a = window.shelf->cover("g0");
  ShelfCover* b = window.shelf->cover("g1");
  // The signals are emitted by hand, which fixes their order and needs neither a real pointer nor
  // a shown window.
  emit a->pointerEntered("g0");
  EXPECT_TRUE(window.shelf->cover("g0")->inputs().glows);
  // B's enter arrives before A's leave.
  emit b->pointerEntered("g1");
  emit a->pointerLeft("g0");
  // A leave may clear the pointed game only if it names that game. If every leave cleared it, the
  // late one from g0 would put out the glow on g1.
  EXPECT_EQ(window.shelf->pointed(), std::optional<std::string>("g1"));
  EXPECT_TRUE(window.shelf->cover("g1")->inputs().glows);
  EXPECT_FALSE(window.shelf->cover("g0")->inputs().glows);
  emit b->pointerLeft("g1");
  EXPECT_FALSE(window.shelf->pointed().has_value());
}

TEST(Shelf, CoversAndTilesCallTheModelAndTheWindow) {
  // 21 is the smallest library that brings up the All Games tile, which is clicked below.
  ShelfWindow window(libraryOf(21));
  window.shelf->cover("g2")->click();
  EXPECT_EQ(window.model->view.get().selectedID, std::optional<std::string>("g2"));

  window.shelf->allGamesTile()->click();
  EXPECT_EQ(window.ui->route(), LibraryUIState::Route::allGames);
  // Going home in between resets the route; otherwise the check after the link would pass on what
  // the tile had left behind.
  window.ui->goHome();
  window.shelf->allGamesLink()->click();
  EXPECT_EQ(window.ui->route(), LibraryUIState::Route::allGames);
  EXPECT_EQ(window.shelf->allGamesLink()->toolTip().toStdString(),
            "All your games and the catalog");

  window.shelf->addGameTile()->click();
  EXPECT_EQ(window.ui->shownSheet(), std::optional<LibraryUIState::Sheet>(LibraryUIState::Sheet{
                                         LibraryUIState::Sheet::AddGame{AddGameStart::chooser()}}));
  EXPECT_EQ(window.shelf->addGameTile()->accessibleName().toStdString(), "Add a Game");
  // The spoken name joins the tile's title with its detail, so the number of games is heard as
  // well.
  EXPECT_EQ(window.shelf->allGamesTile()->accessibleName().toStdString(), "All Games, 21 games");
}

TEST(Shelf, ACoversNamedActionsReachTheModelTheSheetsAndTheFavourites) {
  ViewState state = libraryOf(3);
  // Only g1 gets a main action; g0 stays without one and serves as the counterexample.
  state.games.edit()[1].primary = PrimaryAction::play();
  ShelfWindow window(state);
  // A game with no main action offers none by name.
  QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(window.shelf->cover("g0"));
  ASSERT_NE(plain, nullptr);
  // filter also matches part of a name, so this rules out every action with "Play" anywhere in it.
  EXPECT_EQ(plain->actionInterface()->actionNames().filter("Play").size(), 0);
  QAccessibleInterface* cover = QAccessible::queryAccessibleInterface(window.shelf->cover("g1"));
  ASSERT_NE(cover, nullptr);
  QAccessibleActionInterface* actions = cover->actionInterface();
  ASSERT_NE(actions, nullptr);
  // This list is a copy taken while g1 is not yet a favourite, so it cannot show the later change
  // and the names are asked for again below.
  const QStringList names = actions->actionNames();
  EXPECT_TRUE(names.contains("Play")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("Game Settings"));
  EXPECT_TRUE(names.contains("Favorite"));
  EXPECT_FALSE(names.contains("Unfavorite"));

  actions->doAction("Game Settings");
  EXPECT_EQ(window.ui->shownSheet(), std::optional<LibraryUIState::Sheet>(LibraryUIState::Sheet{
                                         LibraryUIState::Sheet::GameSettings{"g1"}}));
  actions->doAction("Favorite");
  EXPECT_TRUE(window.collections->isFavorite("g1"));
  // The favourite moved the cover to the front; its actions now offer the way back.
  QAccessibleInterface* moved = QAccessible::queryAccessibleInterface(window.shelf->cover("g1"));
  // The interface is looked up afresh after the move, so the check does not depend on the earlier
  // cover or its interface having outlived the reorder.
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(moved->actionInterface()->actionNames().contains("Unfavorite"));
}

TEST(Shelf, TheIntroPlaysOnceAndEndsWhenTheShelfGoesAway) {
  // Arming must come before the shelf is built, since the shelf already reports an intro before it
  // is shown. The armed state is shared, not part of a window: showing the first one uses it up,
  // so the shelf built at the end gets none.
  ShelfIntro::arm();
  ShelfWindow window(libraryOf(3));
  EXPECT_TRUE(window.shelf->intro());
  window.shelf->setSelectedID("g0");
  window.host->show();
  EXPECT_FALSE(ShelfIntro::pending());
  EXPECT_FALSE(window.shelf->ringShown()) << "the ring waits for the intro";
  // Hiding ends the intro at once, so the test need not wait for it to run out, and the ring held
  // back for g0 appears.
  window.host->hide();
  EXPECT_FALSE(window.shelf->intro());
  EXPECT_TRUE(window.shelf->ringShown());

  ShelfWindow later(libraryOf(3));
  EXPECT_FALSE(later.shelf->intro());
}

TEST(Shelf, CompactCoversAreNarrower) {
  ShelfWindow window(libraryOf(3));
  ShelfCover* cover = window.shelf->covers().front();
  EXPECT_EQ(cover->artRect().width(), 124);
  EXPECT_EQ(cover->tile()->options().width, 124);
  int heightChanges = 0;
  QObject::connect(window.shelf, &Shelf::heightChanged, [&] { ++heightChanges; });
  const int tall = window.shelf->sizeHint().height();
  // The cover pointer taken earlier is used again below, so switching to compact must resize the
  // existing covers and not build new ones.
  window.shelf->setCompact(true);
  EXPECT_EQ(cover->artRect().width(), 108);
  EXPECT_EQ(cover->tile()->options().width, 108);
  // With three games this tile is hidden, but its width must follow all the same, ready for when
  // the library grows.
  EXPECT_EQ(window.shelf->allGamesTile()->tileRect().width(), 108);
  EXPECT_TRUE(window.shelf->weekButton()->compact());
  EXPECT_LT(window.shelf->sizeHint().height(), tall);
  EXPECT_EQ(heightChanges, 1) << "the window hears that the shelf got lower";
}

// Each cover is the library's one cover tile: its art, badge and rise, without a ring of its
// own, since the shelf draws the one ring that glides.
TEST(Shelf, CoversAreTheCoverTileAndTheShelfDrawsTheRing) {
  ViewState state = libraryOf(2, 1);
  // The list index is 1, so this is g1; as a download it moves ahead of g0.
  state.games.edit()[1].state = GameState::downloading(0.5);
  ShelfWindow window(state);
  window.shelf->setSelectedID("g0");
  // The download comes first.
  ASSERT_EQ(window.coverIDs(), (std::vector<std::string>{"g1", "g0", "c0"}));
  for (ShelfCover* cover : window.shelf->covers()) {
    SCOPED_TRACE(cover->gameID());
    const Cover* tile = cover->tile();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->game(), cover->inputs().game);
    EXPECT_FALSE(tile->options().drawsOutline);
    EXPECT_EQ(tile->options().selected, cover->gameID() == "g0");
    EXPECT_EQ(tile->options().pick, cover->gameID() == "c0");
    // Nothing is pointed at here, so the glow on g0 comes from the selection alone. The other
    // tiles are told false outright instead of having the option left unset.
    EXPECT_EQ(tile->options().glows, std::optional<bool>(cover->gameID() == "g0"));
    // The tile's art lies where the button keeps its art, so the ring and the focus ring meet it.
    EXPECT_EQ(tile->artRect().translated(tile->pos()), cover->artRect());
    // toAlignedRect rounds outwards, so art with fractional edges must still fit wholly inside its
    // button.
    EXPECT_TRUE(cover->rect().contains(cover->artRect().toAlignedRect()));
  }
  // A download shows as the tile's badge over the art.
  EXPECT_EQ(window.shelf->cover("g1")->tile()->game().state, GameState::downloading(0.5));

  // Neighbours never overlap, so a press on one cover's art is never another's.
  const std::vector<ShelfCover*> covers = window.shelf->covers();
  // Stops the test if the row is short, because the checks below index the covers directly.
  ASSERT_EQ(covers.size(), 3u);
  for (std::size_t at = 1; at < covers.size(); ++at)
    EXPECT_LE(covers[at - 1]->geometry().right(), covers[at]->geometry().left());
  // The art of neighbours stands 16 apart.
  EXPECT_EQ(covers[1]->artRect().translated(covers[1]->pos()).left() -
                covers[0]->artRect().translated(covers[0]->pos()).right(),
            Space::m);
}

TEST(Shelf, SteppingBackDimsTheCoversAndTheRing) {
  ShelfWindow window(libraryOf(3));
  // A selection is needed for there to be a ring to dim.
  window.shelf->setSelectedID("g1");
  EXPECT_EQ(window.shelf->ringOpacity(), 1);
  window.shelf->setStepBack(true);
  EXPECT_TRUE(window.shelf->stepBack());
  // The ring is drawn by the shelf and not by a tile, so dimming the tiles would leave it bright;
  // it needs its own check, both going in and coming back.
  EXPECT_EQ(window.shelf->ringOpacity(), LaunchStepBack::dim);
  for (ShelfCover* cover : window.shelf->covers()) EXPECT_TRUE(cover->tile()->options().stepBack);
  window.shelf->setStepBack(false);
  EXPECT_EQ(window.shelf->ringOpacity(), 1);
  for (ShelfCover* cover : window.shelf->covers()) EXPECT_FALSE(cover->tile()->options().stepBack);
}

TEST(Shelf, ACoversMenuIsTheGameContextMenu) {
  ViewState state = libraryOf(3);
  ShelfWindow window(state);
  window.collections->setFavorite("g1", true);
  window.host->show();
  ShelfCover* cover = window.shelf->cover("g1");
  ASSERT_NE(cover, nullptr);
  // A secondary click on the cover, as the desktop delivers it.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 40), cover->mapToGlobal(QPoint(20, 40)));
  QCoreApplication::sendEvent(cover, &click);
  // sendEvent has returned with the menu still there, so opening it does not block and the test
  // can look inside.
  QMenu* menu = window.shelf->contextMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> shown;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) shown.push_back(action->text().toStdString());
  std::vector<std::string> expected;
  // The last argument says that g1 is a favourite, matching what was set above; with false the
  // list would not offer the way back.
  for (const GameContextMenu::Entry& entry :
       GameContextMenu::entries(*window.views->view().game("g1"), window.views->view(), true))
    expected.push_back(GameContextMenu::menuText(entry.title).toStdString());
  EXPECT_EQ(shown, expected);
  // Equal lists could both lack the entry, so it is checked by name as well.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Unfavorite"), shown.end());

  // Its entries reach the window: the favourite comes off.
  for (QAction* action : menu->actions())
    if (action->text() == "Unfavorite") action->trigger();
  EXPECT_FALSE(window.collections->isFavorite("g1"));
  // Triggering an action from code does not close its menu, so that is done here.
  menu->close();
  // An id that is not on the shelf opens nothing and reports false.
  EXPECT_FALSE(window.shelf->openContextMenu("nope", QPoint()));
}

TEST(Shelf, ArrowKeysOnAFocusedCoverOrTileGoToTheWindow) {
  ShelfWindow window(libraryOf(3));
  std::vector<int> heard;
  bool handles = true;
  // The handler's answer says whether the window took the key. It reads handles by reference, so
  // the test can turn it down later without setting a new handler.
  window.shelf->setArrowKeys([&](int key) {
    heard.push_back(key);
    return handles;
  });
  window.host->show();
  // Qt reports a focus widget only for the active window, so without this the focus check below
  // would find none.
  QApplication::setActiveWindow(window.host.get());
  const auto press = [](QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  };
  ShelfCover* cover = window.shelf->cover("g1");
  cover->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(press(cover, Qt::Key_Right));
  EXPECT_TRUE(press(cover, Qt::Key_Left));
  // The tile does not have the focus; the key is sent to it directly, which is enough to reach the
  // handler.
  EXPECT_TRUE(press(window.shelf->addGameTile(), Qt::Key_Right));
  EXPECT_EQ(heard, (std::vector<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_Right}));
  // The press moved no keyboard focus along the row.
  EXPECT_EQ(QApplication::focusWidget(), cover);
  // With a modifier the arrow is not the window's.
  heard.clear();
  press(cover, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(heard.empty());
  // A press the window does not take goes on to the row.
  handles = false;
  heard.clear();
  press(cover, Qt::Key_Right);
  // The handler is still asked, and just once, even though the refused key then travels on.
  EXPECT_EQ(heard, std::vector<int>{Qt::Key_Right});
}

TEST(Shelf, LabelsComingAndGoingChangeTheShelfsHeight) {
  ShelfWindow window(libraryOf(8));
  int heightChanges = 0;
  QObject::connect(window.shelf, &Shelf::heightChanged, [&] { ++heightChanges; });
  // Eight games without favourites or catalog games make a row without labels, the height to
  // measure from.
  const int plain = window.shelf->sizeHint().height();
  window.collections->setFavorite("g3", true);
  EXPECT_TRUE(window.shelf->labelled());
  EXPECT_EQ(window.shelf->sizeHint().height(), plain + static_cast<int>(Shelf::labelHeight));
  // One favourite changes the order, the labels and the height together, yet the window must hear
  // of a new height once, not once per step.
  EXPECT_EQ(heightChanges, 1);
  window.collections->setFavorite("g3", false);
  EXPECT_EQ(window.shelf->sizeHint().height(), plain);
  EXPECT_EQ(heightChanges, 2);
}

TEST(Shelf, Pictures) {
  // One game in each of five states, and with five library games there is still room for the
  // catalog pick in sixth place.
  ViewState state = stateOf({
      libraryGame("a", 1, GameState::playing(Date{5})),
      libraryGame("b", 2, GameState::installed(), 50),
      libraryGame("c", 3, GameState::downloading(0.4)),
      libraryGame("d", 4, GameState::notInstalled()),
      libraryGame("e", 5, GameState::needsAttention("x")),
      catalogGame("p", 40),
  });
  state.games.edit()[0].title = "Hollow Depths";
  state.games.edit()[1].title = "The Long Winter of Marrow Vale";
  state.games.edit()[2].title = "Copperline";
  state.games.edit()[3].title = "Starfall Tactics";
  state.games.edit()[4].title = "Night Market";
  state.games.edit()[5].title = "Glasswing";
  ShelfWindow window(state);
  window.collections->setFavorite("b", true);
  window.shelf->setSelectedID("a");
  window.host->show();
  // Layout and painting are partly posted, so they are run before the picture is taken.
  QApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(*window.host, "shelf_small_library"));

  ShelfWindow large(libraryOf(30));
  large.shelf->setSelectedID("g1");
  large.shelf->setCompact(true);
  large.host->show();
  QApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(*large.host, "shelf_large_library_compact"));

  // No library games and eight from the catalog, so the row shows catalog games alone.
  ShelfWindow empty(libraryOf(0, 8));
  empty.host->show();
  QApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(*empty.host, "shelf_empty_library"));
}

}  // namespace
}  // namespace ombrel
