// The community views as the scenes show them on their own: the community panel on the
// popover's colour, its controls doing nothing.
#pragma once

#include "demo/demo_scene.h"

namespace ombrel::DemoCommunityViews {

DemoRootKind panel();

}  // namespace ombrel::DemoCommunityViews
