// What the model asks of the play session services: the readiness probe before play, the
// memory-pressure watch behind it, the player's idle time and the play-time tracker.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/date.h"
#include "model/ready_check.h"

namespace ombrel {

// Played seconds per game id, with when each game last counted play, its sessions and its
// seconds per calendar day ("2026-10-03"): the one record behind play time, recent play and
// the week.
struct Playtime {
  std::int64_t schema = 1;
  std::map<std::string, double> seconds;
  std::map<std::string, Date> lastPlayed{};
  std::map<std::string, std::map<std::string, double>> days{};
  // How many times each game began to be seen playing.
  std::map<std::string, std::int64_t> sessions{};
  bool operator==(const Playtime&) const = default;
};

class PlaytimeTracker;

class PlaySessionServices {
 public:
  virtual ~PlaySessionServices() = default;
  // Blocking; run off the main thread. Never fails.
  virtual ReadyCheck checkReadiness(const std::string& gameID, double sampleSeconds,
                                    const Date& now) = 0;
  virtual void startMemoryPressureWatch() = 0;
  // Seconds since the last input of the login session; 0 when unknown.
  virtual double secondsSinceLastInput() = 0;
  // Made once at start-up over playtime.json; the totals it holds now.
  virtual Playtime playtime() = 0;
  // The tracker the model counts play with; none leaves the model its in-memory counter.
  virtual std::shared_ptr<PlaytimeTracker> tracker() { return nullptr; }
};

// Stand-in until the play session services exist: a clear check, no watch, no idle time,
// no play time.
class PlaySessionStandIn : public PlaySessionServices {
 public:
  ReadyCheck checkReadiness(const std::string& gameID, double, const Date& now) override {
    ReadyCheck check;
    check.gameID = gameID;
    check.checkedAt = now;
    return check;
  }
  void startMemoryPressureWatch() override {}
  double secondsSinceLastInput() override { return 0; }
  Playtime playtime() override { return {}; }
};

}  // namespace ombrel
