/*
 * Turns the flat list of games into the grid's sections by filtering, grouping and sorting copies,
 * leaving the caller's list as it was. A search is handled first, then the catalog tab, then the
 * player's own games with filter and collection applied. Sorting runs through one shared
 * comparison, which takes the title order as a function so that single comparisons and whole lists
 * follow the same rules. Search results are sorted first and ranked by score afterwards, and that
 * order of steps matters because the ranking keeps ties in place.
 */
#include "ui/library/grid_sections.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/brand.h"
#include "base/collation.h"
#include "core/localizer.h"
#include "model/view/game_search.h"

namespace ombrel::GridSections {

namespace {

using Sort = AllGamesState::Sort;

// Making a collator is costly; the grid sorts on every keystroke.
const TitleCollator& titles() {
  // Digits count as numbers, so “Game 2” goes before “Game 10”. Sort keys and direct comparisons
  // must come from this same collator, or the two ways of ordering would disagree.
  static const TitleCollator collator(TitleCollator::Digits::asNumbers);
  return collator;
}

// Starting and playing games lead, then the most recently played, then the never played.
std::pair<int, Date> recentKey(const GameItem& game) {
  // The empty date makes all running games tie, which leaves their order to the titles.
  if (game.state.is<GameState::Starting>() || game.state.is<GameState::Playing>())
    return {2, Date{}};
  if (game.lastPlayed) return {1, *game.lastPlayed};
  return {0, Date{}};
}

std::pair<int, Date> addedKey(const GameItem& game, const AddedAt& addedAt) {
  const auto found = addedAt.find(game.id);
  // A game without a recorded date ranks below each one that has a date.
  if (found == addedAt.end()) return {0, Date{}};
  return {1, found->second};
}

// The title order is a callable returning a negative, zero or positive number. It is called only
// when the sort's own key ties, so costly collation is skipped where it cannot matter.
template <class TitleOrder>
bool inOrderBy(const GameItem& a, const GameItem& b, Sort sort, const AddedAt& addedAt,
               const TitleOrder& titleOrder) {
  switch (sort) {
    case Sort::recent: {
      const auto ka = recentKey(a);
      const auto kb = recentKey(b);
      // Pairs compare by rank first and date second, the greater going first: a playing game {2,
      // –} precedes one played yesterday {1, date}, which precedes one never played {0, –}.
      if (ka != kb) return ka > kb;
      break;
    }
    case Sort::mostPlayed:
      if (a.playtime != b.playtime) return a.playtime > b.playtime;
      break;
    case Sort::recentlyAdded: {
      const auto ka = addedKey(a, addedAt);
      const auto kb = addedKey(b, addedAt);
      if (ka != kb) return ka > kb;
      // Here the larger number goes first, the reverse of the last tie-break below.
      if (a.number != b.number) return a.number > b.number;
      break;
    }
    case Sort::name:
      break;
  }
  if (const int byTitle = titleOrder(); byTitle != 0) return byTitle < 0;
  // With title and number equal, neither game goes before the other, as a sort's comparison must
  // have it.
  return a.number < b.number;
}

// Places are sorted rather than the games themselves, which are large to move; the order is
// the same, ties kept as they came. Each title's collation key is made once, and the sort
// compares keys as plain bytes.
std::vector<GameItem> stableSorted(std::vector<GameItem> games, Sort sort, const AddedAt& addedAt) {
  std::vector<std::size_t> order(games.size());
  std::vector<std::string> keys(games.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    keys[i] = titles().sortKey(games[i].title);
  }
  // The comparison reads the games through their places, so none may be moved out until the sort
  // is done.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return inOrderBy(games[a], games[b], sort, addedAt, [&] { return keys[a].compare(keys[b]); });
  });
  std::vector<GameItem> result;
  result.reserve(games.size());
  // Each place occurs once in the order, so no game is moved from twice.
  for (const std::size_t at : order) result.push_back(std::move(games[at]));
  return result;
}

}  // namespace

CatalogGroup group(const GameItem::Support& support) {
  if (const auto* level = std::get_if<ombrel::Support>(&support)) {
    switch (*level) {
      case ombrel::Support::tuned:
        return CatalogGroup::tuned;
      case ombrel::Support::supported:
        return CatalogGroup::supported;
      case ombrel::Support::tuning:
        return CatalogGroup::tuning;
      case ombrel::Support::preview:
        return CatalogGroup::preview;
    }
  }
  // Reached when the support is no plain level. Each game thus lands in exactly one group, and the
  // catalogue tab drops none.
  return AllGamesCaption::isNotYet(support) ? CatalogGroup::notYet : CatalogGroup::preview;
}

// Goes into section ids, so it stays untranslated, unlike the title shown to the reader.
std::string caseName(CatalogGroup group) {
  switch (group) {
    case CatalogGroup::tuned:
      return "tuned";
    case CatalogGroup::supported:
      return "supported";
    case CatalogGroup::tuning:
      return "tuning";
    case CatalogGroup::preview:
      return "preview";
    case CatalogGroup::notYet:
      return "notYet";
  }
  return "preview";
}

