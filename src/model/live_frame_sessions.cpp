// The games being played, for the menu bar's live frame rate, and the copy of the feed
// scheduler's activity.
#include "model/live_frame_sessions.h"

#include <algorithm>

#include "model/app_model.h"

namespace ombrel {

// Turns the entries of playingSince into sessions ordered by game id. An entry for which
// liveFrameSession gives nothing is dropped, so the list can be shorter than playingSince.
std::vector<LiveFrames::Session> AppModel::liveFrameSessions() const {
  std::vector<LiveFrames::Session> sessions;
  if (isDemo) return sessions;
  for (const auto& [id, since] : *playingSince) {
    if (auto session = liveFrameSession(id, since)) sessions.push_back(std::move(*session));
  }
  // With a fixed order, the same games give the same list whatever order playingSince iterates in.
  std::sort(sessions.begin(), sessions.end(),
            [](const auto& a, const auto& b) { return a.gameID < b.gameID; });
  return sessions;
}

std::optional<LiveFrames::Session> AppModel::liveFrameSession(const std::string& gameID,
                                                              const Date& since) const {
  // A closing game gets no session even while playingSince still holds it, and neither does an id
  // the library doesn't find.
  if (closing->contains(gameID)) return std::nullopt;
  const Game* game = library->game(GameID{gameID});
  if (!game) return std::nullopt;
  return LiveFrames::Session{.gameID = gameID, .exes = exes(*game), .since = since};
}

void AppModel::mirrorFeedActivity(std::optional<ActivityItem> activity) {
  feedActivityChanged(std::move(activity));
}

}  // namespace ombrel
