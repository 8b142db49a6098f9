#include "demo/component_gallery.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The gallery of the interface's building blocks: one wide page over the empty state, with
// preferences of its own in memory and the fixtures' clock.
std::vector<DemoScene> DemoScenes::components() {
  static const std::vector<DemoScene> scenes{planned(
      "components", {1440, 960}, DemoRootKind::content([](QWidget* parent) -> QWidget* {
        return new ComponentGallery({.preferences = nullptr, .now = DemoFixtures::now()}, parent);
      }),
      ViewState{})};
  return scenes;
}

}  // namespace ombrel
