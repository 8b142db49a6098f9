#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/motion_gallery.h"

// The motion topic: the gallery of the shared controls' moving looks, with no game playing
// and with one.
namespace ombrel {

std::vector<DemoScene> DemoScenes::motion() {
  static const std::vector<DemoScene> scenes{
      planned("motion-states", {1120, 720}, MotionGallery::root(), ViewState{}),
      planned("motion-states-playing", {1120, 720}, MotionGallery::root(),
              DemoFixtures::baseState()),
  };
  return scenes;
}

}  // namespace ombrel
