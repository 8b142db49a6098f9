/*
 * Answers questions about a resolved game from its own fields, and hashes it together with its
 * install state. The program's path comes from the launch first and from the profile second.
 */
#include "core/game.h"

#include "base/hashing.h"
#include "core/directx12_default.h"
#include "core/paths.h"

bool ombrel::Game::defaultTryDirectX12() const {
  return DirectX12Default::holds(profile, compat, steamAppID, launch, mainExe);
}

namespace ombrel {

bool Game::isInstalled() const {
  return std::holds_alternative<InstallState::Installed>(state.value);
}

std::optional<std::filesystem::path> Game::programURL() const {
  if (launch) {
    // A launch of another kind, such as Steam's, falls through to the profile's hint.
    if (const auto* direct = std::get_if<DirectLaunch>(&launch->value)) {
      return direct->exe.url(bottle, Paths::bottles());
    }
  }
  // The hint is a path within the home store's own bottle, so a game in another bottle gets no
  // path from it.
  if (profile && profile->match.installHint && profile->home &&
      BottleID(*profile->home) == bottle) {
    return Paths::bottles() / bottle.rawValue() / *profile->match.installHint;
  }
  return std::nullopt;
}

}  // namespace ombrel

std::size_t std::hash<ombrel::InstallState>::operator()(
    const ombrel::InstallState& state) const noexcept {
  // The index alone tells the three states without data apart; Missing, index 3, mixes in its path
  // and flag.
  std::size_t seed = state.value.index();
  if (const auto* missing = std::get_if<ombrel::InstallState::Missing>(&state.value)) {
    ombrel::hashing::combine(seed, ombrel::hashing::of(missing->path));
    ombrel::hashing::combine(seed, ombrel::hashing::of(missing->folderThere));
  }
  return seed;
}

std::size_t std::hash<ombrel::Game>::operator()(const ombrel::Game& g) const noexcept {
  // Paths hash as they compare: part by part.
  std::optional<std::size_t> installDir;
  // Stays empty for a game without a folder, so absence is hashed as such.
  if (g.installDir) installDir = std::filesystem::hash_value(*g.installDir);
  return ombrel::hashing::all(g.id, g.title, g.bottle, g.launch, g.store, g.profile, g.mainExe,
                              g.processNames, g.state, g.settings, g.compat, g.steamAppID,
                              g.sizeBytes, g.origin, g.number, g.lastPlayedAt, installDir,
                              g.artwork, g.inYourGames, g.driveNotConnected);
}
