/*
 * Collects the shared services into one value; a value already built keeps the instances it took
 * when they are replaced later.
 */
#include "bottles/bottle_services.h"

namespace ombrel {

BottleServices BottleServices::fromShared() {
  return BottleServices{
      .compiler = EngineSettingsCompilerService::shared(),
      .metalFX = MetalFXUpscalingService::shared(),
      .pipelineCache = OwnPipelineCacheService::shared(),
      .sessions = SessionPlanService::shared(),
      .tuning = TuningSessionService::shared(),
      .debugLogging = DebugLoggingPlanService::shared(),
  };
}

}  // namespace ombrel
