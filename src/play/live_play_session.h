// The play session services the live app hands the model: play time kept in playtime.json,
// the player's idle time from the display, and the readiness check.
#pragma once

#include <memory>

#include "model/ports/play_session.h"
#include "play/playtime_tracker.h"
#include "play/ready_check_probe.h"

namespace ombrel {

class LivePlaySession final : public PlaySessionServices {
 public:
  LivePlaySession(std::shared_ptr<StoredPlaytimeTracker> tracker, ReadyCheckProbe probe);
  // Over playtime.json in the data root and the live probe.
  static std::shared_ptr<LivePlaySession> standard();

  ReadyCheck checkReadiness(const std::string& gameID, double sampleSeconds,
                            const Date& now) override;
  void startMemoryPressureWatch() override;
  double secondsSinceLastInput() override;
  Playtime playtime() override { return tracker_->playtime(); }
  std::shared_ptr<PlaytimeTracker> tracker() override { return tracker_; }
  // The game page's reading of the same records.
  std::shared_ptr<const PlaytimeRecords> records() const {
    return std::make_shared<TrackedPlaytimeRecords>(tracker_);
  }

 private:
  std::shared_ptr<StoredPlaytimeTracker> tracker_;
  ReadyCheckProbe probe_;
};

}  // namespace ombrel
