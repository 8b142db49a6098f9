#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// Epic Games at onboarding and as a ready store with a game. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::epic() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("epic-onboarding-sources", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("epic-onboarding-unverified", DemoScene::defaultSize, DemoRootKind::content({}),
                base),
        planned("epic-home-game", DemoScene::defaultSize, DemoRootKind::library(), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
