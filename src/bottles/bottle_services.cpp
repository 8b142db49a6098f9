#include "bottles/bottle_services.h"

#include <mutex>

#include "core/game.h"
#include "core/preferences.h"

namespace ombrel {

namespace {

// Until the graphics configuration is set in, a bottle's programs get no per-game entries
// and its profile is the engine's own.
class StandInCompiler final : public EngineSettingsCompilerService {
 public:
  EnvironmentMap storeEnvironment(const std::vector<Game>&, const EngineFeatures&) const override {
    return {};
  }
  EnvironmentMap gamesEnvironment(const std::vector<Game>&, const EngineFeatures&) const override {
    return {};
  }
  EnvironmentMap environment(const Game&) const override { return {}; }
  std::string profileLines(const ProfileRequest& request) const override { return request.base; }
};

class StandInMetalFX final : public MetalFXUpscalingService {
 public:
  bool isActive(const Game&, const EngineFeatures&) const override { return false; }
  std::string withDLLOverrides(const std::string& overrides) const override { return overrides; }
};

class StandInPipelineCache final : public OwnPipelineCacheService {
 public:
  EnvironmentMap environment(const std::filesystem::path&, ShaderCacheSize) const override {
    return {};
  }
};

class StandInSessions final : public SessionPlanService {
 public:
  std::optional<std::map<std::string, std::string>> savedSession(
      const BottleID&, const std::filesystem::path&) const override {
    return std::nullopt;
  }
  std::optional<bool> fingerprintMatches(
      std::string_view, std::string_view,
      const std::optional<std::map<std::string, std::string>>&) const override {
    return std::nullopt;
  }
};

class StandInTuning final : public TuningSessionService {
 public:
  std::optional<TuningSessionPlan> load() const override { return std::nullopt; }
  EnvironmentMap environment(const std::optional<TuningSessionPlan>&,
                             const BottleID&) const override {
    return {};
  }
  EnvironmentMap planEnvironment(const TuningSessionPlan&, const GameID&) const override {
    return {};
  }
};

class StandInDebugLogging final : public DebugLoggingPlanService {
 public:
  std::optional<DebugPreset> activePreset() const override { return std::nullopt; }
};

// Guards the shared services.
std::mutex sharedMutex;

BottleServices& sharedServices() {
  static BottleServices services = BottleServices::standIns();
  return services;
}

}  // namespace

std::string_view rawValue(DebugPreset preset) {
  switch (preset) {
    case DebugPreset::crashes:
      return "crashes";
    case DebugPreset::graphics:
      return "graphics";
    case DebugPreset::store:
      return "store";
  }
  return "crashes";
}

namespace debug_preset {

const std::array<DebugPreset, 3>& allCases() {
  static constexpr std::array<DebugPreset, 3> cases = {DebugPreset::crashes, DebugPreset::graphics,
                                                       DebugPreset::store};
  return cases;
}

std::optional<DebugPreset> fromRaw(std::string_view text) {
  for (DebugPreset preset : allCases()) {
    if (rawValue(preset) == text) return preset;
  }
  return std::nullopt;
}

}  // namespace debug_preset

BottleServices BottleServices::standIns() {
  return BottleServices{
      .compiler = std::make_shared<StandInCompiler>(),
      .metalFX = std::make_shared<StandInMetalFX>(),
      .pipelineCache = std::make_shared<StandInPipelineCache>(),
      .sessions = std::make_shared<StandInSessions>(),
      .tuning = std::make_shared<StandInTuning>(),
      .debugLogging = std::make_shared<StandInDebugLogging>(),
  };
}

BottleServices BottleServices::shared() {
  std::scoped_lock lock(sharedMutex);
  return sharedServices();
}

void BottleServices::setShared(BottleServices services) {
  BottleServices standIn = standIns();
  if (!services.compiler) services.compiler = standIn.compiler;
  if (!services.metalFX) services.metalFX = standIn.metalFX;
  if (!services.pipelineCache) services.pipelineCache = standIn.pipelineCache;
  if (!services.sessions) services.sessions = standIn.sessions;
  if (!services.tuning) services.tuning = standIn.tuning;
  if (!services.debugLogging) services.debugLogging = standIn.debugLogging;
  std::scoped_lock lock(sharedMutex);
  sharedServices() = std::move(services);
}

}  // namespace ombrel
