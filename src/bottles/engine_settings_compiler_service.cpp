#include "bottles/engine_settings_compiler_service.h"

#include "core/game.h"

namespace ombrel {

namespace {

class StandInCompiler final : public EngineSettingsCompilerService {
 public:
  EnvironmentMap storeEnvironment(const std::vector<Game>&, const EngineFeatures&) const override {
    return {};
  }
  EnvironmentMap gamesEnvironment(const std::vector<Game>&, const EngineFeatures&) const override {
    return {};
  }
  EnvironmentMap environment(const Game&) const override { return {}; }
  // The games, canvas and features in the request have no effect on this text.
  std::string profileLines(const ProfileRequest& request) const override { return request.base; }
};

}  // namespace

Shared<const EngineSettingsCompilerService>& EngineSettingsCompilerService::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const EngineSettingsCompilerService>(
      [] { return std::make_shared<const StandInCompiler>(); });
  return *holder;
}

// The caller's shared_ptr keeps its compiler alive even if the holder is given another one
// meanwhile.
std::shared_ptr<const EngineSettingsCompilerService> EngineSettingsCompilerService::shared() {
  return sharedHolder().get();
}

}  // namespace ombrel
