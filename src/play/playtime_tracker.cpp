/*
 * Credits polled play time to running totals and decides when they go to the store. tick() adds
 * the time since a game's last poll, kept in `seen_`, to `totals_`; a game that drops out of the
 * poll ends its session and causes a save. `totals_`, `seen_` and `unsaved_` are used without a
 * lock, so the calls that use them belong on one thread. Other threads read `published_`, a locked
 * copy that shows a change only after publish().
 */
#include "play/playtime_tracker.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/paths.h"
#include "engine/engine_health.h"
#include "engine/feed_state.h"
#include "model/view/facts_rows.h"
#include "play/playtime_file.h"

namespace ombrel {

StoredPlaytimeTracker::StoredPlaytimeTracker(Setup setup) : setup_(std::move(setup)) {
  if (setup_.timeZone.empty()) setup_.timeZone = FactsRows::systemTimeZone();
  if (auto loaded = setup_.store.load(
          [](const nlohmann::json& document) { return PlaytimeFile::decode(document); }))
    totals_ = std::move(*loaded);
  // Lets playtime() answer with the loaded records before the first tick.
  publish();
}

Playtime StoredPlaytimeTracker::playtime() const {
  std::scoped_lock lock(publishedLock_);
  return published_;
}

void StoredPlaytimeTracker::publish() {
  std::scoped_lock lock(publishedLock_);
  published_ = totals_;
}

std::shared_ptr<StoredPlaytimeTracker> StoredPlaytimeTracker::standard() {
  return std::make_shared<StoredPlaytimeTracker>(Setup{
      .store = JSONStore(Paths::playtimeFile()), .timeZone = {}, .health = FeedState::shared()});
}

std::set<std::string> StoredPlaytimeTracker::tick(const std::set<std::string>& playing,
                                                  const Date& now) {
  // The first tick starts the save interval, so it doesn't count as overdue.
  if (!lastSave_) lastSave_ = now;
  // One key serves the whole tick: a slice that crosses midnight counts wholly to the new day.
  const std::string day =
      playing.empty() ? std::string() : PlaytimeFile::dayKey(now, setup_.timeZone);
  for (const std::string& game : playing) {
    if (auto open = seen_.find(game); open != seen_.end()) {
      // A clock set back credits 0 instead of taking time away, and a gap longer than maxTick
      // credits only maxTick.
      const double slice = std::clamp(now.secondsSince(open->second), 0.0, maxTick);
      totals_.seconds[game] += slice;
      // The test keeps a zero slice from creating an empty day through operator[].
      if (slice > 0 && !day.empty()) totals_.days[game][day] += slice;
      bookOnEngine(game, slice, now);
    } else {
      // The first sighting opens a session and credits no time, since nothing tells when play
      // began.
      totals_.sessions[game] += 1;
      totals_.seconds.try_emplace(game, 0.0);
    }
    totals_.sessions.try_emplace(game, 0);
    totals_.lastPlayed[game] = now;
    seen_[game] = now;
    unsaved_ = true;
  }
  if (!playing.empty()) publish();
  std::set<std::string> ended;
  for (auto open = seen_.begin(); open != seen_.end();) {
    if (playing.contains(open->first)) {
      ++open;
      continue;
    }
    // The time between the last poll that saw the game and this one isn't credited.
    ended.insert(open->first);
    open = seen_.erase(open);
  }
  // A stop saves at once, whatever the interval.
  if (!ended.empty()) {
    flushEngines();
    save(now);
  } else if (unsaved_ && now.secondsSince(*lastSave_) >= saveInterval) {
    save(now);
  }
  return ended;
}

void StoredPlaytimeTracker::save(const Date& now) {
  // Set before the write, so after a failure the periodic save waits a full interval instead of
  // trying at each tick.
  lastSave_ = now;
  PlaytimeFile::pruneDays(totals_, PlaytimeFile::oldestKeptDay(now, setup_.timeZone));
  // Pruning may have changed the totals, so readers get them again, even if the write below fails.
  publish();
  try {
    setup_.store.save(PlaytimeFile::encode(totals_));
    unsaved_ = false;
  } catch (const std::exception& error) {
    Log::error("playtime", "save-failed", {{"error", std::string(error.what())}});
  }
}

void StoredPlaytimeTracker::flush(const Date& now) {
  if (unsaved_) save(now);
  // Runs even when the records are already saved, as the engines' bookings are kept apart from
  // `unsaved_`.
  flushEngines();
}

void StoredPlaytimeTracker::rename(const std::map<GameID, GameID>& aliases, const Date& now) {
  std::map<std::string, std::string> table;
  for (const auto& [old, current] : aliases) table[old.rawValue] = current.rawValue;
  Playtime merged = PlaytimeFile::merging(totals_, table);
  if (merged == totals_) return;
  totals_ = std::move(merged);
  publish();
  // Open sessions move along with the records; otherwise the next tick would end the old id's
  // session and count a new one for the current id.
  for (auto open = seen_.begin(); open != seen_.end();) {
    const auto current = table.find(open->first);
    if (current == table.end() || current->second == open->first) {
      ++open;
      continue;
    }
    // Copied before the erase, which destroys the element.
    const Date moved = open->second;
    const std::string target = current->second;
    open = seen_.erase(open);
    auto [held, added] = seen_.try_emplace(target, moved);
    // The later poll wins, so no stretch is credited twice: with the old id seen at 100 and the
    // current one at 105, the next slice starts at 105.
    if (!added) held->second = std::max(held->second, moved);
  }
  save(now);
}

bool StoredPlaytimeTracker::readsAsShown(const Playtime& shown) const {
  // A fresh calendar of the zone current now, as the views count their days in it.
  return PlaytimeFile::sameAsShown(totals_, shown, FactsRows::systemTimeZone());
}

std::optional<PlaytimeEntry> TrackedPlaytimeRecords::entry(std::string_view gameID) const {
  // One copy serves all the lookups, so they can't mix two states of the record.
  const Playtime record = tracker_->playtime();
  const std::string id(gameID);
  // None means the id is unknown; a known game without time gives an entry of zeros.
  if (!PlaytimeFile::ids(record).contains(id)) return std::nullopt;
  PlaytimeEntry found;
  if (auto seconds = record.seconds.find(id); seconds != record.seconds.end())
    found.seconds = seconds->second;
  if (auto last = record.lastPlayed.find(id); last != record.lastPlayed.end())
    found.lastPlayed = last->second;
  if (auto sessions = record.sessions.find(id); sessions != record.sessions.end())
    found.sessions = sessions->second;
  if (auto days = record.days.find(id); days != record.days.end()) found.days = days->second;
  return found;
}

// Gets the slice after clamping, so the engine is booked the same seconds as the game.
void StoredPlaytimeTracker::bookOnEngine(const std::string& gameID, double seconds,
                                         const Date& now) {
  if (setup_.health) EngineHealthTracker::played(gameID, seconds, now, *setup_.health);
}

void StoredPlaytimeTracker::flushEngines() {
  if (setup_.health) EngineHealthTracker::flush(*setup_.health);
}

}  // namespace ombrel
