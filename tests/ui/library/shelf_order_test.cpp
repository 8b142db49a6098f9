/*
 * Checks how ShelfOrder turns a list of games and a set of favourite ids into the library row, the
 * catalog picks after it, and the texts beside them. Small builders make library and catalog
 * games, and the tests compare ids, counts and texts with values worked out by hand. The expected
 * sizes follow two limits: at most twenty library games are shown, and picks appear only while
 * fewer than six are, filling the shelf up to six places.
 */
#include "ui/library/shelf_order.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/brand.h"

namespace ombrel {
namespace {

// Without a lastPlayed the field stays unset, which the order treats as never played, behind every
// dated game of the same rank.
GameItem libraryGame(const std::string& id, std::int64_t number, GameState state = {},
                     std::optional<double> lastPlayed = std::nullopt) {
  GameItem game;
  game.id = id;
  game.title = "Game " + id;
  game.number = number;
  game.origin = Origin::steam;
  game.state = std::move(state);
  game.inLibrary = true;
  if (lastPlayed) game.lastPlayed = Date{*lastPlayed};
  return game;
}

// inLibrary is left at its default, so the game can only reach the shelf as a pick. Support
// decides whether it may and which heading the picks get.
GameItem catalogGame(const std::string& id, std::int64_t number,
                     GameItem::Support support = Support::tuned) {
  GameItem game;
  game.id = id;
  game.title = "Catalog " + id;
  game.number = number;
  game.origin = Origin::catalog;
  game.support = std::move(support);
  return game;
}

// Ids and numbers rise together and no game has a play date, so the shelf keeps the list order: g0
// has number 100, g1 has 101.
std::vector<GameItem> library(int count, std::int64_t firstNumber = 100) {
  std::vector<GameItem> games;
  for (int index = 0; index < count; ++index)
    games.push_back(
        libraryGame("g" + std::to_string(index), firstNumber + index, GameState::installed()));
  return games;
}

std::vector<GameItem> catalog(int count) {
  std::vector<GameItem> games;
  // Numbered downwards, so that the order by number differs from the list order.
  for (int index = 0; index < count; ++index)
    games.push_back(catalogGame("c" + std::to_string(index), 50 - index));
  return games;
}

std::vector<std::string> idsOf(const std::vector<GameItem>& games) {
  std::vector<std::string> ids;
  for (const GameItem& game : games) ids.push_back(game.id);
  return ids;
}

// Built from the brand constant, so a change of product name does not break the expected headings.
const std::string tested = std::string("Tested on ") + Brand::name;

// Sizes of library and catalog, and what the order makes of them.
struct SizeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  int libraryGames;
  int catalogGames;
  std::size_t shown;
  std::size_t more;
  std::size_t picks;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> picksLabel;
};

class ShelfOrderSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ShelfOrderSizes, CountsPicksAndTexts) {
  const SizeCase& c = GetParam();
  std::vector<GameItem> games = library(c.libraryGames);
  // The catalog games go behind the library ones in a single list, so ShelfOrder has to tell them
  // apart by their fields.
  for (GameItem& game : catalog(c.catalogGames)) games.push_back(game);

  const ShelfOrder order(games, {});
  EXPECT_EQ(order.library.size(), c.shown);
  EXPECT_EQ(order.total, static_cast<std::size_t>(c.libraryGames));
  EXPECT_EQ(order.more, c.more);
  EXPECT_EQ(order.picks.size(), c.picks);
  EXPECT_EQ(order.favoriteCount, 0u);
  EXPECT_EQ(order.title(), c.title);
  EXPECT_EQ(order.detail(), c.detail);
  EXPECT_EQ(order.picksLabel(), c.picksLabel);
  // The ids cover both rows, library games and picks.
  EXPECT_EQ(order.ids().size(), c.shown + c.picks);
}

