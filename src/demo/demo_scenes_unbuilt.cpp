#include "demo/demo_scenes.h"

// The topics whose scenes are not built yet keep their place in the catalogue with an empty
// list; each moves into a file of its own when its scenes arrive. Every topic has its scenes
// now.
namespace ombrel {}  // namespace ombrel
