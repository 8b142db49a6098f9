#include "app/live_trust.h"

#include <QCoreApplication>
#include <cctype>
#include <mutex>
#include <thread>
#include <utility>

#include "app/quit_controller.h"
#include "base/http_client.h"
#include "core/localizer.h"
#include "core/preferences.h"
#include "feed/feed_runtime_trust.h"
#include "model/app_model.h"
#include "model/live_app_events.h"
#include "engine/engine_unpack.h"
#include "feed/feed_downloader.h"
#include "feed/feed_index_text.h"
#include "feed/feed_state_store.h"
#include "platform/keychain.h"
#include "platform/own_file.h"
#include "base/paths.h"
#include "model/app_location.h"
#include "services/whats_new_record.h"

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
              FileEpochRecordStore::live());
}

namespace {

struct Running {
  std::mutex lock;
  std::optional<LiveTrust> trust;
  // The scheduler posts to this queue by address: it is held as long as the scheduler is.
  std::shared_ptr<MainQueue> queue;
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
  // The epoch record and the keys' checks are disk and crypto work: a worker does them, so the
  // window shows without waiting. The keychain's floor is read with its bound.
  state.maker = std::jthread([weakMain, weakModel, observer,
                              makeTrust = std::move(makeTrust)](std::stop_token stop) {
    LiveTrust trust = makeTrust();
    if (stop.stop_requested()) return;
    auto queue = weakMain.lock();
    if (!queue) return;
    const std::shared_ptr<DeviceIdentity> device = trust.device;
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
      // Whoever listened before (the app's update controller) still hears of play.
      held->playChanged = [weakModel, playing, weak = std::weak_ptr<FeedScheduler>(scheduler),
                           before = held->playChanged] {
        if (auto self = weakModel.lock()) playing->store(!self->playingSince.get().empty());
        if (auto target = weak.lock()) target->playChanged();
        if (before) before();
      };
      // No app-update framework on this desktop: automatic checks follow the player's
      // choice to keep the engine updated.
      scheduler->start([playing] { return playing->load(); },
                       [] { return Preferences::load().installEngineUpdates; });
      // Cancel on the engine feed's activity and the app's removal stop its work; a removal
      // that stops short lets it go on.
      held->stopFeedWork = [weak = std::weak_ptr<FeedScheduler>(scheduler)] {
        if (auto target = weak.lock()) target->stop();
      };
      held->resumeFeedWork = [weak = std::weak_ptr<FeedScheduler>(scheduler)] {
        if (auto target = weak.lock()) target->check();
      };
      Running& now = running();
      std::scoped_lock guard(now.lock);
      now.trust = std::move(trust);
      now.queue = queueNow;
      now.scheduler = scheduler;
    });
    // The first signed request needs a key; making it now keeps that wait out of it. The feed
    // and the client are in place first: the keyring may be slow to answer, or not answer.
    if (device && !stop.stop_requested() && !HttpClient::isOffline()) device->key(true);
  });
}

std::shared_ptr<ServiceClient> LiveFeed::serviceClient() {
  Running& state = running();
  std::scoped_lock lock(state.lock);
  return state.trust ? state.trust->client : nullptr;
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
  std::shared_ptr<MainQueue> queue;
  {
    std::scoped_lock lock(state.lock);
    maker = std::move(state.maker);
    scheduler = std::move(state.scheduler);
    queue = std::move(state.queue);
    state.trust.reset();
  }
  // The maker, and the community's read of the device key, may be waiting on the keyring,
  // up to its bound: those waits end first, for good.
  // The maker's last step takes the lock, so it is joined outside it.
  endSecretServiceWaits();
  maker = {};
  if (scheduler) scheduler->stop();
  // Its check thread may still post; the queue goes only after the scheduler.
  scheduler.reset();
}

std::optional<AppUpdateOffer> LiveUpdates::storedAppItem() {
  auto store = std::dynamic_pointer_cast<FeedStateStore>(FeedState::shared());
  const std::filesystem::path root = store ? store->root() : Paths::dataRoot() / "feeds";
  std::error_code ignored;
  const std::optional<std::string> text =
      OwnFile::readText(FeedStateStore::indexURL(root), FeedDownloader::maxIndexBytes, ignored);
  if (!text) return std::nullopt;
  std::string_view trimmed = *text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  const KeyRing ring = FeedRuntimeTrust::keyRing();
  // The whole index must hold, and come from a page no revoked key signed.
  const std::optional<FeedIndex> index = parseFeedIndex(trimmed, ring, KeyAcceptance::lenient);
  if (!index || isRevokedPage(*index, ring, FeedRuntimeTrust::adoptedTrust())) return std::nullopt;
  return AppFeedItem::read(trimmed, ring);
}

