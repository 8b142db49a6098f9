// Play-time counting: each poll cycle hands over the games that count as playing.
#pragma once

#include <algorithm>
#include <set>
#include <string>

#include "base/date.h"
#include "model/ports/play_session.h"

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
};

// Until play time is kept on disk: counts in memory from the totals it was given.
class PlaytimeCounter final : public PlaytimeTracker {
 public:
  explicit PlaytimeCounter(Playtime start = {}) : playtime_(std::move(start)) {}

  std::set<std::string> tick(const std::set<std::string>& playing, const Date& now) override {
    if (ticked_) {
      const double seconds = std::clamp(now.secondsSince(*ticked_), 0.0, maxTick);
      for (const std::string& game : playing)
        if (playing_.contains(game)) playtime_.seconds[game] += seconds;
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
  std::set<std::string> playing_;
  std::optional<Date> ticked_;
};

}  // namespace ombrel
