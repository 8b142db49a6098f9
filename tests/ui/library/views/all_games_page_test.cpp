/*
 * Runs the all-games page first alone, with recorded callbacks, and then inside a library window.
 * Snapshots from the view store and choices from the page's state both end in the grid's tiles,
 * which the tests read back as a list of ids in order. While the page is hidden it holds such
 * changes back and builds when it is shown. Keys and menu choices travel the other way, out
 * through the actions and calls passed at construction. The fade and the covers' reveals run in
 * real time, so those tests wait on the event loop with a limit of three seconds.
 */
#include "ui/library/all_games_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/filter_sort_bar.h"
#include "ui/library/grid_empty_state.h"
#include "ui/library/library_parts.h"
#include "ui/library/library_window_root.h"
#include "ui/library/views/all_games_fixture.h"

namespace ombrel {
namespace {

using Filter = AllGamesState::Filter;
using Sort = AllGamesState::Sort;
using Tab = AllGamesState::Tab;
using Sheet = LibraryUIState::Sheet;

// Reads the tiles in the grid's own order, so one comparison checks both which games are there and
// how they are sorted.
std::vector<std::string> order(const GamesGrid& grid) {
  std::vector<std::string> ids;
  for (const auto& tile : grid.tiles()) ids.push_back(tile.game.id);
  return ids;
}

// The page over the fixture library, with recorded calls.
struct Page {
  // The comma expression makes the application exist before the page is constructed, because a
  // QWidget can't be made without one. The page is the last member, so the fixture and the records
  // its callbacks write to are built before it and destroyed after it.
  Page() : page((testing::qtApp(), &f.views), f.state, actions(), calls()) {
    page.resize(1280, 760);
  }
  AllGamesActions actions() {
    AllGamesActions made;
    made.close = [this](Motion::Animation) { ++closed; };
    made.addGame = [this](std::optional<std::string> title) { added.push_back(title); };
    made.searchOpen = [this] { return searchOpen; };
    made.openSearch = [this] {
      ++searches;
      searchOpen = true;
    };
    return made;
  }
  AllGamesPage::Calls calls() {
    GameContextMenu::Calls menu;
    // Goes to the real collections and not to a record, so that a menu opened later reads the
    // changed favourite and offers "Unfavorite".
    menu.toggleFavorite = [this](const std::string& id) { f.collections->toggleFavorite(id); };
    menu.stop = [this](const std::string& id, const std::string&) { stopped.push_back(id); };
    return {.play = [this](const std::string& id) { played.push_back(id); },
            .select = [this](const std::string& id) { selected.push_back(id); },
            .bringStoreToFront = {},
            .menu = menu};
  }
  testing::AllGamesFixture f;
  int closed = 0;
  int searches = 0;
  bool searchOpen = false;
  std::vector<std::optional<std::string>> added;
  std::vector<std::string> played, selected, stopped;
  AllGamesPage page;
};

TEST(AllGamesPage, ShowsTheLibraryAsCoversInOrderWithBadgesAndLines) {
  Page p;
  const GamesGrid& grid = *p.page.grid();
  // Recently played: the playing game, then by last play, then the never played by title.
  EXPECT_EQ(order(grid), (std::vector<std::string>{"tide", "peak", "cinder", "moon", "harbor"}));
  // The state shows on the art or under the title, never both.
  EXPECT_EQ(grid.tile("tide")->badge, CoverBadge::pill("Playing", CoverStatus::Tone::playing));
  // shown is the status line under the title. Tide already has its "Playing" pill on the art, so
  // the line has to be empty.
  EXPECT_FALSE(grid.tile("tide")->shown);
  ASSERT_TRUE(grid.tile("harbor")->badge);
  EXPECT_TRUE(grid.tile("harbor")->badge->asProgress());
  EXPECT_FALSE(grid.tile("peak")->badge);
  ASSERT_TRUE(grid.tile("peak")->shown);
  EXPECT_EQ(grid.tile("peak")->shown, AllGamesState::statusLine(*p.f.views.view().game("peak"),
                                                                GridSection::Context::library));
  for (const auto& tile : grid.tiles()) EXPECT_FALSE(tile.badge && tile.shown) << tile.game.id;

  // A new snapshot reaches the covers: the download finished.
  p.f.publish([](ViewState& view) {
    for (GameItem& game : view.games.edit())
      if (game.id == "harbor") game.state = GameState::installed();
  });
  // Asks only that the progress badge is gone; another kind of badge would still pass.
  EXPECT_FALSE(grid.tile("harbor")->badge && grid.tile("harbor")->badge->asProgress());
}

TEST(AllGamesPage, TheBarsChoicesReorderTheGrid) {
  Page p;
  FilterSortBar& bar = *p.page.bar();
  bar.sortButton()->click();
  ASSERT_TRUE(bar.sortPopover());
  // The rows are picked by position, so reordering the popover's rows would break this test: 1 is
  // most played and 3 is name.
  bar.sortPopover()->rows()[1]->click();  // Most played.
  // Playtimes of 7200, 600 and 50 give peak, tide, cinder. The two games without playtime follow
  // by title, Moonfall before Quiet Harbor.
  EXPECT_EQ(order(*p.page.grid()),
            (std::vector<std::string>{"peak", "tide", "cinder", "moon", "harbor"}));
  bar.sortButton()->click();
  bar.sortPopover()->rows()[3]->click();  // Name.
  // Sorted by title and not by id: Brass Tide, Cinder Road, Hollow Peak, Moonfall, Quiet Harbor.
  EXPECT_EQ(order(*p.page.grid()),
            (std::vector<std::string>{"tide", "cinder", "peak", "moon", "harbor"}));
  bar.segment(Filter::steam)->click();
  EXPECT_EQ(order(*p.page.grid()), (std::vector<std::string>{"tide", "cinder", "peak"}));
  bar.segment(Filter::installed)->click();
  // A game being played counts as installed, while harbor, still downloading, doesn't. The name
  // sort stays in force, and moon is back because the installed filter replaces the Steam one.
  EXPECT_EQ(order(*p.page.grid()), (std::vector<std::string>{"tide", "peak", "moon"}));

  // The catalog tab: its groups, with the "Not yet" note under its heading.
  bar.tabLink(Tab::catalog)->click();
  // Neither catalog game is installed, yet both appear: the installed filter chosen on the library
  // tab doesn't empty this one.
  EXPECT_EQ(order(*p.page.grid()), (std::vector<std::string>{"ember", "frost"}));
  ASSERT_EQ(p.page.grid()->headers().size(), 2u);
  EXPECT_FALSE(p.page.grid()->headers()[1].note.isEmpty());
}

// A change the page hears while the window shows the home waits until the page is shown.
struct HiddenChange {
  const char* name;
  std::function<void(Page&)> change;
  // The ids expected once the page is shown again, in grid order. An empty list goes with
  // emptyState being true.
  std::vector<std::string> shown;
  bool emptyState;
};

// Each case makes one change behind a hidden page and checks twice: the old tiles must still stand
// while it is hidden, and the new result must be there as soon as setVisible(true) returns,
// without waiting on the event loop.
TEST(AllGamesPage, ChangesWhileHiddenAreBuiltOnceWhenThePageIsShown) {
  const std::vector<HiddenChange> cases = {
      {"a new snapshot",
       [](Page& p) {
         p.f.publish([](ViewState& view) {
           auto& rows = view.games.edit();
           std::erase_if(rows, [](const GameItem& game) { return game.id == "peak"; });
         });
       },
       {"tide", "cinder", "moon", "harbor"},
       false},
      {"the page's own choice",
       [](Page& p) { p.f.state.setSort(Sort::name); },
       {"tide", "cinder", "peak", "moon", "harbor"},
       false},
      {"a search that finds nothing",
       [](Page& p) { p.f.state.setQuery("  nothing like it  "); },
       {},
       true},
  };
  for (const HiddenChange& each : cases) {
    SCOPED_TRACE(each.name);
    // A new page for each case, so that a sort or query from one can't leak into the next.
    Page p;
    QWidget window;
    window.resize(1280, 760);
    p.page.setParent(&window);
    window.show();
    p.page.setVisible(false);
    // The page was made without a parent and so has built its covers already. That gives the
    // hidden phase a full grid to be compared with.
    const std::vector<std::string> before = order(*p.page.grid());
    each.change(p);
    EXPECT_EQ(order(*p.page.grid()), before) << "nothing is built while the page is hidden";
    // Holds for the search case too: the query already matches nothing, but the switch to the
    // empty state waits along with the grid.
    EXPECT_FALSE(p.page.showsEmptyState());
    p.page.setVisible(true);
    EXPECT_EQ(order(*p.page.grid()), each.shown);
    EXPECT_EQ(p.page.showsEmptyState(), each.emptyState);
    // The page is a member of p and not a heap object. It has to leave the window before the
    // window is destroyed, because a QWidget deletes its remaining children.
    p.page.setParent(nullptr);
  }
}

TEST(AllGamesPage, APageMadeInsideAWindowBuildsItsCoversWhenFirstShown) {
  testing::AllGamesFixture f;
  QWidget window;
  window.resize(1280, 760);
  // Being given a parent at construction is what makes the difference here: the page builds no
  // covers until it is shown. The window owns it, and the fixture is declared first so that it
  // outlives both.
  auto* page = new AllGamesPage(&f.views, f.state, {}, {}, &window);
  page->resize(1280, 760);
  page->setVisible(false);
  window.show();
  EXPECT_TRUE(order(*page->grid()).empty()) << "the window shows the home";
  f.publish([](ViewState& view) {
    auto& rows = view.games.edit();
    std::erase_if(rows, [](const GameItem& game) { return game.id == "moon"; });
  });
  page->setVisible(true);
  // The first build uses the latest snapshot, so moon, removed before the page was ever shown, is
  // missing.
  EXPECT_EQ(order(*page->grid()), (std::vector<std::string>{"tide", "peak", "cinder", "harbor"}));
}

TEST(AllGamesPage, ChangesHeardWhileItsWindowIsPutTogetherWaitForTheFirstShow) {
  testing::AllGamesFixture f;
  QWidget window;
  window.resize(1280, 760);
  auto* page = new AllGamesPage(&f.views, f.state, {}, {}, &window);
  page->resize(1280, 760);
  // As the window's other parts tell the page's state of what they hold while they are made.
  f.state.setSort(Sort::name);
  EXPECT_TRUE(order(*page->grid()).empty()) << "nothing is on screen yet";
  // The page was never hidden explicitly, so showing the window shows it too and triggers the
  // first build, already sorted by name.
  window.show();
  EXPECT_EQ(order(*page->grid()),
            (std::vector<std::string>{"tide", "cinder", "peak", "moon", "harbor"}));
}

TEST(AllGamesPage, AnEmptyGridGivesWayToTheEmptyStateAndBack) {
  Page p;
  // emptyState() hands back a more general type, and the cast gives access to the message and
  // buttons.
  auto* empty = dynamic_cast<GridEmptyState*>(p.page.emptyState());
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(p.page.showsEmptyState());
  p.f.state.setQuery("  nothing like it  ");
  EXPECT_TRUE(p.page.showsEmptyState());
  // The query was set with spaces around it. The message, and the title handed to addGame below,
  // use it trimmed.
  EXPECT_EQ(empty->message().title, "No games match “nothing like it”.");
  empty->buttonWidgets()[0]->click();
  EXPECT_EQ(p.added, (std::vector<std::optional<std::string>>{"nothing like it"}));
  // The second button clears the search, which brings the covers back.
  empty->buttonWidgets()[1]->click();
  EXPECT_FALSE(p.page.showsEmptyState());
  // The bar stays above the empty state; the keys stay with the page, so no button of the
  // empty state takes the focus (and its ring) from a player who never used the keys.
  p.page.show();
  // Qt reports hasFocus() only for widgets in the active window, so without this the focus checks
  // below would fail whatever the page did.
  QApplication::setActiveWindow(&p.page);
  p.page.grid()->setFocus();
  // The fixture has no Epic game, so this filter is a quick way to empty the grid, and the page
  // can be switched back and forth with it.
  p.f.state.setFilter(Filter::epic);
  EXPECT_TRUE(p.page.showsEmptyState());
  // The grid is going away while it holds the focus. Qt could pass the focus on to the next widget
  // that accepts it, so the page has to take it itself.
  EXPECT_TRUE(p.page.hasFocus());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&p.page, &escape);
  EXPECT_EQ(p.closed, 1);
  p.f.state.setFilter(Filter::all);
  // The focus the page took over goes back to the grid together with the covers.
  EXPECT_TRUE(p.page.grid()->hasFocus());
  p.f.state.setFilter(Filter::epic);
  EXPECT_FALSE(p.page.bar()->isHidden());
  EXPECT_TRUE(p.page.bar()->segment(Filter::epic)->isSelected());
}

TEST(AllGamesPage, ACoversMenuFollowsTheGameAndItsFavourite) {
  Page p;
  p.page.show();
  // The rectangle is in viewport coordinates, so the event goes to the viewport with the same
  // point, plus that point mapped to the screen.
  const QRectF cover = *p.page.grid()->tileRect("tide");
  QContextMenuEvent click(QContextMenuEvent::Mouse, cover.center().toPoint(),
                          p.page.grid()->viewport()->mapToGlobal(cover.center().toPoint()));
  QApplication::sendEvent(p.page.grid()->viewport(), &click);
  QMenu* menu = p.page.contextMenu();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  EXPECT_EQ(texts, (QStringList{"Show Brass Tide", "Stop Brass Tide…", "Favorite",
                                "Add to Collection…", "Game Settings…", "Show in the file manager",
                                "Open Steam", "Report How It Runs…"}));
  // This index counts the raw action list, separators included, unlike the texts gathered above.
  // It reaches "Stop Brass Tide…" as long as nothing is put before the first two entries.
  menu->actions()[1]->trigger();
  EXPECT_EQ(p.stopped, std::vector<std::string>{"tide"});
  for (QAction* action : menu->actions())
    if (action->text() == "Favorite") action->trigger();
  EXPECT_TRUE(p.f.collections->isFavorite("tide"));
  menu->close();

  // The menu is built anew on each opening, so the favourite set above shows in its wording.
  ASSERT_TRUE(p.page.openContextMenu("tide", QPoint(10, 10)));
  EXPECT_TRUE(p.page.contextMenu()->actions().size() > 2);
  bool unfavorite = false;
  for (QAction* action : p.page.contextMenu()->actions())
    unfavorite = unfavorite || action->text() == "Unfavorite";
  EXPECT_TRUE(unfavorite);
  p.page.contextMenu()->close();
  // An id that no game has opens nothing and returns false.
  EXPECT_FALSE(p.page.openContextMenu("not-a-game", QPoint(10, 10)));
}

TEST(AllGamesPage, TypingOnThePageStartsASearch) {
  Page p;
  // Left over from an earlier search that is no longer open. The first letter must replace it: the
  // result is "h", not "oldh".
  p.f.state.setQuery("old");
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h");
  QApplication::sendEvent(p.page.grid(), &letter);
  EXPECT_EQ(p.f.state.query(), "h");
  EXPECT_EQ(p.searches, 1);
  // Shift is part of typing a capital, so this key still counts as text. The search is open by
  // now, so the letter is appended and openSearch isn't called again.
  QKeyEvent next(QEvent::KeyPress, Qt::Key_O, Qt::ShiftModifier, "O");
  QApplication::sendEvent(p.page.grid(), &next);
  EXPECT_EQ(p.f.state.query(), "hO");
  EXPECT_EQ(p.searches, 1);
  // A shortcut goes on to the menus.
  QKeyEvent shortcut(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, "f");
  QApplication::sendEvent(p.page.grid(), &shortcut);
  // A new QKeyEvent starts out accepted, so this also proves that the key was actively passed on.
  EXPECT_FALSE(shortcut.isAccepted());
  EXPECT_EQ(p.f.state.query(), "hO");
}

TEST(AllGamesPage, LeavesARoomForTheCollectionsRowUnderTheBar) {
  Page p;
  p.page.show();
  QWidget* slot = p.page.collectionsSlot();
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->layout(), nullptr);
  auto* row = new QWidget;
  row->setFixedHeight(40);
  // Adding the row to the layout gives it to the slot, which then owns it.
  slot->layout()->addWidget(row);
  // Adding a widget only posts a layout request. Delivering it and activating the layout make the
  // geometry below current without running the event loop.
  QApplication::sendPostedEvents();
  p.page.layout()->activate();
  EXPECT_GE(slot->geometry().top(), p.page.bar()->geometry().bottom());
  EXPECT_LE(slot->geometry().bottom(), p.page.grid()->mapTo(&p.page, QPoint(0, 0)).y());
  // The slot is exactly as tall as its row, so it adds no margins of its own.
  EXPECT_EQ(slot->height(), 40);
}

