// Play-time counting: each poll cycle hands over the games that count as playing.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/date.h"
#include "core/identifiers.h"
#include "model/ports/play_session.h"
#include "model/view/facts_rows.h"

namespace ombrel {

class PlaytimeTracker {
 public:
  static constexpr double maxTick = 60;

  virtual ~PlaytimeTracker() = default;
  // Adds to each playing game the seconds since the previous tick, 0 to 60; answers the
  // games whose play session ended with this tick.
  virtual std::set<std::string> tick(const std::set<std::string>& playing, const Date& now) = 0;
  // Saves what is not saved yet.
  virtual void flush(const Date& now) = 0;
  virtual Playtime playtime() const = 0;
  // Folds the records of old game ids into their current ids; open sessions carry on.
  virtual void rename(const std::map<GameID, GameID>& aliases, const Date& now) {
    (void)aliases;
    (void)now;
  }
  // Whether `shown` still reads as the records do in the interface; by whole minutes here.
  virtual bool readsAsShown(const Playtime& shown) const {
    auto minutes = [](const Playtime& record) {
      std::map<std::string, long long> whole;
      for (const auto& [game, seconds] : record.seconds)
        if (seconds >= 60) whole[game] = static_cast<long long>(seconds / 60);
      return whole;
    };
    return minutes(playtime()) == minutes(shown);
  }
};

// Until play time is kept on disk: counts in memory from the totals it was given.
class PlaytimeCounter final : public PlaytimeTracker {
 public:
  // Days are counted in `timeZone`, the system's when empty.
  explicit PlaytimeCounter(Playtime start = {}, std::string timeZone = {})
      : playtime_(std::move(start)), timeZone_(std::move(timeZone)) {}

  std::set<std::string> tick(const std::set<std::string>& playing, const Date& now) override {
    if (ticked_) {
      const double seconds = std::clamp(now.secondsSince(*ticked_), 0.0, maxTick);
      // The time counts on the day of the tick, in the calendar the week of play uses.
      const std::string day = seconds > 0 ? FactsRows::dayKey(now, timeZone_) : std::string();
      for (const std::string& game : playing) {
        if (!playing_.contains(game)) continue;
        playtime_.seconds[game] += seconds;
        if (seconds <= 0) continue;
        playtime_.lastPlayed[game] = now;
        if (!day.empty()) playtime_.days[game][day] += seconds;
      }
    }
    std::set<std::string> ended;
    for (const std::string& game : playing_)
      if (!playing.contains(game)) ended.insert(game);
    playing_ = playing;
    ticked_ = now;
    return ended;
  }
  void flush(const Date&) override {}
  Playtime playtime() const override { return playtime_; }

 private:
  Playtime playtime_;
  std::string timeZone_;
  std::set<std::string> playing_;
  std::optional<Date> ticked_;
};

}  // namespace ombrel
