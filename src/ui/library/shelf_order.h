// Which games the home's shelf shows and in which order, with the counts and texts of its
// heading: favourites first, then the rest of the library, each by what is playing or busy
// and by last play; at most 20 of them; catalog games fill a small library up to six covers.
// A plain value, worked out anew from the view state's rows on every render.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/game_item.h"

namespace ombrel {

struct ShelfOrder {
  static constexpr std::size_t maxShown = 20;
  static constexpr std::size_t fillCount = 6;

  // The library games shown, in shelf order.
  std::vector<GameItem> library;
  // How many of the first entries of `library` are favourites.
  std::size_t favoriteCount = 0;
  // Library games beyond the ones shown.
  std::size_t more = 0;
  std::size_t total = 0;
  // Catalog games offered while the library is small.
  std::vector<GameItem> picks;
  std::size_t installed = 0;

  // `games` holds every row of the view state, in and out of the library. The caller passes
  // the favourites so that the order never reads a shared object behind its back.
  ShelfOrder(const std::vector<GameItem>& games, const std::set<std::string>& favorites);
  ShelfOrder() = default;

  std::vector<GameItem> favorites() const;
  std::vector<GameItem> others() const;
  // The library's ids, then the picks': the order the arrow keys walk.
  std::vector<std::string> ids() const;
  std::string title() const;
  std::optional<std::string> detail() const;
  std::optional<std::string> picksLabel() const;

  // The library games of the rows in shelf order: sorted, then the favourites moved first.
  static std::vector<GameItem> ordered(const std::vector<GameItem>& games,
                                       const std::set<std::string>& favorites);
  static bool comesBefore(const GameItem& a, const GameItem& b);
  static std::string picksTitle(const std::vector<GameItem>& picks);
  // The heading's count line; none for an empty library.
  static std::optional<std::string> summary(std::size_t total, std::size_t installed);

  bool operator==(const ShelfOrder&) const = default;
};

}  // namespace ombrel
