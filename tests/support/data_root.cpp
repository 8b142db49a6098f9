/*
 * Changes OMBREL_DATA_ROOT before resetting Paths, both on entry and on exit, so no stale root
 * stays in force.
 */
#include "support/data_root.h"

#include "core/paths.h"

namespace ombrel::testing {

TempDataRoot::TempDataRoot() {
  environment_.emplace("OMBREL_DATA_ROOT", folder_.path().string());
  Paths::resetDataRootForTesting();
}

TempDataRoot::~TempDataRoot() {
  environment_.reset();
  Paths::resetDataRootForTesting();
}

}  // namespace ombrel::testing