std::string title(CatalogGroup group) {
  switch (group) {
    case CatalogGroup::tuned:
      return localized("Tuned");
    case CatalogGroup::supported:
      return localized("Supported");
    case CatalogGroup::tuning:
      return localized("Being tuned");
    case CatalogGroup::preview:
      return localized("Preview");
    case CatalogGroup::notYet:
      return localized("Not yet");
  }
  return localized("Preview");
}

std::optional<std::string> note(CatalogGroup group) {
  if (group != CatalogGroup::notYet) return std::nullopt;
  return localized(
      "Games that need technology %@ doesn’t have yet, or that refuse to run under Wine.", {},
      {Brand::name});
}

// Collates both titles at each tie; for a whole list, sorted() is cheaper, as it makes one key per
// title.
bool inOrder(const GameItem& a, const GameItem& b, Sort sort, const AddedAt& addedAt) {
  return inOrderBy(a, b, sort, addedAt, [&] { return titles().compare(a.title, b.title); });
}


std::vector<GameItem> sorted(std::vector<GameItem> games, Sort sort, const AddedAt& addedAt) {
  return stableSorted(std::move(games), sort, addedAt);
}

std::vector<GameItem> rankedByScore(std::vector<GameItem> games,
                                    const std::map<std::string, int>& scores) {
  const auto score = [&](const GameItem& game) {
    const auto found = scores.find(game.id);
    return found == scores.end() ? 0 : found->second;
  };
  // Stability carries the earlier order through: A, B, C with scores 5, 9, 5 become B, A, C.
  std::stable_sort(games.begin(), games.end(),
                   [&](const GameItem& a, const GameItem& b) { return score(a) > score(b); });
  return games;
}

std::vector<GridSection> searchSections(const std::vector<GameItem>& games,
                                        const std::string& query, Sort sort,
                                        const AddedAt& addedAt) {
  const SearchQuery search(query);
  std::vector<GameItem> yours;
  std::vector<GameItem> catalog;
  std::map<std::string, int> scores;
  for (const GameItem& game : games) {
    const int score = SearchFold::score(game.title, game.searchTerms, game.store, search);
    // A score of zero or less means no match.
    if (score <= 0) continue;
    // Tested before the origin, so a catalogue game that is also in the library shows once, among
    // the player's own.
    if (game.inLibrary) {
      yours.push_back(game);
    } else if (game.origin == Origin::catalog) {
      catalog.push_back(game);
    } else {
      continue;
    }
    auto [at, added] = scores.emplace(game.id, score);
    // An id met twice keeps its best score: 40 and then 70 gives 70, and both entries rank by it.
    if (!added) at->second = std::max(at->second, score);
  }
  std::vector<GridSection> out;
  if (!yours.empty()) {
    out.push_back({"search-yours", std::nullopt, std::nullopt,
                   rankedByScore(stableSorted(std::move(yours), sort, addedAt), scores),
                   GridSection::Context::library});
  }
  if (!catalog.empty()) {
    out.push_back({"search-catalog", localized("In the catalog"), std::nullopt,
                   rankedByScore(stableSorted(std::move(catalog), Sort::name, {}), scores),
                   GridSection::Context::search});
  }
  return out;
}

std::vector<GridSection> sections(const AllGamesState& state, const std::vector<GameItem>& games) {
  if (state.isSearching())
    return searchSections(games, state.trimmedQuery(), state.sort(), state.addedAt());

  if (state.tab() == AllGamesState::Tab::catalog) {
    std::vector<GameItem> catalog;
    for (const GameItem& game : games)
      if (game.origin == Origin::catalog) catalog.push_back(game);
    // Sorting once before grouping is enough, since each group picks its games in this order.
    std::stable_sort(catalog.begin(), catalog.end(),
                     [](const GameItem& a, const GameItem& b) { return a.number < b.number; });
    std::vector<GridSection> out;
    for (CatalogGroup each : catalogGroups) {
      GridSection section{
          "catalog-" + caseName(each), title(each), note(each), {}, GridSection::Context::catalog};
      for (const GameItem& game : catalog)
        if (group(game.support) == each) section.games.push_back(game);
      // A group without games gets no section, hence no bare heading.
      if (!section.games.empty()) out.push_back(std::move(section));
    }
    return out;
  }

  // No value means no collection limits the list; an empty set is different and lets no game
  // through.
  std::optional<std::set<std::string>> chosen;
  if (state.collection() && state.collections())
    chosen = state.collections()->gameIDs(*state.collection());
  std::vector<GameItem> yours;
  for (const GameItem& game : games) {
    if (!game.inLibrary || !AllGamesState::matches(state.filter(), game)) continue;
    if (chosen && !chosen->contains(game.id)) continue;
    yours.push_back(game);
  }
  // This section is returned even when it holds no games, while a search or the catalogue tab can
  // return no sections at all.
  return {{"your-games", std::nullopt, std::nullopt,
           stableSorted(std::move(yours), state.sort(), state.addedAt()),
           GridSection::Context::library}};
}

}  // namespace ombrel::GridSections
