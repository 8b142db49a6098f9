// The community's services in the live app: one link to the web service (the feed's service
// client and the device key, read on workers only), the player reports with their board,
// frame-rate shares, the player settings store and the vote, all under the data root's
// community folder. Practice builds keep reports and votes on this machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace ombrel {

class AppModel;
class MainQueue;
class PreferenceStore;
class CommunityLink;
class LivePlayerReports;
class LiveVoteModel;
class VoteModel;

struct CommunityServices {
  std::shared_ptr<CommunityLink> link;
  std::shared_ptr<LivePlayerReports> reports;
  std::shared_ptr<LiveVoteModel> vote;

  // The vote as the model's port.
  std::shared_ptr<VoteModel> votePort() const;

  // Made before the model, since the model takes the vote among its ports.
  static CommunityServices make(std::shared_ptr<MainQueue> main,
                                std::shared_ptr<PreferenceStore> preferences);
  // Sets the rest in behind the model and reads the device key once on a worker; then a
  // forget request the last run left open is sent, once the service can be reached.
  void attach(const std::shared_ptr<AppModel>& model) const;

  // The Steam app ids of the tuned games, rebuilt when the feed's files change.
  static std::function<std::set<std::int64_t>()> tunedApps();
};

}  // namespace ombrel