// With one library game and nine in the catalog, five picks fill the places up to six; with five
// and three, one pick is enough. Twenty-one games show twenty and leave one in more. With an empty
// library the picks' heading becomes the title, so there is no separate label.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShelfOrderSizes,
    ::testing::Values(
        SizeCase{"emptyWithCatalog", 0, 9, 0, 0, 6, tested, std::nullopt, std::nullopt},
        SizeCase{"emptyWithoutCatalog", 0, 0, 0, 0, 0, "Your Games", std::nullopt, std::nullopt},
        SizeCase{"oneGame", 1, 9, 1, 0, 5, "Your Games", "1 game", tested},
        SizeCase{"fiveGames", 5, 3, 5, 0, 1, "Your Games", "5 games", tested},
        SizeCase{"fiveGamesNoCatalog", 5, 0, 5, 0, 0, "Your Games", "5 games", std::nullopt},
        SizeCase{"sixGames", 6, 3, 6, 0, 0, "Your Games", "6 games", std::nullopt},
        SizeCase{"twentyGames", 20, 0, 20, 0, 0, "Your Games", "20 games", std::nullopt},
        SizeCase{"twentyOneGames", 21, 0, 20, 1, 0, "Your Games", "21 games", std::nullopt}),
    [](const auto& named) { return std::string(named.param.name); });

// Rank beats date: "crossover" was played last, at 900, yet comes at the end, and "playing" leads
// without any date. Installed, not installed, missing, needing attention and store not set up
// share one rank, so date decides there, and at the equal date 300 number 6 precedes 7.
TEST(ShelfOrder, SortsByStateRankThenLastPlayThenNumber) {
  const std::vector<GameItem> games = {
      libraryGame("crossover", 1, GameState::inCrossOver(), 900),
      libraryGame("neverPlayed", 2, GameState::installed()),
      libraryGame("playedEarly", 9, GameState::installed(), 100),
      libraryGame("playedLate", 8, GameState::notInstalled(), 500),
      libraryGame("sameDateHigh", 7, GameState::missing(), 300),
      libraryGame("sameDateLow", 6, GameState::needsAttention("x"), 300),
      libraryGame("downloading", 5, GameState::downloading(0.5)),
      libraryGame("importing", 4, GameState::importing(std::nullopt), 50),
      libraryGame("playing", 3, GameState::playing(Date{1})),
      libraryGame("neverPlayedLow", 1, GameState::storeNotSetUp(Store::steam)),
  };
  EXPECT_EQ(idsOf(ShelfOrder::ordered(games, {})),
            (std::vector<std::string>{"playing", "importing", "downloading", "playedLate",
                                      "sameDateLow", "sameDateHigh", "playedEarly",
                                      "neverPlayedLow", "neverPlayed", "crossover"}));
}

