/*
 * Turns successive snapshots of the home's game into a landing that lasts for a hold. observe()
 * compares each moment with the one before, and a change from starting to playing goes to
 * setLanding(), which also runs the timer. When the timer fires it calls setLanding() again with
 * nothing, and landedLaunch() decides whether the home shows what is held.
 */
#include "ui/library/launch_landing.h"

#include <stdexcept>
#include <utility>

namespace ombrel {

LaunchLanding::Moment LaunchLanding::Moment::of(const GameItem* home) {
  Moment moment;
  if (!home) return moment;
  moment.gameID = home->id;
  moment.launch = liveLaunch(home);
  moment.playing = home->state.is<GameState::Playing>();
  return moment;
}

std::optional<LaunchLanding> LaunchLanding::startedBy(const Moment& before, const Moment& after) {
  if (!after.gameID || !before.gameID || *after.gameID != *before.gameID) return std::nullopt;
  if (!before.launch) return std::nullopt;
  if (after.launch) return std::nullopt;
  if (!after.playing) return std::nullopt;
  return LaunchLanding{*after.gameID, *before.launch};
}

std::optional<LaunchProgress> liveLaunch(const GameItem* home) {
  if (!home) return std::nullopt;
  if (const auto* starting = std::get_if<GameState::Starting>(&home->state.value)) {
    return starting->progress;
  }
  return std::nullopt;
}

std::optional<LaunchProgress> landedLaunch(const GameItem* home,
                                           const std::optional<LaunchProgress>& launch,
                                           const std::optional<LaunchLanding>& landing) {
  if (launch || !landing || !home || landing->gameID != home->id) return std::nullopt;
  return landing->progress;
}

LaunchLandingWatch::LaunchLandingWatch(std::unique_ptr<PreviewTimer> timer, bool demo,
                                       std::optional<LaunchLanding> initial)
    : timer_(std::move(timer)), demo_(demo) {
  if (!timer_) throw std::invalid_argument("The landing watch needs a timer.");
  setLanding(std::move(initial));
}

// The timer's callback holds a bare pointer to this object, so it must not fire later.
LaunchLandingWatch::~LaunchLandingWatch() { timer_->cancel(); }

void LaunchLandingWatch::observe(const LaunchLanding::Moment& moment) {
  // Each moment is stored, also when no landing comes of it: the last one before playing carries
  // the progress the landing shows.
  const std::optional<LaunchLanding::Moment> before = std::exchange(moment_, moment);
  if (!before || *before == moment) return;
  // An ordinary change isn't passed on as an empty landing, which would cut short a running hold.
  if (auto started = LaunchLanding::startedBy(*before, moment)) setLanding(std::move(started));
}

void LaunchLandingWatch::setLanding(std::optional<LaunchLanding> landing) {
  timer_->cancel();
  const bool changed = landing != landing_;
  landing_ = std::move(landing);
  if (landing_ && !demo_) {
    timer_->start(LaunchLanding::hold, [this] { setLanding(std::nullopt); });
  }
  // Comes last, so the listener already reads the new landing.
  if (changed && changed_) changed_();
}

void LaunchLandingWatch::end() {
  if (demo_) return;
  setLanding(std::nullopt);
}

}  // namespace ombrel
