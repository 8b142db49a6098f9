/*
 * Hands out one process-wide holder, built on first use, whose default run has no scene.
 */
#include "model/ports/demo_run.h"

namespace ombrel {

std::shared_ptr<DemoRun> DemoRun::shared() { return sharedHolder().get(); }

Shared<DemoRun>& DemoRun::sharedHolder() {
  static Shared<DemoRun> holder([] { return std::make_shared<FixedDemoRun>(); });
  return holder;
}

}  // namespace ombrel
