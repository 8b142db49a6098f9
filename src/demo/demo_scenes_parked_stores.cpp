#include <set>
#include <string>
#include <vector>

#include "demo/demo_onboarding.h"
#include "demo/demo_scenes.h"

// The choice of game sources with one parked store offered beside Steam: GOG, EA and Amazon,
// each set up from nothing, before any store is.
namespace ombrel {
namespace {

ViewState sourcesState(Store store) {
  ViewState state;
  state.onboarding = OnboardingState::sources;
  state.mac = DemoOnboarding::machine();
  for (const Store each : {Store::battlenet, Store::steam, store})
    state.stores.push_back(StoreItem{.store = each,
                                     .state = StoreItem::State::notSetUp(),
                                     .signInNote = std::nullopt,
                                     .signInBlocked = false,
                                     .setUpBlockedBy = std::nullopt});
  state.games = DemoOnboarding::catalogueBeforeSetUp();
  return state;
}

DemoScene sourcesScene(Store store) {
  const ViewState state = sourcesState(store);
  const std::set<OnboardingSource> chosen{OnboardingSource::steam, onboardingSource::of(store)};
  return DemoScenes::planned(std::string(rawValue(store)) + "-onboarding-sources",
                             DemoScene::defaultSize, DemoOnboarding::root(chosen, state), state);
}

}  // namespace

std::vector<DemoScene> DemoScenes::storeSources() {
  static const std::vector<DemoScene> scenes{sourcesScene(Store::gog), sourcesScene(Store::ea),
                                             sourcesScene(Store::amazon)};
  return scenes;
}

}  // namespace ombrel
