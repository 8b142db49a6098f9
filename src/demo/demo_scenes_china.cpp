#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// Onboarding and the library for a player of Battle.net's mainland China edition. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::china() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("china-onboarding-sources", DemoScene::defaultSize, DemoRootKind::content({}),
                base),
        planned("china-onboarding-setup", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("china-onboarding-no-browser", DemoScene::defaultSize, DemoRootKind::content({}),
                base),
        planned("china-onboarding-unverified", DemoScene::defaultSize, DemoRootKind::content({}),
                base),
        planned("china-home-overwatch", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("china-home-overwatch-setup", DemoScene::defaultSize, DemoRootKind::library(),
                base),
        planned("china-home-overwatch-notice", DemoScene::defaultSize, DemoRootKind::library(),
                base),
        planned("china-install-notice", {460, 260}, DemoRootKind::content({}), base),
        planned("china-home-both", DemoScene::defaultSize, DemoRootKind::library(), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
