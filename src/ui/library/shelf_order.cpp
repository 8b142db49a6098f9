/*
 * Turns the full game list and the favourite ids into what the shelf shows: a sorted, capped run
 * of library games with favourites first, and catalog picks that fill a short row. The constructor
 * does this work once and stores copies; the accessors then slice or label that result, so a
 * change in games or favourites needs a new ShelfOrder. The counts cover the whole library,
 * including games beyond the cap.
 */
#include "ui/library/shelf_order.h"

#include <algorithm>
#include <string>

#include "base/brand.h"
#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

// A lower rank sorts earlier: playing, then starting, downloading or importing, then every state
// not named here, with InCrossOver last.
int stateRank(const GameState& state) {
  if (state.is<GameState::Playing>()) return 0;
  if (state.is<GameState::Starting>() || state.is<GameState::Downloading>() ||
      state.is<GameState::Importing>())
    return 1;
  if (state.is<GameState::InCrossOver>()) return 3;
  return 2;
}

// Support is a variant; a game holding anything other than Compat is not blocked.
bool blocksPlay(const GameItem::Support& support) {
  const auto* compat = std::get_if<GameItem::Compat>(&support);
  return compat && compat->blocksPlay;
}

bool isTested(const GameItem::Support& support) {
  const auto* level = std::get_if<Support>(&support);
  return level && (*level == Support::tuned || *level == Support::supported);
}

// Rows are large: the order is worked out on pointers and only the shown rows are copied.
std::vector<const GameItem*> orderedRows(const std::vector<GameItem>& games,
                                         const std::set<std::string>& favorites) {
  // These pointers refer into `games`, so the result must not outlive that vector or a change to
  // it.
  std::vector<const GameItem*> rows;
  for (const GameItem& game : games)
    if (game.inLibrary) rows.push_back(&game);
  std::stable_sort(rows.begin(), rows.end(), [](const GameItem* a, const GameItem* b) {
    return ShelfOrder::comesBefore(*a, *b);
  });
  // The partition must be stable and come after the sort, so both groups keep their order. A
  // favourite therefore precedes even a game being played that is no favourite.
  if (!favorites.empty())
    std::stable_partition(rows.begin(), rows.end(),
                          [&](const GameItem* row) { return favorites.contains(row->id); });
  return rows;
}

}  // namespace

bool ShelfOrder::comesBefore(const GameItem& a, const GameItem& b) {
  const int rankA = stateRank(a.state);
  const int rankB = stateRank(b.state);
  if (rankA != rankB) return rankA < rankB;
  // Played games come before never played ones, then the latest first; `number` settles equal or
  // missing times.
  if (a.lastPlayed.has_value() != b.lastPlayed.has_value()) return a.lastPlayed.has_value();
  if (a.lastPlayed && *a.lastPlayed != *b.lastPlayed) return *a.lastPlayed > *b.lastPlayed;
  return a.number < b.number;
}

// Unlike the constructor, this copies every library game, with no cap.
std::vector<GameItem> ShelfOrder::ordered(const std::vector<GameItem>& games,
                                          const std::set<std::string>& favorites) {
  std::vector<GameItem> list;
  for (const GameItem* row : orderedRows(games, favorites)) list.push_back(*row);
  return list;
}

ShelfOrder::ShelfOrder(const std::vector<GameItem>& games, const std::set<std::string>& favorites) {
  const std::vector<const GameItem*> rows = orderedRows(games, favorites);
  total = rows.size();
  const std::size_t shown = std::min(total, maxShown);
  library.reserve(shown);
  for (std::size_t index = 0; index < shown; ++index) library.push_back(*rows[index]);
  // Counting a prefix is enough because orderedRows puts favourites first. Favourites cut off by
  // the cap are not counted.
  while (favoriteCount < library.size() && favorites.contains(library[favoriteCount].id))
    ++favoriteCount;
  installed = static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const GameItem* row) { return row->state.isInstalled(); }));
  // The sizes are unsigned, so the comparison keeps a small library from wrapping round to a huge
  // number.
  more = total >= maxShown ? total - maxShown : 0;
  if (total < fillCount) {
    std::vector<const GameItem*> catalog;
    for (const GameItem& game : games)
      if (!game.inLibrary && game.origin == Origin::catalog && !blocksPlay(game.support))
        catalog.push_back(&game);
    std::stable_sort(catalog.begin(), catalog.end(),
                     [](const GameItem* a, const GameItem* b) { return a->number < b->number; });
    // Picks only top the row up: with a fillCount of 6 and 4 library games, at most 2 are added.
    // The enclosing check keeps the subtraction from wrapping.
    const std::size_t wanted = std::min(catalog.size(), fillCount - total);
    for (std::size_t index = 0; index < wanted; ++index) picks.push_back(*catalog[index]);
  }
}

std::vector<GameItem> ShelfOrder::favorites() const {
  return {library.begin(), library.begin() + static_cast<std::ptrdiff_t>(favoriteCount)};
}

std::vector<GameItem> ShelfOrder::others() const {
  return {library.begin() + static_cast<std::ptrdiff_t>(favoriteCount), library.end()};
}

std::vector<std::string> ShelfOrder::ids() const {
  std::vector<std::string> list;
  list.reserve(library.size() + picks.size());
  for (const GameItem& game : library) list.push_back(game.id);
  for (const GameItem& game : picks) list.push_back(game.id);
  return list;
}

// With no library games the picks' title becomes the heading, and picksLabel() then returns none,
// so the same words never show twice.
std::string ShelfOrder::title() const {
  if (library.empty() && !picks.empty()) return picksTitle(picks);
  return localized("Your Games", "The heading of the home's shelf of games");
}

std::optional<std::string> ShelfOrder::detail() const { return summary(total, installed); }

std::optional<std::string> ShelfOrder::picksLabel() const {
  if (picks.empty() || library.empty()) return std::nullopt;
  return picksTitle(picks);
}

std::string ShelfOrder::picksTitle(const std::vector<GameItem>& picks) {
  // One untested pick changes the title for all. An empty list would count as tested, so both
  // callers check for picks first.
  const bool tested = std::all_of(picks.begin(), picks.end(),
                                  [](const GameItem& pick) { return isTested(pick.support); });
  if (tested)
    return localized("Tested on %@", "The title of catalog games offered on the shelf",
                     {Brand::name});
  return localized("From the catalog", "The title of catalog games offered on the shelf");
}

std::optional<std::string> ShelfOrder::summary(std::size_t total, std::size_t installed) {
  if (total < 1) return std::nullopt;
  const std::string games = Phrase::gameCount(static_cast<std::int64_t>(total));
  // The installed part shows only when it adds something: 3 of 5 is spelled out, while 0 of 5 and
  // 5 of 5 give just the game count.
  if (installed >= 1 && installed < total)
    return localized("%@, %@ installed", "The shelf's count line: games, then installed ones",
                     {games, std::to_string(installed)});
  return games;
}

}  // namespace ombrel
