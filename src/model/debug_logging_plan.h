// Extra engine logging for support, for a few sessions: the preset, how many sessions are
// left and when it began. Kept as debug-logging.json in the data root; no file, no plan.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/date.h"
#include "bottles/debug_logging_plan_service.h"

namespace ombrel {

struct DebugLoggingPlan {
  enum class SessionKind { game, store };
  static constexpr int sessionsPerPlan = 3;

  DebugPreset preset = DebugPreset::crashes;
  int sessionsLeft = 1;
  Date startedAt;

  // sessionsLeft is raised to at least 1.
  static DebugLoggingPlan make(DebugPreset preset, int sessionsLeft, const Date& startedAt);

  static std::filesystem::path file();
  // None when the file is missing or unreadable.
  static std::optional<DebugLoggingPlan> load();
  // Writes the file, or removes it for none; a failure is logged, never thrown.
  static void save(const std::optional<DebugLoggingPlan>& plan);

  // None with the setting off; a new crashes plan when it is on without a plan.
  static std::optional<DebugLoggingPlan> reconcile(const std::optional<DebugLoggingPlan>& plan,
                                                   bool debugLogging, const Date& now);
  // One session less, or none after the last.
  std::optional<DebugLoggingPlan> afterSession() const;
  // Game sessions always count; store sessions only with the store preset.
  bool counts(SessionKind kind) const;

  // The stored plan behind the bottles' debug entries, so that every Windows program gets the
  // preset of the plan in force.
  static void install();

  bool operator==(const DebugLoggingPlan&) const = default;
};

// "Crash logging", "Graphics logging" or "Store logging".
std::string debugPresetTitle(DebugPreset preset);

// The service install() sets in: the preset of the stored plan, read on every call.
class StoredDebugLoggingPlan final : public DebugLoggingPlanService {
 public:
  std::optional<DebugPreset> activePreset() const override;
};

}  // namespace ombrel
