#include "app/vote_wiring.h"

#include "app/workspace.h"
#include "art/steam_store_assets.h"
#include "base/brand.h"
#include "model/app_model.h"
#include "ui/community/vote_views_copy.h"

namespace ombrel::VoteWiring {

VoteViewCalls calls(const std::shared_ptr<AppModel>& model, std::function<void()> openVote) {
  VoteViewCalls calls = VoteViewCalls::of(model, std::move(openVote));
  // The store's API is asked through the app's one store client; a model over another store
  // has no type lookup, and its Windows results all show.
  if (model && model->steamStore && model->steamStore == SteamStoreWebClient::shared())
    calls.gameIDs = [](const std::vector<std::int64_t>& ids, std::stop_token stop) {
      return SteamStoreAssets::shared()->gameIDs(ids, stop);
    };
  calls.openURL = Workspace::through(model);
  if (*Brand::communityChat != '\0')
    calls.openCommunityChat = [open = Workspace::through(model)] {
      open(std::string(Brand::communityChat));
    };
  return calls;
}

bool offered(const std::shared_ptr<AppModel>& model) {
  return model && model->ports().vote && VoteViews::offered(*model->ports().vote, model->isDemo);
}

}  // namespace ombrel::VoteWiring
