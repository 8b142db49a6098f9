// What the player chose on the all-games page: the search text, the tab, the store filter,
// the sort order and the collection, with the date each game entered the library and the
// requests that the cover grid take the keyboard focus. One per library window; nothing of
// it is kept when the window closes. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "core/game_item.h"
#include "library/library_collections.h"
#include "model/view/all_games_caption.h"
#include "ui/kit/tokens.h"
#include "ui/library/change_notice.h"

namespace ombrel {

class AppModel;

// What the all-games page may ask of its window. Every closure runs on the main thread.
struct AllGamesActions {
  // Show the all-games page.
  std::function<void()> open;
  // Leave it for the home, with the animation the move should take.
  std::function<void(Motion::Animation)> close;
  // Open the add-game flow: named with a proposed title, else at its chooser.
  std::function<void(std::optional<std::string>)> addGame;
  // Whether the window's search (the command palette) is open now.
  std::function<bool()> searchOpen;
  // Open the window's search, so that the search text shows and can be edited.
  std::function<void()> openSearch;
};

class AllGamesState {
 public:
  enum class Tab { yourGames, catalog };
  enum class Filter { all, installed, steam, battlenet, battlenetCN, epic, gog, ea, amazon, added };
  enum class Sort { recent, mostPlayed, recentlyAdded, name };

  // In the order the bar shows them.
  static constexpr std::array tabs{Tab::yourGames, Tab::catalog};
  static constexpr std::array filters{
      Filter::all,  Filter::installed, Filter::steam, Filter::battlenet, Filter::battlenetCN,
      Filter::epic, Filter::gog,       Filter::ea,    Filter::amazon,    Filter::added};
  static constexpr std::array sorts{Sort::recent, Sort::mostPlayed, Sort::recentlyAdded,
                                    Sort::name};

  enum class Field {
    query,
    tab,
    filter,
    sort,
    collection,
    addedAt,
    gridFocusRequests,
    collections
  };

  struct Choices {
    std::string query{};
    Tab tab = Tab::yourGames;
    Filter filter = Filter::all;
    Sort sort = Sort::recent;
    std::optional<CollectionChoice> collection{};
  };

  using StatusLine = AllGamesCaption::StatusLine;

  // An empty search, the Your Games tab, the All filter, the Recently played sort, no
  // collection, over the shared collections.
  AllGamesState();
  // Without collections: the shared ones.
  explicit AllGamesState(Choices choices,
                         std::shared_ptr<LibraryCollections> collections = nullptr);
  AllGamesState(const AllGamesState&) = delete;
  AllGamesState& operator=(const AllGamesState&) = delete;

  // Made on first use, over the shared collections; for views no window gave a state.
  static AllGamesState& fallback();

  const std::string& query() const { return query_; }
  Tab tab() const { return tab_; }
  Filter filter() const { return filter_; }
  Sort sort() const { return sort_; }
  const std::optional<CollectionChoice>& collection() const { return collection_; }
  const std::map<std::string, Date>& addedAt() const { return addedAt_; }
  const std::shared_ptr<LibraryCollections>& collections() const { return collections_; }
  std::int64_t gridFocusRequests() const { return gridFocusRequests_; }

  // Each assignment changes only its own value and is announced, also an equal one.
  void setQuery(std::string query);
  void setTab(Tab tab);
  void setFilter(Filter filter);
  void setSort(Sort sort);
  void setCollection(std::optional<CollectionChoice> collection);
  void setAddedAt(std::map<std::string, Date> addedAt);

  // The query holds more than white space and line breaks.
  bool isSearching() const;
  // The query without white space and line breaks at either end.
  std::string trimmedQuery() const;

  // Asks the grid to take the keyboard focus.
  void requestGridFocus();

  // Typed characters extend an open search; otherwise they start a new one and open it.
  void typeIntoSearch(const std::string& characters, const AllGamesActions& actions);

  // Selects the game, leaves for the home where its page shows, and empties the search.
  void openGame(const std::string& gameID, AppModel& model, const AllGamesActions& actions,
                bool reduceMotion);
  void openGame(const std::string& gameID, const std::function<void(const std::string&)>& select,
                const AllGamesActions& actions, bool reduceMotion);

  // The filters the bar offers for the games, in filter order: All, the chosen one, and any
  // other that one of the player's own games passes.
  std::vector<Filter> visibleFilters(const std::vector<GameItem>& games) const;

  static bool matches(Filter filter, const GameItem& game);
  // The installed filter passes the game.
  static bool isInstalled(const GameItem& game);
  // The store a store filter stands for.
  static std::optional<Store> store(Filter filter);

  static std::string title(Tab tab);
  static std::string title(Filter filter);
  static std::string title(Sort sort);

  // The matched id of a game's cover.
  static std::string coverID(const std::string& gameID) { return "cover-" + gameID; }
  // The line under a cover in a kind of grid section.
  static std::optional<StatusLine> statusLine(const GameItem& game,
                                              AllGamesCaption::Section context) {
    return AllGamesCaption::statusLine(game, context);
  }
  static std::optional<StatusLine> caption(const GameItem& game, AllGamesCaption::Mode mode) {
    return AllGamesCaption::caption(game, mode);
  }

  ChangeNotice<Field>& changes() { return changes_; }

 private:
  // Tells the state of the collections' changes for as long as the state lives.
  struct Relay {
    AllGamesState* state;
  };

  std::string query_;
  Tab tab_;
  Filter filter_;
  Sort sort_;
  std::optional<CollectionChoice> collection_;
  std::map<std::string, Date> addedAt_;
  std::shared_ptr<LibraryCollections> collections_;
  std::shared_ptr<Relay> collectionsChanged_;
  std::int64_t gridFocusRequests_ = 0;
  ChangeNotice<Field> changes_;
};

}  // namespace ombrel
