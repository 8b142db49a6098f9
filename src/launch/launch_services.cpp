#include "launch/launch_services.h"

#include <memory>

#include "bottles/session_plan_service.h"
#include "launch/session_plan.h"

namespace ombrel::LaunchServices {

void install() { SessionPlanService::sharedHolder().set(std::make_shared<SessionRecordService>()); }

}  // namespace ombrel::LaunchServices
