/*
 * Judges whether a queued shader job may start, should wait or is too old, and builds the activity
 * row that shows it. The job's key doubles as the row's id, and isTaskKey knows such keys by their
 * prefix. ShaderPrepRun fills the same row from its own progress and counts as finished once
 * finishedAt is set.
 */
#include "model/post_play_shaders.h"

#include <system_error>

#include "core/localizer.h"

namespace ombrel::PostPlayShaders {

// Only the last two folder names count: "/games/440/shaders" gives
// "shaders-after-play:shaders-440". The prefix must stay the same as in isTaskKey.
std::string Job::key() const {
  return "shaders-after-play:" + root.filename().string() + "-" +
         root.parent_path().filename().string();
}

Decision decide(const Job& job, const Conditions& conditions, const Date& now) {
  const double age = now.secondsSince(job.queuedAt);
  // Tested first, so an expired job is dropped even while a game is busy.
  if (age >= maximumAge) return Decision::drop;
  if (conditions.gameBusy) return Decision::wait;
  if (age < minimumAge || conditions.power.lowPowerMode) return Decision::wait;
  if (conditions.power.thermal == PowerState::Thermal::serious ||
      conditions.power.thermal == PowerState::Thermal::critical)
    return Decision::wait;
  // On battery, 179 idle seconds wait and 180 start; on mains power idle time isn't considered.
  if (conditions.power.onBattery && conditions.idleSeconds < idleOnBattery) return Decision::wait;
  return Decision::start;
}

bool hasPipelineCache(const std::filesystem::path& root) {
  std::error_code error;
  // With the error code, a failed lookup gives false instead of throwing.
  return std::filesystem::exists(root / "cache" / "pipelines", error);
}

bool isTaskKey(std::string_view key) { return key.starts_with("shaders-after-play:"); }

ActivityItem activityItem(const Job& job, const std::optional<std::string>& detail,
                          std::optional<double> fraction, const Date& startedAt, bool finished) {
  ActivityItem item;
  item.id = job.key();
  item.scope = ActivityItem::Scope::game(job.gameID);
  if (finished) {
    item.title = localized("%@\u2019s shaders are ready",
                           "Title of the activity row once a game's shaders are prepared; the "
                           "game's title",
                           {job.title});
    item.fraction = 1.0;
  } else {
    item.title = localized("Preparing %@\u2019s shaders",
                           "Title of the activity row while a game's shaders are prepared after "
                           "play; the game's title",
                           {job.title});
    item.detail = detail ? *detail
                         : localized("From your last session. Play stops it.",
                                     "Detail of the shader preparation's row before its first "
                                     "progress report");
    item.fraction = fraction;
    item.cancellable = true;
  }
  item.startedAt = startedAt;
  item.finished = finished;
  item.kind = ActivityItem::Kind::other;
  return item;
}

}  // namespace ombrel::PostPlayShaders

namespace ombrel {

ActivityItem ShaderPrepRun::activityItem() const {
  return PostPlayShaders::activityItem(job, detail, fraction, startedAt, finishedAt.has_value());
}

}  // namespace ombrel
