/*
 * Pins how the palette turns a typed query and the view state into rows: the score of a row, the
 * ranked cut within a section, the order of sections, row ids and the random game pick. The
 * scoring and ranking tests hand-build their items, while the section tests fill a ViewState with
 * fixture games and inspect what Palette::sections() returns. Scores run from 0 to 4, and the
 * section tests lean on that scale because a section's place follows its best score. The surprise
 * tests pass in fixed draws instead of a random source, so their picks are repeatable.
 */
#include "model/palette.h"

#include <gtest/gtest.h>

#include "model/palette_settings.h"
#include "model/view/game_search.h"
#include "palette_fixtures.h"

namespace ombrel::testing {
namespace {

using Kind = PaletteSection::Kind;

// One row that can reach several scores: "settings" opens the title and is also a whole keyword,
// while "shaders" is a later title word and a keyword, so its prefixes and inner letters score
// lower.
PaletteItem shadersRow() {
  PaletteItem item{PaletteAction::settingsPane(SettingsPane::shaders), "Settings › Shaders"};
  item.keywords = {"settings", "preferences", "options", "shaders", "cache"};
  return item;
}

// Every item built here carries the same home action and so the same id. Tests that use it have to
// tell rows apart by title.
PaletteItem titled(std::string title, std::vector<std::string> keywords = {}) {
  PaletteItem item{PaletteAction::of(PaletteAction::Kind::home), std::move(title)};
  item.keywords = std::move(keywords);
  return item;
}

struct ScoreCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // letters, digits and underscores, as gtest requires.
  const char* name;
  PaletteItem item;
  std::string query;
  int expected;
};

class ItemScores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ItemScores, FollowTheFirstRuleThatApplies) {
  EXPECT_EQ(Palette::score(GetParam().item, GetParam().query), GetParam().expected);
}

// The cases fix the scale: an equal title gives 4, a title that starts with the query or an equal
// keyword 3, words that start with the query's tokens 2, three letters inside a word 1, and the
// rest 0. For "graph set", "graph" starts the keyword "graphics" and "set" starts "Settings",
// which gives 2. In "set zzz" the second token starts nothing, and that alone brings the score to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemScores,
    ::testing::Values(
        ScoreCase{"TwoLettersInsideAWordAreNoMatch", shadersRow(), "ha", 0},
        ScoreCase{"StartOfAKeywordWord", shadersRow(), "sha", 2},
        ScoreCase{"ThreeLettersInsideAKeyword", shadersRow(), "ade", 1},
        ScoreCase{"TitleStartsWithTheQuery", shadersRow(), "settings", 3},
        ScoreCase{"ApostrophesOfBothKindsFoldAway", titled("What’s New"), "what's new", 4},
        ScoreCase{"EllipsisDoesNotStopAnExactMatch", titled("Add a Game…"), "add a game", 4},
        ScoreCase{"CaseAndSurroundingSpaceIgnored", titled("Home"), "  HOME \n", 4},
        ScoreCase{"KeywordEqualsTheQuery", titled("Keep awake", {"caffeine"}), "Caffeine", 3},
        ScoreCase{"EveryTokenStartsSomeWord", titled("Game Settings…", {"graphics"}), "graph set",
                  2},
        ScoreCase{"OneTokenStartingNothingFails", titled("Game Settings…"), "set zzz", 0},
        ScoreCase{"DiacriticsFoldAway", titled("Pokémon Arena"), "pokemon arena", 4},
        ScoreCase{"DetailIsNotMatched", titled("Home"), "library", 0},
        ScoreCase{"OnlySpaces", titled("Home"), "   ", 0},
        ScoreCase{"WideCharactersFold", titled("Home"), "ＨＯＭＥ", 4}),
    [](const auto& test) { return std::string(test.param.name); });

