// The live app's trust and feed, made once per process in start-up order: the device
// identity, the service client, the trusted keys (restoring the adopted key epoch) behind the
// client's epoch hooks, their registration with the feed, the built-in epoch, the gated
// downloads; then the feed scheduler over them, with the model's events as its observer.
// Nothing here runs in a demo scene, a snapshot run or a test that doesn't ask for it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/main_queue.h"
#include "feed/feed_activity.h"
#include "feed/feed_downloader.h"
#include "feed/feed_scheduler.h"
#include "model/ports/updates.h"
#include "services/update_controller.h"
#include "services/update_feed_framework.h"
#include "service/device_identity.h"
#include "service/epoch_record.h"
#include "service/gated_downloads.h"
#include "service/service_client.h"
#include "service/trusted_keys.h"

namespace ombrel {

class AppModel;

struct LiveTrust {
  std::shared_ptr<DeviceIdentity> device;
  std::shared_ptr<ServiceClient> client;
  std::shared_ptr<TrustedKeys> trust;
  std::shared_ptr<GatedDownloads> downloads;

  // The client is made with the trusted keys' hooks; the keys fetch the epoch document
  // through it.
  using MakeClient = std::function<ServiceClient(std::function<std::int64_t()> epochNumber,
                                                 std::function<void(const std::string&)> received)>;
  static LiveTrust make(std::shared_ptr<DeviceIdentity> device, const MakeClient& makeClient,
                        TrustedKeys::Keys keys, std::shared_ptr<EpochRecordStore> store);
  // The build's: the system's device identity, ServiceClient::live, the built-in keys and the
  // key-epoch record files.
  static LiveTrust live();
};

namespace LiveFeed {

// Makes the trust (the build's unless told) on a worker, then on `main` the feed scheduler
// over it with `observer`, started with the model's play and told when play changes. Returns
// at once; the first check waits its two minutes off the main thread. The trust reads the key
// epoch's floor from the device keychain, so the feed waits for a keyring that doesn't answer
// its bound, once; the device key is made only once the feed is in place.
using MakeTrust = std::function<LiveTrust()>;
void start(std::shared_ptr<MainQueue> main, std::shared_ptr<AppModel> model,
           std::shared_ptr<FeedSchedulerObserver> observer, MakeTrust makeTrust = &LiveTrust::live);

// The running scheduler; none before start() has finished.
std::shared_ptr<FeedScheduler> scheduler();

// The running trust's service client; none before start() has made it.
std::shared_ptr<ServiceClient> serviceClient();

// Stops the scheduler and forgets it, its trust and its queue; the app does it at quit, and
// start() may run again afterwards. Every wait on the keyring ends first, for good (the app's
// other workers' too), so a maker still at work is joined at once.
void stop();

}  // namespace LiveFeed

namespace LiveUpdates {

// Where the updater looks for the app and fetches its archive.
struct Sources {
  // The install prefix; none for a build tree, which runs no updater.
  std::optional<std::filesystem::path> prefix;
  // A downloader of the feed's items into the downloads folder.
  std::function<FeedDownloader()> downloader;
  // The running copy's prefix and the feed host.
  static Sources live();
};

// The app's update controller over the signed feed's app item: its archive is downloaded from
// the feed host, checked against the item and unpacked beside the install prefix; the badge
// reaches the model through its events, and a failed check or install is posted as an issue.
// A copy outside an install prefix (a build tree) runs no updater; a demo model gets none.
std::shared_ptr<Updates> make(std::shared_ptr<AppModel> model, bool presentation,
                              Sources sources = Sources::live());

// make(), set in as the model's update controller and told of every change of play, as the
// app assembles it; the app starts it once it has finished launching.
std::shared_ptr<Updates> install(std::shared_ptr<AppModel> model, bool presentation,
                                 Sources sources = Sources::live());

// The app item of the stored feed index, when that index verifies with the feed's trust.
std::optional<AppUpdateOffer> storedAppItem();

// Install Now's end: `relaunch` starts the installed copy in this one's place, then the app
// quits on `main` as on the player's word (AppQuit).
using Relaunch = std::function<bool(const std::filesystem::path& installed)>;
std::function<void(const std::filesystem::path&)> relaunchThenQuit(std::shared_ptr<MainQueue> main,
                                                                   Relaunch relaunch);

}  // namespace LiveUpdates


}  // namespace ombrel