// The page in the library window, through the window's parts.
struct Window {
  // The shared collections are replaced before the root is built, so the window picks up empty
  // ones held in memory and not the user's. The views store must likewise exist first, since the
  // root's inputs keep a pointer to it.
  explicit Window(std::shared_ptr<ViewState> view = testing::fixtureLibrary())
      : collections(LibraryCollections::sharedHolder().override(
            std::make_shared<LibraryCollections>(std::nullopt))),
        store(std::move(view)) {
    testing::qtApp();
    LibraryWindowRoot::Inputs in;
    in.views = &store;
    in.demo = true;
    in.preferences = std::make_shared<UIPreferencesStandIn>();
    // The waits behind both timers aren't kept anywhere in this struct, so no test here can move
    // them forward.
    in.previewTimer =
        std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>());
    in.landingTimer =
        std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>());
    in.appActive = [] { return true; };
    // Only the all-games page is under test; the other parts keep their stand-ins.
    const LibraryWindowParts built = builtLibraryParts();
    in.parts.allGames = built.allGames;
    in.parts.gridShowsGames = built.gridShowsGames;
    root = std::make_unique<LibraryWindowRoot>(std::move(in));
    root->resize(1280, 820);
  }
  // Null when the window holds some other widget in the page's place, which is why the route test
  // asserts on it first.
  AllGamesPage* page() const { return dynamic_cast<AllGamesPage*>(root->allGames()); }

  // Declared first and so destroyed last: the override is still in place while the root is being
  // torn down.
  Shared<LibraryCollections>::Override collections;
  ViewStore store;
  std::unique_ptr<LibraryWindowRoot> root;
};

