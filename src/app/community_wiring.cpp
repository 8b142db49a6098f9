#include "app/community_wiring.h"

#include <chrono>

#include "app/live_trust.h"
#include "base/paths.h"
#include "community/board_views.h"
#include "community/community_link.h"
#include "community/frame_rate_shares.h"
#include "community/player_reports.h"
#include "community/player_settings_file.h"
#include "community/practice_list.h"
#include "community/tuned_apps.h"
#include "community/vote_model.h"
#include "model/app_model.h"
#include "service/device_identity.h"

namespace ombrel {

namespace {

std::filesystem::path communityFile(const char* name) {
  return Paths::dataRoot() / "community" / name;
}

// How long a forget left open by the last run waits for the service client, which the feed
// makes on its own worker at start-up: a request sent without one counts as tried and would
// wait an hour.
constexpr std::chrono::seconds clientWait{1};
constexpr int clientTries = 120;

void sendOpenForget(std::weak_ptr<AppModel> weak, std::shared_ptr<CommunityLink> link, int tries) {
  auto model = weak.lock();
  if (!model || !model->frameRates->pendingForget()) return;
  if (!link->client()) {
    if (tries <= 1) return;
    model->setup().main->postAfter(clientWait, {}, [weak, link, tries] {
      sendOpenForget(weak, link, tries - 1);
    });
    return;
  }
  model->flushFrameRateShares(model->setup().now());
}

}  // namespace

CommunityServices CommunityServices::make(std::shared_ptr<MainQueue> main,
                                          std::shared_ptr<PreferenceStore> preferences) {
  CommunityServices services;
  // The feed makes the service client and the key on its own worker at start-up; until then
  // every call answers as unreachable.
  services.link = std::make_shared<CommunityLink>(
      []() -> std::shared_ptr<const ServiceClient> { return LiveFeed::serviceClient(); },
      []() -> std::optional<DeviceKey> {
        const DeviceIdentity::KeyRead read = DeviceIdentity::system()->key(false);
        if (const DeviceKey* key = read.key()) return *key;
        return std::nullopt;
      });
  const bool practice = CommunityPractice::enabled;
  services.reports = std::make_shared<LivePlayerReports>(
      practice ? PracticeList::service(std::make_shared<PracticeList>())
               : LivePlayerReports::Service::live(services.link),
      practice, communityFile("reports-board.json"), main);
  services.vote = LiveVoteModel::make(
      {.service = practice ? LiveVoteModel::Service::practice()
                           : LiveVoteModel::Service::live(services.link),
       .practice = practice,
       .cacheFile = communityFile("vote-board.json"),
       .defaults = std::move(preferences),
       .main = std::move(main),
       .clock = &Date::now});
  return services;
}

std::shared_ptr<VoteModel> CommunityServices::votePort() const { return vote; }

void CommunityServices::attach(const std::shared_ptr<AppModel>& model) const {
  std::shared_ptr<LivePlayerReports> board = reports;
  const auto source = [weak = std::weak_ptr<LivePlayerReports>(board)] {
    auto held = weak.lock();
    return held ? held->board() : nullptr;
  };
  model->reportList = reports;
  PlayerReportBoard::sharedHolder().set(std::make_shared<const BoardCounts>(source));
  model->playerSettingsBoard = std::make_shared<const BoardSuggestionsView>(source);
  model->playerSettingsStore =
      std::make_shared<FilePlayerSettingsStore>(communityFile("player-settings.json"));
  model->frameRates = std::make_shared<LiveFrameRateShares>(
      CommunityPractice::enabled ? LiveFrameRateShares::Service::none()
                                 : LiveFrameRateShares::Service::live(link),
      JSONStore(communityFile("frame-rates.json")), source,
      [weak = std::weak_ptr<LivePlayerReports>(board)](const ReportBoard::Game& game) {
        if (auto held = weak.lock()) held->merge(game, 0);
      });
  // A share is made from the play's full context, which names this machine's processor.
  model->runContextOf = [weak = std::weak_ptr<AppModel>(model)](const Game& game) {
    auto held = weak.lock();
    return held ? held->runContext(game.id.rawValue) : std::nullopt;
  };
  reports->onBoardChanged([weak = std::weak_ptr<AppModel>(model)] {
    if (auto held = weak.lock()) held->scheduleViewUpdate();
  });
  vote->onChange([weak = std::weak_ptr<AppModel>(model)] {
    if (auto held = weak.lock()) held->scheduleViewUpdate();
  });
  // The keychain may block: the key is read here once, off the main thread. Then a forget
  // request the last run left open goes out once, without waiting for a play or a sheet.
  model->spawnWindowWork([link = link, weak = std::weak_ptr<AppModel>(model),
                          main = model->setup().main](std::stop_token stop) {
    link->readKey();
    if (stop.stop_requested() || !main) return;
    main->post([weak, link] { sendOpenForget(weak, link, clientTries); });
  });
}

std::function<std::set<std::int64_t>()> CommunityServices::tunedApps() {
  auto cache = std::make_shared<TunedAppsCache>(Paths::dataRoot() / "feeds");
  return [cache] { return cache->tunedAppIDs(); };
}

}  // namespace ombrel
