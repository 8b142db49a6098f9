/*
 * Holds the one process-wide tuning service, at first a fallback without a plan whose maps are
 * empty, so callers can use its results without asking whether a service was set.
 */
#include "bottles/tuning_session_service.h"

namespace ombrel {

namespace {

class StandInTuning final : public TuningSessionService {
 public:
  std::optional<TuningSessionPlan> load() const override { return std::nullopt; }
  EnvironmentMap environment(const std::optional<TuningSessionPlan>&,
                             const BottleID&) const override {
    return {};
  }
  // Even a plan passed in by the caller adds nothing here.
  EnvironmentMap planEnvironment(const TuningSessionPlan&, const GameID&) const override {
    return {};
  }
};

}  // namespace

Shared<const TuningSessionService>& TuningSessionService::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const TuningSessionService>(
      [] { return std::make_shared<const StandInTuning>(); });
  return *holder;
}

std::shared_ptr<const TuningSessionService> TuningSessionService::shared() {
  return sharedHolder().get();
}

}  // namespace ombrel
