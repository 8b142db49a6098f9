/*
 * Checks how a list of games becomes the sections of the library grid: which sections appear,
 * which games fall into each and in what order. Builders make GameItem values and wrappers add a
 * store, number, support or play time. Page joins an AllGamesState to its collections, and
 * sections() reads the tab, query, filter and collection from that state. The steps group(),
 * sorted(), searchSections() and rankedByScore() are also called directly. Results are mostly
 * compared as lists of ids, so membership and order are checked together.
 */
#include "ui/library/grid_sections.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/game_item.h"
#include "library/library_collections.h"

namespace ombrel {
namespace {

template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// One constrained template prints both GroupCase and OrderCase; a type without a name that can
// make a std::string keeps gtest's own printing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using Sort = AllGamesState::Sort;
using Context = GridSection::Context;

GameItem game(std::string id, std::string title = {}, bool inLibrary = true) {
  GameItem item;
  item.id = std::move(id);
  // Reads item.id rather than id, which has already been moved from. An untitled game is thus
  // sorted and searched by its id.
  item.title = title.empty() ? item.id : std::move(title);
  item.inLibrary = inLibrary;
  item.state = GameState::installed();
  return item;
}

GameItem withStore(GameItem item, Store store) {
  item.store = store;
  item.origin = Origin::catalog;
  return item;
}

// The number orders the games of a catalogue group and settles ties between equal titles. The
// direction depends on the sort: recently added puts the greater number first, name and recent the
// smaller.
GameItem numbered(GameItem item, std::int64_t number) {
  item.number = number;
  return item;
}

GameItem compat(GameItem item, std::string tag, bool blocksPlay = false) {
  item.support = GameItem::Compat{std::move(tag), "", blocksPlay};
  return item;
}

GameItem supported(GameItem item, Support level) {
  item.support = level;
  return item;
}

std::vector<std::string> ids(const std::vector<GameItem>& games) {
  std::vector<std::string> out;
  for (const GameItem& each : games) out.push_back(each.id);
  return out;
}

std::vector<std::string> sectionIDs(const std::vector<GridSection>& sections) {
  std::vector<std::string> out;
  for (const GridSection& each : sections) out.push_back(each.id);
  return out;
}

struct Page {
  explicit Page(AllGamesState::Choices choices = {}) : state(std::move(choices), collections) {}
  // Must be declared before state: members are initialized in declaration order, and the state's
  // initializer reads this pointer. Sharing it lets a test change favourites after the page is
  // made.
  std::shared_ptr<LibraryCollections> collections =
      std::make_shared<LibraryCollections>(std::nullopt);
  AllGamesState state;
};

// Which sections show.

TEST(GridSections, YourGamesIsOneSectionEvenWhenEmpty) {
  Page page;
  // The one game is outside the library, so it is left out, yet the section itself stays with no
  // games in it.
  const auto sections = GridSections::sections(page.state, {game("cat", "Cat", false)});
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].id, "your-games");
  EXPECT_FALSE(sections[0].title);
  EXPECT_FALSE(sections[0].note);
  EXPECT_TRUE(sections[0].games.empty());
  EXPECT_EQ(sections[0].context, Context::library);
}

TEST(GridSections, AnEmptyCatalogGivesNoSection) {
  Page page({.tab = AllGamesState::Tab::catalog});
  GameItem own = game("own");
  // The origin takes the game out of the catalogue. The builder leaves it at its default, and the
  // grouping test below shows that such games do count as catalogue games.
  own.origin = Origin::added;
  EXPECT_TRUE(GridSections::sections(page.state, {own}).empty());
}

TEST(GridSections, AQueryOfSpacesIsNoSearch) {
  Page page({.query = "   \n"});
  const auto sections = GridSections::sections(page.state, {game("moon")});
  // The section id tells which path was taken: a real search would give "search-yours".
  EXPECT_EQ(sectionIDs(sections), std::vector<std::string>{"your-games"});
}

