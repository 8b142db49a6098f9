#include "demo/demo_added_stores.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The EA app at its blocked onboarding step and as a ready store with a game.
std::vector<DemoScene> DemoScenes::ea() {
  static const std::vector<DemoScene> scenes{
      AddedStoreScenes::onboardingUnverified("ea-onboarding-unverified", Store::ea),
      AddedStoreScenes::homeGame("ea-home-game", Store::ea, "ea:71001", "Ridgeline"),
  };
  return scenes;
}

}  // namespace ombrel
