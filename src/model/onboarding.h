// The end of the first-run flow: the sources the player chose, the games found in other
// Wine apps worth bringing over, and the order the chosen stores are set up in.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/game_library.h"
#include "core/store.h"
#include "library/adding/import_candidate.h"
#include "model/view/onboarding_source.h"

namespace ombrel {

class AppModel;

namespace Onboarding {

// The order the chosen stores are set up in.
inline constexpr Store setUpOrder[] = {Store::battlenet, Store::steam, Store::battlenetCN,
                                       Store::epic,      Store::gog,   Store::ea,
                                       Store::amazon};

// The candidates to bring over: those of a chosen other app (never of a plain folder) whose
// game isn't installed in the library yet, one per game, preferring one on the same volume.
std::vector<ImportCandidate> importsToBringOver(const std::vector<ImportCandidate>& candidates,
                                               const std::set<OnboardingSource>& chosen,
                                               const GameLibrary& library);

// The candidates by the store they belong to, each group in the given order.
std::map<Store, std::vector<ImportCandidate>> groupByStore(
    const std::vector<ImportCandidate>& candidates);

}  // namespace Onboarding

// What the end of onboarding calls of the app's other services.
struct OnboardingServices {
  // Adds the regions to the store choice; true when that changed it.
  std::function<bool(const std::set<BattlenetRegion>&)> chooseBattlenetRegions;
  // Looks the China sign-in browsers up again.
  std::function<void()> lookUpSignInBrowsers;
  // Creates the data folders; errors are the caller's to ignore.
  std::function<void()> createFolders;
  std::function<std::filesystem::path()> firstRunMarker;
  // The model's own actions the end of onboarding starts: a store's set-up (the key of its
  // task, none when nothing started), bringing one game over, a fresh discovery.
  std::function<std::optional<std::string>(AppModel&, Store)> setUp;
  std::function<void(AppModel&, const ImportCandidate&)> bringOver;
  std::function<void(AppModel&)> discoverFresh;

  static OnboardingServices live();
};

}  // namespace ombrel
