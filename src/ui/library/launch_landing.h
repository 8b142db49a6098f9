// The moment after a launch: when the home's game stops starting and is seen playing, its
// launch overlay stays up as finished for a short hold before it fades, so the steps the
// player watched don't vanish on the frame the game comes up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/game_item.h"
#include "core/launch_progress.h"
#include "ui/library/backdrop_preview.h"

namespace ombrel {

struct LaunchLanding {
  // How long a landing stays up.
  static constexpr std::chrono::milliseconds hold{900};

  // What the landing watches of the home's game.
  struct Moment {
    std::optional<std::string> gameID;
    // Only while the game is starting.
    std::optional<LaunchProgress> launch;
    bool playing = false;

    // None: the home shows no game.
    static Moment of(const GameItem* home);
    bool operator==(const Moment&) const = default;
  };

  std::string gameID;
  // The game's last progress before it was seen playing.
  LaunchProgress progress;

  // The landing a change of the moment starts: the same game, starting before, no longer
  // starting and now playing. A launch that ends any other way, a change of game and the
  // first moment start none.
  static std::optional<LaunchLanding> startedBy(const Moment& before, const Moment& after);

  bool operator==(const LaunchLanding&) const = default;
};

// The home's game's live launch: its progress while it is starting.
std::optional<LaunchProgress> liveLaunch(const GameItem* home);
// The landed progress the home shows: only without a live launch, and only for the game the
// landing is for.
std::optional<LaunchProgress> landedLaunch(const GameItem* home,
                                           const std::optional<LaunchProgress>& launch,
                                           const std::optional<LaunchLanding>& landing);

// Follows the moments of one window's home and holds its landing. Main thread only.
class LaunchLandingWatch {
 public:
  // `timer` times the hold; required. In a demo model a landing is never cleared.
  LaunchLandingWatch(std::unique_ptr<PreviewTimer> timer, bool demo,
                     std::optional<LaunchLanding> initial = std::nullopt);
  ~LaunchLandingWatch();
  LaunchLandingWatch(const LaunchLandingWatch&) = delete;
  LaunchLandingWatch& operator=(const LaunchLandingWatch&) = delete;

  const std::optional<LaunchLanding>& landing() const { return landing_; }
  // The first moment is only remembered; later ones may start a landing.
  void observe(const LaunchLanding::Moment& moment);
  // Every landing gets its whole hold, also one that replaces another before it ended.
  void setLanding(std::optional<LaunchLanding> landing);
  // The window went away: whatever landing is up ends at once.
  void end();

  // Told after the landing changed.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  std::unique_ptr<PreviewTimer> timer_;
  bool demo_;
  std::optional<LaunchLanding::Moment> moment_;
  std::optional<LaunchLanding> landing_;
  std::function<void()> changed_;
};

}  // namespace ombrel
