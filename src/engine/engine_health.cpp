/*
 * Books play time and failed launches on the engine each launch used, and derives the known-good
 * and failed-here verdicts from them. remember() ties a launch key to an engine version, which
 * played() and recordFailure() turn into the path of a feed-state record. Played seconds gather in
 * memory for each feed state and reach the records in batches through flush(), while a failure
 * flushes first and is then counted directly. Launches and waiting seconds have a lock each; the
 * two are not held together, nor while the feed state is being changed.
 */
#include "engine/engine_health.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/log.h"
#include "engine/feed_state.h"

using json = nlohmann::json;

namespace ombrel {

void EngineHealth::addPlayed(double seconds) {
  playedSeconds += std::max(seconds, 0.0);
  // Runs for zero or negative seconds too, so a booking without play time still clears the
  // failures.
  failures = 0;
  if (playedSeconds >= knownGoodSeconds) knownGood = true;
}

// The first failure gives failures = 1 and false, the second gives 2, sets failedHere and returns
// true, and a third returns false at the top. So the caller hears of the verdict once. A failure
// exactly 259,200 seconds after the installation still counts.
bool EngineHealth::countFailure(const Date& now, const Date& installedAt) {
  if (knownGood || failedHere || now.secondsSince(installedAt) > failureWindowSeconds) {
    return false;
  }
  failures += 1;
  if (failures >= failuresToFail) {
    failedHere = true;
    return true;
  }
  return false;
}

EngineHealth EngineHealth::decode(const json& value) {
  EngineHealth health;
  if (!value.is_object()) {
    health.failedHere = true;
    return health;
  }
  if (const auto found = value.find("playedSeconds"); found != value.end() && found->is_number()) {
    health.playedSeconds = found->get<double>();
  }
  // The JSON library keeps large positive integers as unsigned. One above INT64_MAX, such as
  // 9223372036854775808, would turn negative in the conversion, so it is passed over and failures
  // stays 0.
  if (const auto found = value.find("failures");
      found != value.end() && found->is_number_integer() &&
      !(found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
    health.failures = found->get<std::int64_t>();
  }
  if (const auto found = value.find("knownGood"); found != value.end() && found->is_boolean()) {
    health.knownGood = found->get<bool>();
  }
  if (const auto found = value.find("failedHere"); found != value.end()) {
    // The type test comes first because get<bool>() throws on other types. "no" or null therefore
    // reads as failed here.
    health.failedHere = !found->is_boolean() || found->get<bool>();
  }
  return health;
}

json EngineHealth::encode() const {
  return {{"playedSeconds", playedSeconds},
          {"failures", failures},
          {"knownGood", knownGood},
          {"failedHere", failedHere}};
}

namespace EngineHealthTracker {

namespace {

struct Launches {
  // Guards versions.
  std::mutex lock;
  // Launch key to engine version. remember() replaces an entry and recordFailure() takes it out;
  // played() leaves it, as a launch books seconds many times.
  std::map<std::string, std::string> versions;
};

struct WaitingSeconds {
  // Guards entries.
  std::mutex lock;
  // Keyed by the feed state's address, so two states never mix their seconds.
  std::map<const FeedState*, Waiting> entries;
};

Launches& launches() {
  // Never deleted, so a thread still booking while the program exits does not meet a destroyed
  // mutex. The same holds for waiting().
  static auto* state = new Launches{};
  return *state;
}

WaitingSeconds& waiting() {
  static auto* state = new WaitingSeconds{};
  return *state;
}

// Returns a copy, because the map may change as soon as the lock is released.
std::optional<std::string> engineOf(const std::string& launchKey) {
  Launches& state = launches();
  std::scoped_lock lock(state.lock);
  const auto found = state.versions.find(launchKey);
  if (found == state.versions.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string recordPath(std::string_view version) {
  return "engines/" + std::string(version) + ".tar.gz";
}

void remember(const std::string& launchKey, const std::filesystem::path& engine) {
  Launches& state = launches();
  std::scoped_lock lock(state.lock);
  // A path that ends in a slash has an empty filename even when normalized, so the parent's name
  // is taken: "runtimes/1.2/" and "runtimes/1.2" both give "1.2".
  state.versions[launchKey] = engine.lexically_normal().filename().empty()
                                  ? engine.lexically_normal().parent_path().filename().string()
                                  : engine.lexically_normal().filename().string();
}

void played(const std::string& launchKey, double seconds, const Date& now, FeedState& state) {
  const auto version = engineOf(launchKey);
  if (!version) return;
  const std::string path = recordPath(*version);
  const FeedState::State document = state.current();
  const auto record = document.records.find(path);
  // Without a record there is nothing to credit, so the seconds are dropped.
  if (record == document.records.end()) return;
  const double stored = record->second.health.playedSeconds;
  const bool knownGood = record->second.health.knownGood;

  double waitingForPath = 0;
  double age = 0;
  {
    WaitingSeconds& pending = waiting();
    std::scoped_lock lock(pending.lock);
    // The first booking after a flush starts the entry with `since` at this moment; later ones
    // keep that time, so age measures how long the oldest unwritten seconds have waited.
    auto [entry, added] = pending.entries.try_emplace(&state, Waiting{&state, {}, now});
    waitingForPath = entry->second.seconds[path] += std::max(seconds, 0.0);
    age = now.secondsSince(entry->second.since);
  }
  // A negative age means the clock was set back. Waiting for it to catch up could hold the seconds
  // for long, so they are written now.
  if (age >= flushIntervalSeconds || age < 0) {
    flush(state);
  } else if (!knownGood && stored + waitingForPath >= EngineHealth::knownGoodSeconds) {
    flush(state);
  }
}

void flush(FeedState& state) {
  std::optional<Waiting> entry;
  {
    WaitingSeconds& pending = waiting();
    std::scoped_lock lock(pending.lock);
    const auto found = pending.entries.find(&state);
    if (found == pending.entries.end()) return;
    // Taken out under the lock before the write, so a second flush can't book the same seconds
    // twice and play booked meanwhile starts a new entry.
    entry = std::move(found->second);
    pending.entries.erase(found);
  }
  try {
    state.change(false, [&](FeedState::State& document) {
      for (const auto& [path, seconds] : entry->seconds) {
        const auto record = document.records.find(path);
        if (record != document.records.end()) record->second.health.addPlayed(seconds);
      }
    });
  } catch (...) {
    // Put the seconds back for a later flush.
    WaitingSeconds& pending = waiting();
    std::scoped_lock lock(pending.lock);
    // If played() started a new entry during the write, the two are added up path by path, and the
    // earlier `since` is kept so the retry is not put off.
    auto [current, added] = pending.entries.try_emplace(&state, *entry);
    if (!added) {
      for (const auto& [path, seconds] : entry->seconds) current->second.seconds[path] += seconds;
      current->second.since = std::min(current->second.since, entry->since);
    }
  }
}

bool recordFailure(const std::string& launchKey, std::optional<IssueCode> code, const Date& now,
                   FeedState& state, const DiskSpace& disk, const std::filesystem::path& dataRoot) {
  std::string version;
  {
    Launches& launchState = launches();
    std::scoped_lock lock(launchState.lock);
    const auto found = launchState.versions.find(launchKey);
    if (found == launchState.versions.end()) return false;
    version = found->second;
    // Removed before the code is looked at, so a second report of the same launch finds nothing,
    // even when the first one was not counted.
    launchState.versions.erase(found);
  }
  if (!code) return false;
  if (*code != IssueCode::engineDamaged && *code != IssueCode::environmentFailed) return false;
  if (*code == IssueCode::environmentFailed &&
      !disk.hasRoom(environmentFailureBytes, dataRoot, 0)) {
    Log::info("feed", "engine.failure-not-counted", {{"reason", "low-disk"}, {"engine", version}});
    return false;
  }
  // Seconds played before the failure reset the count before it is taken.
  flush(state);
  bool failedNow = false;
  const std::string path = recordPath(version);
  state.update("engine-failed", true, [&](FeedState::State& document) {
    // Set afresh inside the change, so that if it is run again the result comes from the last run
    // alone.
    failedNow = false;
    const auto record = document.records.find(path);
    if (record == document.records.end()) return;
    failedNow = record->second.health.countFailure(now, record->second.installedAt);
  });
  return failedNow;
}

void resetForTesting() {
  {
    Launches& state = launches();
    std::scoped_lock lock(state.lock);
    state.versions.clear();
  }
  WaitingSeconds& pending = waiting();
  std::scoped_lock lock(pending.lock);
  pending.entries.clear();
}

}  // namespace EngineHealthTracker

}  // namespace ombrel