// Favourites are ordered by last play among themselves: b at 300 precedes d at 100. "outside"
// still appears, but as an ordinary pick, since four library games leave two places free.
TEST(ShelfOrder, FavouritesComeFirstKeepingTheirOrder) {
  const std::vector<GameItem> games = {
      libraryGame("a", 1, GameState::installed(), 400),
      libraryGame("b", 2, GameState::installed(), 300),
      libraryGame("c", 3, GameState::installed(), 200),
      libraryGame("d", 4, GameState::installed(), 100),
      catalogGame("outside", 5),
  };
  // A favourite that is not in the library plays no part.
  const ShelfOrder order(games, {"d", "b", "outside"});
  EXPECT_EQ(order.ids(), (std::vector<std::string>{"b", "d", "a", "c", "outside"}));
  EXPECT_EQ(order.favoriteCount, 2u);
  EXPECT_EQ(idsOf(order.favorites()), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(idsOf(order.others()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(idsOf(order.picks), (std::vector<std::string>{"outside"}));
}

// The favourites are g5 to g29, twenty-five games for twenty places. favoriteCount therefore
// counts those shown, not those marked, while more and total cover the whole library: 30 - 20 =
// 10.
TEST(ShelfOrder, TwentyFiveFavouritesOfThirtyFillTheShelf) {
  const std::vector<GameItem> games = library(30);
  std::set<std::string> favorites;
  for (int index = 5; index < 30; ++index) favorites.insert("g" + std::to_string(index));
  const ShelfOrder order(games, favorites);
  EXPECT_EQ(order.library.size(), 20u);
  EXPECT_EQ(order.favoriteCount, 20u);
  EXPECT_TRUE(order.others().empty());
  EXPECT_EQ(order.more, 10u);
  EXPECT_EQ(order.total, 30u);
  EXPECT_EQ(order.library.front().id, "g5");
}

TEST(ShelfOrder, PicksAreUnblockedCatalogGamesOutsideTheLibraryByNumber) {
  GameItem owned = catalogGame("owned", 1);
  // The inLibrary flag outweighs the catalog origin, so this game goes to the library row.
  owned.inLibrary = true;
  GameItem added = catalogGame("added", 2);
  // Neither in the library nor of catalog origin, so it appears in neither row.
  added.origin = Origin::added;
  const std::vector<GameItem> games = {
      owned,
      added,
      catalogGame("blocked", 3, GameItem::Compat{"x", "Will not start", true}),
      catalogGame("labelled", 40, GameItem::Compat{"y", "Runs", false}),
      catalogGame("early", 10, Support::supported),
      catalogGame("late", 30, Support::preview),
  };
  const ShelfOrder order(games, {});
  EXPECT_EQ(idsOf(order.library), (std::vector<std::string>{"owned"}));
  // Numbers 10, 30 and 40 set the order, though "labelled" stands first in the list. The true flag
  // in its Compat keeps "blocked" out; a label alone does not.
  EXPECT_EQ(idsOf(order.picks), (std::vector<std::string>{"early", "late", "labelled"}));
}

TEST(ShelfOrder, CountsInstalledGamesOfTheWholeLibrary) {
  std::vector<GameItem> games = library(25);
  games[24].state = GameState::notInstalled();
  games[23].state = GameState::inCrossOver();
  games[22].state = GameState::downloading(0.2);
  games[21].state = GameState::storeNotSetUp(Store::epic);
  games[20].state = GameState::missing();
  // Waiting for the store and needing attention still count as installed, so only the five states
  // set above are subtracted: 25 - 5 = 20. The count also covers games beyond the twenty shown.
  games[0].state = GameState::waitingForStore(Store::steam);
  games[1].state = GameState::needsAttention("issue");
  const ShelfOrder order(games, {});
  EXPECT_EQ(order.installed, 20u);
  EXPECT_EQ(order.detail(), "25 games, 20 installed");
}

struct SummaryCase {
  std::size_t total;
  std::size_t installed;
  std::optional<std::string> text;
};

// The installed part appears only when the count lies strictly between zero and the total. An
// empty library gives no text at all, not "0 games".
TEST(ShelfOrder, SummaryLeavesOutAnInstalledCountOfNoneOrAll) {
  const std::vector<SummaryCase> cases = {
      {0, 0, std::nullopt},
      {1, 1, "1 game"},
      {1, 0, "1 game"},
      {3, 3, "3 games"},
      {3, 0, "3 games"},
      {3, 1, "3 games, 1 installed"},
      {3, 2, "3 games, 2 installed"},
  };
  for (const SummaryCase& c : cases)
    EXPECT_EQ(ShelfOrder::summary(c.total, c.installed), c.text)
        << c.total << " games, " << c.installed << " installed";
}

// Tuned and supported count as tested; a single preview, tuning or Compat pick switches the whole
// heading to the catalog wording.
TEST(ShelfOrder, PicksTitleNamesTheProductOnlyWhenEveryPickIsTested) {
  struct Case {
    std::vector<GameItem::Support> supports;
    std::string title;
  };
  const std::vector<Case> cases = {
      {{Support::tuned, Support::supported}, tested},
      {{Support::tuned, Support::preview}, "From the catalog"},
      {{Support::supported, Support::tuning}, "From the catalog"},
      {{GameItem::Compat{"x", "Runs", false}}, "From the catalog"},
  };
  for (const Case& c : cases) {
    std::vector<GameItem> picks;
    for (const GameItem::Support& support : c.supports)
      picks.push_back(catalogGame("p", 1, support));
    EXPECT_EQ(ShelfOrder::picksTitle(picks), c.title);
  }
}

// The title of an empty library follows the same rule, and the label stays empty so the heading is
// not shown twice.
TEST(ShelfOrder, MixedPicksNameTheCatalogInTheHeadingOfAnEmptyLibrary) {
  const std::vector<GameItem> games = {catalogGame("a", 1, Support::tuned),
                                       catalogGame("b", 2, Support::preview)};
  const ShelfOrder order(games, {});
  EXPECT_EQ(order.title(), "From the catalog");
  EXPECT_FALSE(order.picksLabel().has_value());
}

}  // namespace
}  // namespace ombrel
