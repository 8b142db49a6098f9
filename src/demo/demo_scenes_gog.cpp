#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// GOG at its blocked onboarding step and as a ready store with a game. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::gog() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("gog-onboarding-unverified", DemoScene::defaultSize, DemoRootKind::content({}),
                base),
        planned("gog-home-game", DemoScene::defaultSize, DemoRootKind::library(), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
