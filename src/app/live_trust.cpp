#include "app/live_trust.h"

#include <mutex>
#include <thread>
#include <utility>

#include "base/http_client.h"
#include "core/preferences.h"
#include "feed/feed_runtime_trust.h"
#include "model/app_model.h"

namespace ombrel {

LiveTrust LiveTrust::make(std::shared_ptr<DeviceIdentity> device, const MakeClient& makeClient,
                          TrustedKeys::Keys keys, std::shared_ptr<EpochRecordStore> store) {
  LiveTrust live;
  live.device = std::move(device);
  // The client and the keys need each other: the client asks the keys through this holder,
  // which is filled before the client reaches anyone.
  auto keysHolder = std::make_shared<std::weak_ptr<TrustedKeys>>();
  live.client = std::make_shared<ServiceClient>(makeClient(
      [keysHolder] {
        auto held = keysHolder->lock();
        return held ? held->adoptedEpochNumber() : std::int64_t{0};
      },
      [keysHolder](const std::string& text) {
        if (auto held = keysHolder->lock()) held->adopt(text);
      }));
  live.trust = std::make_shared<TrustedKeys>(
      std::move(keys), std::move(store),
      [client = live.client](const std::string& address) { return client->fetchText(address); });
  *keysHolder = live.trust;
  FeedRuntimeTrust::registerTrust(live.trust);
  live.trust->adoptBuiltInEpoch();
  live.downloads = std::make_shared<GatedDownloads>(
      *live.client, [trust = live.trust] { return trust->ring(KeyFamily::server); }, live.device);
  return live;
}

LiveTrust LiveTrust::live() {
  return make(DeviceIdentity::system(), &ServiceClient::live, TrustedKeys::Keys::builtIn(),
              std::make_shared<FileEpochRecordStore>());
}

namespace {

struct Running {
  std::mutex lock;
  std::optional<LiveTrust> trust;
  std::shared_ptr<FeedScheduler> scheduler;
  std::jthread maker;
};

Running& running() {
  static Running state;
  return state;
}

}  // namespace

void LiveFeed::start(std::shared_ptr<MainQueue> main, std::shared_ptr<AppModel> model,
                     std::shared_ptr<FeedSchedulerObserver> observer, MakeTrust makeTrust) {
  Running& state = running();
  std::scoped_lock lock(state.lock);
  if (state.maker.joinable() || state.scheduler) return;
  std::weak_ptr<AppModel> weakModel = model;
  std::weak_ptr<MainQueue> weakMain = main;
  // The device key, the epoch record and the keys' checks are disk and crypto work: a worker
  // does them, so the window shows without waiting.
  state.maker = std::jthread([weakMain, weakModel, observer,
                              makeTrust = std::move(makeTrust)](std::stop_token stop) {
    LiveTrust trust = makeTrust();
    // The first signed request needs a key; making it now keeps that wait out of it.
    if (!HttpClient::isOffline()) trust.device->key(true);
    if (stop.stop_requested()) return;
    auto queue = weakMain.lock();
    if (!queue) return;
    queue->post([weakMain, weakModel, observer, trust = std::move(trust)]() mutable {
      auto queueNow = weakMain.lock();
      auto held = weakModel.lock();
      if (!queueNow || !held) return;
      FeedScheduler::Inputs in =
          FeedScheduler::liveInputs(queueNow.get(), trust.trust, false, trust.downloads);
      in.observer = observer;
      auto scheduler = std::make_shared<FeedScheduler>(std::move(in));
      // Play is asked on the check's worker too: the model's main-thread answer is mirrored.
      auto playing = std::make_shared<std::atomic<bool>>(!held->playingSince.get().empty());
      held->playChanged = [weakModel, playing, weak = std::weak_ptr<FeedScheduler>(scheduler)] {
        if (auto self = weakModel.lock()) playing->store(!self->playingSince.get().empty());
        if (auto target = weak.lock()) target->playChanged();
      };
      // No app-update framework on this desktop: automatic checks follow the player's
      // choice to keep the engine updated.
      scheduler->start([playing] { return playing->load(); },
                       [] { return Preferences::load().installEngineUpdates; });
      Running& now = running();
      std::scoped_lock guard(now.lock);
      now.trust = std::move(trust);
      now.scheduler = scheduler;
    });
  });
}

std::shared_ptr<FeedScheduler> LiveFeed::scheduler() {
  Running& state = running();
  std::scoped_lock lock(state.lock);
  return state.scheduler;
}

void LiveFeed::stop() {
  Running& state = running();
  std::jthread maker;
  std::shared_ptr<FeedScheduler> scheduler;
  {
    std::scoped_lock lock(state.lock);
    maker = std::move(state.maker);
    scheduler = std::move(state.scheduler);
    state.trust.reset();
  }
  // The maker's last step takes the lock, so it is joined outside it.
  maker = {};
  if (scheduler) scheduler->stop();
}

void FeedUpdateController::checkForUpdates() {
  if (std::shared_ptr<FeedScheduler> feed = LiveFeed::scheduler()) feed->check(true);
}

}  // namespace ombrel
