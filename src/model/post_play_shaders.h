// Shaders prepared after play: one queued job per cache root, the rule that starts, holds
// or drops the head of the queue, and the run in progress or just finished.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "model/view/activity_item.h"
#include "platform/power_state.h"

namespace ombrel {

class ProcessInfo;

namespace PostPlayShaders {

inline constexpr double maximumAge = 21600;
inline constexpr double minimumAge = 20;
inline constexpr double idleOnBattery = 180;
inline constexpr int timedOutRunsAllowed = 2;
inline constexpr double runLimitSeconds = 1800;
inline constexpr double finishedLinger = 5;

struct Job {
  std::string gameID;
  std::string title;
  std::filesystem::path root;
  std::string log;
  Date queuedAt;
  int timedOutRuns = 0;

  // "shaders-after-play:" + the root's name + "-" + its parent's name.
  std::string key() const;
  bool operator==(const Job&) const = default;
};

struct Conditions {
  PowerState power;
  double idleSeconds = 0;
  bool gameBusy = false;
};

enum class Decision { start, wait, drop };

Decision decide(const Job& job, const Conditions& conditions, const Date& now);

// "cache/pipelines" inside the root.
bool hasPipelineCache(const std::filesystem::path& root);

// Task keys and activity ids of post-play preparations begin "shaders-after-play:".
bool isTaskKey(std::string_view key);

// The activity row of a preparation of the job: running, with its progress, or finished.
ActivityItem activityItem(const Job& job, const std::optional<std::string>& detail,
                          std::optional<double> fraction, const Date& startedAt, bool finished);

}  // namespace PostPlayShaders

struct ShaderPrepRun {
  PostPlayShaders::Job job;
  Date startedAt;
  std::optional<std::string> detail;
  std::optional<double> fraction;
  std::optional<Date> finishedAt;
  // Tells this run's reports from those of an earlier run of the same job.
  long long serial = 0;

  ActivityItem activityItem() const;
  bool operator==(const ShaderPrepRun&) const = default;
};

}  // namespace ombrel
