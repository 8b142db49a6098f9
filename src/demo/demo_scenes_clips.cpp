#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The clip settings, the Screen Recording explainers, the saved-clip toast and the menu bar menu.
// The views and the scenes' own states arrive with the topic; until then each scene shows the base
// fixtures.
std::vector<DemoScene> DemoScenes::clips() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("clips-settings", {620, 640}, DemoRootKind::content({}), base,
                DemoScene::Window::settings("Game Defaults")),
        planned("clips-settings-revoked", {620, 640}, DemoRootKind::content({}), base,
                DemoScene::Window::settings("Game Defaults")),
        planned("clips-access", {480, 460}, DemoRootKind::content({}), base),
        planned("clips-access-settings", {480, 460}, DemoRootKind::content({}), base),
        planned("clips-toast", {900, 320}, DemoRootKind::content({}), base),
        planned("clips-menu", {760, 360}, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