TEST(AllGamesPage, TheWindowShowsItOnItsRouteAndWiresItsActions) {
  Window w;
  ASSERT_NE(w.page(), nullptr);
  w.root->show();
  // The window opens on its home route, so the page exists but stays hidden until a command
  // changes the route.
  EXPECT_TRUE(w.page()->isHidden());
  // Ctrl+2 and the shelf's link route here.
  handleLibraryCommand(w.root->ui(), LibraryCommand::of(LibraryCommand::Kind::allGames));
  EXPECT_TRUE(w.page()->isVisible());
  EXPECT_EQ(order(*w.page()->grid()),
            (std::vector<std::string>{"tide", "peak", "cinder", "moon", "harbor"}));
  // The state it reads is the window's.
  w.root->ui().allGames().setFilter(Filter::gog);
  EXPECT_EQ(order(*w.page()->grid()), std::vector<std::string>{"harbor"});
  w.root->ui().allGames().setFilter(Filter::all);

  // Typing opens the window's search with the letter in it.
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  QApplication::sendEvent(w.page()->grid(), &letter);
  EXPECT_EQ(w.root->ui().allGames().query(), "b");
  EXPECT_TRUE(w.root->ui().paletteOpen());
  w.root->ui().closePaletteClearingSearch();

  // Escape on the grid leaves for the home.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w.page()->grid(), &escape);
  EXPECT_EQ(w.root->ui().route(), LibraryUIState::Route::home);
  EXPECT_TRUE(w.page()->isHidden());
}