// Ten items go in. "game" equals the query and scores 4, the eight rows start with it and score 3,
// and "Nothing here" scores 0. With room for six, the exact title leads, rows 0 to 4 follow in
// list order, and rows 5 to 7 are cut.
TEST(PaletteRank, KeepsSixBestInListOrderAmongEquals) {
  std::vector<PaletteItem> items;
  for (int i = 0; i < 8; ++i) items.push_back(titled("Game row " + std::to_string(i)));
  items.push_back(titled("game"));
  items.push_back(titled("Nothing here"));
  const Palette::Ranked ranked = Palette::rank(items, "game", Kind::game, "Q");
  EXPECT_EQ(ranked.best, 4);
  EXPECT_EQ(ranked.section.name, std::optional<std::string>("Q"));
  EXPECT_EQ(titlesOf(ranked.section.items),
            (std::vector<std::string>{"game", "Game row 0", "Game row 1", "Game row 2",
                                      "Game row 3", "Game row 4"}));
}

// An unmatched query still returns a section, just an empty one, so a caller can tell from the
// items or from best being 0 that there is nothing to show.
TEST(PaletteRank, NoMatchGivesAnEmptySectionWithBestZero) {
  const Palette::Ranked ranked = Palette::rank({titled("Home")}, "zzz", Kind::actions, {});
  EXPECT_TRUE(ranked.section.items.empty());
  EXPECT_EQ(ranked.best, 0);
}

// gtest builds a new fixture object for each test, so games, selection and context flags set in
// one test don't reach the next.
class PaletteSections : public ::testing::Test {
 protected:
  ViewState state;
  Palette::Context context;
};

// The one game lies outside the library, so it gives no recent section. Only the first and last
// action titles are pinned, which leaves the middle of the list free to change.
TEST_F(PaletteSections, EmptyQueryWithoutLibraryGamesGivesOnlyActions) {
  state.games = {paletteGame("c1", "Catalog Only", false)};
  const auto sections = Palette::sections("", state, context);
  EXPECT_EQ(kindsOf(sections), std::vector<Kind>{Kind::actions});
  for (const PaletteItem& item : sections[0].items) EXPECT_TRUE(item.listed) << item.title;
  EXPECT_EQ(sections[0].items.front().title, "Add a Game…");
  EXPECT_EQ(sections[0].items.back().title, "Export Diagnostics…");
}

// The games go in shuffled so that input order can't pass the test. "Running Late" was last played
// at 1, long before "Fresh Air" at 900, yet leads because it is running. "Game 2" comes before
// "Game 10", which the limit of five then cuts, and "Elsewhere" is left out as it isn't in the
// library.
TEST_F(PaletteSections, RecentlyPlayedPutsRunningGamesFirstThenLatestThenTitles) {
  GameItem old = paletteGame("old", "Old Times");
  old.lastPlayed = Date{100};
  GameItem fresh = paletteGame("fresh", "Fresh Air");
  fresh.lastPlayed = Date{900};
  GameItem running = paletteGame("run", "Running Late");
  running.state = GameState::playing(Date{1});
  running.lastPlayed = Date{1};
  GameItem starting = paletteGame("start", "Starting Line");
  starting.state = GameState::starting({});
  state.games = {
      old,      paletteGame("g10", "Game 10"),       fresh, running, paletteGame("g2", "Game 2"),
      starting, paletteGame("c", "Elsewhere", false)};
  // A query of nothing but spaces and line breaks has to act like the empty one, or the recent
  // section would be missing.
  const auto sections = Palette::sections(" \n ", state, context);
  ASSERT_EQ(kindsOf(sections), (std::vector<Kind>{Kind::recent, Kind::actions}));
  EXPECT_EQ(titlesOf(sections[0].items),
            (std::vector<std::string>{"Running Late", "Starting Line", "Fresh Air", "Old Times",
                                      "Game 2"}))
      << "five at most; never-played games follow in title order, numbers by value";
  EXPECT_FALSE(sections[0].name.has_value());
}

