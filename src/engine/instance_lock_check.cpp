#include "engine/instance_lock_check.h"

#include <mutex>

namespace ombrel {

namespace {

struct SharedState {
  // Guards current.
  std::mutex lock;
  std::shared_ptr<const InstanceLockCheck> current;
};

std::shared_ptr<const InstanceLockCheck> noOtherCopy() {
  return std::make_shared<const FixedInstanceLockCheck>(false);
}

// Never destroyed, so that work done while the process ends still finds it.
SharedState& sharedState() {
  static auto* state = new SharedState{{}, noOtherCopy()};
  return *state;
}

}  // namespace

std::shared_ptr<const InstanceLockCheck> InstanceLockCheck::shared() {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  return state.current;
}

void InstanceLockCheck::setShared(std::shared_ptr<const InstanceLockCheck> check) {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  state.current = check ? std::move(check) : noOtherCopy();
}

}  // namespace ombrel