TEST(AllGamesPage, TheWindowsActionsGoThroughItsState) {
  Window w;
  LibraryUIState& ui = w.root->ui();
  // Needs only the window's state, so the actions can be called without showing the window.
  const AllGamesActions actions = allGamesWindowActions(ui);
  actions.open();
  EXPECT_EQ(ui.route(), LibraryUIState::Route::allGames);
  actions.addGame(std::string("Moonfall II"));
  EXPECT_EQ(ui.shownSheet(), (Sheet{Sheet::AddGame{AddGameStart::named("Moonfall II")}}));
  // Takes the first sheet down, so that the next check sees the chooser request and not the one
  // left from before.
  ui.show(std::nullopt);
  actions.addGame(std::nullopt);
  EXPECT_EQ(ui.shownSheet(), (Sheet{Sheet::AddGame{AddGameStart::chooser()}}));
  ui.show(std::nullopt);
  EXPECT_FALSE(actions.searchOpen());
  actions.openSearch();
  EXPECT_TRUE(actions.searchOpen());
  ui.closePalette();
  actions.close(Motion::select);
  EXPECT_EQ(ui.route(), LibraryUIState::Route::home);

  // The keys move into the grid only while a section holds a game.
  const LibraryWindowParts parts = builtLibraryParts();
  // Harbor is the one game from this store, which is enough for the grid to count as showing
  // games.
  ui.allGames().setFilter(Filter::gog);
  EXPECT_TRUE(parts.gridShowsGames(w.store.view(), ui.allGames()));
  // The collections begin empty, so Favorites holds no game and the same function now answers
  // false.
  ui.allGames().setCollection(CollectionChoice{CollectionChoice::Favorites{}});
  EXPECT_FALSE(parts.gridShowsGames(w.store.view(), ui.allGames()));
}

