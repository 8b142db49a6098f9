#include "model/post_play_shaders.h"

#include <system_error>

namespace ombrel::PostPlayShaders {

std::string Job::key() const {
  return "shaders-after-play:" + root.filename().string() + "-" +
         root.parent_path().filename().string();
}

Decision decide(const Job& job, const Conditions& conditions, const Date& now) {
  const double age = now.secondsSince(job.queuedAt);
  if (age >= maximumAge) return Decision::drop;
  if (conditions.gameBusy) return Decision::wait;
  if (age < minimumAge || conditions.power.lowPowerMode) return Decision::wait;
  if (conditions.power.thermal == PowerState::Thermal::serious ||
      conditions.power.thermal == PowerState::Thermal::critical)
    return Decision::wait;
  if (conditions.power.onBattery && conditions.idleSeconds < idleOnBattery) return Decision::wait;
  return Decision::start;
}

bool hasPipelineCache(const std::filesystem::path& root) {
  std::error_code error;
  return std::filesystem::exists(root / "cache" / "pipelines", error);
}

}  // namespace ombrel::PostPlayShaders
