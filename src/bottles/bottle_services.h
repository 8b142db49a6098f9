// The services a bottle's environments and profile files call on, handed in as one value so
// that every caller names which ones it means: its own (a test's fakes) or the app's shared
// ones through fromShared(), the one place that reads them.
#pragma once

#include <memory>

#include "bottles/debug_logging_plan_service.h"
#include "bottles/engine_settings_compiler_service.h"
#include "bottles/metalfx_upscaling_service.h"
#include "bottles/own_pipeline_cache_service.h"
#include "bottles/session_plan_service.h"
#include "bottles/tuning_session_service.h"

namespace ombrel {

struct BottleServices {
  std::shared_ptr<const EngineSettingsCompilerService> compiler;
  std::shared_ptr<const MetalFXUpscalingService> metalFX;
  std::shared_ptr<const OwnPipelineCacheService> pipelineCache;
  std::shared_ptr<const SessionPlanService> sessions;
  std::shared_ptr<const TuningSessionService> tuning;
  std::shared_ptr<const DebugLoggingPlanService> debugLogging;

  // Each service's shared instance: what the app set, else its stand-in.
  static BottleServices fromShared();
};

}  // namespace ombrel
