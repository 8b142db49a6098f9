#include "bottles/metalfx_upscaling_service.h"

namespace ombrel {

namespace {

class StandInMetalFX final : public MetalFXUpscalingService {
 public:
  bool isActive(const Game&, const EngineFeatures&) const override { return false; }
  std::string withDLLOverrides(const std::string& overrides) const override { return overrides; }
};

}  // namespace

Shared<const MetalFXUpscalingService>& MetalFXUpscalingService::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const MetalFXUpscalingService>(
      [] { return std::make_shared<const StandInMetalFX>(); });
  return *holder;
}

std::shared_ptr<const MetalFXUpscalingService> MetalFXUpscalingService::shared() {
  return sharedHolder().get();
}

}  // namespace ombrel
