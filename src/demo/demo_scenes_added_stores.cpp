#include "demo/demo_added_stores.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// A store known through its description, shown for Amazon Games: blocked at onboarding, and
// ready with an installed game.
std::vector<DemoScene> DemoScenes::addedStores() {
  static const std::vector<DemoScene> scenes{
      AddedStoreScenes::onboardingUnverified("amazon-onboarding-unverified", Store::amazon),
      AddedStoreScenes::homeGame("amazon-home-game", Store::amazon,
                                 "amazon:amzn1.adg.product.11111111-aaaa-4bbb-8ccc-000000000001",
                                 "Kestrel Point"),
  };
  return scenes;
}

}  // namespace ombrel
