/*
 * Drives the state behind the collections sheet without any window. Built without a game the sheet
 * manages collections; built with one it files that game under favourites and collections. Sheet
 * and test hold the same LibraryCollections, so a test acts through the sheet and then reads the
 * store to see what was written. Row actions exclude each other, and both Return and Escape report
 * through a bool whether the sheet itself should close. Counts cover only games in the library
 * set, though games outside it can still be filed.
 */
#include "ui/library/collections_sheet_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/library_collections.h"

namespace ombrel {
namespace {

using Default = CollectionsSheetState::DefaultButton;
using Form = CollectionsSheetState::RowForm;
using Field = CollectionsSheetState::Field;

// The title differs from the id, so a text that used the id by mistake would show up: the sheet
// must say "Game a", not "a".
GameItem game(std::string id, bool inLibrary = true) {
  GameItem item;
  item.id = std::move(id);
  item.title = "Game " + item.id;
  item.inLibrary = inLibrary;
  return item;
}

// Returned as a shared pointer so that the test keeps access to the same store the sheet changes.
std::shared_ptr<LibraryCollections> store(std::vector<LibraryCollection> collections = {},
                                          std::vector<std::string> favorites = {}) {
  auto made = std::make_shared<LibraryCollections>(std::nullopt);
  CollectionsFile file;
  file.favorites = std::move(favorites);
  file.collections = std::move(collections);
  made->commit(file);
  return made;
}

// Keeps the stored order, so the comparisons also catch a collection that moved.
std::vector<std::string> names(const LibraryCollections& collections) {
  std::vector<std::string> shown;
  for (const LibraryCollection& collection : collections.collections())
    shown.push_back(collection.name);
  return shown;
}

// Leaving out the game is what selects manage mode. The library is a and b, so any other id stays
// out of the counts.
CollectionsSheetState manage(std::shared_ptr<LibraryCollections> collections) {
  return CollectionsSheetState({.collections = std::move(collections), .library = {"a", "b"}});
}

CollectionsSheetState pick(std::shared_ptr<LibraryCollections> collections, GameItem picked) {
  return CollectionsSheetState(
      {.collections = std::move(collections), .game = std::move(picked), .library = {"a", "b"}});
}

TEST(CollectionsSheetState, ManageModeWithoutCollectionsStartsInTheNewField) {
  CollectionsSheetState sheet = manage(store());
  EXPECT_FALSE(sheet.pickMode());
  EXPECT_EQ(sheet.title(), "Your collections");
  EXPECT_EQ(sheet.detail(),
            "Make a collection, or rename and remove yours. Your games stay in your library.");
  // With nothing to list, typing a name is the one useful start; a store that has collections
  // opens with no focus, as the renaming test shows.
  EXPECT_EQ(sheet.focus(), Field::newName);
  EXPECT_FALSE(sheet.canCreate());
  EXPECT_EQ(sheet.defaultButton(), Default::done);
  // Return in the empty field does nothing, and the sheet stays.
  EXPECT_FALSE(sheet.pressReturn());
  EXPECT_TRUE(sheet.collections().collections().empty());
}

TEST(CollectionsSheetState, CreatingCleansTheNameAndASameNameJoinsTheExistingOne) {
  const auto collections = store();
  CollectionsSheetState sheet = pick(collections, game("a"));
  EXPECT_EQ(sheet.title(), "Add Game a to a collection");
  sheet.setFocus(Field::newName);
  // Outer spaces are dropped and inner runs shrink to one, so "  Road   Trip " is stored as "Road
  // Trip".
  sheet.setNewName("  Road   Trip ");
  EXPECT_EQ(sheet.defaultButton(), Default::create);
  // Return creates the collection and files the picked game in it, then empties the field but
  // keeps the focus, so another name can be typed straight away.
  EXPECT_FALSE(sheet.pressReturn());
  EXPECT_EQ(names(*collections), std::vector<std::string>{"Road Trip"});
  EXPECT_EQ(sheet.newName(), "");
  EXPECT_EQ(sheet.focus(), Field::newName);
  EXPECT_EQ(sheet.defaultButton(), Default::done);
  const std::string id = collections->collections().front().id;
  EXPECT_TRUE(sheet.contains(id));

  // Another game's pick with the same name in other letters files it there.
  CollectionsSheetState other = pick(collections, game("b"));
  other.setNewName("road trip");
  other.create();
  // Names match regardless of letter case, so "road trip" adds b to the existing collection, and
  // the spelling stored first remains.
  EXPECT_EQ(names(*collections), std::vector<std::string>{"Road Trip"});
  EXPECT_EQ(collections->collections().front().games, (std::vector<std::string>{"a", "b"}));

  // Sixty characters keep forty.
  other.setNewName(std::string(60, 'x'));
  other.create();
  EXPECT_EQ(collections->collections().back().name, std::string(40, 'x'));
}

// Walks the three ends of a rename: saved, refused, and given up. Only the first may change the
// stored names.
TEST(CollectionsSheetState, RenamingAcceptsOtherLettersRefusesATakenNameAndClosesOnBlank) {
  const auto collections = store({{"road", "Road Trip", {"a"}}, {"later", "Later", {"b", "gone"}}});
  CollectionsSheetState sheet = manage(collections);
  EXPECT_EQ(sheet.focus(), std::nullopt);

  sheet.startRename("road");
  EXPECT_EQ(sheet.draft(), "Road Trip");
  EXPECT_EQ(sheet.form("road"), Form::renaming);
  EXPECT_EQ(sheet.defaultButton(), Default::save);
  // Differs from the old name only in case, so it would clash with itself if the check did not
  // skip the collection being renamed.
  sheet.setDraft("ROAD TRIP");
  sheet.commitRename();
  EXPECT_EQ(names(*collections), (std::vector<std::string>{"ROAD TRIP", "Later"}));
  EXPECT_EQ(sheet.renaming(), std::nullopt);

  sheet.startRename("later");
  sheet.setDraft("  road   trip ");
  EXPECT_FALSE(sheet.pressReturn());
  // The message quotes the cleaned name, while the draft below keeps its spaces as typed. The
  // editor stays open so the name can be corrected.
  EXPECT_EQ(sheet.renameProblem(), "Another collection is called “road trip”.");
  EXPECT_EQ(sheet.renaming(), "later");
  EXPECT_EQ(sheet.draft(), "  road   trip ");
  // Escape closes the editor first, and leaves the sheet up.
  EXPECT_FALSE(sheet.stepBack());
  EXPECT_EQ(sheet.renaming(), std::nullopt);
  EXPECT_EQ(sheet.renameProblem(), std::nullopt);
  EXPECT_EQ(sheet.draft(), "");

  sheet.startRename("later");
  // A blank draft closes the editor and keeps "Later"; it is not treated as an error or as a
  // removal.
  sheet.setDraft("   ");
  sheet.commitRename();
  EXPECT_EQ(sheet.renaming(), std::nullopt);
  EXPECT_EQ(names(*collections), (std::vector<std::string>{"ROAD TRIP", "Later"}));
  // Counts leave out games outside the library.
  EXPECT_EQ(sheet.count(collections->collections()[1]), 1u);
}

TEST(CollectionsSheetState, TheRowActionsClearEachOtherAndEscapeStepsBack) {
  const auto collections = store({{"road", "Road Trip", {}}, {"later", "Later", {}}});
  CollectionsSheetState sheet = manage(collections);
  sheet.startRename("road");
  sheet.setDraft("Unsaved");
  // Asking to remove one row drops the other row's rename, and the draft "Unsaved" must not reach
  // the store.
  sheet.askRemove("later");
  EXPECT_EQ(sheet.renaming(), std::nullopt);
  EXPECT_EQ(sheet.form("later"), Form::removing);
  EXPECT_EQ(sheet.form("road"), Form::plain);
  EXPECT_EQ(names(*collections), (std::vector<std::string>{"Road Trip", "Later"}));

  // The same holds the other way round: starting a rename withdraws the open question.
  sheet.startRename("road");
  EXPECT_EQ(sheet.removing(), std::nullopt);
  sheet.askRemove("later");
  // The first step back closes the question and returns false; with nothing left open, the second
  // returns true and the sheet may close.
  EXPECT_FALSE(sheet.stepBack());
  EXPECT_EQ(sheet.removing(), std::nullopt);
  EXPECT_TRUE(sheet.stepBack());

  sheet.askRemove("later");
  sheet.confirmRemove("later");
  EXPECT_EQ(names(*collections), std::vector<std::string>{"Road Trip"});
  EXPECT_EQ(sheet.removing(), std::nullopt);
}

// Opening with both set on one row is possible only through the constructor, as the actions clear
// each other. The rename form then wins and its draft is filled with the current name; an unknown
// id leaves the draft empty.
TEST(CollectionsSheetState, TheDemoOpeningShowsBothWithTheEditorWinningOnOneID) {
  const auto collections = store({{"road", "Road Trip", {}}});
  CollectionsSheetState sheet(
      {.collections = collections, .library = {}, .removing = "road", .renaming = "road"});
  EXPECT_EQ(sheet.form("road"), Form::renaming);
  EXPECT_EQ(sheet.draft(), "Road Trip");
  CollectionsSheetState missing({.collections = collections, .renaming = "gone"});
  EXPECT_EQ(missing.draft(), "");
}

// When the list scrolls.
struct ScrollCase {
  const char* name;
  int collections;
  bool pickMode;
  bool scrolls;
};

class SheetScrolls : public ::testing::TestWithParam<ScrollCase> {};

// The limit applies to rows, not collections. Picking adds a Favorites row, so seven collections
// make 7 + 1 = 8 rows and scroll, while six make 7 and do not.
TEST_P(SheetScrolls, FromEightRows) {
  const ScrollCase& c = GetParam();
  std::vector<LibraryCollection> made;
  // Every id and name carries its index, so no two entries could be taken for the same collection.
  for (int index = 0; index < c.collections; ++index)
    made.push_back({"c" + std::to_string(index), "Collection " + std::to_string(index), {}});
  CollectionsSheetState sheet({.collections = store(std::move(made)),
                               .game = c.pickMode ? std::optional(game("a")) : std::nullopt});
  EXPECT_EQ(sheet.scrolls(), c.scrolls);
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetScrolls,
                         ::testing::Values(ScrollCase{"sevenManaged", 7, false, false},
                                           ScrollCase{"eightManaged", 8, false, true},
                                           ScrollCase{"sixAndFavorites", 6, true, false},
                                           ScrollCase{"sevenAndFavorites", 7, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CollectionsSheetState, PickModeTogglesFavoritesAndMembershipForGamesOutsideTheLibrary) {
  const auto collections = store({{"road", "Road Trip", {"a"}}}, {"a"});
  CollectionsSheetState sheet = pick(collections, game("outside", false));
  // One row for Favorites and one for Road Trip.
  EXPECT_EQ(sheet.rowCount(), 2u);
  // Being outside the library limits only the counting, not what the game can be filed under.
  sheet.setFavorite(true);
  sheet.setMember("road", true);
  EXPECT_TRUE(sheet.isFavorite());
  EXPECT_TRUE(sheet.contains("road"));
  // The counts leave the game out.
  EXPECT_EQ(sheet.favoritesCount(), 1u);
  EXPECT_EQ(sheet.count(collections->collections().front()), 1u);
  sheet.setMember("road", false);
  // Taking the picked game out must leave the other member a in place.
  EXPECT_EQ(collections->collections().front().games, std::vector<std::string>{"a"});
}

// An id that no game has and a pick that names no game both give an empty result, so the caller
// handles one case.
TEST(CollectionsSheetState, APickNamesItsGameOnlyWhenTheGamesHaveIt) {
  const std::vector<GameItem> games = {game("a"), game("b")};
  EXPECT_EQ(CollectionsSheetState::pickedGame(CollectionPick{"b"}, games)->id, "b");
  EXPECT_EQ(CollectionsSheetState::pickedGame(CollectionPick{"zzz"}, games), std::nullopt);
  EXPECT_EQ(CollectionsSheetState::pickedGame(CollectionPick{}, games), std::nullopt);
}

}  // namespace
}  // namespace ombrel
