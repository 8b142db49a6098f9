// The Steam store categories the app acts on, in Steam's public numbering, and the two sets
// other rules test a game's categories against: the one table of them.
#pragma once

#include <cstdint>
#include <set>

namespace ombrel::SteamCategorySets {

inline constexpr std::int64_t valveAntiCheat = 8;
inline constexpr std::int64_t mmo = 20;
inline constexpr std::int64_t crossPlatformMultiplayer = 27;
inline constexpr std::int64_t onlinePvP = 36;
inline constexpr std::int64_t onlineCoop = 38;
inline constexpr std::int64_t pvp = 49;

// A game with any of these gets no mod loaders.
inline const std::set<std::int64_t>& antiCheatOrPvP() {
  static const std::set<std::int64_t> set = {valveAntiCheat, onlinePvP, pvp};
  return set;
}

// A game with any of these counts as played online when MetalFX is offered.
inline const std::set<std::int64_t>& onlinePlay() {
  static const std::set<std::int64_t> set = {mmo, crossPlatformMultiplayer, onlinePvP, onlineCoop,
                                             pvp};
  return set;
}

// The ids share at least one with the set.
inline bool sharesAny(const std::set<std::int64_t>& ids, const std::set<std::int64_t>& set) {
  for (std::int64_t id : ids) {
    if (set.contains(id)) return true;
  }
  return false;
}

}  // namespace ombrel::SteamCategorySets
