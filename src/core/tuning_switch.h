// What a game's settings show of performance tuning: whether its next start records a
// tuning session and whether one records now. Kept apart from the sessions themselves so
// that every settings view can carry it.
#pragma once

#include <optional>
#include <string>

namespace ombrel {

struct TuningSwitch {
  // The game's next start records a session.
  bool armed = false;
  // A session of the game is live and the game is playing.
  bool recording = false;
  // The title of the game's store, which restarts for the session.
  std::optional<std::string> store;
  bool operator==(const TuningSwitch&) const = default;
};

}  // namespace ombrel
