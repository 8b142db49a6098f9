// The library window's parts as the app wires them, drawn offscreen: the top bar's settings
// button, the palette's field over the search capsule, what chosen rows reach and the facts
// they are offered by, and the install notice's sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/wordmark.h"
#include "ui/library/all_games_page.h"
#include "ui/library/cover_travel.h"
#include "ui/library/home_stage.h"
#include "ui/library/palette_rows.h"
#include "ui/library/store_notes.h"
#include "ui/library/store_tags.h"
#include "ui/library/views/wired_window.h"

namespace ombrel {
namespace {

using testing::WiredWindow;
using Calls = std::vector<std::string>;

// Titles are copied out in the palette's row order, so the result stays usable after the palette
// replaces its rows.
std::vector<std::string> rowTitles(const CommandPalette& palette) {
  std::vector<std::string> titles;
  for (PaletteRow* row : palette.rows()) titles.push_back(row->item().title);
  return titles;
}

TEST(WiredLibraryWindow, TheTopBarsSettingsButtonOpensTheAppsSettingsWindow) {
  WiredWindow w;
  w.root->show();
  w.bar()->settingsButton()->click();
  // The whole list is compared, so a second or unrelated call recorded before this point would
  // fail the test too.
  EXPECT_EQ(w.calls, Calls{"openSettings"});
}

TEST(WiredLibraryWindow, TakesTheKeysWhenFirstShownWithoutAClick) {
  // Another window holds the keys when the library window comes up.
  QWidget other;
  // The other window has to be active first. Otherwise the later checks could pass without the
  // library window having taken activation from anything.
  other.show();
  QApplication::setActiveWindow(&other);
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &other);