// "Hollow Peak" gets 3 from its store's name and "Steamworks Saga" gets 3 from its title, so they
// tie and keep list order. The second game's store score is 0: a title that resembles a store name
// doesn't count as the store.
TEST_F(PaletteSections, StoreNameRaisesGamesButNotTheMatchCount) {
  GameItem steamGame = paletteGame("s1", "Hollow Peak");
  steamGame.store = Store::steam;
  GameItem named = paletteGame("s2", "Steamworks Saga");
  state.games = {steamGame, named};
  const auto sections = Palette::sections("STEAM", state, context);
  const PaletteSection* games = sectionOf(sections, Kind::games);
  ASSERT_NE(games, nullptr);
  EXPECT_EQ(titlesOf(games->items), (std::vector<std::string>{"Hollow Peak", "Steamworks Saga"}));
  EXPECT_EQ(Palette::storeScore(steamGame, SearchQuery("steam")), 3);
  EXPECT_EQ(Palette::storeScore(named, SearchQuery("steam")), 0);
  const PaletteSection* all = sectionOf(sections, Kind::allMatches);
  ASSERT_NE(all, nullptr);
  // Hollow Peak counts too: the grid's own search finds it by its store's name.
  EXPECT_EQ(all->items[0].detail, std::optional<std::string>("2 games"));
}

TEST_F(PaletteSections, AGameFoundOnlyByItsStoresNameIsListedButNotCounted) {
  // "ea" is too short for the grid's store rule, so only the palette's raise finds the game.
  GameItem ea = paletteGame("e", "Deep Field");
  ea.store = Store::ea;
  state.games = {ea};
  // Guards the premise: the grid's search must give 0 for this game, otherwise the missing
  // all-matches row below would prove nothing.
  ASSERT_EQ(SearchFold::score(ea.title, ea.searchTerms, ea.store, "EA app"), 0);
  const auto sections = Palette::sections("EA app", state, context);
  const PaletteSection* games = sectionOf(sections, Kind::games);
  ASSERT_NE(games, nullptr);
  EXPECT_EQ(titlesOf(games->items), std::vector<std::string>{"Deep Field"});
  EXPECT_EQ(sectionOf(sections, Kind::allMatches), nullptr);
}

// Odd numbers are in the library and even ones are not. The titles match equally, so the library
// games 1, 3, 5 and 7 come first and 0 and 2 fill the last two places. The count is taken before
// the cut to six, hence "8 games".
TEST_F(PaletteSections, EightEqualMatchesShowSixLibraryFirstAndCountEight) {
  for (int i = 0; i < 8; ++i) {
    const bool inLibrary = i % 2 == 1;
    state.games.push_back(
        paletteGame("m" + std::to_string(i), "Marsh " + std::to_string(i), inLibrary));
  }
  const auto sections = Palette::sections("marsh", state, context);
  const PaletteSection* games = sectionOf(sections, Kind::games);
  ASSERT_NE(games, nullptr);
  EXPECT_EQ(idsOf(games->items), (std::vector<std::string>{"game:m1", "game:m3", "game:m5",
                                                           "game:m7", "game:m0", "game:m2"}));
  ASSERT_EQ(sections.back().kind, Kind::allMatches);
  EXPECT_EQ(sections.back().items[0].detail, std::optional<std::string>("8 games"));
  EXPECT_EQ(sections.back().items[0].title, "Show All Matches in All Games");
  EXPECT_FALSE(PaletteSection::isRanked(Kind::allMatches));
}

TEST_F(PaletteSections, OneMatchingGameCountsAsOneGame) {
  state.games = {paletteGame("a", "Amber Coast")};
  const auto sections = Palette::sections("amber", state, context);
  ASSERT_EQ(sections.back().kind, Kind::allMatches);
  EXPECT_EQ(sections.back().items[0].detail, std::optional<std::string>("1 game"));
}

// The game matches by title and is listed, but it is neither in the library nor from the catalog.
// Offering to show all matches in All Games would lead to a list without it, so the row must be
// absent.
TEST_F(PaletteSections, DiscoveredGamesOutsideLibraryAndCatalogAddNoAllGamesRow) {
  GameItem found = paletteGame("d", "Dune Walker", false);
  found.origin = Origin::steam;
  state.games = {found};
  const auto sections = Palette::sections("dune", state, context);
  ASSERT_NE(sectionOf(sections, Kind::games), nullptr);
  EXPECT_EQ(sectionOf(sections, Kind::allMatches), nullptr);
}

