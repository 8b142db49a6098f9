#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The top bar with the activity popover or a store menu drawn open. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::activity() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("activity-one", {960, 560}, DemoRootKind::content({}), base),
        planned("activity-many", {960, 560}, DemoRootKind::content({}), base),
        planned("activity-done", {960, 560}, DemoRootKind::content({}), base),
        planned("activity-issue", {960, 560}, DemoRootKind::content({}), base),
        planned("activity-shaders-after-play", {960, 560}, DemoRootKind::content({}), base),
        planned("activity-shaders-after-play-done", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-not-set-up", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-setting-up", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-ready", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-first-open", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-open", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-quit", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-repair", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-needs-attention", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-epic-ready", {960, 560}, DemoRootKind::content({}), base),
        planned("store-menu-epic-unverified", {960, 560}, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
