#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The menu of other Wine applications and the folder steps of the add-game sheet. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::bringFolder() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("addgame-other-app-menu", {280, 320}, DemoRootKind::content({}), ViewState{}),
        planned("addgame-folder-looking", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-folder-games", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-folder-games-unnamed", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-folder-none", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-folder-none-heroic", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-folder-refused", {640, 520}, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
