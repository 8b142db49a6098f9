// Diagnostics' stored debug-logging plan (debug-logging.json in the data root), as a
// bottle's debug entries call on it. Diagnostics implements it; until the app sets its own,
// the stand-in has no plan, so debug logging uses the crashes preset.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/shared.h"

namespace ombrel {

// The debug-logging presets of diagnostics.
enum class DebugPreset { crashes, graphics, store };

std::string_view rawValue(DebugPreset preset);

namespace debug_preset {
const std::array<DebugPreset, 3>& allCases();
std::optional<DebugPreset> fromRaw(std::string_view text);
}  // namespace debug_preset

class DebugLoggingPlanService {
 public:
  virtual ~DebugLoggingPlanService() = default;
  // The preset of the active plan; nullopt when there is none.
  virtual std::optional<DebugPreset> activePreset() const = 0;

  // The app's plan; the stand-in until the app sets its own.
  static std::shared_ptr<const DebugLoggingPlanService> shared();
  static Shared<const DebugLoggingPlanService>& sharedHolder();
};

}  // namespace ombrel