TEST(GridSections, TheFilterNarrowsYourGamesButNotASearch) {
  const GameItem gog = withStore(game("moon", "Moon Fall"), Store::gog);
  const GameItem steam = withStore(game("sun", "Sun Rise"), Store::steam);
  Page filtered({.filter = AllGamesState::Filter::steam});
  EXPECT_EQ(ids(GridSections::sections(filtered.state, {gog, steam})[0].games),
            std::vector<std::string>{"sun"});

  // The Steam filter is still set, yet the GOG game is found, because a search looks past the
  // filter. Designated initializers must follow the order in which Choices declares its fields.
  Page searching({.query = "moon", .filter = AllGamesState::Filter::steam});
  const auto sections = GridSections::sections(searching.state, {gog, steam});
  ASSERT_EQ(sectionIDs(sections), std::vector<std::string>{"search-yours"});
  EXPECT_EQ(ids(sections[0].games), std::vector<std::string>{"moon"});
}

TEST(GridSections, ACollectionNarrowsUnlessItIsGone) {
  Page page;
  const std::vector<GameItem> games{game("a"), game("b")};
  // The collections know no such id, so the choice is ignored and both games stay. An existing
  // choice that holds nothing, like the favourites below, gives an empty section instead.
  page.state.setCollection(CollectionChoice{CollectionChoice::Collection{"gone"}});
  EXPECT_EQ(ids(GridSections::sections(page.state, games)[0].games),
            (std::vector<std::string>{"a", "b"}));

  page.state.setCollection(CollectionChoice{CollectionChoice::Favorites{}});
  const auto favourites = GridSections::sections(page.state, games);
  ASSERT_EQ(favourites.size(), 1u);
  EXPECT_TRUE(favourites[0].games.empty());

  // Changes the collections object that the state already holds, so the next sections() call sees
  // the favourite without the choice being set again.
  page.collections->setFavorite("b", true);
  EXPECT_EQ(ids(GridSections::sections(page.state, games)[0].games), std::vector<std::string>{"b"});
}

// The catalogue tab.

