#include "demo/demo_added_stores.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// GOG at its blocked onboarding step and as a ready store with a game.
std::vector<DemoScene> DemoScenes::gog() {
  static const std::vector<DemoScene> scenes{
      AddedStoreScenes::onboardingUnverified("gog-onboarding-unverified", Store::gog),
      AddedStoreScenes::homeGame("gog-home-game", Store::gog, "gog:1450000001", "Copper Lanes"),
  };
  return scenes;
}

}  // namespace ombrel
