#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// Couch mode full screen with its pads, panels and notices. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::couch() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("couch-home", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-home-playstation", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-keyboard", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-settings", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-settings-playing", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-settings-upscaling", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-settings-upscaling-steam", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-menu", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-quit-confirm", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-launching", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-needs-mac", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-needs-attention", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-needs-attention-mac", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-needs-attention-dx11", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-empty", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-run-question", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-run-answered", {1512, 982}, DemoRootKind::content({}), base),
        planned("couch-run-question-short", {1512, 982}, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
