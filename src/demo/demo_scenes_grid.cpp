#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The all-games grid with its search, tabs and filters. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::grid() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("grid-your-games", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("grid-100", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("grid-filter-steam", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("grid-search", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("grid-search-empty", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("catalog", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("catalog-not-yet", DemoScene::defaultSize, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
