// Whether another running copy of the app holds its single-instance lock. The lock belongs
// to the launch layer, above the engine; it installs its check here when it takes the lock
// at start-up.
#pragma once

#include <memory>

#include "platform/shared.h"

namespace ombrel {

class InstanceLockCheck {
 public:
  virtual ~InstanceLockCheck() = default;

  // True only when another process holds the lock.
  virtual bool heldElsewhere() const = 0;

  // The check the readiness checks use; until the launch layer installs one, no other copy
  // is known.
  static std::shared_ptr<const InstanceLockCheck> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const InstanceLockCheck>& sharedHolder();
};

// A fixed answer, for tests and before the lock is taken.
class FixedInstanceLockCheck final : public InstanceLockCheck {
 public:
  explicit FixedInstanceLockCheck(bool heldElsewhere) : held_(heldElsewhere) {}
  bool heldElsewhere() const override { return held_; }

 private:
  bool held_;
};

}  // namespace ombrel
