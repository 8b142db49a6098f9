#include "engine/instance_lock_check.h"

namespace ombrel {

Shared<const InstanceLockCheck>& InstanceLockCheck::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const InstanceLockCheck>(
      [] { return std::make_shared<const FixedInstanceLockCheck>(false); });
  return *holder;
}

std::shared_ptr<const InstanceLockCheck> InstanceLockCheck::shared() {
  return sharedHolder().get();
}

}  // namespace ombrel
