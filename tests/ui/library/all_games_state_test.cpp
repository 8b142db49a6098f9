/*
 * Checks the state behind the all-games page: which filters are offered and what they pass, the
 * search text, opening a game, the stored choices and the notices sent for each change. Most tests
 * build a Page, which pairs a fresh state with its own collections and notes the notices in order.
 * Tests of search and opening also hand the state a FakeWindow's actions, whose recorded steps
 * show the order of the calls. Tables of named cases cover the rules with many inputs, and plain
 * tests cover sequences such as typing several letters.
 */
#include "ui/library/all_games_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/game_item.h"
#include "library/library_collections.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

// Failures name the case rather than dumping its bytes.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// The test library finds this by the namespace of the case types, so it has to stay in the same
// namespace as they do. The constraint limits it to types whose name can make a string; values of
// other types are printed the usual way.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using Filter = AllGamesState::Filter;
using Field = AllGamesState::Field;

// The id doubles as the title. By default a game is in the library and has the catalog origin, so
// a case that needs an added game, or one outside the library, has to say so.
GameItem game(std::string id, std::optional<Store> store, GameState state, bool inLibrary = true,
              Origin origin = Origin::catalog) {
  GameItem item;
  item.id = std::move(id);
  item.title = item.id;
  item.store = store;
  item.state = std::move(state);
  item.inLibrary = inLibrary;
  item.origin = origin;
  return item;
}

// A state over its own memory-only collections, noting what it announces.
struct Page {
  // The initializer list passes collections to the state although it does not set it. This works
  // because members are initialized in the order they are declared, and collections comes before
  // state with its own default.
  explicit Page(AllGamesState::Choices choices = {})
      : state(std::make_unique<AllGamesState>(std::move(choices), collections)) {
    // Observing starts after the state is built, so notices holds just what a test causes later.
    // The callback keeps this page's address, so a Page must not be moved or copied once it is
    // made.
    observing = state->changes().observe([this](Field field) { notices.push_back(field); });
  }
  // Shared with the state, so a test can change the collections directly and see what the state
  // makes of it. It must stay declared above state.
  std::shared_ptr<LibraryCollections> collections =
      std::make_shared<LibraryCollections>(std::nullopt);
  std::unique_ptr<AllGamesState> state;
  std::vector<Field> notices;
  // Declared last and therefore destroyed first, while the vector that its callback writes to
  // still exists.
  ChangeNotice<Field>::Handle observing;
};

// Filters.

struct VisibleCase {
  const char* name;
  std::vector<GameItem> games;
  // The filter the state starts with, which is offered even when no game passes it.
  Filter chosen;
  // The expected filters in their order; the comparison of vectors fails on a wrong order as well
  // as on a wrong set.
  std::vector<Filter> visible;
};

class VisibleFilters : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleFilters, OfferWhatThePlayersGamesPassAndTheChosenOne) {
  Page page({.filter = GetParam().chosen});
  EXPECT_EQ(page.state->visibleFilters(GetParam().games), GetParam().visible);
}

// One installed Steam game, one that is not installed and one added game without a store. Together
// they call for the filters all, installed, steam and added, and a chosen gog filter has no match
// among them.
const std::vector<GameItem> steamAndAdded{
    game("steam-1", Store::steam, GameState::installed()),
    game("steam-2", Store::steam, GameState::notInstalled()),
    game("added-1", std::nullopt, GameState::notInstalled(), true, Origin::added)};

