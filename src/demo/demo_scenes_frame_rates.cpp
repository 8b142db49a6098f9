#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The players' frame-rate line of a game page. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::frameRates() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("frame-rates-line", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("frame-rates-line-no-low", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("frame-rates-line-settings", DemoScene::defaultSize, DemoRootKind::library(), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
