/*
 * Holds the one process-wide session record and hands it out through shared(), with a fallback
 * whose answers are both nullopt, so a caller can tell "nothing known" from a mismatch.
 */
#include "bottles/session_plan_service.h"

namespace ombrel {

namespace {

class StandInSessions final : public SessionPlanService {
 public:
  std::optional<std::map<std::string, std::string>> savedSession(
      const BottleID&, const std::filesystem::path&) const override {
    return std::nullopt;
  }
  std::optional<bool> fingerprintMatches(
      std::string_view, std::string_view,
      const std::optional<std::map<std::string, std::string>>&) const override {
    // Not false, which would tell the caller that the running session was started with another
    // value.
    return std::nullopt;
  }
};

}  // namespace

Shared<const SessionPlanService>& SessionPlanService::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const SessionPlanService>(
      [] { return std::make_shared<const StandInSessions>(); });
  return *holder;
}

std::shared_ptr<const SessionPlanService> SessionPlanService::shared() {
  return sharedHolder().get();
}

}  // namespace ombrel