// Games outside the library do not count: the installed Epic game with inLibrary false brings up
// neither installed nor epic, so just all is left. An imported game brings up added in the same
// way as one with Origin::added, and a missing game does not bring up installed. The last case
// lists its games in another order than the filters, so the expected order cannot come from the
// list of games.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleFilters,
    ::testing::Values(
        VisibleCase{"SteamAndAnAddedGame",
                    steamAndAdded,
                    Filter::all,
                    {Filter::all, Filter::installed, Filter::steam, Filter::added}},
        VisibleCase{"NothingInstalled",
                    {game("steam-2", Store::steam, GameState::notInstalled()),
                     game("added-1", std::nullopt, GameState::missing(), true, Origin::imported)},
                    Filter::all,
                    {Filter::all, Filter::steam, Filter::added}},
        VisibleCase{"TheChosenFilterStaysWithoutAMatch",
                    steamAndAdded,
                    Filter::gog,
                    {Filter::all, Filter::installed, Filter::steam, Filter::gog, Filter::added}},
        VisibleCase{
            "CatalogGamesMakeNoFilterAppear",
            {game("epic-1", Store::epic, GameState::installed(), false),
             game("cat-1", std::nullopt, GameState::notInstalled(), false, Origin::imported)},
            Filter::all,
            {Filter::all}},
        VisibleCase{"NoGames", {}, Filter::all, {Filter::all}},
        VisibleCase{"EveryStoreInTheFiltersOrder",
                    {game("a", Store::amazon, GameState::notInstalled()),
                     game("e", Store::ea, GameState::notInstalled()),
                     game("g", Store::gog, GameState::notInstalled()),
                     game("p", Store::epic, GameState::notInstalled()),
                     game("c", Store::battlenetCN, GameState::notInstalled()),
                     game("b", Store::battlenet, GameState::notInstalled()),
                     game("s", Store::steam, GameState::notInstalled())},
                    Filter::all,
                    {Filter::all, Filter::steam, Filter::battlenet, Filter::battlenetCN,
                     Filter::epic, Filter::gog, Filter::ea, Filter::amazon}}),
    [](const auto& test) { return std::string(test.param.name); });

struct MatchCase {
  const char* name;
  GameItem game;
  Filter filter;
  // Whether the filter should let the game through. For the installed filter this is also the
  // expected answer of isInstalled.
  bool passes;
};

class FilterMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FilterMatches, PassesTheGamesOfItsKind) {
  EXPECT_EQ(AllGamesState::matches(GetParam().filter, GetParam().game), GetParam().passes);
  // matches and isInstalled must agree on what counts as installed, so the installed cases ask
  // both.
  if (GetParam().filter == Filter::installed) {
    EXPECT_EQ(AllGamesState::isInstalled(GetParam().game), GetParam().passes);
  }
}

// The starting state needs a progress value, but the filter does not depend on what is in it, so a
// default one will do.
LaunchProgress someProgress() { return {}; }

// The added filter asks for two things at once: no store, and an origin of added or imported. A
// catalog game without a store fails the second, and a Steam game fails both. The installed filter
// goes by the game's state: needing attention, waiting for a store, starting and playing pass
// along with installed itself, while a download or import under way does not. The first case is
// outside the library and missing, and all still passes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterMatches,
    ::testing::Values(
        MatchCase{"AllPassesAnything", game("x", std::nullopt, GameState::missing(), false),
                  Filter::all, true},
        MatchCase{"AddedPassesAnImportedGameWithoutAStore",
                  game("x", std::nullopt, GameState::installed(), true, Origin::imported),
                  Filter::added, true},
        MatchCase{"AddedPassesAGameAddedFromAFolder",
                  game("x", std::nullopt, GameState::installed(), true, Origin::added),
                  Filter::added, true},
        MatchCase{"AddedRefusesACatalogGameWithoutAStore",
                  game("x", std::nullopt, GameState::installed(), true, Origin::catalog),
                  Filter::added, false},
        MatchCase{"AddedRefusesAStoreGame",
                  game("x", Store::steam, GameState::installed(), true, Origin::steam),
                  Filter::added, false},
        MatchCase{"NoStoreFilterPassesAGameWithoutAStore",
                  game("x", std::nullopt, GameState::installed(), true, Origin::imported),
                  Filter::steam, false},
        MatchCase{"TheChinaEditionIsItsOwnStore",
                  game("x", Store::battlenetCN, GameState::installed()), Filter::battlenet, false},
        MatchCase{"TheChinaFilter", game("x", Store::battlenetCN, GameState::installed()),
                  Filter::battlenetCN, true},
        MatchCase{"Gog", game("x", Store::gog, GameState::notInstalled()), Filter::gog, true},
        MatchCase{"InstalledRefusesADownload", game("x", Store::steam, GameState::downloading(0.5)),
                  Filter::installed, false},
        MatchCase{"InstalledRefusesAnImport",
                  game("x", std::nullopt, GameState::importing(std::nullopt)), Filter::installed,
                  false},
        MatchCase{"InstalledRefusesAStoreNotSetUp",
                  game("x", Store::epic, GameState::storeNotSetUp(Store::epic)), Filter::installed,
                  false},
        MatchCase{"InstalledRefusesAGameNotInstalled",
                  game("x", Store::epic, GameState::notInstalled()), Filter::installed, false},
        MatchCase{"InstalledRefusesAGameInCrossOver",
                  game("x", std::nullopt, GameState::inCrossOver()), Filter::installed, false},
        MatchCase{"InstalledRefusesAMissingGame", game("x", std::nullopt, GameState::missing()),
                  Filter::installed, false},
        MatchCase{"InstalledPassesAGameThatNeedsAttention",
                  game("x", Store::steam, GameState::needsAttention("issue")), Filter::installed,
                  true},
        MatchCase{"InstalledPassesAGameWaitingForItsStore",
                  game("x", Store::steam, GameState::waitingForStore(Store::steam)),
                  Filter::installed, true},
        MatchCase{"InstalledPassesAStartingGame",
                  game("x", Store::steam, GameState::starting(someProgress())), Filter::installed,
                  true},
        MatchCase{"InstalledPassesAPlayingGame",
                  game("x", Store::steam, GameState::playing(Date())), Filter::installed, true},
        MatchCase{"InstalledPassesAnInstalledGame", game("x", Store::steam, GameState::installed()),
                  Filter::installed, true}),
    [](const auto& test) { return std::string(test.param.name); });

