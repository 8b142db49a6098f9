/*
 * Pins the words and rules around the collections row: counts and labels, which chips appear, what
 * a press chooses, how a chip looks, and what an empty grid says. The functions under test are
 * called statically and work from what they are given, so each test builds its input and compares
 * the result. Two inputs keep recurring: the collections from fixture(), which hold ids no library
 * game has, and the set of games in the library. Much of the testing is about the gap between
 * them, as counts and empty texts regard only members that are in the library.
 */
#include "ui/library/collections_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "library/library_collections.h"
#include "ui/library/all_games_state.h"

namespace ombrel {
namespace {

template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// Has to live beside the case structs, since GoogleTest looks it up through their namespace; a
// failing parameter then prints as its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using Chip = CollectionsRowRules::Chip;

// The title repeats the id. Passing false for inLibrary gives a game that is known but must not be
// counted.
GameItem game(std::string id, bool inLibrary = true) {
  GameItem item;
  item.id = std::move(id);
  item.title = item.id;
  item.inLibrary = inLibrary;
  return item;
}

CollectionChoice favorites() { return CollectionChoice{CollectionChoice::Favorites{}}; }
CollectionChoice collection(std::string id) {
  return CollectionChoice{CollectionChoice::Collection{std::move(id)}};
}

// Memory-only collections: favourites a, gone; "Road Trip" with a and b; an empty "Later".
std::shared_ptr<LibraryCollections> fixture() {
  auto collections = std::make_shared<LibraryCollections>(std::nullopt);
  CollectionsFile file;
  file.favorites = {"a", "gone"};
  file.collections = {{"road", "Road Trip", {"a", "b"}}, {"later", "Later", {}}};
  // Commit puts the whole file in place at once, so favourites and collections arrive together.
  collections->commit(file);
  return collections;
}

// Zero has its own words, one is singular, and 1000 is printed without a thousands separator. The
// favourite note is joined with a comma only when there is a value before it: "" gives "In
// Favorites" and "Installed" gives "Installed, In Favorites".
TEST(CollectionsCopy, CountsAndFavoriteValues) {
  EXPECT_EQ(CollectionsCopy::countText(0), "No games");
  EXPECT_EQ(CollectionsCopy::countText(1), "1 game");
  EXPECT_EQ(CollectionsCopy::countText(2), "2 games");
  EXPECT_EQ(CollectionsCopy::countText(1000), "1000 games");
  EXPECT_EQ(CollectionsCopy::favoriteValue("", true), "In Favorites");
  EXPECT_EQ(CollectionsCopy::favoriteValue("Installed", true), "Installed, In Favorites");
  EXPECT_EQ(CollectionsCopy::favoriteValue("Installed", false), "Installed");
  EXPECT_EQ(CollectionsCopy::favoriteValue("", false), "");
}

TEST(CollectionsCopy, SheetTexts) {
  // Without a game title the sheet is for managing; with one it is for filing that game.
  EXPECT_EQ(CollectionsCopy::sheetTitle(std::nullopt), "Your collections");
  EXPECT_EQ(CollectionsCopy::sheetTitle("Overwatch"), "Add Overwatch to a collection");
  EXPECT_EQ(CollectionsCopy::renameLabel("Backlog"), "Rename Backlog");
  EXPECT_EQ(CollectionsCopy::removeLabel("Backlog"), "Remove Backlog");
  EXPECT_EQ(CollectionsCopy::removeQuestion("Backlog"),
            "Remove “Backlog”? Its games stay in your library.");
  EXPECT_EQ(CollectionsCopy::nameTaken("road trip"), "Another collection is called “road trip”.");
  // A name that looks like a template placeholder stays as typed.
  EXPECT_EQ(CollectionsCopy::removeLabel("%@ and %@"), "Remove %@ and %@");
}

// When the chips show.
struct VisibleCase {
  const char* name;
  AllGamesState::Tab tab;
  // The text typed in the search field; white space alone counts as no search.
  std::string query;
  std::vector<GameItem> games;
  bool visible;
};

class ChipsVisible : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(ChipsVisible, OnYourGamesWithoutSearchOverALibrary) {
  const VisibleCase& c = GetParam();
  // The same collections back every case, so only the tab, the query and the library decide the
  // outcome.
  AllGamesState state(AllGamesState::Choices{.query = c.query, .tab = c.tab}, fixture());
  EXPECT_EQ(CollectionsRowRules::chipsVisible(state, CollectionsRowRules::librarySet(c.games)),
            c.visible);
}

// Three conditions must hold together, and each false case breaks just one. "emptyLibrary" does
// pass a game, but one outside the library, so librarySet gives an empty set and the chips stay
// hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipsVisible,
    ::testing::Values(
        VisibleCase{"yourGames", AllGamesState::Tab::yourGames, "", {game("a")}, true},
        VisibleCase{"onlyWhiteSpace", AllGamesState::Tab::yourGames, "  \n", {game("a")}, true},
        VisibleCase{"searching", AllGamesState::Tab::yourGames, "a", {game("a")}, false},
        VisibleCase{"catalog", AllGamesState::Tab::catalog, "", {game("a")}, false},
        VisibleCase{"emptyLibrary", AllGamesState::Tab::yourGames, "", {game("a", false)}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CollectionsRowRules, ChipsCountOnlyLibraryGamesAndEndWithTheEditChip) {
  const auto collections = fixture();
  // Leaves out "gone", so the favourites a and gone count as 1, while Road Trip with a and b
  // counts as 2.
  const std::set<std::string> library = {"a", "b"};
  const std::vector<Chip> chips =
      CollectionsRowRules::chips(collection("road"), *collections, library);
  // Favourites come first, then the collections in stored order, then the edit chip: 1 + 2 + 1 =
  // 4.
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(chips[0], (Chip{Chip::Kind::favorites, "favorites", "Favorites", 1, false}));
  EXPECT_EQ(chips[1], (Chip{Chip::Kind::collection, "road", "Road Trip", 2, true}));
  EXPECT_EQ(chips[2], (Chip{Chip::Kind::collection, "later", "Later", 0, false}));
  EXPECT_EQ(chips[3], (Chip{Chip::Kind::edit, "edit", "Edit Collections…", 0, false}));
  // A collection with no games still reads out a count. The edit chip also stores 0 but has no
  // value to read, so its kind decides and not the number.
  EXPECT_EQ(chips[2].accessibleValue(), "No games");
  // The selected chip describes undoing the choice, since pressing it again shows every game.
  EXPECT_EQ(chips[1].hint(), "Shows every game again");
  EXPECT_EQ(chips[1].tooltip(), "Show every game again");
  EXPECT_EQ(chips[2].hint(), "Shows only these games");
  EXPECT_EQ(chips[3].tooltip(), "Make, rename and remove collections");
  EXPECT_EQ(chips[3].accessibleValue(), std::nullopt);

  // Without collections the last chip makes the first.
  LibraryCollections none(std::nullopt);
  const std::vector<Chip> bare = CollectionsRowRules::chips(std::nullopt, none, library);
  // The favourites chip stays even with nothing stored, so the row has two chips and the edit chip
  // is at index 1.
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_EQ(bare[1].title, "New Collection…");
}

// The result is the new choice as a whole, so choosing one collection replaces whatever was chosen
// before. An empty result has two sources, a selected chip being let go and the edit chip, so a
// caller must look at the chip's kind to tell them apart.
TEST(CollectionsRowRules, PressingAChipTogglesTheOneChoice) {
  const Chip favoritesChip{Chip::Kind::favorites, "favorites", "Favorites", 1, false};
  EXPECT_EQ(CollectionsRowRules::pressed(favoritesChip), favorites());
  Chip selected = favoritesChip;
  selected.selected = true;
  EXPECT_EQ(CollectionsRowRules::pressed(selected), std::nullopt);
  const Chip road{Chip::Kind::collection, "road", "Road Trip", 2, false};
  EXPECT_EQ(CollectionsRowRules::pressed(road), collection("road"));
  EXPECT_EQ(
      CollectionsRowRules::pressed(Chip{Chip::Kind::edit, "edit", "New Collection…", 0, false}),
      std::nullopt);
}

// The chip's look by state.
struct LookCase {
  const char* name;
  bool selected;
  bool hovered;
  bool highContrast;
  bool creamText;
  double fill;
  double border;
  double width;
};

// Pressed, dashed and reduced motion stay false here, so these cases vary only selection, hover
// and contrast.
class ChipLooks : public ::testing::TestWithParam<LookCase> {};

TEST_P(ChipLooks, FillAndBorder) {
  const LookCase& c = GetParam();
  // The arguments are plain bools in the order selected, hovered, pressed, dashed, high contrast,
  // reduced motion; swapping two would still compile.
  const auto look =
      CollectionsRowRules::chipLook(c.selected, c.hovered, false, false, c.highContrast, false);
  EXPECT_EQ(look.creamText, c.creamText);
  EXPECT_DOUBLE_EQ(look.fillOpacity, c.fill);
  EXPECT_DOUBLE_EQ(look.borderOpacity, c.border);
  EXPECT_DOUBLE_EQ(look.borderWidth, c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipLooks,
    ::testing::Values(LookCase{"rest", false, false, false, false, 0.03, 0.14, 1},
                      LookCase{"restContrast", false, false, true, true, 0.03, 0.45, 1},
                      LookCase{"hovered", false, true, false, true, 0.08, 0.24, 1},
                      LookCase{"hoveredContrast", false, true, true, true, 0.08, 0.45, 1},
                      LookCase{"selected", true, false, false, true, 0.14, 0.55, 1},
                      LookCase{"selectedContrast", true, true, true, true, 0.14, 0.9, 1.5}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CollectionsRowRules, PressShrinksUnlessMotionIsReduced) {
  EXPECT_DOUBLE_EQ(
      CollectionsRowRules::chipLook(false, false, true, false, false, false).pressScale, 0.97);
  // Reduced motion keeps the scale at exactly 1, so the press causes no movement.
  EXPECT_DOUBLE_EQ(CollectionsRowRules::chipLook(false, false, true, false, false, true).pressScale,
                   1);
  EXPECT_TRUE(CollectionsRowRules::chipLook(false, false, false, true, false, false).dashed);
}

// Choices are matched by id, so a renamed "road" stays chosen. Favourites are no entry in the
// list, so that choice survives even an empty one.
TEST(CollectionsRowRules, AChoiceLetsGoOnlyOfACollectionThatIsGone) {
  const std::vector<LibraryCollection> renamed = {{"road", "ROAD TRIP", {}}};
  EXPECT_EQ(CollectionsRowRules::keptChoice(collection("road"), renamed), collection("road"));
  EXPECT_EQ(CollectionsRowRules::keptChoice(collection("gone"), renamed), std::nullopt);
  EXPECT_EQ(CollectionsRowRules::keptChoice(favorites(), {}), favorites());
  EXPECT_EQ(CollectionsRowRules::keptChoice(std::nullopt, renamed), std::nullopt);
}

TEST(CollectionsRowRules, AddedDatesSkipTheReferenceDateAndKeepTheEarliestUnderTheCurrentID) {
  LibraryFile file;
  // Only the id and the date vary; the other fields are filler the rule under test does not depend
  // on.
  const auto entry = [](std::string id, double unixSeconds) {
    return LibraryEntry{.id = GameID{std::move(id)},
                        .title = "Game",
                        .origin = Origin::added,
                        .bottle = BottleID::games(),
                        .addedAt = Date::fromUnixSeconds(unixSeconds)};
  };
  file.entries = {entry("new", 2'000), entry("unstamped", 0), entry("old", 1'000),
                  entry("other", 5'000), entry("new", 3'000)};
  // The alias moves "old" under "new", which then has 2000, 1000 and 3000; the smallest, 1000, is
  // kept. "unstamped" at 0 gets no entry at all, so a missing key means the date is unknown.
  file.aliases = {{"old", "new"}};
  const std::map<std::string, Date> dates = CollectionsRowRules::addedDates(file);
  EXPECT_EQ(dates, (std::map<std::string, Date>{{"new", Date::fromUnixSeconds(1'000)},
                                                {"other", Date::fromUnixSeconds(5'000)}}));
}

// The grid's empty texts while a collection is chosen.
struct EmptyCase {
  const char* name;
  std::optional<CollectionChoice> choice;
  std::vector<GameItem> games;
  // A main line and an optional hint; both keep their defaults when the collection has nothing to
  // say about the empty grid.
  CollectionsRowRules::EmptyTexts texts;
};

class CollectionEmptyTexts : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(CollectionEmptyTexts, Words) {
  const EmptyCase& c = GetParam();
  AllGamesState state(AllGamesState::Choices{.collection = c.choice}, fixture());
  EXPECT_EQ(CollectionsRowRules::collectionEmptyTexts(state, c.games), c.texts);
}

// The choice between the texts rests on whether any member is in the library. Road Trip with b in
// the library must be hidden by the filter, so no hint is given. With a and b both outside it, the
// collection reads as empty and the hint explains how to add games. A choice whose collection no
// longer exists gives the same empty texts as no choice.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectionEmptyTexts,
    ::testing::Values(EmptyCase{"noChoice", std::nullopt, {game("a")}, {}},
                      EmptyCase{"goneCollection", collection("gone"), {game("a")}, {}},
                      EmptyCase{"filteredOut",
                                collection("road"),
                                {game("b")},
                                {"No games in this collection match the filter.", std::nullopt}},
                      EmptyCase{"favoritesFilteredOut",
                                favorites(),
                                {game("a")},
                                {"No games in this collection match the filter.", std::nullopt}},
                      EmptyCase{"emptyCollection",
                                collection("later"),
                                {game("a")},
                                {"Nothing in “Later” yet.",
                                 "Right-click a game, then choose Add to Collection."}},
                      // A member that left the library does not count as hidden by the filter.
                      EmptyCase{"membersOutsideTheLibrary",
                                collection("road"),
                                {game("a", false), game("b", false)},
                                {"Nothing in “Road Trip” yet.",
                                 "Right-click a game, then choose Add to Collection."}},
                      EmptyCase{
                          "noFavorites",
                          favorites(),
                          {game("z")},
                          {"No favorites yet.",
                           "Right-click a game, then choose Favorite. Favorites come first on the "
                           "shelf."}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel
