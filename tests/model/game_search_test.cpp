/*
 * Checks how typed search text finds games. SearchFold folds names and queries to one plain form,
 * cuts them into words and gives a score from 4 for the whole title down to 0 for no match;
 * SearchQuery holds the folded text and its tokens. Folded names stay in a cache that outlives a
 * single test, so the cache test can't assume that it starts empty.
 */
#include "model/view/game_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel {
namespace {

struct ScoreCase {
  const char* name;
  std::string title;
  std::vector<std::string> terms;
  std::optional<Store> store;
  std::string query;
  int expected;
};

class GameSearchScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(GameSearchScore, FirstRuleThatAppliesDecides) {
  const ScoreCase& c = GetParam();
  EXPECT_EQ(SearchFold::score(c.title, c.terms, c.store, c.query), c.expected);
}

// Holds the typographic apostrophe. Folding drops both kinds, so a query with either one or with
// none comes out as “baldurs”.
const std::string baldur = "Baldur’s Gate 3";

// “gat 3” gives 2, as its tokens begin the words gate and 3, and so does “witch hunt”, with one
// token from the title and one from a term. “ldu” lies inside baldurs and gives 1, but “ld” has
// under three letters and gives 0; “st” is too short for the store's name in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameSearchScore,
    ::testing::Values(
        ScoreCase{"WholeTitleLowerCaseWithoutApostrophe", baldur, {}, {}, "baldurs gate 3", 4},
        ScoreCase{"TypedApostropheFoldsTheSame", baldur, {}, {}, "Baldur's Gate 3", 4},
        ScoreCase{"TypographicApostropheFoldsTheSame", baldur, {}, {}, "baldur’s gate 3", 4},
        ScoreCase{"FirstWordAlone", baldur, {}, {}, "baldurs", 3},
        ScoreCase{"TokensBeginningLaterWords", baldur, {}, {}, "gat 3", 2},
        ScoreCase{"ThreeLettersInsideAWord", baldur, {}, {}, "ldu", 1},
        ScoreCase{"TwoLettersInsideAWordAreTooShort", baldur, {}, {}, "ld", 0},
        ScoreCase{"OnlySpacesHasNoTokens", baldur, {}, {}, "   ", 0},
        ScoreCase{"SearchTermWordsButNotTitle", "The Witcher 3", {"Wild Hunt"}, {}, "wil hun", 2},
        ScoreCase{"TokensSpreadOverTwoNames", "The Witcher 3", {"Wild Hunt"}, {}, "witch hunt", 2},
        ScoreCase{"DiacriticsFolded", "Pokémon Arena", {}, {}, "POKEMON ARENA", 4},
        ScoreCase{"FullWidthLettersFolded", "Portal", {}, {}, "ＰＯＲＴＡＬ", 4},
        ScoreCase{"HyphenAndColonSeparateWords", "Half-Life: Alyx", {}, {}, "lif aly", 2},
        ScoreCase{"StoreNameFindsItsGames", "Portal", {}, Store::steam, "steam", 1},
        ScoreCase{"ShortStoreTokenNeverMatches", "Portal", {}, Store::steam, "st", 0},
        ScoreCase{"NoStoreNoStoreRule", "Portal", {}, {}, "steam", 0},
        ScoreCase{"NoMatchAtAll", "Portal", {}, {}, "doom", 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(GameSearchWords, LettersAndNumbersOnly) {
  // words takes the apostrophe as a break, which leaves a lone s, while folding drops it first, as
  // in baldurs.
  EXPECT_EQ(SearchFold::words("half-life 2: episode.one's"),
            (std::vector<std::string>{"half", "life", "2", "episode", "one", "s"}));
  EXPECT_EQ(SearchFold::words("doom64 ²"), (std::vector<std::string>{"doom64", "²"}));
  EXPECT_TRUE(SearchFold::words(" - : ").empty());
}

TEST(GameSearchQuery, FoldedTrimmedAndSplit) {
  const SearchQuery query("  Baldur’s  GATE\n");
  // Only the ends are trimmed: the two inner spaces stay in folded, while the tokens lose them.
  EXPECT_EQ(query.folded, "baldurs  gate");
  EXPECT_EQ(query.tokens, (std::vector<std::string>{"baldurs", "gate"}));
}

TEST(GameSearchCache, EmptiedWholeWhenItWouldOutgrowItsLimit) {
  // Fill the cache up to its limit with names of this test's own. What an earlier run left
  // (its "One More Name" among it) goes first: filled, then emptied by one more filler.
  std::size_t n = 0;
  // n goes up each time, as a name already stored would not add to the count and the loop would
  // not end.
  const auto fill = [&] {
    while (SearchFold::cachedNames() < 4096)
      SearchFold::name("cache filler " + std::to_string(n++));
  };
  fill();
  SearchFold::name("cache filler " + std::to_string(n++));
  ASSERT_EQ(SearchFold::cachedNames(), 1u);
  // The one name left after the emptying. n was already raised past it, hence n - 1.
  const std::string kept = "cache filler " + std::to_string(n - 1);
  fill();
  ASSERT_EQ(SearchFold::cachedNames(), 4096u);
  // A name already there is found without a store.
  SearchFold::name(kept);
  EXPECT_EQ(SearchFold::cachedNames(), 4096u);
  // The next new name empties the cache before it is stored.
  const SearchFold::Name name = SearchFold::name("One More Name");
  EXPECT_EQ(SearchFold::cachedNames(), 1u);
  EXPECT_EQ(name.folded, "one more name");
  EXPECT_EQ(name.words, (std::vector<std::string>{"one", "more", "name"}));
}

}  // namespace
}  // namespace ombrel