// These are the exact words shown to the player, so a changed title has to be changed here too.
TEST(AllGamesTitles, NameTabsFiltersAndSorts) {
  using Tab = AllGamesState::Tab;
  using Sort = AllGamesState::Sort;
  EXPECT_EQ(AllGamesState::title(Tab::yourGames), "Your Games");
  EXPECT_EQ(AllGamesState::title(Tab::catalog), "Catalog");
  const std::vector<std::pair<Filter, std::string>> filters{
      {Filter::all, "All"},
      {Filter::installed, "Installed"},
      {Filter::added, "Added by you"},
      {Filter::steam, "Steam"},
      {Filter::battlenet, "Battle.net"},
      {Filter::battlenetCN, "Battle.net (China)"}};
  for (const auto& [filter, title] : filters) EXPECT_EQ(AllGamesState::title(filter), title);
  // The other stores go by their store's own name.
  for (const Filter filter : {Filter::epic, Filter::gog, Filter::ea, Filter::amazon}) {
    // Stops the test here if the filter has no store, since the next line reads the optional.
    ASSERT_TRUE(AllGamesState::store(filter));
    EXPECT_EQ(AllGamesState::title(filter), store::title(*AllGamesState::store(filter)));
    // Two empty titles would be equal and pass the line above, so emptiness is checked on its own.
    EXPECT_FALSE(AllGamesState::title(filter).empty());
  }
  EXPECT_EQ(AllGamesState::title(Sort::recent), "Recently played");
  EXPECT_EQ(AllGamesState::title(Sort::mostPlayed), "Most played");
  EXPECT_EQ(AllGamesState::title(Sort::recentlyAdded), "Recently added");
  EXPECT_EQ(AllGamesState::title(Sort::name), "Name");
}

TEST(AllGamesFilters, OneStoreFilterPerStoreInTheStoresOrder) {
  std::vector<Store> stores;
  // Filters that stand for no store, such as all, give an empty optional and are skipped. What
  // remains is the order of the stores within the list of filters.
  for (const Filter filter : AllGamesState::filters)
    if (const auto store = AllGamesState::store(filter)) stores.push_back(*store);
  EXPECT_EQ(stores, (std::vector<Store>{Store::steam, Store::battlenet, Store::battlenetCN,
                                        Store::epic, Store::gog, Store::ea, Store::amazon}));
  // The list above is written by hand. Comparing its length with the full list of stores makes
  // this test fail when a store is added without a filter of its own.
  EXPECT_EQ(stores.size(), store::allCases().size());
}

// The search text.

struct QueryCase {
  const char* name;
  std::string query;
  // Expected to be false when trimming leaves nothing.
  bool searching;
  std::string trimmed;
};

class SearchText : public ::testing::TestWithParam<QueryCase> {};

// Three readings of one text are compared: whether it counts as a search, its trimmed form and the
// raw text. The raw text must keep its blanks, or a space typed between two words would vanish
// before the second word began.
TEST_P(SearchText, IsASearchOnlyWithMoreThanBlanks) {
  Page page({.query = GetParam().query});
  EXPECT_EQ(page.state->isSearching(), GetParam().searching);
  EXPECT_EQ(page.state->trimmedQuery(), GetParam().trimmed);
  EXPECT_EQ(page.state->query(), GetParam().query) << "the text stays as typed";
}

