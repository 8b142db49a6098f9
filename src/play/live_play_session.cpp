#include "play/live_play_session.h"

#include "platform/idle_time.h"

namespace ombrel {

LivePlaySession::LivePlaySession(std::shared_ptr<StoredPlaytimeTracker> tracker,
                                 ReadyCheckProbe probe)
    : tracker_(std::move(tracker)), probe_(std::move(probe)) {}

std::shared_ptr<LivePlaySession> LivePlaySession::standard() {
  return std::make_shared<LivePlaySession>(StoredPlaytimeTracker::standard(),
                                           ReadyCheckProbe::live());
}

ReadyCheck LivePlaySession::checkReadiness(const std::string& gameID, double sampleSeconds,
                                           const Date& now) {
  // The check is dated when it was asked for: the model passes the time it started it.
  return probe_.run(gameID, sampleSeconds, [now] { return now; });
}

// Linux reports memory pressure as running averages that the probe reads when it looks, so
// there is nothing to start.
void LivePlaySession::startMemoryPressureWatch() {}

double LivePlaySession::secondsSinceLastInput() { return ombrel::secondsSinceLastInput(); }

}  // namespace ombrel