  WiredWindow w;
  w.root->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), w.root.get());
  EXPECT_TRUE(w.root->keyCatcher()->hasFocus());
  // Keys go where the desktop sends them: to the window, not to a chosen widget.
  QTest::keyClick(w.root->windowHandle(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(w.ui().paletteOpen());
  // The palette is closed before the plain O is sent, so the query "o" has to come from typing at
  // the window itself and not into an open palette.
  w.ui().closePalette();
  QTest::keyClick(w.root->windowHandle(), Qt::Key_O);
  EXPECT_EQ(w.ui().allGames().query(), "o");
}

TEST(WiredLibraryWindow, TheTopBarKeepsThePagesMarginAtBothEdges) {
  WiredWindow w;
  w.root->show();
  for (int width : {1400, 1280, 1060}) {
    w.root->resize(width, 820);
    // The resize only reaches the child widgets once pending layout events have run, so positions
    // are measured after this.
    QApplication::processEvents();
    const QPoint wordmark = w.bar()->wordmark()->mapTo(w.root.get(), QPoint());
    EXPECT_EQ(wordmark.x(), 24) << width;
    QAbstractButton* settings = w.bar()->settingsButton();
    // A local x equal to the button's width is the edge just past its last pixel, which makes the
    // right margin exact: at a window width of 1400 the expected end is 1376.
    const QPoint end = settings->mapTo(w.root.get(), QPoint(settings->width(), 0));
    EXPECT_EQ(end.x(), width - 24) << width;
  }
}

TEST(WiredLibraryWindow, ThePalettesFieldLiesOverTheSearchCapsuleAtEveryWidth) {
  WiredWindow w;
  w.root->show();
  QTest::mouseClick(w.bar()->searchField(), Qt::LeftButton);
  ASSERT_TRUE(w.ui().paletteOpen());
  ASSERT_TRUE(w.palette()->isVisible());
  for (int width : {1400, 1280, 1060}) {
    w.root->resize(width, 820);
    QApplication::processEvents();
    const QRect capsule = w.capsule();
    // geometry() is relative to the field's parent, so comparing it with the capsule needs both
    // rectangles to share one origin.
    const QRect field = w.palette()->queryField()->geometry();
    EXPECT_EQ(field.topLeft(), capsule.topLeft()) << width;
    EXPECT_EQ(field.height(), capsule.height()) << width;
    // The field matches the capsule's width but never drops below searchFieldWidth. Under a
    // narrower capsule it keeps the same top left corner and reaches further right. The cast gives
    // std::max two arguments of one type.
    EXPECT_EQ(field.width(),
              std::max(capsule.width(), static_cast<int>(CommandPalette::searchFieldWidth)))
        << width;
    // Not the stand-in place the palette takes without a capsule.
    EXPECT_NE(field.y(), 92) << width;
  }
  EXPECT_TRUE(testing::savePicture(*w.root, "wired-window-palette"));
}

TEST(WiredLibraryWindow, TypingNarrowsTheShelfAndCtrlReturnPlaysThroughTheModelsClosure) {
  WiredWindow w;
  w.root->show();
  // The full shelf is the baseline: five games now, two after the first word, one after the
  // second, and five again once the search is cleared.
  ASSERT_EQ(w.shelfIDs().size(), 5u);
  QTest::mouseClick(w.bar()->searchField(), Qt::LeftButton);
  ASSERT_TRUE(w.palette()->isVisible());
  QTest::keyClicks(w.palette()->field(), "lantern");
  EXPECT_EQ(w.ui().allGames().query(), "lantern");
  std::vector<std::string> shelf = w.shelfIDs();
  // Sorted because only which games match is checked here, not the order the shelf shows them in.
  std::sort(shelf.begin(), shelf.end());
  EXPECT_EQ(shelf, (std::vector<std::string>{"g1", "g4"}));
  // These keys add to the text already typed, so the query becomes "lantern lane" and g4 drops out
  // of the earlier pair.
  QTest::keyClicks(w.palette()->field(), " lane");
  EXPECT_EQ(w.shelfIDs(), std::vector<std::string>{"g1"});
  ASSERT_NE(w.palette()->current(), nullptr);
  EXPECT_EQ(w.palette()->current()->title, "Lantern Lane");
  EXPECT_TRUE(testing::savePicture(*w.root, "wired-window-palette-typed"));

  QTest::keyClick(w.palette()->field(), Qt::Key_Return, Qt::ControlModifier);
  // The game is selected before it is played, and the typing before this has recorded no calls of
  // its own.
  EXPECT_EQ(w.calls, (Calls{"select g1", "play g1"}));
  EXPECT_FALSE(w.ui().paletteOpen());
  EXPECT_FALSE(w.palette()->isVisible());
  EXPECT_EQ(w.ui().allGames().query(), "") << "choosing a game clears the search";
  EXPECT_EQ(w.shelfIDs().size(), 5u);
  EXPECT_EQ(w.root->homeGame()->id, "g1");
}

TEST(WiredLibraryWindow, ThePaletteOffersRowsByTheFactsOfEachOpeningAndSnapshot) {
  WiredWindow w;
  w.root->show();
  w.select("g3");
  // Anything recorded by the selection is dropped, since the end of the test compares the whole
  // list with a single entry.
  w.calls.clear();
  // This is a toggle, so it makes g3 a favourite only if it was not one before; the set compared
  // below confirms that. It comes before the palette opens, because the facts are expected to be
  // there at opening.
  LibraryCollections::shared()->toggleFavorite("g3");
  w.ui().openPalette();
  ASSERT_TRUE(w.palette()->isVisible());
  EXPECT_EQ(w.palette()->paletteContext().favorites, std::set<std::string>{"g3"});
  QTest::keyClicks(w.palette()->field(), "unfavorite");
  const std::vector<std::string> titles = rowTitles(*w.palette());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Unfavorite"), titles.end())
      << "the selected favourite offers to leave the favourites";

  // A new snapshot while open brings its facts along.
  EXPECT_FALSE(w.palette()->paletteContext().engineSourcesShown);
  // The palette is not reopened between the two checks, so the change from false to true can only
  // come from the published state.
  w.publish([](ViewState& state) { state.engine.version = "9.0"; });
  EXPECT_TRUE(w.palette()->paletteContext().engineSourcesShown);

  // A settings row reaches the app's settings window through the window's services.
  w.ui().allGames().setQuery("settings");
  // The row is found by its action's kind and not its title, so rewording it does not matter. Rows
  // without an action are skipped, and the last match would win.
  PaletteRow* settings = nullptr;
  for (PaletteRow* row : w.palette()->rows()) {
    const PaletteAction* action = row->item().action();
    if (action && action->kind == PaletteAction::Kind::settings) settings = row;
  }
  ASSERT_NE(settings, nullptr);
  settings->click();
  EXPECT_EQ(w.calls, Calls{"openSettings"});
  EXPECT_FALSE(w.ui().paletteOpen());
}

TEST(WiredLibraryWindow, TheInstallNoticeSheetIsTheRealOneAndItsButtonsReachTheModel) {
  // Each button gets a fresh window, because pressing either one closes the sheet and adds to the
  // recorded calls.
  for (const bool confirm : {true, false}) {
    WiredWindow w;
    w.root->show();
    w.publish([](ViewState& state) {
      state.installNotice =
          InstallNotice{"g1", "Before You Install", "This one needs a fast disk.", "Install"};
    });
    // The cast yields null for any other kind of content as well as for none, so the assertion
    // below covers both.
    auto* sheet = dynamic_cast<InstallNoticeSheet*>(w.root->sheetHost()->content());
    ASSERT_NE(sheet, nullptr) << "the notice has its sheet, not a stand-in";
    EXPECT_EQ(sheet->gameID(), "g1");
    EXPECT_EQ(sheet->titleText()->text(), "Before You Install");
    if (confirm) {
      EXPECT_TRUE(testing::savePicture(*w.root, "wired-window-install-notice"));
      sheet->confirmButton()->click();
    } else {
      sheet->cancelButton()->click();
    }
    const std::string first = confirm ? "confirmNotice" : "clearNotice";
    // front() on an empty vector is undefined, so this has to stop the test first. Only the first
    // call is compared; others may follow it.
    ASSERT_FALSE(w.calls.empty()) << confirm;
    EXPECT_EQ(w.calls.front(), first);
    EXPECT_FALSE(w.ui().shownSheet()) << confirm;
  }
}

TEST(WiredLibraryWindow, AStoreTagOpensItsPanel) {
  WiredWindow w;
  w.root->show();
  StoreMenuAllButton* tag = w.bar()->storeMenu()->tag();
  ASSERT_TRUE(tag->isVisible());
  QTest::mouseClick(tag, Qt::LeftButton);
  ASSERT_TRUE(tag->showing());
  // Fatal on a mismatch, because the next line indexes the first panel.
  ASSERT_EQ(tag->panels().size(), 1u);
  const auto texts = tag->panels()[0]->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Open Steam"), texts.end());
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// Searches all descendants, hidden ones included, and returns the first match or null. Null
// therefore means that no cover is left under the root, not merely that none is visible.
CoverTravel* travelling(QWidget& root) {
  for (QWidget* child : root.findChildren<QWidget*>())
    if (auto* travel = dynamic_cast<CoverTravel*>(child)) return travel;
  return nullptr;
}

// Opens the first game of the grid with the desktop's motion setting.
struct OpenedFromTheGrid {
  // Setup can stop early when the page is missing or the grid is empty. A constructor cannot use
  // the fatal assertions, so id stays empty and each test asserts on it before going on.
  explicit OpenedFromTheGrid(bool reduceMotion) {
    Environment desktop;
    desktop.systemReduceMotion = reduceMotion;
    // Provided before the window is shown and the game is opened, so the motion setting is already
    // in place when the cover might start.
    Environment::provide(w.root.get(), desktop);
    w.root->show();
    w.ui().showAllGames();
    page = dynamic_cast<AllGamesPage*>(w.root->allGames());
    if (!page || page->grid()->tiles().empty()) return;
    QApplication::processEvents();
    id = page->grid()->tiles().front().game.id;
    // The art's place is read before activation, while the grid is still the page on show.
    const QRectF art = page->grid()->tile(id)->art;
    QWidget* viewport = page->grid()->viewport();
    // toAlignedRect grows to whole pixels: a left edge of 10.4 with width 100 becomes 10 to 111,
    // so 101 wide. Mapping to the root then shifts by whole pixels only, which leaves that
    // rounding unchanged.
    artInRoot = QRect(viewport->mapTo(w.root.get(), art.toAlignedRect().topLeft()),
                      art.toAlignedRect().size());
    page->grid()->activate(id, false);
  }
  // Owns the window that page points into, so page is valid only as long as this member lives.
  WiredWindow w;
  AllGamesPage* page = nullptr;
  std::string id;
  QRect artInRoot;
};

TEST(WiredLibraryWindow, AGameOpenedFromTheGridSendsItsCoverToTheHomeStage) {
  OpenedFromTheGrid opened(false);
  ASSERT_FALSE(opened.id.empty());
  EXPECT_EQ(opened.w.ui().route(), LibraryUIState::Route::home);
  CoverTravel* travel = travelling(*opened.w.root);
  ASSERT_NE(travel, nullptr);
  EXPECT_EQ(travel->from().toAlignedRect(), opened.artInRoot);
  QWidget* stage = opened.w.root->homeStage();
  // The target is the stage's full rectangle in root coordinates, the same frame as the starting
  // place.
  EXPECT_EQ(travel->to().toAlignedRect(),
            QRect(stage->mapTo(opened.w.root.get(), QPoint(0, 0)), stage->size()));
  // Mouse events pass through the moving cover to the widgets beneath it.
  EXPECT_TRUE(travel->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A picture on the way, for review.
  QTest::qWait(80);
  // Grabbed at once: the page that just left is still fading, and a picture at rest would
  // come after the cover has arrived.
  if (travelling(*opened.w.root))
    opened.w.root->grab().save(
        QString::fromStdString(testing::picturePath("cover_travel_on_the_way").string()));
  // It ends itself once the cover has arrived.
  EXPECT_TRUE(QTest::qWaitFor([&] { return travelling(*opened.w.root) == nullptr; }, 3000));
}

TEST(WiredLibraryWindow, UnderReduceMotionTheCoverStaysBehind) {
  OpenedFromTheGrid opened(true);
  ASSERT_FALSE(opened.id.empty());
  // The route still changes to home, so the missing cover below is down to the motion setting and
  // not to a game that failed to open.
  EXPECT_EQ(opened.w.ui().route(), LibraryUIState::Route::home);
  EXPECT_EQ(travelling(*opened.w.root), nullptr);
}

}  // namespace
}  // namespace ombrel
