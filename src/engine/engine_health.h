// How each engine installed from the feed has fared here: the seconds games played on it,
// the launches that failed on it, and two verdicts that only ever get set. The record lives
// in the feed state; the tracker books play time and failures on the engine each launch
// used.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/issue_code.h"
#include "platform/disk_space.h"

namespace ombrel {

class FeedState;

struct EngineHealth {
  double playedSeconds = 0;
  // Failed launches counted since the last booked play.
  std::int64_t failures = 0;
  // Games have played knownGoodSeconds or more on it.
  bool knownGood = false;
  // It failed twice soon after it was installed.
  bool failedHere = false;

  bool operator==(const EngineHealth&) const = default;

  static constexpr double knownGoodSeconds = 600;
  // Failures count only this long after the installation.
  static constexpr double failureWindowSeconds = 259'200;
  static constexpr std::int64_t failuresToFail = 2;

  static constexpr EngineHealth zero() { return {}; }

  // Adds the seconds (a negative count as none), clears the failures and sets knownGood
  // once the total reaches knownGoodSeconds.
  void addPlayed(double seconds);
  // Counts a failure unless the engine is known good, already failed here, or the failure
  // came after the window; true when this one made it failed here.
  bool countFailure(const Date& now, const Date& installedAt);

  // The "health" object of a feed-state record. Missing or wrongly typed values read as
  // zero or false, except "failedHere", which reads as true when present but not a boolean;
  // a value that is no object at all reads as failed here.
  static EngineHealth decode(const nlohmann::json& value);
  // All four keys, always.
  nlohmann::json encode() const;
};

namespace EngineHealthTracker {

inline constexpr double flushIntervalSeconds = 60;
// Free space an environment failure needs at the data root to count against the engine.
inline constexpr std::int64_t environmentFailureBytes = 1'500'000'000;

// "engines/" + version + ".tar.gz": the feed path of an engine's record.
std::string recordPath(std::string_view version);

// Played seconds not written yet for one feed state.
struct Waiting {
  FeedState* state = nullptr;
  std::map<std::string, double> seconds;
  Date since;

  bool operator==(const Waiting&) const = default;
};

// Notes the engine a launch uses (the folder's last component), replacing an older entry.
void remember(const std::string& launchKey, const std::filesystem::path& engine);

// Books played seconds on the launch's engine. They are written at least every
// flushIntervalSeconds, and at once when they make the engine known good.
void played(const std::string& launchKey, double seconds, const Date& now, FeedState& state);

// Writes the waiting seconds of the state; a failed write keeps them for the next flush.
void flush(FeedState& state);

// Counts a failed launch on its engine, once per launch and only for engineDamaged and
// environmentFailed (the latter only with environmentFailureBytes free at the data root).
// True when this failure made the engine failed here.
bool recordFailure(const std::string& launchKey, std::optional<IssueCode> code, const Date& now,
                   FeedState& state, const DiskSpace& disk, const std::filesystem::path& dataRoot);

// For tests: forgets every remembered launch and waiting second.
void resetForTesting();

}  // namespace EngineHealthTracker

}  // namespace ombrel