// The no-break space is not an ASCII character, so trimming that knew just the ASCII blanks would
// take it for a search. In "  half life\n" the outer blanks and the line break go, while the space
// between the words stays.
INSTANTIATE_TEST_SUITE_P(Cases, SearchText,
                         ::testing::Values(QueryCase{"Empty", "", false, ""},
                                           QueryCase{"BlanksAndLineBreaks", "  \n\t \r\n", false,
                                                     ""},
                                           QueryCase{"NoBreakSpace", "\u00a0", false, ""},
                                           QueryCase{"ATitle", "  half life\n", true, "half life"},
                                           QueryCase{"OneLetter", "d", true, "d"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Records what the page asked of its window, in order.
struct FakeWindow {
  // The callbacks hold this window's address, so the window must outlive the actions made from it.
  // Each call makes a new set, but they all write to the same steps.
  AllGamesActions actions() {
    AllGamesActions a;
    a.open = [this] { steps.push_back("open"); };
    a.close = [this](Motion::Animation animation) {
      steps.push_back("close");
      // Kept so that a test can check which animation the state chose for closing.
      closedWith = animation;
      if (onClose) onClose();
    };
    a.searchOpen = [this] { return searchOpen; };
    // Marks the search as open at once, as a real window would, so the next typed letter finds it
    // open and is added to the text.
    a.openSearch = [this] {
      steps.push_back("openSearch");
      searchOpen = true;
    };
    return a;
  }
  bool searchOpen = false;
  std::vector<std::string> steps;
  std::optional<Motion::Animation> closedWith;
  // Runs in the middle of close, which lets a test read or change the page's state at that very
  // moment. It may be left empty, hence the check before the call.
  std::function<void()> onClose;
};

TEST(TypeIntoSearch, TheFirstLetterStartsANewSearchAndTheNextExtendIt) {
  Page page({.query = "old search"});
  FakeWindow window;
  // The search is shut when "d" arrives, so the letter replaces "old search" and the window is
  // asked to open the search. That sets searchOpen, so "o" and "7" are added to the text, which
  // gives "do7" with no second openSearch step.
  page.state->typeIntoSearch("d", window.actions());
  EXPECT_EQ(page.state->query(), "d");
  EXPECT_EQ(window.steps, (std::vector<std::string>{"openSearch"}));
  page.state->typeIntoSearch("o", window.actions());
  page.state->typeIntoSearch("7", window.actions());
  EXPECT_EQ(page.state->query(), "do7");
  EXPECT_EQ(window.steps, (std::vector<std::string>{"openSearch"}));
}

TEST(TypeIntoSearch, ReachesTheWindowsPaletteThroughItsState) {
  Page page;
  LibraryUIState::Inputs inputs;
  // The page keeps ownership of its state, so this shared pointer gets a deleter that does
  // nothing; the usual one would delete the state twice. page is declared before ui and so
  // outlives it.
  inputs.allGames = std::shared_ptr<AllGamesState>(page.state.get(), [](AllGamesState*) {});
  inputs.demo = std::make_shared<FixedDemoRun>();
  inputs.previewTimer =
      std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>());
  LibraryUIState ui(std::move(inputs));
  AllGamesActions actions;
  // These two callbacks join the page's state to the real palette in place of a FakeWindow, so the
  // answer to searchOpen depends on what openSearch really did.
  actions.searchOpen = [&ui] { return ui.paletteOpen(); };
  actions.openSearch = [&ui] { ui.openSearch(); };

  page.state->typeIntoSearch("p", actions);
  EXPECT_TRUE(ui.paletteOpen());
  EXPECT_EQ(page.state->query(), "p");

  // In couch mode the palette stays shut and the typed letter does not linger.
  ui.closePalette();
  // From here on openSearch leaves the palette shut. A letter kept in the query would then filter
  // the page with no search field in sight to show or clear it.
  ui.enterCouchMode();
  page.state->typeIntoSearch("q", actions);
  EXPECT_FALSE(ui.paletteOpen());
  EXPECT_EQ(page.state->query(), "");
}

struct OpenGameCase {
  const char* name;
  // Passed to openGame, which chooses the closing animation by it.
  bool reduceMotion;
  double duration;
};

class OpenGame : public ::testing::TestWithParam<OpenGameCase> {};

TEST_P(OpenGame, SelectsThenClosesThenEmptiesTheSearch) {
  Page page({.query = "portal"});
  FakeWindow window;
  std::vector<std::string> selected;
  std::string queryWhenClosed;
  // Reads the query while the window is closing. Finding "portal" there and an empty query
  // afterwards proves that the search is emptied after the close and not before, so the results do
  // not change under the closing page.
  window.onClose = [&] { queryWhenClosed = page.state->query(); };
  page.state->openGame(
      "steam-400",
      [&](const std::string& id) {
        selected.push_back(id);
        window.steps.push_back("select");
      },
      window.actions(), GetParam().reduceMotion);
  EXPECT_EQ(selected, (std::vector<std::string>{"steam-400"}));
  // Both callbacks write to the same list, which is what makes their order visible: the game is
  // selected before the page closes.
  EXPECT_EQ(window.steps, (std::vector<std::string>{"select", "close"}));
  // Guards the next line, which reads the optional; it is empty if close was never called.
  ASSERT_TRUE(window.closedWith);
  EXPECT_DOUBLE_EQ(window.closedWith->duration, GetParam().duration);
  EXPECT_EQ(queryWhenClosed, "portal");
  EXPECT_EQ(page.state->query(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenGame,
                         ::testing::Values(OpenGameCase{"WithMotion", false, 0.45},
                                           OpenGameCase{"UnderReduceMotion", true, 0.25}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(OpenGameFromTheGrid, EmptiesTheQueryAlsoWhenCloseLeavesThePage) {
  Page page({.query = "portal"});
  // Here close empties the query itself, so openGame finds nothing left to clear. The query must
  // still be empty at the end, with a query notice as the last one.
  FakeWindow window;
  // The window's close moves home, where the search is idle and emptied already.
  window.onClose = [&] { page.state->setQuery(""); };
  page.state->openGame(
      "g", [](const std::string&) {}, window.actions(), false);
  EXPECT_EQ(page.state->query(), "");
  EXPECT_EQ(page.notices.back(), Field::query);
}

// Choices and notices.

TEST(AllGamesChoices, StartWithTheDefaults) {
  Page page;
  EXPECT_EQ(page.state->query(), "");
  EXPECT_EQ(page.state->tab(), AllGamesState::Tab::yourGames);
  EXPECT_EQ(page.state->filter(), Filter::all);
  EXPECT_EQ(page.state->sort(), AllGamesState::Sort::recent);
  EXPECT_EQ(page.state->collection(), std::nullopt);
  EXPECT_TRUE(page.state->addedAt().empty());
  // This is a count of requests and not a flag, so it starts at zero.
  EXPECT_EQ(page.state->gridFocusRequests(), 0);
}

TEST(AllGamesChoices, SwitchingTheTabKeepsTheOtherChoices) {
  const CollectionChoice favorites{CollectionChoice::Favorites{}};
  // Every choice here differs from its default, so a reset caused by switching the tab would show.
  Page page({.filter = Filter::gog, .sort = AllGamesState::Sort::name, .collection = favorites});
  page.state->setTab(AllGamesState::Tab::catalog);
  page.state->setTab(AllGamesState::Tab::yourGames);
  EXPECT_EQ(page.state->filter(), Filter::gog);
  EXPECT_EQ(page.state->sort(), AllGamesState::Sort::name);
  EXPECT_EQ(page.state->collection(), favorites);
}

TEST(AllGamesChoices, ACollectionThatWentAwayStaysChosen) {
  Page page;
  const std::optional<LibraryCollection> made = page.collections->create("Co-op");
  ASSERT_TRUE(made);
  // The choice holds the collection's id and not the collection itself, so it can still be
  // compared after the collection is gone.
  page.state->setCollection(CollectionChoice{CollectionChoice::Collection{made->id}});
  page.collections->remove(made->id);
  // Removing a collection does not fall back to no choice. Code that reads the choice therefore
  // has to expect an id that no collection has.
  EXPECT_EQ(page.state->collection(), CollectionChoice{CollectionChoice::Collection{made->id}});
}

struct AssignCase {
  const char* name;
  // Makes one change to the state; the test runs it twice with the same value.
  std::function<void(AllGamesState&)> assign;
  Field field;
};

class AllGamesAnnouncements : public ::testing::TestWithParam<AssignCase> {};

// The setters do not compare the new value with the old one, so two equal assignments give two
// notices. An observer must not take a notice as proof that the value differs.
TEST_P(AllGamesAnnouncements, EveryAssignmentOnceEvenAnEqualValue) {
  Page page;
  GetParam().assign(*page.state);
  GetParam().assign(*page.state);
  EXPECT_EQ(page.notices, (std::vector<Field>{GetParam().field, GetParam().field}));
}

// The collection case assigns nullopt, which is already the default, so even its first assignment
// changes nothing and is announced all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllGamesAnnouncements,
    ::testing::Values(
        AssignCase{"Query", [](AllGamesState& s) { s.setQuery("x"); }, Field::query},
        AssignCase{"Tab", [](AllGamesState& s) { s.setTab(AllGamesState::Tab::catalog); },
                   Field::tab},
        AssignCase{"Filter", [](AllGamesState& s) { s.setFilter(Filter::ea); }, Field::filter},
        AssignCase{"Sort", [](AllGamesState& s) { s.setSort(AllGamesState::Sort::mostPlayed); },
                   Field::sort},
        AssignCase{"Collection", [](AllGamesState& s) { s.setCollection(std::nullopt); },
                   Field::collection},
        AssignCase{"AddedAt",
                   [](AllGamesState& s) {
                     s.setAddedAt({{"g", Date()}});
                   },
                   Field::addedAt},
        AssignCase{"GridFocus", [](AllGamesState& s) { s.requestGridFocus(); },
                   Field::gridFocusRequests}),
    [](const auto& test) { return std::string(test.param.name); });

// A second request before the first is dealt with must not get lost. A flag would be true after
// both, while the count goes from 0 to 1 to 2, so an observer can tell them apart.
TEST(GridFocus, TwoRequestsAreTwoChanges) {
  Page page;
  page.state->requestGridFocus();
  page.state->requestGridFocus();
  EXPECT_EQ(page.state->gridFocusRequests(), 2);
  EXPECT_EQ(page.notices, (std::vector<Field>{Field::gridFocusRequests, Field::gridFocusRequests}));
}

// The state passes on changes made directly to the collections as its own collections notice.
// Setting a favourite gives one notice, and so does creating a collection, even when it is given
// "g" as well. The other choices stay as they were.
TEST(CollectionsRelay, AChangeOfTheCollectionsIsAChangeOfTheState) {
  Page page;
  page.collections->setFavorite("g", true);
  const std::optional<LibraryCollection> made = page.collections->create("Co-op", "g");
  ASSERT_TRUE(made);
  EXPECT_EQ(page.notices, (std::vector<Field>{Field::collections, Field::collections}));
  EXPECT_EQ(page.state->query(), "");
  EXPECT_EQ(page.state->collection(), std::nullopt);
}

TEST(CollectionsRelay, EndsWithTheState) {
  Page page;
  int told = 0;
  // A second observer next to the page's own. It counts into a local variable, so it can be
  // checked after the state has gone.
  const auto handle = page.state->changes().observe([&told](Field) { ++told; });
  // Destroys the state alone; the page still holds the collections. The state must have stopped
  // observing them by now, or the next change would call into a destroyed object.
  page.state.reset();
  // The collections outlive the page's state; their changes must not reach it.
  page.collections->setFavorite("g", true);
  EXPECT_EQ(told, 0);
  // Shows that the change itself did take place, so the count of zero is not due to a call that
  // did nothing.
  EXPECT_TRUE(page.collections->isFavorite("g"));
}

TEST(AllGamesFallback, IsOneStateOverTheSharedCollections) {
  const auto shared = std::make_shared<LibraryCollections>(std::nullopt);
  // Put in place before fallback() is called, so that the state it gives works on these
  // memory-only collections.
  const auto scope = LibraryCollections::sharedHolder().override(shared);
  AllGamesState& fallback = AllGamesState::fallback();
  // Compares addresses: both calls must give the same object, since two objects with equal values
  // would not share later choices.
  EXPECT_EQ(&fallback, &AllGamesState::fallback());
  EXPECT_EQ(fallback.tab(), AllGamesState::Tab::yourGames);
  EXPECT_EQ(fallback.query(), "");
  EXPECT_EQ(fallback.collections(), shared);
}

TEST(CoverIDs, NameTheGamesCover) {
  // The id is used unchanged after the prefix "cover-", so games with different ids get different
  // cover ids.
  EXPECT_EQ(AllGamesState::coverID("steam-220"), "cover-steam-220");
}

}  // namespace
}  // namespace ombrel
