#include "demo/demo_added_stores.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"

namespace ombrel {

// Epic Games at the choice of game sources, free and blocked by an unknown installer signer,
// and as a ready store with a game.
std::vector<DemoScene> DemoScenes::epic() {
  static const std::vector<DemoScene> scenes{
      AddedStoreScenes::onboarding("epic-onboarding-sources", Store::epic, false,
                                   {OnboardingSource::steam, OnboardingSource::epic}),
      AddedStoreScenes::onboarding("epic-onboarding-unverified", Store::epic, true,
                                   {OnboardingSource::steam}),
      DemoPage::scene("epic-home-game",
                      AddedStoreScenes::homeGameState(Store::epic, "epic:lanterncoast",
                                                      "Lantern Coast", 10'800, 172'800)),
  };
  return scenes;
}

}  // namespace ombrel
