// While a tuning session is pending, the programs of the session's bottle run with Wine's
// debug channels for tuning on (frame rates, shader and performance warnings, every error),
// and the game with the engine's own pipeline cache logging into the raw folder; the bottle's
// environments ask this service for those entries each time they are built. Wine writes its
// channels to the program's error output, which the launch keeps in the game's launch log or
// the store's client log: the session marks where that log stood at its start and keeps what
// came after.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "bottles/tuning_session_service.h"

namespace ombrel {

class LiveTuningSessionService final : public TuningSessionService {
 public:
  // Wine's channels for a session: every class of its frame-rate channel, the warnings of its
  // Direct3D shader translation and performance, and every error (the missing libraries'
  // "err:module" among them); each line stamped with its time and process.
  static constexpr std::string_view wineDebug =
      "-all,err+all,warn+d3d_perf,warn+d3d_shader,+fps,+timestamp,+pid";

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