// The same query is run without and with a selection, because the section exists only for a
// selected game. Its heading is that game's title, while the static title of the kind stays
// generic.
TEST_F(PaletteSections, TheGameSectionIsHeadedByTheSelectedGame) {
  state.games = {paletteGame("g", "Quiet Harbor")};
  EXPECT_EQ(sectionOf(Palette::sections("favorite", state, context), Kind::game), nullptr);
  state.selectedID = "g";
  const auto sections = Palette::sections("favorite", state, context);
  const PaletteSection* game = sectionOf(sections, Kind::game);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->heading(), "Quiet Harbor");
  EXPECT_EQ(PaletteSection::title(Kind::game), "This game");
}

TEST_F(PaletteSections, EqualBestScoresKeepTheirOrderAndHigherScoresMoveUp) {
  // "Storage" is a settings title (4); the game's title only starts with it (3).
  state.games = {paletteGame("g", "Storage Wars")};
  auto sections = Palette::sections("storage", state, context);
  // The indexes below need two sections, so a shorter result ends the test here instead of reading
  // past the end.
  ASSERT_GE(sections.size(), 2u);
  EXPECT_EQ(sections[0].kind, Kind::settings);
  EXPECT_EQ(sections[1].kind, Kind::games);
  // Every section's best is 2 here, so they keep the order games, actions, settings.
  state.games = {paletteGame("g", "Long Runs Home")};
  sections = Palette::sections("runs", state, context);
  std::vector<Kind> ranked;
  // Unranked sections such as the all-matches row have a fixed place and would disturb the
  // comparison, so just the ranked kinds are collected.
  for (const PaletteSection& section : sections)
    if (PaletteSection::isRanked(section.kind)) ranked.push_back(section.kind);
  EXPECT_EQ(ranked, (std::vector<Kind>{Kind::games, Kind::actions, Kind::settings}));
}

TEST_F(PaletteSections, TypedWordsFindSettingsRows) {
  context.chinaShown = true;
  const auto caffeine = Palette::sections("caffeine", state, context);
  ASSERT_FALSE(caffeine.empty());
  EXPECT_EQ(caffeine[0].kind, Kind::settings);
  EXPECT_EQ(caffeine[0].items[0].title, "Keep my computer awake for games");
  const auto china = Palette::sections("国服", state, context);
  ASSERT_FALSE(china.empty());
  EXPECT_EQ(china[0].items[0].title, "Battle.net regions");
  context.chinaShown = false;
  // With the flag off, a query that matches nothing gives no sections at all. That differs from
  // the empty query, which still lists the actions.
  EXPECT_TRUE(Palette::sections("国服", state, context).empty());
}

TEST(PaletteItems, IdsTellActionsAndGamesApart) {
  // The title is the same for each row, so a difference between two ids can come only from the
  // action.
  const auto row = [](PaletteAction action) { return PaletteItem{std::move(action), "t"}; };
  EXPECT_NE(row(PaletteAction::testController(std::nullopt)).id(),
            row(PaletteAction::testController(3)).id());
  EXPECT_EQ(row(PaletteAction::forGame(PaletteAction::Kind::play, "g")).id(),
            row(PaletteAction::forGame(PaletteAction::Kind::play, "g")).id());
  EXPECT_EQ(row(PaletteAction::forGame(PaletteAction::Kind::play, "g")).id(),
            "action:play(gameID: \"g\")");
  EXPECT_EQ(row(PaletteAction::of(PaletteAction::Kind::home)).id(), "action:home");
  EXPECT_EQ(row(PaletteAction::gameSetting("g", GameSettingKey::dxmt)).id(),
            "action:gameSetting(gameID: \"g\", key: dxmt)");
  // A game id holding the separator must not pass for another action.
  EXPECT_NE(row(PaletteAction::gameSetting("a\", key: dxmt", GameSettingKey::voice)).id(),
            row(PaletteAction::gameSetting("a", GameSettingKey::dxmt)).id());
  // An absent game id and a game whose id is literally "none" must stay distinct, so the absent
  // value can't be written the way a real id is.
  EXPECT_NE(row(PaletteAction::backUpSaves(std::nullopt)).id(),
            row(PaletteAction::backUpSaves("none")).id());
  EXPECT_EQ(PaletteItem::game(paletteGame("g1", "T")).id(), "game:g1");
}