TEST(AllGamesPage, TypingAnywhereInTheWindowStartsASearchButNotBehindASheet) {
  Window w;
  w.root->show();
  LibraryUIState& ui = w.root->ui();
  const auto type = [&](const QString& text) {
    // The key code is unknown and only the text is set, so the window has to recognise typing by
    // the text a key produces.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    // A new event counts as accepted. Clearing that first means a true result can only come from a
    // handler that took the key.
    press.ignore();
    QApplication::sendEvent(w.root->keyCatcher(), &press);
    return press.isAccepted();
  };
  EXPECT_TRUE(type("a"));
  EXPECT_EQ(ui.allGames().query(), "a");
  EXPECT_TRUE(ui.paletteOpen());
  ui.closePaletteClearingSearch();
  ui.show(Sheet{Sheet::Vote{}});
  // With a sheet up, the key must be refused altogether: it isn't accepted, it leaves the query
  // empty and it doesn't open the palette.
  EXPECT_FALSE(type("b"));
  EXPECT_EQ(ui.allGames().query(), "");
  EXPECT_FALSE(ui.paletteOpen());
}

TEST(AllGamesPage, FadesInEachTimeItAppearsButNotInADemoScene) {
  Page p;
  p.page.show();
  EXPECT_TRUE(p.page.fading());
  // Read straight after show(), before the event loop has run, so the fade is still at its very
  // start.
  EXPECT_EQ(p.page.shownFraction(), 0);
  EXPECT_TRUE(p.page.intro());
  // Runs the event loop while it waits, which the animation needs to move on. The 3000 is a limit
  // in milliseconds, not the expected length.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.page.fading(); }, 3000));
  EXPECT_EQ(p.page.shownFraction(), 1);
  // The covers' reveal outlasts the fade.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.page.intro(); }, 3000));
  // The painter effect is gone with the fade, so the grid scrolls without it.
  EXPECT_EQ(p.page.graphicsEffect(), nullptr);

  p.page.hide();
  p.page.show();
  EXPECT_TRUE(p.page.fading()) << "a second appearance fades in again";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.page.fading(); }, 3000));

  Page scene;
  Environment scenery;
  // Giving this setting any value, even false, marks the environment as a demo scene. The page
  // then appears at its final state even though motion isn't reduced.
  scenery.demoReduceMotion = false;
  // Has to come before show(), because the page decides on its fade as it appears.
  Environment::provide(&scene.page, scenery);
  scene.page.show();
  EXPECT_FALSE(scene.page.fading());
  EXPECT_EQ(scene.page.shownFraction(), 1);
  EXPECT_FALSE(scene.page.intro());
}

