/*
 * Pins what the empty all-games grid says and offers, first as plain copy and then as live
 * widgets. The parameterised cases put a fresh fixture into one state and compare the message and
 * button titles computed from it, which also fixes who wins when several reasons apply: a search
 * beats the tab and the filter, an empty collection beats the filter. The widget tests click real
 * buttons over the shared AllGamesState, so a later step of the long test starts from what an
 * earlier one left.
 */
#include "ui/library/grid_empty_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <ostream>

#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/library/views/all_games_fixture.h"

namespace ombrel {
namespace {

using Filter = AllGamesState::Filter;
using Tab = AllGamesState::Tab;
using Kind = GridEmptyCopy::Button::Kind;

// One state and the copy expected for it. A nullopt detail means that no second line is given at
// all, and the buttons are compared in order, so swapping two of them fails the case.
struct EmptyCase {
  const char* name;
  std::function<void(AllGamesState&, LibraryCollections&)> choose;
  std::string title;
  std::optional<std::string> detail;
  std::vector<std::string> buttons;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be dumped as raw bytes.
void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> titles(const std::vector<GridEmptyCopy::Button>& buttons) {
  std::vector<std::string> made;
  for (const auto& button : buttons) made.push_back(button.title);
  return made;
}

class EmptyTexts : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyTexts, SayWhyAndOfferTheWayOut) {
  const EmptyCase& c = GetParam();
  testing::AllGamesFixture f;
  // The state has to be set before the view is read, because the message depends on both the state
  // and the games left in that view.
  c.choose(f.state, *f.collections);
  const auto games = f.views.view().games;
  EXPECT_EQ(GridEmptyCopy::message(f.state, games), (GridEmptyCopy::Message{c.title, c.detail}));
  EXPECT_EQ(titles(GridEmptyCopy::buttons(f.state)), c.buttons);
}

const char* const nothingDetail =
    "Set up Steam or Battle.net, add a game you already have, or bring games over from "
    "CrossOver.";

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyTexts,
    ::testing::Values(
        EmptyCase{"searchNamesTheTrimmedQuery",
                  [](AllGamesState& s, LibraryCollections&) {
                    // Two reasons for an empty grid are set here, the query and a store filter.
                    // The query wins, and both the text and the button carry “moon” without its
                    // outer spaces.
                    s.setQuery("  moon  ");
                    s.setFilter(Filter::gog);
                  },
                  "No games match “moon”.",
                  std::nullopt,
                  {"Add a Game Called “moon”…", "Clear Search"}},
        EmptyCase{"searchOnTheCatalogTab",
                  [](AllGamesState& s, LibraryCollections&) {
                    s.setTab(Tab::catalog);
                    s.setQuery("zz");
                  },
                  "No games match “zz”.",
                  std::nullopt,
                  {"Add a Game Called “zz”…", "Clear Search"}},
        EmptyCase{"onlySpacesIsNoSearch",
                  [](AllGamesState& s, LibraryCollections&) {
                    // Trimming leaves nothing of a space, a newline and a space, so the filter
                    // decides the text.
                    s.setQuery(" \n ");
                    s.setFilter(Filter::added);
                  },
                  "No games added yet.",
                  std::nullopt,
                  {"Add a Game…"}},
        EmptyCase{"catalogTab",
                  [](AllGamesState& s, LibraryCollections&) { s.setTab(Tab::catalog); },
                  "The catalog is empty.",
                  std::nullopt,
                  {}},
        EmptyCase{"emptyFavoritesWinOverTheFilter",
                  [](AllGamesState& s, LibraryCollections&) {
                    s.setFilter(Filter::installed);
                    s.setCollection(CollectionChoice{CollectionChoice::Favorites{}});
                  },
                  "No favorites yet.",
                  "Right-click a game, then choose Favorite. Favorites come first on the shelf.",
                  {"Show All Games"}},
        EmptyCase{"emptyNamedCollection",
                  [](AllGamesState& s, LibraryCollections& c) {
                    const auto made = c.create("Couch Co-op");
                    s.setCollection(CollectionChoice{CollectionChoice::Collection{made->id}});
                  },
                  "Nothing in “Couch Co-op” yet.",
                  "Right-click a game, then choose Add to Collection.",
                  {"Show All Games"}},
        EmptyCase{"collectionGamesFilteredAway",
                  [](AllGamesState& s, LibraryCollections& c) {
                    // Unlike the case above, the collection is created with an entry, so it
                    // doesn't count as empty and the text blames the filter instead.
                    const auto made = c.create("Strategy", std::string("cinder"));
                    s.setCollection(CollectionChoice{CollectionChoice::Collection{made->id}});
                    s.setFilter(Filter::installed);
                  },
                  "No games in this collection match the filter.",
                  std::nullopt,
                  {"Show All Games"}},
        EmptyCase{"aRemovedCollectionFallsBackToTheFilter",
                  [](AllGamesState& s, LibraryCollections&) {
                    // No collection has this id, so the text is the one for the installed filter.
                    // A collection is still chosen in the state, though, which is why the button
                    // reads “Show All Games” and not “Show All” as in the next case.
                    s.setCollection(CollectionChoice{CollectionChoice::Collection{"gone"}});
                    s.setFilter(Filter::installed);
                  },
                  "No installed games yet.",
                  std::nullopt,
                  {"Show All Games"}},
        EmptyCase{"installedFilter",
                  [](AllGamesState& s, LibraryCollections&) { s.setFilter(Filter::installed); },
                  "No installed games yet.",
                  std::nullopt,
                  {"Show All"}},
        EmptyCase{"storeFilterNamesTheStore",
                  [](AllGamesState& s, LibraryCollections&) { s.setFilter(Filter::battlenetCN); },
                  "No Battle.net (China) games yet.",
                  std::nullopt,
                  {"Open Battle.net (China)"}},
        EmptyCase{"addedFilter",
                  [](AllGamesState& s, LibraryCollections&) { s.setFilter(Filter::added); },
                  "No games added yet.",
                  std::nullopt,
                  {"Add a Game…"}},
        EmptyCase{"allFilter",
                  [](AllGamesState&, LibraryCollections&) {},
                  "Nothing to play yet.",
                  nothingDetail,
                  {"Add a Game…", "Show Catalog"}}),
    [](const auto& test) { return std::string(test.param.name); });

struct Shown {
  // The comma operator runs qtApp() before the widget's constructor, since Qt needs its
  // application object before any QWidget exists.
  Shown() : empty((testing::qtApp(), &f.views), f.state, calls()) { empty.resize(900, 200); }
  GridEmptyState::Calls calls() {
    return {.addGame = [this](std::optional<std::string> title) { added.push_back(title); },
            .bringStoreToFront = [this](Store store) { opened.push_back(store); }};
  }
  // Looks the button up afresh by its exact title, because a state change replaces the buttons and
  // a pointer kept from before may be stale. Gives nullptr when no current button has that title.
  QuietButton* button(const QString& title) {
    for (QuietButton* each : empty.buttonWidgets())
      if (each->text() == title) return each;
    return nullptr;
  }
  // Declared before the widget that is built from it and whose callbacks write to the two vectors
  // below; members are destroyed in reverse order, so the widget goes first.
  testing::AllGamesFixture f;
  std::vector<std::optional<std::string>> added;
  std::vector<Store> opened;
  GridEmptyState empty;
};

TEST(GridEmptyState, ItsButtonsLeadOutOfTheEmptyGrid) {
  Shown s;
  EXPECT_EQ(s.empty.titleText()->text(), "Nothing to play yet.");
  EXPECT_FALSE(s.empty.detailText()->isHidden());
  // The advice wraps inside its width and shows whole.
  s.empty.show();
  QApplication::processEvents();
  TextBlock* detail = s.empty.detailText();
  EXPECT_LE(detail->width(), GridEmptyState::detailWidth);
  EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
  // More than one line proves that the text really wrapped; for a single line the height check
  // above would say little.
  EXPECT_GT(detail->lineCount(detail->width()), 1);
  ASSERT_EQ(s.empty.buttonWidgets().size(), 2u);
  for (QuietButton* button : s.empty.buttonWidgets())
    EXPECT_EQ(button->style().height, GridEmptyState::buttonHeight);
  s.button("Add a Game…")->click();
  EXPECT_EQ(s.added, (std::vector<std::optional<std::string>>{std::nullopt}));
  // Clicking moves the state to the catalog tab, and an empty catalog offers no buttons, so the
  // old pair has to disappear.
  s.button("Show Catalog")->click();
  EXPECT_EQ(s.f.state.tab(), Tab::catalog);
  EXPECT_TRUE(s.empty.buttonWidgets().empty());

  // The search's own buttons, with the proposed title trimmed.
  s.f.state.setQuery("  moon  ");
  EXPECT_TRUE(s.empty.detailText()->isHidden());
  // The buttons of the last case are gone at once, not left under the new ones.
  ASSERT_EQ(s.empty.buttonWidgets().size(), 2u);
  int visible = 0;
  // findChildren also returns buttons that the view has dropped from its list but that are still
  // its children. isHidden() tells the two kinds apart, and just the search's two may be left
  // showing.
  for (QuietButton* each : s.empty.findChildren<QuietButton*>())
    visible += each->isHidden() ? 0 : 1;
  EXPECT_EQ(visible, 2);
  s.button("Add a Game Called “moon”…")->click();
  EXPECT_EQ(s.added.back(), std::optional<std::string>("moon"));
  s.button("Clear Search")->click();
  EXPECT_EQ(s.f.state.query(), "");

  // The catalog tab is still chosen from the earlier click; its own empty text would hide the
  // store filter's button.
  s.f.state.setTab(Tab::yourGames);
  s.f.state.setFilter(Filter::epic);
  ASSERT_TRUE(s.button(QString::fromStdString("Open " + store::title(Store::epic))));
  s.button(QString::fromStdString("Open " + store::title(Store::epic)))->click();
  EXPECT_EQ(s.opened, std::vector<Store>{Store::epic});
  s.f.state.setFilter(Filter::installed);
  s.button("Show All")->click();
  EXPECT_EQ(s.f.state.filter(), Filter::all);
  s.f.state.setCollection(CollectionChoice{CollectionChoice::Favorites{}});
  s.button("Show All Games")->click();
  EXPECT_EQ(s.f.state.collection(), std::nullopt);
}

TEST(GridEmptyState, ATypedQueryIsShownAsPlainText) {
  Shown s;
  s.f.state.setQuery("<b>moon</b>");
  EXPECT_EQ(s.empty.titleText()->text(), "No games match “<b>moon</b>”.");
  EXPECT_TRUE(s.button("Add a Game Called “<b>moon</b>”…"));
}

TEST(GridEmptyStatePictures, NothingToPlayYet) {
  Shown s;
  // Makes Qt fill the widget with the palette's Window colour, set just below, so the picture has
  // the app's canvas behind the text.
  s.empty.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
  s.empty.setPalette(palette);
  s.empty.resize(900, 180);
  EXPECT_TRUE(testing::savePicture(s.empty, "grid_empty_state"));
  s.f.state.setQuery("  moonlit voyage  ");
  EXPECT_TRUE(testing::savePicture(s.empty, "grid_empty_state_search"));
}

}  // namespace
}  // namespace ombrel