TEST(GridSections, TheCatalogGroupsByNumberUnderHeadings) {
  Page page({.tab = AllGamesState::Tab::catalog});
  GameItem added = game("added");
  added.origin = Origin::added;
  const std::vector<GameItem> games{
      numbered(supported(game("late", "Late", false), Support::tuned), 9),
      numbered(supported(game("early", "Early", false), Support::tuned), 2),
      numbered(compat(game("dx", "Dx", false), "DirectX 12 · experimental"), 5),
      numbered(compat(game("runs", "Runs", false), "Should run"), 4),
      // A catalogue game in the library keeps its group.
      numbered(supported(game("owned", "Owned", true), Support::supported), 7),
      added,
  };
  const auto sections = GridSections::sections(page.state, games);
  // No game here is being tuned, so that group gets no section: empty groups are left out. The
  // added game is missing as well, since it does not come from the catalogue.
  ASSERT_EQ(sectionIDs(sections), (std::vector<std::string>{"catalog-tuned", "catalog-supported",
                                                            "catalog-preview", "catalog-notYet"}));
  EXPECT_EQ(ids(sections[0].games), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(sections[0].title, "Tuned");
  EXPECT_FALSE(sections[0].note);
  EXPECT_EQ(ids(sections[1].games), std::vector<std::string>{"owned"});
  EXPECT_EQ(ids(sections[2].games), std::vector<std::string>{"runs"});
  // This tag does not block play, but the pair "DirectX 12 · experimental" is enough to put the
  // game under "Not yet".
  EXPECT_EQ(ids(sections[3].games), std::vector<std::string>{"dx"});
  EXPECT_EQ(sections[3].title, "Not yet");
  ASSERT_TRUE(sections[3].note);
  EXPECT_NE(sections[3].note->find(Brand::name), std::string::npos);
  for (const auto& section : sections) EXPECT_EQ(section.context, Context::catalog);
}

struct GroupCase {
  const char* name;
  GameItem::Support support;
  CatalogGroup group;
};

class CatalogGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(CatalogGroups, FollowTheSupport) {
  EXPECT_EQ(GridSections::group(GetParam().support), GetParam().group);
}

// Blocking play decides first, whatever the tag says. Otherwise the tag is read by its parts:
// "DirectX 12 · experimental" counts only as exactly these two in this order, so the reversed pair
// and the one with "32-bit" added fall to preview. A part such as "Not yet" counts in second place
// too, and "won’t run" matches with a small w.
INSTANTIATE_TEST_SUITE_P(
    Supports, CatalogGroups,
    ::testing::Values(
        GroupCase{"tuned", Support::tuned, CatalogGroup::tuned},
        GroupCase{"tuning", Support::tuning, CatalogGroup::tuning},
        GroupCase{"preview", Support::preview, CatalogGroup::preview},
        GroupCase{"blocksPlay", GameItem::Compat{"Should run", "", true}, CatalogGroup::notYet},
        GroupCase{"dx12Pair", GameItem::Compat{"DirectX 12 · experimental", "", false},
                  CatalogGroup::notYet},
        GroupCase{"dx12Reversed", GameItem::Compat{"experimental · DirectX 12", "", false},
                  CatalogGroup::preview},
        GroupCase{"dx12WithMore", GameItem::Compat{"DirectX 12 · experimental · 32-bit", "", false},
                  CatalogGroup::preview},
        GroupCase{"wontRunCurly", GameItem::Compat{"won’t run · anti-cheat", "", false},
                  CatalogGroup::notYet},
        GroupCase{"notYetWord", GameItem::Compat{"Needs DXR · Not yet", "", false},
                  CatalogGroup::notYet},
        GroupCase{"plainCompat", GameItem::Compat{"Should run", "", false}, CatalogGroup::preview}),
    [](const auto& test) { return std::string(test.param.name); });

// Orders.

struct OrderCase {
  const char* name;
  Sort sort;
  std::vector<GameItem> games;
  // Dates by game id. A game with no entry is undated and goes last under recently added.
  GridSections::AddedAt addedAt;
  std::vector<std::string> order;
};

GameItem playedAt(GameItem item, double seconds) {
  item.lastPlayed = Date{seconds};
  return item;
}

GameItem inState(GameItem item, GameState state) {
  item.state = std::move(state);
  return item;
}

GameItem playedFor(GameItem item, double seconds) {
  item.playtime = seconds;
  return item;
}

class Orders : public ::testing::TestWithParam<OrderCase> {};

// The second pass feeds the games in backwards. A comparison that left a tie open could pass the
// first check by luck of input order, but not both.
TEST_P(Orders, PutTheGamesInTheSortsOrder) {
  const auto& c = GetParam();
  EXPECT_EQ(ids(GridSections::sorted(c.games, c.sort, c.addedAt)), c.order);
  // The same order whatever order they came in.
  std::vector<GameItem> reversed(c.games.rbegin(), c.games.rend());
  EXPECT_EQ(ids(GridSections::sorted(reversed, c.sort, c.addedAt)), c.order);
}

// Starting and playing both count as running and go first by title, then come played games from
// 900 down to 100, then the never played. Under recently added, "two" and "one" share date 50, so
// number 2 goes before 1, and "undated" stays last despite its 5. By name, "quest 2" goes before
// "Quest 10" because 2 is less than 10; comparing characters would turn them round.
INSTANTIATE_TEST_SUITE_P(
    Sorts, Orders,
    ::testing::Values(
        OrderCase{"recentPutsRunningGamesFirstByTitle",
                  Sort::recent,
                  {playedAt(game("old", "Old"), 100), playedAt(game("new", "New"), 900),
                   inState(game("zed", "Zed"), GameState::playing(Date{1})),
                   inState(game("abe", "Abe"), GameState::starting({})), game("never", "Never")},
                  {},
                  {"abe", "zed", "new", "old", "never"}},
        OrderCase{
            "recentNeverPlayedByTitleThenNumber",
            Sort::recent,
            {numbered(game("b2", "Same"), 2), numbered(game("b1", "Same"), 1), game("a", "Alpha")},
            {},
            {"a", "b1", "b2"}},
        OrderCase{"mostPlayed",
                  Sort::mostPlayed,
                  {playedFor(game("short", "Short"), 10), playedFor(game("long", "Long"), 99),
                   playedFor(game("a", "A tie"), 10)},
                  {},
                  {"long", "a", "short"}},
        OrderCase{"recentlyAddedTiesGoToTheGreaterNumber",
                  Sort::recentlyAdded,
                  {numbered(game("one", "Aaa"), 1), numbered(game("two", "Zzz"), 2),
                   numbered(game("newest", "Mmm"), 0), numbered(game("undated", "Bbb"), 5)},
                  {{"one", Date{50}}, {"two", Date{50}}, {"newest", Date{70}}},
                  {"newest", "two", "one", "undated"}},
        OrderCase{"nameComparesDigitsByValueAndIgnoresCase",
                  Sort::name,
                  {game("ten", "Quest 10"), game("two", "quest 2"), game("alpha", "Alpha")},
                  {},
                  {"alpha", "two", "ten"}},
        OrderCase{"nameSameTitleBySmallerNumber",
                  Sort::name,
                  {numbered(game("b", "Doom"), 8), numbered(game("a", "Doom"), 3)},
                  {},
                  {"a", "b"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Search.

TEST(GridSections, ASearchPutsBetterMatchesFirstAndKeepsTheSortWithinAScore) {
  // "moon" is the whole name of one (4) and begins a word of the others (2).
  const std::vector<GameItem> games{
      playedAt(game("b", "Blue Moon"), 10),
      playedAt(game("c", "Cold Moon"), 20),
      playedAt(game("m", "Moon"), 1),
      game("far", "Far Away"),
  };
  const auto sections = GridSections::searchSections(games, "moon", Sort::recent, {});
  ASSERT_EQ(sectionIDs(sections), std::vector<std::string>{"search-yours"});
  // Score goes before recency: "Moon" leads although it was played longest ago. The other two tie,
  // so the recent sort decides and 20 goes before 10.
  EXPECT_EQ(ids(sections[0].games), (std::vector<std::string>{"m", "c", "b"}));
  EXPECT_FALSE(sections[0].title);
  EXPECT_EQ(sections[0].context, Context::library);
}

TEST(GridSections, ASearchShowsCatalogMatchesByTitleAfterTheLibrarys) {
  GameItem stray = game("stray", "Moon Stray", false);
  // Neither in the library nor from the catalogue, so it matches the words and still appears in no
  // section.
  stray.origin = Origin::steam;
  const std::vector<GameItem> games{
      playedAt(game("mine", "Moon Base"), 5),
      numbered(game("z", "Moon Zed", false), 1),
      numbered(game("a", "Moon Ace", false), 2),
      stray,
  };
  const auto sections = GridSections::searchSections(games, "moon", Sort::recent, {});
  ASSERT_EQ(sectionIDs(sections), (std::vector<std::string>{"search-yours", "search-catalog"}));
  EXPECT_EQ(ids(sections[0].games), std::vector<std::string>{"mine"});
  // Catalogue matches go by title whatever sort is asked for: "Moon Ace" comes before "Moon Zed"
  // although its number is 2 against 1.
  EXPECT_EQ(ids(sections[1].games), (std::vector<std::string>{"a", "z"}));
  EXPECT_EQ(sections[1].title, "In the catalog");
  EXPECT_EQ(sections[1].context, Context::search);
}

TEST(GridSections, ASearchWithoutMatchesHasNoSections) {
  EXPECT_TRUE(GridSections::searchSections({game("a", "Alpha")}, "zzz", Sort::name, {}).empty());
}

TEST(GridSections, RankingKeepsTiesAndCountsMissingScoresAsZero) {
  // "a" and "c" both score 2 and keep their input order. "x" has no score, counts as 0 and drops
  // from first place to last.
  const auto ranked = GridSections::rankedByScore({game("x"), game("a"), game("b"), game("c")},
                                                  {{"a", 2}, {"b", 4}, {"c", 2}});
  EXPECT_EQ(ids(ranked), (std::vector<std::string>{"b", "a", "c", "x"}));
}

}  // namespace
}  // namespace ombrel
