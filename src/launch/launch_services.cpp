/*
 * Fills two process-wide holders with new instances of the session record service and the lock
 * check, for code that asks through those holders.
 */
#include "launch/launch_services.h"

#include <memory>

#include "bottles/session_plan_service.h"
#include "engine/instance_lock_check.h"
#include "launch/instance_lock.h"
#include "launch/session_plan.h"

namespace ombrel::LaunchServices {

void install() {
  SessionPlanService::sharedHolder().set(std::make_shared<SessionRecordService>());
  InstanceLockCheck::sharedHolder().set(std::make_shared<const FlockInstanceLockCheck>());
}

}  // namespace ombrel::LaunchServices
