// Play time kept across runs: every poll credits the seconds since the previous one to the
// games that play, by calendar day, and the records go to playtime.json when a game stops and
// otherwise at most every 300 seconds.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/json_store.h"
#include "compat/game_page_sources.h"
#include "model/ports/playtime_tracker.h"

namespace ombrel {

class FeedState;

class StoredPlaytimeTracker final : public PlaytimeTracker {
 public:
  static constexpr double saveInterval = 300;

  struct Setup {
    JSONStore store;
    // The zone the day keys count in, fixed when the tracker is made; the system's when empty.
    std::string timeZone;
    // Where each slice of play is booked on the engine it ran on; none in tests that skip it.
    std::shared_ptr<FeedState> health;
  };

  // Loads the records; the empty record (schema 1) when the store has none.
  explicit StoredPlaytimeTracker(Setup setup);
  // Over playtime.json in the data root, the system's zone now and the shared feed state.
  static std::shared_ptr<StoredPlaytimeTracker> standard();

  std::set<std::string> tick(const std::set<std::string>& playing, const Date& now) override;
  void flush(const Date& now) override;
  // A copy; also safe off the main thread.
  Playtime playtime() const override;
  void rename(const std::map<GameID, GameID>& aliases, const Date& now) override;
  bool readsAsShown(const Playtime& shown) const override;

  // Prunes old days and writes the records; a failure is logged and leaves them unsaved.
  void save(const Date& now);
  bool unsaved() const { return unsaved_; }

 private:
  // Hands the records to readers off the main thread.
  void publish();
  void bookOnEngine(const std::string& gameID, double seconds, const Date& now);
  void flushEngines();

  Setup setup_;
  Playtime totals_;
  // Open sessions: the time of the last poll that saw each game playing.
  std::map<std::string, Date> seen_;
  std::optional<Date> lastSave_;
  bool unsaved_ = false;
  mutable std::mutex publishedLock_;
  Playtime published_;
};

// The game page's reading of one game's records, over the tracker's.
class TrackedPlaytimeRecords final : public PlaytimeRecords {
 public:
  explicit TrackedPlaytimeRecords(std::shared_ptr<const StoredPlaytimeTracker> tracker)
      : tracker_(std::move(tracker)) {}
  std::optional<PlaytimeEntry> entry(std::string_view gameID) const override;

 private:
  std::shared_ptr<const StoredPlaytimeTracker> tracker_;
};

}  // namespace ombrel
