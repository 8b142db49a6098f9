// What the vote's views get in the running app: the model's vote and Steam store, which of
// Steam's results are games (asked of the store's API and cached like its art), the desktop's
// browser for the vote's page and the community chat.
#pragma once

#include <functional>
#include <memory>

#include "ui/community/vote_widgets.h"

namespace ombrel {

class AppModel;

namespace VoteWiring {

VoteViewCalls calls(const std::shared_ptr<AppModel>& model, std::function<void()> openVote);
// Whether the model's copy invites votes at all (VoteViews::offered).
bool offered(const std::shared_ptr<AppModel>& model);

}  // namespace VoteWiring

}  // namespace ombrel
