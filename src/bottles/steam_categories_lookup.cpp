/*
 * Keeps one process-wide category lookup, by default one that copies a game's ids out of the table
 * the caller passes and reads no file itself.
 */
#include "bottles/steam_categories_lookup.h"

#include "core/game.h"

namespace ombrel {

const std::set<std::int64_t>& SteamCategoriesLookup::onlinePlay() {
  static const std::set<std::int64_t> categories = {8, 36, 49};
  return categories;
}

Shared<SteamCategoriesLookup>& SteamCategoriesLookup::sharedHolder() {
  static Shared<SteamCategoriesLookup> lookup(
      [] { return std::make_shared<PreloadedSteamCategories>(); });
  return lookup;
}

std::shared_ptr<SteamCategoriesLookup> SteamCategoriesLookup::shared() { return sharedHolder().get(); }

std::optional<std::set<std::int64_t>> PreloadedSteamCategories::categories(const Game& game,
                                                                           const Table* preloaded,
                                                                           bool) const {
  if (preloaded == nullptr || !game.steamAppID) return std::nullopt;
  auto found = preloaded->find(*game.steamAppID);
  // An app that the table lacks gives nullopt, while one listed without categories gives an empty
  // set, so callers can tell unknown from none.
  if (found == preloaded->end()) return std::nullopt;
  return found->second;
}

}  // namespace ombrel
