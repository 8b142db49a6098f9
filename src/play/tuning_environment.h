// While a tuning session is pending, the engine in the session's bottle sends its frame and
// shader logs to the session's raw folder, and the game its pipeline-cache log; the bottle's
// environments ask this service for those entries each time they are built.
#pragma once

#include <filesystem>
#include <optional>

#include "bottles/tuning_session_service.h"

namespace ombrel {

class LiveTuningSessionService final : public TuningSessionService {
 public:
  // Megabytes each engine log file grows to before the engine starts the next.
  static constexpr int logSegmentMB = 32;

  // Over the plan file of the data root, or the given one.
  explicit LiveTuningSessionService(std::optional<std::filesystem::path> planFile = std::nullopt);

  std::optional<TuningSessionPlan> load() const override;
  EnvironmentMap environment(const std::optional<TuningSessionPlan>& plan,
                             const BottleID& bottle) const override;
  EnvironmentMap planEnvironment(const TuningSessionPlan& plan,
                                 const GameID& game) const override;

 private:
  std::optional<std::filesystem::path> planFile_;
};

}  // namespace ombrel
