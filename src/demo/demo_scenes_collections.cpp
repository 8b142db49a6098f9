#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// Collections on the home screen and in the grid, the collections sheet and the week of play. The
// views and the scenes' own states arrive with the topic; until then each scene shows the base
// fixtures.
std::vector<DemoScene> DemoScenes::collections() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("collections-home", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("collections-grid", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("collections-grid-no-favorites", DemoScene::defaultSize, DemoRootKind::content({}),
                base),
        planned("collections-sheet", {480, 470}, DemoRootKind::content({}), base),
        planned("collections-sheet-first", {480, 340}, DemoRootKind::content({}), base),
        planned("collections-manage", {480, 420}, DemoRootKind::content({}), base),
        planned("collections-rename", {480, 470}, DemoRootKind::content({}), base),
        planned("play-week", {340, 430}, DemoRootKind::content({}), base),
        planned("play-week-empty", {340, 200}, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
