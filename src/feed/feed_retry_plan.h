// The small rules the feed scheduler and its update phase share: how long a retry waits, how
// a failure is sorted (disk full, network trouble, counted) and named in the event log, the
// disk-space message, the gates of updating and installing, and the three changes of the
// feed state that pause, count and clear failures.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "base/date.h"
#include "engine/feed_state.h"
#include "platform/power_state.h"

namespace ombrel::FeedRetryPlan {

using Seconds = std::chrono::duration<double>;

inline constexpr double retryBaseSeconds = 300;
inline constexpr int maximumDoublings = 10;
inline constexpr double retryCapSeconds = 21'600;
inline constexpr double reconnectSpacingSeconds = 60;
inline constexpr double pauseSeconds = 86'400;
// Idle time that lets an install run on battery power.
inline constexpr double idleSecondsOnBattery = 180;

// The scheduler's retry bookkeeping.
struct Retries {
  // Consecutive failures that asked for a retry; drives the delay.
  std::int64_t cutOffs = 0;
  // A retry-driven check was put off by play and is owed when play ends.
  bool owed = false;
  std::optional<Date> lastTry;
  std::int64_t cutOffsAtStart = 0;

  bool operator==(const Retries&) const = default;

  // At the start of every check.
  void markTry(const Date& now);
  // After a check that ended without error: a check that counted new cut-offs keeps them.
  void settle();
  // A failure asks for a retry: one more cut-off, and the delay for the new count.
  Seconds nextDelay();
  // After the network came back: 60 s after the last try, at once when that has passed.
  Seconds manualDelay(const Date& now) const;
};

// 300 s doubled for each failure after the first, at most ten times, never above 21,600 s.
Seconds retryDelay(std::int64_t count);

// The word the event log uses for a failure: "feed.<case>", "url.<code>", "refused.<message>"
// or the name of the error's type.
std::string failureLabel(const std::exception_ptr& error);
// The space feed failure, an out-of-space or quota error (also one carried inside another),
// or an error the readiness check reads as too little disk space under `dataRoot`.
bool isDiskFull(const std::exception_ptr& error, const std::filesystem::path& dataRoot);
// A transfer that failed for want of a network: lost, offline, timed out, unreachable host
// or name, or the socket errors of the same meaning.
bool isNetworkFailure(const std::exception_ptr& error);
// Neither disk full nor network trouble, nor the network or busy feed failures.
bool countsAsFailure(const std::exception_ptr& error, const std::filesystem::path& dataRoot);

// "Not enough space for the engine update. It needs about 1.5 GB free."
std::string spaceMessage(std::int64_t needed, bool engine);

// No game plays, and the player asked or neither Low Power Mode nor an expensive network holds.
bool mayUpdateNow(bool playing, bool lowPower, bool expensive, bool manual);
// No game plays, Low Power Mode is off, the machine is not hot, and the player asked, or the
// player has been away 180 s, or the machine runs on mains power.
bool mayInstallNow(bool playing, const PowerState& power, bool manual, double idleSeconds);

// The feed-state changes: updates wait a day; a failed item counts once more and updates wait
// a day; an installed item's count and the pause are cleared.
FeedState::Change pauseForADay(const Date& now);
FeedState::Change countFailure(const std::string& sha256, const Date& now);
FeedState::Change clearFailure(const std::string& sha256);

}  // namespace ombrel::FeedRetryPlan
