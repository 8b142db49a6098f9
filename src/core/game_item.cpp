/*
 * Hashes a game row and its cover art over the fields their comparisons use, so equal rows hash
 * alike.
 */
#include "core/game_item.h"

#include "base/hashing.h"

std::size_t std::hash<ombrel::GameItem::Art>::operator()(
    const ombrel::GameItem::Art& art) const noexcept {
  using Art = ombrel::GameItem::Art;
  // Label has no data and keeps 0; the index hashed beside it tells it from another kind whose
  // payload happens to be 0.
  std::size_t payload = 0;
  if (const auto* steam = std::get_if<Art::Steam>(&art.value))
    payload = ombrel::hashing::of(steam->appID);
  else if (const auto* file = std::get_if<Art::File>(&art.value))
    // Paths hash as they compare: part by part.
    payload = std::filesystem::hash_value(file->url);
  return ombrel::hashing::all(art.value.index(), payload);
}

std::size_t std::hash<ombrel::GameItem>::operator()(const ombrel::GameItem& g) const noexcept {
  // A NaN playtime would make a row unequal to itself, and a look-up by hash could then not find
  // it.
  return ombrel::hashing::all(g.id, g.title, g.searchTerms, g.number, g.origin, g.store, g.support,
                              g.note, g.tip, g.art, g.state, g.primary, g.inLibrary, g.playtime,
                              g.lastPlayed, g.labelRows, g.crossOver, g.caveat, g.lastTested,
                              g.firstSession, g.closingSince, g.windowlessSince,
                              g.driveNotConnected, g.programMissing, g.steamAppID, g.storesScanned);
}
