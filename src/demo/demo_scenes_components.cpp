#include "demo/demo_scenes.h"

namespace ombrel {

// The gallery of the interface's building blocks: one wide page over the empty state. Its
// view arrives with the gallery.
std::vector<DemoScene> DemoScenes::components() {
  static const std::vector<DemoScene> scenes{
      planned("components", {1440, 960}, DemoRootKind::content({}), ViewState{})};
  return scenes;
}

}  // namespace ombrel
