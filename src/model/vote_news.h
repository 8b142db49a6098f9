// Telling the player once when a game they voted for has been tuned, and answering a click
// on that news by showing the game, or the vote sheet when the library has no row for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/library_command.h"
#include "model/ports/notifier.h"
#include "model/ports/vote_model.h"
#include "model/view/view_state.h"

namespace ombrel {

class AppModel;

namespace VoteNews {

std::vector<VoteCameTrue> check(VoteModel& vote, Notifier& notifier,
                                const std::function<std::set<std::int64_t>()>& tunedApps,
                                const std::optional<std::string>& appVersion, const Date& now);

void open(std::int64_t appID, AppModel& model, VoteModel& vote, LibraryWindow& window);

// The row of the library first, else the first row with that app id.
std::optional<std::string> gameID(std::int64_t steamAppID, const ViewState& view);

}  // namespace VoteNews
}  // namespace ombrel
