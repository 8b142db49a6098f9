// The environment the scene resolution and the snapshot harness read: one copy of the
// process environment, taken on first use, so a later change is never half seen.
#pragma once

#include "base/environment_map.h"

namespace ombrel::SnapshotHarness {

// Safe from any thread; the same map for the life of the process.
const EnvironmentMap& environment();

}  // namespace ombrel::SnapshotHarness
