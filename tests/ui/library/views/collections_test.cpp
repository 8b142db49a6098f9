/*
 * Drives the collections chip row and the collections sheet together in one demo window and checks
 * that they agree. A test builds the window over a view state, usually commits a set of
 * collections, then clicks chips and links or sends keys. Those actions change the window's UI
 * state or its collections, and the row, the sheet and the grid's choice are expected to follow
 * without a refresh call. Setup order matters: the context comes first, then the canvas with its
 * environment, then the row and the sheet host on that canvas.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/json_store.h"
#include "base/main_queue.h"
#include "library/library_collections.h"
#include "model/app_model.h"
#include "model/ports/demo_run.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"
#include "support/data_root.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/collections_row.h"
#include "ui/library/collections_sheet.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/views/demo_window.h"
#include "ui/library/views/top_bar_fixture.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

// The title is built from the id, so "b" becomes "Game b", the text the sheet's pick title is
// checked against. Passing false for inLibrary gives a game that exists but does not count as the
// player's own.
GameItem game(const std::string& id, bool inLibrary = true) {
  GameItem item;
  item.id = id;
  item.title = "Game " + id;
  item.origin = Origin::steam;
  item.store = Store::steam;
  item.state = GameState::installed();
  item.inLibrary = inLibrary;
  return item;
}

ViewState stateOf(std::vector<GameItem> games) {
  ViewState state;
  state.games = std::move(games);
  return state;
}

// The favorites name "gone", an id no test game has, so two stored favorites count as one game.
// "later" is left empty to reach the wording for a collection without games.
CollectionsFile fixtureFile() {
  CollectionsFile file;
  file.favorites = {"a", "gone"};
  file.collections = {{"road", "Road Trip", {"a", "b"}}, {"later", "Later", {}}};
  return file;
}

// One window's context over a demo model, a store and collections kept in the test's data
// root (or in memory), over the window's canvas.
struct CollectionsWindow : testing::DemoWindowContext {
  // With onDisk the collections are written under the data root, where a test can read the file
  // back; highContrast goes into the environment the widgets draw with.
  explicit CollectionsWindow(const ViewState& state, bool onDisk = false, bool highContrast = false)
      : DemoWindowContext("collections", state, onDisk) {
    canvas = std::make_unique<testing::CanvasHost>();
    Environment environment;
    environment.demoReduceMotion = true;
    environment.demoHighContrast = highContrast;
    // The environment is provided before the row and the host are built, so they find it on their
    // parent from the start.
    Environment::provide(canvas.get(), environment);
    canvas->resize(900, 520);
    // The row gets a function rather than a copy of the library file, so a test may replace the
    // entries after the window is built and the row's next call reads the new ones.
    row = new CollectionsRow(context,
                             CollectionsRow::Inputs{.libraryFile = [this] { return libraryFile; }},
                             canvas.get());
    row->setGeometry(0, 0, 900, CollectionsRow::bandHeight);
    // The host is created after the row because Qt stacks later siblings on top: it covers the
    // whole canvas and has to lie over the chips.
    host = new CollectionsSheetHost(context, canvas.get());
    host->setGeometry(canvas->rect());
    canvas->show();
    // The focus checks use hasFocus(), which Qt answers with true only inside the active window,
    // so the canvas has to be activated here.
    QApplication::setActiveWindow(canvas.get());
  }

  // Titles come in the row's own order, with the closing New or Edit chip included, so a
  // comparison also checks order and the absence of extra chips.
  std::vector<std::string> chipTitles() const {
    std::vector<std::string> titles;
    for (CollectionChip* chip : row->chips()) titles.push_back(chip->chip().title);
    return titles;
  }

  // Declared before the canvas so that it is destroyed after it: the row on the canvas holds a
  // function that reads this member.
  LibraryFile libraryFile;
  std::unique_ptr<QWidget> canvas;
  // Plain pointers to children of the canvas, which owns them; they must not be deleted here or
  // used once the canvas is gone.
  CollectionsRow* row = nullptr;
  CollectionsSheetHost* host = nullptr;
};

// A widget without an accessible interface gives an empty string, so a comparison fails with a
// readable message instead of crashing on a null pointer.
QString accessibleText(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(kind) : QString();
}

// False covers two cases, not selected and no accessible interface, so the tests pair it with a
// check that expects true.
bool accessibleSelected(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face && face->state().selected;
}

// "a" and "b" are in the library and "c" is not. No fixture collection names "c", so it does not
// enter the counts.
const std::vector<GameItem> library = {game("a"), game("b"), game("c", false)};

TEST(CollectionsRow, ShowsTheChipsWithCountsOfLibraryGames) {
  CollectionsWindow window(stateOf(library));
  window.collections->commit(fixtureFile());
  ASSERT_TRUE(window.row->chipsShown());
  EXPECT_EQ(window.chipTitles(),
            (std::vector<std::string>{"Favorites", "Road Trip", "Later", "Edit Collections…"}));
  CollectionChip* favorites = window.row->chip("favorites");
  EXPECT_EQ(accessibleText(favorites, QAccessible::Name), "Favorites");
  // Stored favorites are "a" and "gone". Only "a" matches a game of the library, so the count is 1
  // and the wording is singular.
  EXPECT_EQ(accessibleText(favorites, QAccessible::Value), "1 game");
  EXPECT_EQ(accessibleText(favorites, QAccessible::Help), "Shows only these games");
  // Zero is spelled out as "No games" rather than "0 games".
  EXPECT_EQ(accessibleText(window.row->chip("later"), QAccessible::Value), "No games");
  EXPECT_EQ(accessibleText(window.row->scroller(), QAccessible::Name), "Collections");
  EXPECT_EQ(window.row->chip("edit")->toolTip(), "Make, rename and remove collections");
  EXPECT_TRUE(window.row->chip("edit")->dashed());
  EXPECT_EQ(window.row->chip("road")->height(), CollectionChip::chipHeight);
  // The first chip lines up with the page's content.
  EXPECT_EQ(window.row->chip("favorites")->mapTo(window.row, QPoint(0, 0)).x(), 56);
  testing::savePicture(*window.canvas, "collections_row_rest");
}

TEST(CollectionsRow, HidesOnTheCatalogDuringASearchAndWithoutALibrary) {
  CollectionsWindow window(stateOf(library));
  AllGamesState& grid = window.ui->allGames();
  // A query of blanks does not count as a search, so the chips stay; the single letter that
  // follows does hide them.
  grid.setQuery("  ");
  EXPECT_TRUE(window.row->chipsShown());
  grid.setQuery("a");
  EXPECT_FALSE(window.row->chipsShown());
  // Hidden chips also give up their height, so the row asks for no empty band above the grid.
  EXPECT_EQ(window.row->sizeHint().height(), 0);
  grid.setQuery("");
  grid.setTab(AllGamesState::Tab::catalog);
  EXPECT_FALSE(window.row->chipsShown());
  grid.setTab(AllGamesState::Tab::yourGames);
  EXPECT_TRUE(window.row->chipsShown());
  // Collections are committed first so that the row has chips to show; what hides it next is that
  // the one published game is outside the library.
  window.collections->commit(fixtureFile());
  window.publish(stateOf({game("a", false)}));
  EXPECT_FALSE(window.row->chipsShown());
}

TEST(CollectionsRow, ChipsChooseAndLetGoAndNewCollectionBecomesEdit) {
  CollectionsWindow window(stateOf(library));
  // Favorites has a chip even when nothing is stored. The last chip's wording depends on whether
  // any collection exists: New before the commit, Edit after it.
  EXPECT_EQ(window.chipTitles(), (std::vector<std::string>{"Favorites", "New Collection…"}));
  window.collections->commit(fixtureFile());
  AllGamesState& grid = window.ui->allGames();
  CollectionChip* favorites = window.row->chip("favorites");
  favorites->click();
  EXPECT_EQ(grid.collection(), CollectionChoice{CollectionChoice::Favorites{}});
  EXPECT_TRUE(accessibleSelected(favorites));
  EXPECT_EQ(accessibleText(favorites, QAccessible::Help), "Shows every game again");
  // Measured while the chip is selected and carries its cross, to compare with its width after the
  // choice moves to another chip.
  const int wider = favorites->sizeHint().width();
  // Choosing a second chip replaces the first choice; the grid holds one collection at a time.
  window.row->chip("road")->click();
  EXPECT_EQ(grid.collection(), CollectionChoice{CollectionChoice::Collection{"road"}});
  // The same chip widget stays, now without its cross.
  EXPECT_EQ(window.row->chip("favorites"), favorites);
  EXPECT_FALSE(accessibleSelected(favorites));
  EXPECT_LT(favorites->sizeHint().width(), wider);
  testing::savePicture(*window.canvas, "collections_row_selected");
  // A click on the chip already chosen clears the choice instead of setting it again.
  window.row->chip("road")->click();
  EXPECT_EQ(grid.collection(), std::nullopt);
}

// The grid's choice stores the collection's id, not its name. A rename therefore leaves it valid,
// while a removal leaves it pointing at nothing and has to clear it.
TEST(CollectionsRow, KeepsTheChoiceOnRenameAndLetsGoOnRemoval) {
  CollectionsWindow window(stateOf(library));
  window.collections->commit(fixtureFile());
  AllGamesState& grid = window.ui->allGames();
  grid.setCollection(CollectionChoice{CollectionChoice::Collection{"road"}});
  window.collections->rename("road", "Long Road");
  EXPECT_EQ(grid.collection(), CollectionChoice{CollectionChoice::Collection{"road"}});
  EXPECT_EQ(window.row->chip("road")->chip().title, "Long Road");
  window.collections->remove("road");
  EXPECT_EQ(grid.collection(), std::nullopt);
  // The favourites stay chosen even when they empty.
  grid.setCollection(CollectionChoice{CollectionChoice::Favorites{}});
  // Both stored ids have to go, since "gone" still fills a place in the list although it matches
  // no game.
  window.collections->setFavorite("a", false);
  window.collections->setFavorite("gone", false);
  EXPECT_EQ(grid.collection(), CollectionChoice{CollectionChoice::Favorites{}});
}

TEST(CollectionsRow, KeepsTheAddedDatesInStepWithTheStoredLibrary) {
  CollectionsWindow window(stateOf(library));
  EXPECT_TRUE(window.ui->allGames().addedAt().empty());
  // Changing the library file tells the row nothing by itself. The dates are copied into the grid
  // state when the next view state is published.
  window.libraryFile.entries = {LibraryEntry{.id = GameID{"a"},
                                             .title = "A",
                                             .origin = Origin::added,
                                             .bottle = BottleID::games(),
                                             .addedAt = Date::fromUnixSeconds(100)}};
  // Counts writes to the dates alone; the observer also hears about other fields and skips them.
  int notices = 0;
  auto counting = window.ui->allGames().changes().observe([&](AllGamesState::Field field) {
    if (field == AllGamesState::Field::addedAt) ++notices;
  });
  window.publish(stateOf({game("a"), game("b")}));
  EXPECT_EQ(window.ui->allGames().addedAt(),
            (std::map<std::string, Date>{{"a", Date::fromUnixSeconds(100)}}));
  // An equal map is not written again.
  window.publish(stateOf({game("a")}));
  // Two states were published, but the library file did not change between them. The map was {a:
  // 100} both times, so one notice is right even though the second state lacks "b".
  EXPECT_EQ(notices, 1);
}

TEST(CollectionsRow, LooksInHighContrast) {
  // The second argument keeps the collections in memory, the third turns high contrast on.
  CollectionsWindow window(stateOf(library), false, true);
  window.collections->commit(fixtureFile());
  window.ui->allGames().setCollection(CollectionChoice{CollectionChoice::Collection{"road"}});
  // "road" is the chosen chip and "later" an unchosen one, so both looks are covered: a thicker
  // border for the first, a stronger border and cream text for the second.
  EXPECT_DOUBLE_EQ(window.row->chip("road")->look().borderWidth, 1.5);
  EXPECT_DOUBLE_EQ(window.row->chip("later")->look().borderOpacity, 0.45);
  EXPECT_TRUE(window.row->chip("later")->look().creamText);
  testing::savePicture(*window.canvas, "collections_row_contrast");
}

// The sheet through the window's host.

QLineEdit* newNameEdit(CollectionsSheetHost* host) {
  // The sheet is looked up on every call, so the result is null while no sheet is up and belongs
  // to the current sheet otherwise.
  return host->sheet() ? host->sheet()->newNameField()->edit() : nullptr;
}

// Follows one collection from the chip through the sheet to the stored file and back into the row.
// It runs on disk because the file itself is read.
TEST(CollectionsSheet, TheEditChipOpensTheSheetAndACollectionMadeThereLandsOnDiskAndInTheRow) {
  CollectionsWindow window(stateOf(library), true);
  ASSERT_EQ(window.host->sheet(), nullptr);
  // The id is "edit" even now, while there are no collections and the chip is titled "New
  // Collection…".
  window.row->chip("edit")->click();
  ASSERT_NE(window.host->sheet(), nullptr);
  EXPECT_TRUE(window.host->isVisible());
  CollectionsSheet* sheet = window.host->sheet();
  EXPECT_EQ(sheet->header()->titleText()->text(), "Your collections");
  ASSERT_NE(sheet->emptyNote(), nullptr);
  EXPECT_EQ(sheet->emptyNote()->text(), "No collections yet. Name one below.");
  EXPECT_TRUE(newNameEdit(window.host)->hasFocus());
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  // With nothing typed, Done is the default button, yet Return pressed in the empty name field
  // must not set it off; the next key press checks that.
  EXPECT_EQ(sheet->state().defaultButton(), CollectionsSheetState::DefaultButton::done);
  testing::savePicture(*window.canvas, "collections_sheet_manage_empty");

  // Return in the empty field keeps the sheet up.
  QTest::keyClick(newNameEdit(window.host), Qt::Key_Return);
  ASSERT_NE(window.host->sheet(), nullptr);

  // Blanks at the ends are dropped and inner runs shrink to one, so "  Road   Trip " is stored as
  // "Road Trip".
  QTest::keyClicks(newNameEdit(window.host), "  Road   Trip ");
  EXPECT_TRUE(sheet->createButton()->isEnabled());
  QTest::keyClick(newNameEdit(window.host), Qt::Key_Return);
  ASSERT_EQ(window.collections->collections().size(), 1u);
  const LibraryCollection made = window.collections->collections().front();
  EXPECT_EQ(made.name, "Road Trip");
  // The field is emptied and keeps the focus, so another name can be typed straight away.
  EXPECT_EQ(newNameEdit(window.host)->text(), "");
  EXPECT_TRUE(newNameEdit(window.host)->hasFocus());

  // The file is opened right after the key press without a wait, so the collection has to be
  // written by the time Return has been handled.
  std::ifstream stored(window.root / "collections.json");
  const nlohmann::json document = nlohmann::json::parse(stored);
  ASSERT_EQ(document.at("collections").size(), 1u);
  EXPECT_EQ(document["collections"][0]["name"], "Road Trip");
  EXPECT_EQ(document["collections"][0]["id"], made.id);

  EXPECT_EQ(window.chipTitles(),
            (std::vector<std::string>{"Favorites", "Road Trip", "Edit Collections…"}));

  // Done closes the sheet and clears the pick.
  sheet->doneButton()->click();
  // The pick decides whether there is a sheet. Once it is empty the host reports none, so the
  // saved sheet pointer is not used after this.
  EXPECT_EQ(window.ui->collectionPick(), std::nullopt);
  EXPECT_EQ(window.host->sheet(), nullptr);
  EXPECT_FALSE(window.host->isVisible());
}

TEST(CollectionsSheet, PickModeFilesTheGameAndShowsItsChecks) {
  CollectionsWindow window(stateOf(library));
  window.collections->commit(fixtureFile());
  // Setting the pick is enough to open the sheet; no chip is clicked here.
  window.ui->pickCollection("b");
  CollectionsSheet* sheet = window.host->sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->header()->titleText()->text(), "Add Game b to a collection");
  ASSERT_NE(sheet->favoritesCheck(), nullptr);
  EXPECT_FALSE(sheet->favoritesCheck()->isChecked());
  // In the fixture "b" belongs to "road" alone, so one check is on and the other two are off.
  EXPECT_TRUE(sheet->check("road")->isChecked());
  EXPECT_FALSE(sheet->check("later")->isChecked());
  // The link shows just "Rename"; its accessible name adds the collection, so a screen reader can
  // tell the rows apart.
  EXPECT_EQ(accessibleText(sheet->link("road", "Rename"), QAccessible::Name), "Rename Road Trip");
  testing::savePicture(*window.canvas, "collections_sheet_pick");

  sheet->favoritesCheck()->click();
  EXPECT_TRUE(window.collections->isFavorite("b"));
  sheet->check("later")->click();
  EXPECT_TRUE(window.collections->contains("b", "later"));
  // A change made elsewhere shows at once.
  window.collections->setGame("b", "road", false);
  EXPECT_FALSE(window.host->sheet()->check("road")->isChecked());
  // Another pick for a game not among the games opens in manage mode.
  window.ui->pickCollection("zzz");
  EXPECT_FALSE(window.host->sheet()->state().pickMode());
}

TEST(CollectionsSheet, RenameProblemRemovalQuestionAndTheEscapeChain) {
  CollectionsWindow window(stateOf(library));
  window.collections->commit(fixtureFile());
  // A pick that names no game opens the sheet for managing collections, without the checks for
  // filing a game.
  window.ui->setCollectionPick(CollectionPick{});
  CollectionsSheet* sheet = window.host->sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->favoritesCheck(), nullptr);

  sheet->link("later", "Rename")->click();
  ASSERT_NE(sheet->renameField(), nullptr);
  EXPECT_EQ(sheet->renameField()->edit()->text(), "Later");
  EXPECT_TRUE(sheet->renameField()->edit()->hasFocus());
  // Selecting the old name first makes the typed text replace "Later" instead of being added to
  // it.
  sheet->renameField()->edit()->selectAll();
  QTest::keyClicks(sheet->renameField()->edit(), "road trip");
  QTest::keyClick(sheet->renameField()->edit(), Qt::Key_Return);
  // "road trip" clashes with "Road Trip" because names are compared without regard to case. The
  // message quotes the name as typed, and the field is fetched from the sheet again because its
  // row was rebuilt.
  ASSERT_NE(sheet->renameProblem(), nullptr);
  EXPECT_EQ(sheet->renameProblem()->text(), "Another collection is called “road trip”.");
  EXPECT_EQ(sheet->renameField()->edit()->text(), "road trip");
  // The keys stay in the rebuilt row's field: the old row's field losing them as it went was
  // the rebuild's doing, not the player's.
  EXPECT_TRUE(sheet->renameField()->edit()->hasFocus());
  EXPECT_EQ(sheet->state().focus(), CollectionsSheetState::Field::rename);
  testing::savePicture(*window.canvas, "collections_sheet_rename_problem");

  // Remove on another row drops the editor unsaved and asks.
  sheet->link("road", "Remove")->click();
  EXPECT_EQ(sheet->renameField(), nullptr);
  EXPECT_EQ(window.collections->collection("later")->name, "Later");
  EXPECT_NE(testing::childView<TextBlock>(*sheet->row("road"), "removeQuestion"), nullptr);
  testing::savePicture(*window.canvas, "collections_sheet_remove_question");

  // Escape undoes one step at a time: the first press drops the question and leaves the sheet up,
  // the second closes the sheet.
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_EQ(sheet->state().removing(), std::nullopt);
  ASSERT_EQ(window.host->sheet(), sheet);
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_EQ(window.ui->collectionPick(), std::nullopt);
  EXPECT_EQ(window.host->sheet(), nullptr);
}

TEST(CollectionsSheet, ConfirmingARemovalWhileTheGridShowsItLetsTheGridGo) {
  CollectionsWindow window(stateOf(library));
  window.collections->commit(fixtureFile());
  window.ui->allGames().setCollection(CollectionChoice{CollectionChoice::Collection{"road"}});
  window.ui->setCollectionPick(CollectionPick{});
  CollectionsSheet* sheet = window.host->sheet();
  sheet->link("road", "Remove")->click();
  // The first click turned the row into a question, whose confirming link has the same label. It
  // is looked up again, and destructive() shows that it is the confirming one.
  RowLink* confirm = sheet->link("road", "Remove");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->destructive());
  confirm->click();
  EXPECT_EQ(window.collections->collection("road"), std::nullopt);
  EXPECT_EQ(sheet->row("road"), nullptr);
  // The grid was showing the removed collection, so its choice has to be cleared as well.
  EXPECT_EQ(window.ui->allGames().collection(), std::nullopt);
  EXPECT_EQ(window.chipTitles(),
            (std::vector<std::string>{"Favorites", "Later", "Edit Collections…"}));
}

// Eight rows scroll and seven do not: removing "c7" takes the list from 8 to 7, and the scroller
// goes away without reopening the sheet.
TEST(CollectionsSheet, EightCollectionsScrollWithinAFixedHeight) {
  CollectionsWindow window(stateOf(library));
  CollectionsFile file;
  for (int index = 0; index < 8; ++index)
    file.collections.push_back(
        {"c" + std::to_string(index), "Collection " + std::to_string(index), {}});
  window.collections->commit(file);
  window.ui->setCollectionPick(CollectionPick{});
  ASSERT_NE(window.host->sheet()->scroller(), nullptr);
  EXPECT_EQ(window.host->sheet()->scroller()->height(), CollectionsSheetState::scrolledHeight);
  window.collections->remove("c7");
  EXPECT_EQ(window.host->sheet()->scroller(), nullptr);
}

}  // namespace
}  // namespace ombrel
