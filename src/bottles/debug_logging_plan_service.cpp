#include "bottles/debug_logging_plan_service.h"

namespace ombrel {

namespace {

class StandInDebugLogging final : public DebugLoggingPlanService {
 public:
  std::optional<DebugPreset> activePreset() const override { return std::nullopt; }
};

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
  // Reached only by a value outside the enumeration.
  return "crashes";
}

namespace debug_preset {

// A new preset must be added here as well as to the switch above, or its text would not be read
// back.
const std::array<DebugPreset, 3>& allCases() {
  static constexpr std::array<DebugPreset, 3> cases = {DebugPreset::crashes, DebugPreset::graphics,
                                                       DebugPreset::store};
  return cases;
}

std::optional<DebugPreset> fromRaw(std::string_view text) {
  for (DebugPreset preset : allCases()) {
    // The match is exact, letter case included: "graphics" is found, "Graphics" gives nothing.
    if (rawValue(preset) == text) return preset;
  }
  return std::nullopt;
}

}  // namespace debug_preset

Shared<const DebugLoggingPlanService>& DebugLoggingPlanService::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const DebugLoggingPlanService>(
      [] { return std::make_shared<const StandInDebugLogging>(); });
  return *holder;
}

std::shared_ptr<const DebugLoggingPlanService> DebugLoggingPlanService::shared() {
  return sharedHolder().get();
}

}  // namespace ombrel
