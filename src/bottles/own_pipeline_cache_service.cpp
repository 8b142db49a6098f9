#include "bottles/own_pipeline_cache_service.h"

namespace ombrel {

namespace {

class StandInPipelineCache final : public OwnPipelineCacheService {
 public:
  EnvironmentMap environment(const std::filesystem::path&, ShaderCacheSize) const override {
    return {};
  }
};

}  // namespace

Shared<const OwnPipelineCacheService>& OwnPipelineCacheService::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const OwnPipelineCacheService>(
      [] { return std::make_shared<const StandInPipelineCache>(); });
  return *holder;
}

std::shared_ptr<const OwnPipelineCacheService> OwnPipelineCacheService::shared() {
  return sharedHolder().get();
}

}  // namespace ombrel
