/*
 * Holds the player's choices on the all-games page and decides which filters apply to which games.
 * A setter stores its value first and then announces the matching field, so a listener that reads
 * back sees the new value. Typing into the search and opening a game go through the same query
 * setter, so they are announced as well. Collection changes arrive through a relay registered with
 * the collections. Matching and filter visibility are worked out from the games passed in; no game
 * list is kept here.
 */
#include "ui/library/all_games_state.h"

#include <algorithm>
#include <utility>

#include "base/unicode.h"
#include "core/localizer.h"
#include "model/app_model.h"

namespace ombrel {

AllGamesState::AllGamesState() : AllGamesState(Choices{}) {}

AllGamesState::AllGamesState(Choices choices, std::shared_ptr<LibraryCollections> collections)
    : query_(std::move(choices.query)),
      tab_(choices.tab),
      filter_(choices.filter),
      sort_(choices.sort),
      collection_(std::move(choices.collection)),
      collections_(collections ? std::move(collections) : LibraryCollections::shared()),
      collectionsChanged_(std::make_shared<Relay>(Relay{this})) {
  // Favourites and collections narrow the grid, so their changes are the state's changes;
  // the relay holds the state only weakly and goes quiet once the state is gone.
  collections_->onChange(
      [relay = std::weak_ptr<Relay>(collectionsChanged_)](const CollectionsFile&) {
        if (const std::shared_ptr<Relay> live = relay.lock())
          live->state->changes_.announce(Field::collections);
      });
}

// Allocated on the first call and never deleted, so the reference stays valid even for code that
// runs during static destruction at exit.
AllGamesState& AllGamesState::fallback() {
  static AllGamesState* const state = new AllGamesState();
  return *state;
}

void AllGamesState::setQuery(std::string query) {
  query_ = std::move(query);
  changes_.announce(Field::query);
}

void AllGamesState::setTab(Tab tab) {
  tab_ = tab;
  changes_.announce(Field::tab);
}

void AllGamesState::setFilter(Filter filter) {
  filter_ = filter;
  changes_.announce(Field::filter);
}

void AllGamesState::setSort(Sort sort) {
  sort_ = sort;
  changes_.announce(Field::sort);
}

void AllGamesState::setCollection(std::optional<CollectionChoice> collection) {
  collection_ = std::move(collection);
  changes_.announce(Field::collection);
}

void AllGamesState::setAddedAt(std::map<std::string, Date> addedAt) {
  addedAt_ = std::move(addedAt);
  changes_.announce(Field::addedAt);
}

bool AllGamesState::isSearching() const { return !trimmedQuery().empty(); }

std::string AllGamesState::trimmedQuery() const { return Unicode::trimmedWhitespace(query_); }

// A counter rather than a flag: two requests in a row give two different values, and nothing has
// to be reset once the grid has taken the focus.
void AllGamesState::requestGridFocus() {
  ++gridFocusRequests_;
  changes_.announce(Field::gridFocusRequests);
}

// A missing searchOpen closure counts as a closed search. With "ha" in the query, typing "l" gives
// "hal" while the search is open but "l" when it is closed.
void AllGamesState::typeIntoSearch(const std::string& characters, const AllGamesActions& actions) {
  if (actions.searchOpen && actions.searchOpen()) {
    setQuery(query_ + characters);
    return;
  }
  // The first character starts a new search rather than extending an old one.
  setQuery(characters);
  // Runs after the query is set, so the opening search already finds the typed characters there.
  if (actions.openSearch) actions.openSearch();
}

// Wraps the model for the overload below. Holding it by reference is enough, because the closure
// is called before this call returns.
void AllGamesState::openGame(const std::string& gameID, AppModel& model,
                             const AllGamesActions& actions, bool reduceMotion) {
  openGame(
      gameID, [&model](const std::string& id) { model.select(id); }, actions, reduceMotion);
}

// Missing closures are skipped, but the query is emptied in either case. That comes last, so
// select and close still run with the search text as it was.
void AllGamesState::openGame(const std::string& gameID,
                             const std::function<void(const std::string&)>& select,
                             const AllGamesActions& actions, bool reduceMotion) {
  if (select) select(gameID);
  if (actions.close) actions.close(reduceMotion ? Motion::standard : Motion::layout);
  setQuery("");
}

// Walks the fixed filter list, so the result keeps that order whatever the order of the games.
// With one owned Steam game that is not installed, and gog chosen, the result is all, steam, gog;
// with no games and all chosen it is just all.
std::vector<AllGamesState::Filter> AllGamesState::visibleFilters(
    const std::vector<GameItem>& games) const {
  std::vector<Filter> kept;
  for (const Filter candidate : filters) {
    // Catalogue entries the player does not own never make a filter appear.
    const bool passes = std::any_of(games.begin(), games.end(), [candidate](const GameItem& game) {
      return game.inLibrary && matches(candidate, game);
    });
    // The bar never hides the active choice, even when nothing matches it any more.
    if (candidate == Filter::all || candidate == filter_ || passes) kept.push_back(candidate);
  }
  return kept;
}

bool AllGamesState::matches(Filter filter, const GameItem& game) {
  switch (filter) {
    case Filter::all:
      return true;
    case Filter::installed:
      return isInstalled(game);
    case Filter::added:
      // Having no store is not enough: a storeless game of catalogue origin is left out.
      return !game.store && game.origin != Origin::catalog;
    default:
      // Two empty optionals compare equal, so without the has_value test a filter that maps to no
      // store would pass every storeless game.
      return game.store.has_value() && game.store == store(filter);
  }
}

bool AllGamesState::isInstalled(const GameItem& game) { return game.state.isInstalled(); }

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a filter is added; matches and title both rely on this mapping.
std::optional<Store> AllGamesState::store(Filter filter) {
  switch (filter) {
    case Filter::steam:
      return Store::steam;
    case Filter::battlenet:
      return Store::battlenet;
    case Filter::battlenetCN:
      return Store::battlenetCN;
    case Filter::epic:
      return Store::epic;
    case Filter::gog:
      return Store::gog;
    case Filter::ea:
      return Store::ea;
    case Filter::amazon:
      return Store::amazon;
    case Filter::all:
    case Filter::installed:
    case Filter::added:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string AllGamesState::title(Tab tab) {
  switch (tab) {
    case Tab::yourGames:
      return localized("Your Games", "All-games page tab");
    case Tab::catalog:
      return localized("Catalog", "All-games page tab");
  }
  return {};
}

// Store filters take the store's own title, which leaves the switch with the three filters that
// store() maps to nothing.
std::string AllGamesState::title(Filter filter) {
  if (const std::optional<Store> named = store(filter)) return store::title(*named);
  switch (filter) {
    case Filter::all:
      return localized("All", "All-games store filter");
    case Filter::installed:
      return localized("Installed", "All-games store filter");
    case Filter::added:
      return localized("Added by you", "All-games store filter");
    default:
      return {};
  }
}

std::string AllGamesState::title(Sort sort) {
  switch (sort) {
    case Sort::recent:
      return localized("Recently played", "All-games sort order");
    case Sort::mostPlayed:
      return localized("Most played", "All-games sort order");
    case Sort::recentlyAdded:
      return localized("Recently added", "All-games sort order");
    case Sort::name:
      return localized("Name", "All-games sort order");
  }
  return {};
}

}  // namespace ombrel
