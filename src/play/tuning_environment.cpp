#include "play/tuning_environment.h"

#include <string>

#include "graphics/shader_cache.h"
#include "model/tuning_sessions.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// The engine reads the folder as a prefix of its own file names; a relative folder would land
// wherever the game's working folder happens to be, so such a plan logs nothing.
bool usable(const fs::path& raw) { return raw.string().starts_with("/"); }

}  // namespace

LiveTuningSessionService::LiveTuningSessionService(std::optional<fs::path> planFile)
    : planFile_(std::move(planFile)) {}

std::optional<TuningSessionPlan> LiveTuningSessionService::load() const {
  const std::optional<TuningSession::Plan> plan =
      TuningSession::Plan::load(planFile_.value_or(TuningSession::Plan::file()));
  if (!plan) return std::nullopt;
  return TuningSessionPlan{.game = GameID{plan->game}, .folder = plan->raw, .bottle = plan->bottle};
}

EnvironmentMap LiveTuningSessionService::environment(const std::optional<TuningSessionPlan>& plan,
                                                     const BottleID& bottle) const {
  if (!plan || plan->bottle != bottle.rawValue() || !usable(plan->folder)) return {};
  return {{"WINEDEBUG", std::string(wineDebug)}};
}

EnvironmentMap LiveTuningSessionService::planEnvironment(const TuningSessionPlan& plan,
                                                         const GameID& game) const {
  if (plan.game != game || !usable(plan.folder)) return {};
  std::string log = (plan.folder.lexically_normal() / "pipeline-cache").string();
  while (log.size() > 1 && log.back() == '/') log.pop_back();
  return {{std::string(OwnPipelineCache::variablePrefix) + "LOG", log}};
}

}  // namespace ombrel