TEST(AllGamesPage, CoversInViewRevealInTurnWhileThePageAppearsAndLaterOnesShowAtOnce) {
  Page p;
  p.page.show();
  GamesGrid& grid = *p.page.grid();
  ASSERT_TRUE(grid.intro());
  const std::vector<std::string> ids = order(grid);
  ASSERT_EQ(ids.size(), 5u);
  // The covers' reveals start with their first paint, as the page fades in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.reveal(ids.front()).has_value(); }, 3000));
  // All five covers are in view, so once the first has a reveal the others must have theirs too,
  // including those still waiting their turn.
  for (const std::string& id : ids) EXPECT_TRUE(grid.reveal(id)) << id;
  // The last cover in order is the last to finish, so waiting for it covers the rest.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.reveal(ids.back()); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.page.intro(); }, 3000));
  EXPECT_FALSE(grid.intro());

  // A cover that comes into view after the intro shows at rest.
  p.f.publish([](ViewState& view) {
    // A full copy of the first game, taken before push_back can move the list's storage. The new
    // id is what makes it a separate cover.
    GameItem late = view.games.front();
    late.id = "late";
    late.title = "Late Arrival";
    view.games.push_back(late);
  });
  ASSERT_TRUE(grid.tile("late"));
  // repaint() paints before it returns. A reveal would begin at the first paint, so without this
  // its absence would prove nothing.
  grid.viewport()->repaint();
  EXPECT_FALSE(grid.reveal("late"));

  // The next appearance reveals again.
  p.page.hide();
  p.page.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid.reveal(ids.front()).has_value(); }, 3000));
}

