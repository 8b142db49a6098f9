// The fixture state of the catalogue scenes of the all-games grid.
#pragma once

#include <vector>

#include "core/tuning_profile.h"
#include "model/view/view_state.h"

namespace ombrel::DemoScenes {

// The base fixtures with "The Witcher 3" appended as a DirectX-12-only game that does not
// run yet, unless the catalogue already lists "witcher3"; made anew on each call.
ViewState catalogState();
ViewState catalogState(const std::vector<TuningProfile>& catalogue);

}  // namespace ombrel::DemoScenes
