/*
 * Keeps the first reading in a function-local static, which C++ initialises once even among racing
 * threads.
 */
#include "demo/snapshot_environment.h"

#include "demo/start_up_guards.h"

namespace ombrel {

const EnvironmentMap& SnapshotHarness::environment() {
  static const EnvironmentMap copy = DataRootGuard::liveEnvironment();
  return copy;
}

}  // namespace ombrel
