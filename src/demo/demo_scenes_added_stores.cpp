#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// A store known through its description, shown for Amazon Games: blocked at onboarding, and ready
// with an installed game. The views and the scenes' own states arrive with the topic; until then
// each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::addedStores() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("amazon-onboarding-unverified", DemoScene::defaultSize, DemoRootKind::content({}),
                base),
        planned("amazon-home-game", DemoScene::defaultSize, DemoRootKind::library(), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