// Places are counted across sections: a to e take 0 to 4, the repeated c uses up place 5 but keeps
// its 2, and f follows at 6. That puts k at 11, the last of the first twelve, and l at 12. An id
// that isn't listed also gets 12, so it reveals with the last ones.
TEST(AllGamesIntro, NumbersTheFirstTwelveCoversInOrderAndTheRestLast) {
  auto section = [](std::vector<std::string> ids) {
    GridSection made;
    for (std::string& id : ids) made.games.push_back(GameItem{.id = std::move(id)});
    return made;
  };
  // Thirteen places over two sections; "c" is listed twice and keeps its first number.
  const std::vector<GridSection> sections = {section({"a", "b", "c", "d", "e"}),
                                             section({"c", "f", "g", "h", "i", "j", "k", "l"})};
  const std::map<std::string, int> order = AllGamesIntro::revealOrder(sections);
  const std::vector<std::pair<std::string, int>> cases = {
      {"a", 0}, {"c", 2}, {"e", 4}, {"f", 6}, {"k", 11}, {"l", 12}, {"unknown", 12}};
  for (const auto& [id, index] : cases)
    EXPECT_EQ(AllGamesIntro::revealIndex(order, id), index) << id;
  EXPECT_TRUE(AllGamesIntro::revealOrder({}).empty());
}

// Pictures.

TEST(AllGamesPagePictures, ThePageWithItsBarAndGrid) {
  Page p;
  // The page is pictured without a window behind it, so it has to fill its own background with the
  // canvas colour.
  p.page.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
  p.page.setPalette(palette);
  p.page.show();
  // The scroll bar hears of its range on the event loop.
  for (int round = 0; round < 3; ++round) QApplication::processEvents();
  // Five covers fit: nothing to scroll.
  EXPECT_EQ(p.page.grid()->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(p.page.grid()->verticalScrollBar()->isVisible());
  // The picture shows the covers at rest, once their reveal has run.
  const auto revealing = [&] {
    if (p.page.intro()) return true;
    // The snapshot also lists the two catalog games. They have no cover on this tab and report no
    // reveal, so they can't hold up the wait.
    for (const GameItem& game : p.f.views.view().games)
      if (p.page.grid()->reveal(game.id)) return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return !revealing(); }, 3000)) << "the reveal never ended";
  EXPECT_TRUE(testing::savePicture(p.page, "all_games_page"));
  p.f.state.setFilter(Filter::epic);
  EXPECT_TRUE(testing::savePicture(p.page, "all_games_page_empty"));
  p.f.state.setFilter(Filter::all);
  ASSERT_TRUE(p.page.openContextMenu("tide", p.page.mapToGlobal(QPoint(200, 200))));
  // Gives the menu the size its entries need before it is drawn into the picture.
  p.page.contextMenu()->adjustSize();
  EXPECT_TRUE(testing::savePicture(*p.page.contextMenu(), "all_games_context_menu"));
  p.page.contextMenu()->close();
}

}  // namespace
}  // namespace ombrel