std::function<void(const std::filesystem::path&)> LiveUpdates::relaunchThenQuit(
    std::shared_ptr<MainQueue> main, Relaunch relaunch) {
  return [main = std::move(main), relaunch = std::move(relaunch)](
             const std::filesystem::path& installed) {
    // A copy that fails to start has the running one start again in its place: this one ends
    // either way.
    relaunch(installed);
    main->post([] { AppQuit::now(); });
  };
}

LiveUpdates::Sources LiveUpdates::Sources::live() {
  return {.prefix = AppLocation::installPrefix(), .downloader = [] { return FeedDownloader(); }};
}

std::shared_ptr<Updates> LiveUpdates::make(std::shared_ptr<AppModel> model, bool presentation,
                                           Sources sources) {
  const std::weak_ptr<AppModel> weak = model;
  const std::shared_ptr<UIPreferences> preferences = model->ports().uiPreferences;
  const std::optional<std::filesystem::path> prefix = sources.prefix;
  const std::string running = WhatsNewRecord::currentVersion();

  FeedUpdateFramework::Inputs in;
  in.main = model->setup().main;
  in.latest = [] { return storedAppItem(); };
  in.download = [makeDownloader = std::move(sources.downloader)](const FeedItem& item,
                                                                 std::stop_token stop) {
    return makeDownloader().download(item, {}, std::move(stop)).file;
  };
  in.unpack = [](const std::filesystem::path& archive, const std::filesystem::path& into,
                 std::stop_token stop) {
    const EngineUnpack::Request request{archive, into, into.parent_path(), "updates",
                                        std::chrono::minutes(10), "Unpacking the update"};
    return EngineUnpack::unpack(request, std::move(stop)) == EngineUnpack::Outcome::unpacked;
  };
  in.spawn = [weak](std::function<void(std::stop_token)> work) {
    if (auto held = weak.lock()) held->spawnWindowWork(std::move(work));
  };
  in.prefix = prefix.value_or(std::filesystem::path());
  in.runningVersion = running;
  in.feedConfigured = prefix.has_value();
  in.relaunch = relaunchThenQuit(model->setup().main, &AppLocation::relaunch);
  auto framework = std::make_shared<FeedUpdateFramework>(std::move(in));
  // A staged update the player didn't install goes in as the app quits.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                     [weakFramework = std::weak_ptr<FeedUpdateFramework>(framework)] {
                       if (auto held = weakFramework.lock()) held->installAtQuit();
                     });
  }

  Updates::Inputs controls;
  controls.main = model->setup().main;
  controls.choices = std::make_shared<UpdateChoices>(
      std::shared_ptr<PreferenceStore>(preferences, &preferences->store()));
  controls.framework = framework;
  controls.runningVersion = running;
  controls.feedCheck = [] {
    if (std::shared_ptr<FeedScheduler> feed = LiveFeed::scheduler()) feed->check(true);
  };
  controls.testVersions = [preferences] { return preferences->testVersions(); };
  controls.watchTestVersions = [preferences](std::function<void()> changed) {
    preferences->onChange(std::move(changed));
  };
  controls.presentation = presentation;
  auto updates = std::make_shared<Updates>(std::move(controls));

  auto events = std::dynamic_pointer_cast<LiveAppEvents>(model->ports().events);
  auto told = std::make_shared<std::optional<std::string>>();
  updates->onChange([weakUpdates = std::weak_ptr<Updates>(updates), weak, events, told] {
    auto self = weakUpdates.lock();
    if (!self) return;
    if (events) events->updateBadgeChanged(self->badge());
    // Each new failure is told once, as an issue of the app.
    if (self->problem() == *told) return;
    *told = self->problem();
    auto held = weak.lock();
    if (!held || !self->problem()) return;
    Issue issue;
    issue.id = "app-update";
    issue.code = *self->problem() == FeedUpdateFramework::managedSentence
                     ? IssueCode::notInApplications
                     : IssueCode::downloadFailed;
    issue.scope = ActivityItem::Scope::app();
    issue.title = localized("The update wasn’t installed.", "Title of a card");
    // The updater's sentences stay English in its log; they are looked up as they are shown.
    issue.message = localized(*self->problem(), "Why an app update wasn't installed");
    held->tasks.modify([&](TaskCenter& centre) { centre.post(issue); });
  });
  return updates;
}

std::shared_ptr<Updates> LiveUpdates::install(std::shared_ptr<AppModel> model, bool presentation,
                                              Sources sources) {
  std::shared_ptr<Updates> updates = make(model, presentation, std::move(sources));
  model->playChanged = [weak = std::weak_ptr<Updates>(updates)] {
    if (auto held = weak.lock()) held->playChanged();
  };
  model->updates = updates;
  return updates;
}

}  // namespace ombrel
