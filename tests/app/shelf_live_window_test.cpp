// The home's shelf in the library window the app opens, over the live model and a library.json
// of 25 games, with no order or view state handed in: favourites first, at most 20 covers, the
// ring on the home's game, the arrow keys walking the order through the model, and a game
// favourited from the Game menu moving to the front.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "app/live_library.h"
#include "ui/library/cover_tile.h"

namespace ombrel {
namespace {

bool press(QWidget* target, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  event.ignore();
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

class ShelfLiveWindowTest : public testing::LiveLibrary {
 protected:
  // The ring stands on the game's cover and nowhere else.
  void expectRingOn(const std::string& gameID) {
    SCOPED_TRACE(gameID);
    Shelf* shown = shelf();
    EXPECT_EQ(shown->selectedID(), std::optional<std::string>(gameID));
    ASSERT_NE(libraryRoot()->homeGame(), nullptr);
    EXPECT_EQ(libraryRoot()->homeGame()->id, gameID);
    ShelfCover* cover = shown->cover(gameID);
    ASSERT_NE(cover, nullptr);
    const std::optional<QRectF> ring = shown->ringRect();
    ASSERT_TRUE(ring.has_value());
    EXPECT_TRUE(shown->ringShown());
    const QRectF art = cover->artRect().translated(cover->mapTo(shown, QPoint()));
    EXPECT_TRUE(ring->intersects(art)) << "the ring is on another cover";
    for (ShelfCover* other : shown->covers()) {
      if (other == cover) continue;
      const QRectF elsewhere = other->artRect().translated(other->mapTo(shown, QPoint()));
      EXPECT_FALSE(ring->intersects(elsewhere)) << other->gameID();
    }
  }
};

TEST_F(ShelfLiveWindowTest, ShowsFavouritesFirstAtMostTwentyAndTheArrowKeysWalkThem) {
  writeGames(25);
  LibraryCollections::shared()->setFavorite("g2", true);
  LibraryCollections::shared()->setFavorite("g5", true);
  start();
  ASSERT_NE(libraryRoot(), nullptr) << "the live window is the library window's own";
  window->resize(1280, 820);
  serve();
  ASSERT_NE(shelf(), nullptr);

  const std::vector<std::string> ids = shelfIDs();
  ASSERT_EQ(ids.size(), ShelfOrder::maxShown);
  // Favourites, then the rest, each by last play with the latest first.
  const std::vector<std::string> front(ids.begin(), ids.begin() + 4);
  EXPECT_EQ(front, (std::vector<std::string>{"g5", "g2", "g24", "g23"}));
  EXPECT_EQ(shelf()->order().favoriteCount, 2u);
  EXPECT_EQ(shelf()->order().more, 5u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "g0"), 0) << "the oldest play is past the cap";

  // Nothing picked by the player: the most recently played game is selected, not a favourite,
  // and the home shows it, ringed where it stands on the shelf.
  const std::string first = libraryRoot()->homeGame() ? libraryRoot()->homeGame()->id : "";
  EXPECT_EQ(first, "g24");
  EXPECT_EQ(model->selectedID->rawValue, first) << "the model takes the view's pick at start";
  expectRingOn(first);
  EXPECT_TRUE(testing::savePicture(*window, "shelf_live_window"));

  // Right walks the order through the model's selection, and the ring follows.
  const auto at = std::find(ids.begin(), ids.end(), first);
  ASSERT_NE(at, ids.end());
  ASSERT_NE(at + 1, ids.end());
  const std::string next = *(at + 1);
  EXPECT_TRUE(press(libraryRoot()->keyCatcher(), Qt::Key_Right));
  ASSERT_TRUE(serveUntil([&] { return selected() == next; })) << selected();
  expectRingOn(next);
  EXPECT_TRUE(press(libraryRoot()->keyCatcher(), Qt::Key_Right));
  const std::string after = *(at + 2);
  ASSERT_TRUE(serveUntil([&] { return selected() == after; })) << selected();
  expectRingOn(after);
  EXPECT_TRUE(press(libraryRoot()->keyCatcher(), Qt::Key_Left));
  ASSERT_TRUE(serveUntil([&] { return selected() == next; })) << selected();
  expectRingOn(next);
}

TEST_F(ShelfLiveWindowTest, AGameFavouritedFromTheGameMenuMovesToTheFront) {
  writeGames(8);
  start();
  ASSERT_NE(shelf(), nullptr);
  ASSERT_EQ(shelfIDs().front(), "g7");
  EXPECT_EQ(shelf()->order().favoriteCount, 0u);

  model->select("g3");
  ASSERT_TRUE(serveUntil([&] { return shelf()->selectedID() == std::optional<std::string>("g3"); }));
  QAction* favorite = menuItem(QStringLiteral("Game"), QStringLiteral("Favorite"));
  ASSERT_NE(favorite, nullptr);
  favorite->trigger();
  serve();

  const std::vector<std::string> ids = shelfIDs();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), "g3");
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "g3"), 1);
  EXPECT_EQ(ids[1], "g7");
  EXPECT_EQ(shelf()->order().favoriteCount, 1u);
  EXPECT_EQ(favorite->text(), QStringLiteral("Unfavorite"));
  expectRingOn("g3");
  // The favourite is the player's: it is in the collections file.
  EXPECT_TRUE(LibraryCollections::shared()->isFavorite("g3"));

  // The arrow keys walk the new order: Right from the favourite goes to the latest played.
  EXPECT_TRUE(press(libraryRoot()->keyCatcher(), Qt::Key_Right));
  ASSERT_TRUE(serveUntil([&] { return selected() == "g7"; })) << selected();
  expectRingOn("g7");
}

}  // namespace
}  // namespace ombrel