// The caption depends on the game's situation: a running game shows its state, and one outside the
// library shows how well it is supported. The row has no keywords.
TEST(PaletteItems, AGameRowShowsItsCaption) {
  GameItem playing = paletteGame("p", "Pale Moon");
  playing.state = GameState::playing(Date{1});
  const PaletteItem row = PaletteItem::game(playing);
  EXPECT_EQ(row.title, "Pale Moon");
  EXPECT_EQ(row.detail, std::optional<std::string>("Playing"));
  EXPECT_TRUE(row.listed);
  EXPECT_TRUE(row.keywords.empty());
  GameItem outside = paletteGame("o", "Other", false);
  outside.support = Support::tuned;
  EXPECT_EQ(PaletteItem::game(outside).detail, std::optional<std::string>("Tuned"));
}

TEST(PaletteFlatItems, RunsSectionAfterSection) {
  const std::vector<PaletteSection> sections{
      {Kind::games, {PaletteItem::game(paletteGame("a", "A"))}, std::nullopt},
      {Kind::actions, {titled("Home"), titled("All Games")}, std::nullopt}};
  EXPECT_EQ(titlesOf(Palette::flatItems(sections)),
            (std::vector<std::string>{"A", "Home", "All Games"}));
}

// A random source that gives a chosen draw, clamped into the pool: value 2 with a bound of 1 gives
// 0. The bound must be at least 1, because bound - 1 wraps around for an unsigned 0.
struct Draws {
  std::size_t value;
  Palette::RandomSource source() const {
    // The value is copied into the lambda, so the returned function stays valid after the
    // temporary Draws it came from is gone.
    return [v = value](std::size_t bound) { return std::min(v, bound - 1); };
  }
};

// "a" is selected and "c" is outside the library, which leaves "b" alone in the pool. Several
// draws are tried because a pool still holding "a" would give "b" for some of them and hide the
// mistake: with {a, b}, draw 0 gives "a" but draw 1 gives "b".
TEST(PaletteSurprise, NeverPicksTheSelectedGameWhileAnotherIsPlayable) {
  ViewState state;
  state.games = {paletteGame("a", "A"), paletteGame("b", "B"), paletteGame("c", "C", false)};
  state.selectedID = "a";
  for (std::size_t draw = 0; draw < 3; ++draw)
    EXPECT_EQ(Palette::surpriseGameID(state, Draws{draw}.source()),
              std::optional<std::string>("b"));
}

TEST(PaletteSurprise, PicksTheSelectedGameWhenItIsTheOnlyPlayableOne) {
  ViewState state;
  state.games = {paletteGame("a", "A"), paletteGame("c", "C", false)};
  state.selectedID = "a";
  EXPECT_EQ(Palette::surpriseGameID(state, Draws{0}.source()), std::optional<std::string>("a"));
}

// The recorded bounds show that one draw is made over the full pool of three, and returning bound
// - 1 shows that the last game can be reached. A pick built from several draws would record more
// than one bound.
TEST(PaletteSurprise, DrawsUniformlyOverThePool) {
  ViewState state;
  state.games = {paletteGame("a", "A"), paletteGame("b", "B"), paletteGame("c", "C")};
  std::vector<std::size_t> bounds;
  const auto recording = [&](std::size_t bound) {
    bounds.push_back(bound);
    return bound - 1;
  };
  EXPECT_EQ(Palette::surpriseGameID(state, recording), std::optional<std::string>("c"));
  EXPECT_EQ(bounds, std::vector<std::size_t>{3});
}

// Two ways of not being playable are covered: a library game whose primary action is still to
// install, and a game outside the library. The empty pool gives nullopt rather than a fallback.
TEST(PaletteSurprise, NothingPlayableGivesNone) {
  ViewState state;
  GameItem notInstalled = paletteGame("a", "A");
  notInstalled.primary = PrimaryAction::install();
  state.games = {notInstalled, paletteGame("c", "C", false)};
  EXPECT_EQ(Palette::surpriseGameID(state, Draws{0}.source()), std::nullopt);
}

}  // namespace
}  // namespace ombrel::testing
