// The home shelf under the real pointer, on an X server of the test's own: the pointer rests on
// a cover, or on the Favorites label, while the shelf changes under it. A game is removed with
// Ctrl+Del and Return, a game is added to the library while the window shows, the search
// narrows the shelf, a favourite is unfavourited. Each time the pointer rests on a cover that
// goes, one that stays or one that moves; the window lives on, and what it shows is the shelf's
// order, each cover once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/live_library.h"
#include "platform/process.h"
#include "ui/kit/text_block.h"
#include "ui/library/all_games_state.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

enum class Change { remove, add, search, unfavorite };

struct Case {
  std::string name{};
  Change change = Change::remove;
  // The games g0 to g<games-1>, the later ones played more recently.
  int games = 6;
  std::set<std::string> favorites{};
  // The cover the pointer rests on, or "Favorites" for that label.
  std::string rest{};
  // The game removed, added or unfavourited, or the search's text.
  std::string what{};
  // Of an added game: played after every other game, so it comes first, or never.
  bool playedLatest = false;
  // The shelf once changed; the pointer's cover, when it stays, is still among them.
  std::vector<std::string> after{};
  std::vector<std::string> labelsAfter{};
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Titles the search tells apart: "amber" finds g0, g3 and g5.
std::string titleOf(int index) {
  static const char* const titles[] = {"Amber Coast",  "Dust Roads",   "Brass Harbor",
                                       "Amber Fields", "Cobalt Run",   "Amber Tides"};
  return index < 6 ? titles[index] : "Game " + std::to_string(index);
}

class ShelfPointerLiveTest : public testing::LiveLibrary,
                             public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "no X server to move the pointer on";
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool to move the pointer";
    // The last test's pointer would rest where this window's covers appear.
    ASSERT_TRUE(movePointer(QPoint(4, 4)));
  }

  static bool movePointer(QPoint global) {
    Process move = Process::start(
        {.executable = "/usr/bin/xdotool",
         .arguments = {"mousemove", std::to_string(global.x()), std::to_string(global.y())}});
    return move.wait() == ExitStatus::exited(0);
  }

  void addEntry(int index, std::optional<double> playedAt) {
    const fs::path folder = root / "Games";
    fs::create_directories(folder);
    const std::string id = "g" + std::to_string(index);
    const fs::path exe = folder / (id + ".exe");
    std::ofstream(exe) << "MZ";
    LibraryStore::shared()->update([&](LibraryFile& file) {
      LibraryEntry entry{
          .id = GameID{id},
          .title = titleOf(index),
          .bottle = BottleID::games(),
          .launch = LaunchMethod::direct({.exe = HostPath::external(exe.string())}),
          .processNames = {id + ".exe"},
          .installDir = HostPath::external(folder.string()),
          .addedAt = Date{500000000},
          .inYourGames = true};
      if (playedAt) entry.lastPlayedAt = Date{*playedAt};
      file.entries.push_back(std::move(entry));
    });
    LibraryStore::shared()->flush();
  }

  // The library, the live model and its window on screen with the keys.
  void open(const Case& c) {
    for (int index = 0; index < c.games; ++index) addEntry(index, 700000000.0 + index * 60);
    for (const std::string& id : c.favorites) LibraryCollections::shared()->setFavorite(id, true);
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    window->setGeometry(QRect(120, 160, 1280, 820));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(serveUntil([&] {
      return window->windowHandle() && window->windowHandle()->isExposed() &&
             QApplication::activeWindow() == window;
    })) << "the window never came up with the keys";
    ASSERT_NE(shelf(), nullptr);
    ASSERT_TRUE(shelf()->isVisible());
  }

  QWidget* row() const { return shelf()->scrollArea()->widget(); }

  TextBlock* label(const std::string& text) const {
    for (TextBlock* block : row()->findChildren<TextBlock*>(Qt::FindDirectChildrenOnly))
      if (block->isVisible() && block->text() == text) return block;
    return nullptr;
  }

  // The pointer on the cover's art, near its leading edge, or on the label's first words; the
  // row scrolled first to bring it into view.
  void restOn(const std::string& what) {
    SCOPED_TRACE("resting on " + what);
    QWidget* target = shelf()->cover(what);
    QPoint at;
    if (auto* cover = dynamic_cast<ShelfCover*>(target)) {
      at = (cover->artRect().topLeft() + QPointF(20, 40)).toPoint();
    } else {
      target = label(what);
      at = QPoint(10, 8);
    }
    ASSERT_NE(target, nullptr);
    QScrollBar* bar = shelf()->scrollArea()->horizontalScrollBar();
    const int viewport = shelf()->scrollArea()->viewport()->width();
    if (target->geometry().right() > bar->value() + viewport)
      bar->setValue(target->geometry().right() - viewport + 40);
    if (target->geometry().left() < bar->value()) bar->setValue(target->geometry().left() - 40);
    serve();
    ASSERT_TRUE(movePointer(target->mapToGlobal(at)));
    ASSERT_TRUE(serveUntil([&] {
      if (!target->underMouse()) return false;
      return !dynamic_cast<ShelfCover*>(target) || shelf()->pointed() == std::optional(what);
    })) << "the pointer never came to rest there";
  }

  // Answers the removal question with Return once it has the keys, as the player does.
  void answerWithReturn(bool* asked) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box->buttons().isEmpty() || QApplication::activeWindow() != box) return;
      poll->deleteLater();
      *asked = true;
      QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    poll->start(10);
  }

  void change(const Case& c) {
    switch (c.change) {
      case Change::remove: {
        model->select(c.what);
        ASSERT_TRUE(serveUntil([&] { return shelf()->selectedID() == std::optional(c.what); }));
        bool asked = false;
        answerWithReturn(&asked);
        QTest::keyClick(window->windowHandle(), Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_TRUE(asked) << "Ctrl+Del asked nothing";
        ASSERT_TRUE(serveUntil([&] {
          return model->library->game(GameID{c.what}) == nullptr && !shelf()->cover(c.what);
        })) << "the game was never removed";
        break;
      }
      case Change::add: {
        const int index = std::stoi(c.what.substr(1));
        addEntry(index, c.playedLatest ? std::optional(800000000.0) : std::nullopt);
        model->scanLibrary(true);
        ASSERT_TRUE(serveUntil([&] { return shelf()->cover(c.what) != nullptr; }))
            << "the added game never came to the shelf";
        break;
      }
      case Change::search:
        libraryRoot()->ui().allGames().setQuery(c.what);
        ASSERT_TRUE(serveUntil([&] { return shelfIDs() == c.after; })) << ::testing::PrintToString(shelfIDs());
        break;
      case Change::unfavorite:
        LibraryCollections::shared()->setFavorite(c.what, false);
        ASSERT_TRUE(serveUntil([&] {
          return shelf()->order().favoriteCount == c.favorites.size() - 1;
        }));
        break;
    }
  }

  // What the window shows is the shelf's order: each cover once, on screen in the row, and
  // nothing of what went.
  void expectWholeShelf(const Case& c) {
    for (int round = 0; round < 4; ++round) {
      serve();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Shelf* shown = shelf();
    const std::vector<std::string> ids = shelfIDs();
    EXPECT_EQ(ids, c.after);
    EXPECT_EQ(ids, shown->order().ids());
    std::map<std::string, int> onScreen;
    for (ShelfCover* cover : row()->findChildren<ShelfCover*>(Qt::FindDirectChildrenOnly))
      if (cover->isVisible()) ++onScreen[cover->gameID()];
    std::map<std::string, int> once;
    for (const std::string& id : ids) once[id] = 1;
    EXPECT_EQ(onScreen, once) << "covers on screen that are not the shelf's, or twice";
    for (ShelfCover* cover : shown->covers()) {
      EXPECT_EQ(cover->parentWidget(), row());
      EXPECT_TRUE(row()->rect().contains(cover->geometry())) << cover->gameID();
    }
    if (const auto& pointed = shown->pointed()) {
      EXPECT_NE(std::find(ids.begin(), ids.end(), *pointed), ids.end()) << *pointed;
    }
    EXPECT_EQ(shown->labels(), c.labelsAfter);
    int labelsShown = 0;
    for (TextBlock* block : row()->findChildren<TextBlock*>(Qt::FindDirectChildrenOnly))
      if (block->isVisible()) ++labelsShown;
    EXPECT_EQ(labelsShown, static_cast<int>(c.labelsAfter.size()));
  }
};

TEST_P(ShelfPointerLiveTest, TheShelfChangesUnderTheRestingPointer) {
  const Case& c = GetParam();
  open(c);
  restOn(c.rest);
  change(c);
  expectWholeShelf(c);
  // The window still takes the pointer: brought back onto the first cover, it marks it.
  ASSERT_TRUE(movePointer(QPoint(4, 4)));
  ASSERT_TRUE(serveUntil([&] { return !shelf()->underMouse(); }));
  if (!c.after.empty()) restOn(c.after.front());
}

using V = std::vector<std::string>;

const Case cases[] = {
    {.name = "RemovedUnderThePointer",
     .change = Change::remove,
     .rest = "g2",
     .what = "g2",
     .after = V{"g5", "g4", "g3", "g1", "g0"}},
    {.name = "RemovedBesideACoverThatStays",
     .change = Change::remove,
     .rest = "g5",
     .what = "g2",
     .after = V{"g5", "g4", "g3", "g1", "g0"}},
    {.name = "RemovedBeforeACoverThatMoves",
     .change = Change::remove,
     .rest = "g1",
     .what = "g2",
     .after = V{"g5", "g4", "g3", "g1", "g0"}},
    // A new cover first shows where the row begins, under a pointer on the first cover.
    {.name = "AddedBeforeTheCoverUnderThePointer",
     .change = Change::add,
     .rest = "g5",
     .what = "g6",
     .playedLatest = true,
     .after = V{"g6", "g5", "g4", "g3", "g2", "g1", "g0"}},
    {.name = "AddedAfterACoverThatStays",
     .change = Change::add,
     .rest = "g5",
     .what = "g6",
     .after = V{"g5", "g4", "g3", "g2", "g1", "g0", "g6"}},
    // Twenty covers are all the shelf shows: a game played later pushes the last one off.
    {.name = "AddedPushingOffTheCoverUnderThePointer",
     .change = Change::add,
     .games = 20,
     .rest = "g0",
     .what = "g20",
     .playedLatest = true,
     .after = V{"g20", "g19", "g18", "g17", "g16", "g15", "g14", "g13", "g12", "g11",
                "g10", "g9",  "g8",  "g7",  "g6",  "g5",  "g4",  "g3",  "g2",  "g1"}},
    {.name = "SearchHidesTheCoverUnderThePointer",
     .change = Change::search,
     .rest = "g4",
     .what = "amber",
     .after = V{"g5", "g3", "g0"}},
    {.name = "SearchKeepsTheCoverUnderThePointer",
     .change = Change::search,
     .rest = "g5",
     .what = "amber",
     .after = V{"g5", "g3", "g0"}},
    {.name = "SearchMovesTheCoverUnderThePointer",
     .change = Change::search,
     .rest = "g3",
     .what = "amber",
     .after = V{"g5", "g3", "g0"}},
    // The band's labels go with the last favourite, and the covers rise under the pointer.
    {.name = "LastFavouriteUnfavouritedUnderTheFavoritesLabel",
     .change = Change::unfavorite,
     .favorites = {"g1"},
     .rest = "Favorites",
     .what = "g1",
     .after = V{"g5", "g4", "g3", "g2", "g1", "g0"}},
    {.name = "AFavouriteUnfavouritedUnderTheFavoritesLabelThatStays",
     .change = Change::unfavorite,
     .favorites = {"g1", "g3"},
     .rest = "Favorites",
     .what = "g1",
     .after = V{"g3", "g5", "g4", "g2", "g1", "g0"},
     .labelsAfter = V{"Favorites", ""}},
    {.name = "UnfavouritedUnderThePointerMovesBackInTheRow",
     .change = Change::unfavorite,
     .favorites = {"g1"},
     .rest = "g1",
     .what = "g1",
     .after = V{"g5", "g4", "g3", "g2", "g1", "g0"}},
};

std::string caseName(const ::testing::TestParamInfo<Case>& shown) { return shown.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ShelfPointerLiveTest, ::testing::ValuesIn(cases), caseName);

}  // namespace
}  // namespace ombrel
