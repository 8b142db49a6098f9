// When the app checks the signed feed, and one check from the index fetch to the installs.
//
// Automatic checks come two minutes after start and then hourly, but only when the stored
// check time is a day old (an hour for an eager check); the player can check at any time.
// While a game plays every check waits until play ends. Network failures are retried after a
// growing delay, brought forward when the network comes back. A check fetches and verifies
// the index, stores it, fetches its history pages and runs the update phase: the chosen
// profile pack and engine release are downloaded, vouched for and installed, and failures
// are counted, paused for a day or retried.
//
// The public operations run on the main thread; a check runs on its own worker and hands its
// end back through the main queue, so `task` stays present until the end step ran.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/date.h"
#include "base/main_queue.h"
#include "engine/feed_index.h"
#include "feed/feed_activity.h"
#include "feed/feed_downloader.h"
#include "feed/feed_retry_plan.h"
#include "feed/feed_state_store.h"
#include "platform/clock.h"
#include "platform/network_monitor.h"
#include "platform/power_state.h"
#include "platform/system_facts.h"
#include "service/key_ring.h"

namespace ombrel {

class GatedDownloads;
class TrustedKeys;

class FeedScheduler : public std::enable_shared_from_this<FeedScheduler> {
 public:
  using Retries = FeedRetryPlan::Retries;

  static constexpr double firstCheckSeconds = 120;
  static constexpr double periodSeconds = 3'600;
  static constexpr double freshnessSeconds = 86'400;
  static constexpr double eagerFreshnessSeconds = 3'600;
  static constexpr double clearAfterSeconds = 5;
  static constexpr std::int64_t spaceMargin = 1'000'000'000;
  static constexpr const char* indexPath = "feeds/v1/index";
  // An index issued longer ago than this with none newer since: the feed may be frozen by
  // whoever stands between the app and its server, so the player is told.
  static constexpr double staleIndexSeconds = 14 * 86'400;
  static constexpr const char* staleIndexNotice =
      "No new update information has arrived for more than 14 days, so engine and game "
      "updates may be held back.";

  // What one item's install needs: the item, the downloaded file, the index that listed it,
  // and whether a game plays now.
  using Install = std::function<void(const FeedItem&, const FeedDownloader::Result&,
                                     const FeedIndex&, const std::function<bool()>& playing,
                                     std::stop_token)>;

  struct Inputs {
    std::shared_ptr<FeedStateStore> state;
    // The release ring and the feed floor of the moment.
    std::function<KeyRing()> ring;
    std::function<std::int64_t()> floor = [] { return std::int64_t{0}; };
    // Run at the start of every check, before the ring is read (registers the trust).
    std::function<void()> prepare;
    // Run when a fetched index names a key id the ring doesn't know, before it is read again:
    // may fetch a newer key epoch (TrustedKeys::mayFetchForUnknownKid, then refreshEpoch).
    std::function<void()> refreshForUnknownKid;
    // The check's downloader (session, folder, base address).
    std::function<FeedDownloader()> downloader = [] { return FeedDownloader(); };
    // Where gated items come from; none: the item's own path on the feed host.
    std::function<FeedDownloader::Gate(const FeedItem&)> itemSource;
    // The clock the timer and retries wait on: one that counts through sleep.
    Clock* clock = nullptr;
    std::function<Date()> now = [] { return Date::now(); };
    MainQueue* main = nullptr;
    std::shared_ptr<NetworkMonitor> monitor;
    std::shared_ptr<FeedSchedulerObserver> observer;
    std::string appVersion;
    std::int64_t appBuild = 0;
    std::optional<SystemVersion> system;
    std::function<bool(std::string_view)> isInstalled;
    std::function<std::optional<std::string>()> engineInUse = [] { return std::nullopt; };
    std::function<std::int64_t()> packRevisionInUse = [] { return std::int64_t{0}; };
    std::function<bool()> installEngineUpdates = [] { return true; };
    std::function<PowerState()> power = [] { return PowerState{}; };
    std::function<double()> idleSeconds = [] { return 0.0; };
    std::filesystem::path dataRoot;
    // Whether the data root's volume has this many bytes free (unknown counts as room).
    std::function<bool(std::int64_t)> hasRoom = [](std::int64_t) { return true; };
    Install installPack;
    Install installEngine;
    // The revision of the compatibility database in force, and its install.
    std::function<std::int64_t()> compatRevisionInUse = [] { return std::int64_t{0}; };
    Install installCompat;
    // A delta onto an installed engine: the new item, the delta, the downloaded delta, the
    // base engine's record and the index; none: every engine comes as its full archive.
    std::function<void(const FeedItem&, const FeedItem::Delta&, const FeedDownloader::Result&,
                       const FeedState::Record&, const FeedIndex&, const std::function<bool()>&,
                       std::stop_token)>
        installDelta;
    // Records an engine of the index that is on disk but not in the feed state; none: nothing
    // is adopted.
    std::function<void(const FeedItem&, const FeedIndex&, std::stop_token)> adopt;
    // The record of the installed feed engine of that version, under the current trust.
    std::function<std::optional<FeedState::Record>(std::string_view)> installedRecord =
        [](std::string_view) { return std::nullopt; };
    // A demo scene or snapshot run: the scheduler never starts.
    bool presentation = false;
  };

  explicit FeedScheduler(Inputs inputs);
  ~FeedScheduler();

  // The live inputs over the shared feed state, the live runtimes folder and the system's
  // facts; `presentation` for demo scenes and snapshot runs. With `downloads`, gated items
  // come from the addresses the download service hands out (itemSource).
  static Inputs liveInputs(MainQueue* main, std::shared_ptr<TrustedKeys> trust, bool presentation,
                           std::shared_ptr<const GatedDownloads> downloads = nullptr);

  // The gate of one item (an engine delta comes as an item of the delta's path): the first
  // file of the service's manifest for the item's path, asked when the download starts. An
  // answer without a file fails invalid; the service's failures pass unchanged.
  static FeedDownloader::Gate itemSource(
      std::shared_ptr<const GatedDownloads> downloads, const FeedItem& item,
      std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
      });

  // `playing` and `automatic` may be asked from any thread.
  void start(std::function<bool()> playing, std::function<bool()> automatic);
  void check(bool manual = false, bool eager = false, bool retrying = false);
  void stop();
  void playChanged();
  // Refuses (false) a text that is no engine version.
  bool choose(const std::string& engine);
  void finish(bool failed, const std::optional<std::string>& text);
  void waitForCoolDown(bool show);
  void scheduleRetry(FeedRetryPlan::Seconds delay);

  // The body of one check; throws what ends it. Runs on the check's worker.
  void runCheck(bool manual, std::stop_token stop);
  // Fetches the accepted index's history pages into the feeds folder.
  static void fetchHistory(const FeedIndex& index, const std::filesystem::path& feeds,
                           const KeyRing& ring, const FeedDownloader& downloader,
                           const std::function<bool()>& mustStop, std::stop_token stop);

  // The published members.
  std::string line() const;
  std::optional<FeedActivity> activity() const;
  std::optional<std::string> selectedEngine() const;
  std::optional<std::string> requestedEngine() const;
  Retries retries() const;
  bool pending() const;
  bool checking() const;
  bool started() const;
  bool retryWaiting() const;
  NetworkPath network() const;
  // staleIndexNotice while the stored index is older than staleIndexSeconds.
  std::optional<std::string> staleNotice() const;

 private:
  class Waiter;

  bool isPlayingNow() const;
  bool isAutomatic() const;
  void setLine(const std::string& text);
  void setActivity(std::optional<FeedActivity> activity);
  void setSelected(std::optional<std::string> version);
  void networkChanged(const NetworkPath& path);
  void checkEnded(const std::exception_ptr& error, bool manual, bool retrying);
  void post(std::function<void()> work);
  std::optional<FeedIndex> verifiedStoredIndex(const KeyRing& ring) const;
  // The issue time of index.fix1; runs on the check's worker.
  std::optional<std::int64_t> storedIndexIssueTime() const;
  // Tells the player, once, when the stored index has grown stale, and when it is not.
  void noteIndexAge(std::optional<std::int64_t> issuedAt);
  FeedIndex acceptIndex(bool manual, const FeedDownloader& downloader, std::stop_token stop);
  void updatePhase(const FeedIndex& accepted, bool manual, FeedDownloader& downloader,
                   std::stop_token stop);
  // One item of the update list; false when the phase stops.
  bool installItem(const FeedItem& item, const FeedIndex& merged, bool manual,
                   FeedDownloader& downloader, std::stop_token stop);
  bool decideFailure(const std::exception_ptr& error, const FeedItem& item, bool manual);
  // false: the wait rule holds the install back and the phase stops.
  bool fullPath(const FeedItem& item, const FeedIndex& merged, bool manual,
                FeedDownloader& downloader, std::stop_token stop);
  bool deltaPath(const FeedItem& item, const FeedItem::Delta& delta, const FeedState::Record& base,
                 const FeedIndex& merged, bool manual, FeedDownloader& downloader,
                 std::stop_token stop);
  bool mayInstallEngineNow(bool manual);
  // An engine of the index installed on disk but without a record.
  bool needsAdoption(const FeedItem& item, const FeedState::State& state) const;
  void preparing();

  Inputs in_;
  // Guards every member below and the published values.
  mutable std::mutex lock_;
  std::string line_;
  std::optional<FeedActivity> activity_;
  std::optional<std::string> selectedEngine_;
  std::optional<std::string> requestedEngine_;
  std::optional<std::string> staleNotice_;
  Retries retries_;
  std::function<bool()> playing_ = [] { return true; };
  std::function<bool()> automatic_ = [] { return false; };
  bool pending_ = false;
  // The pending check was asked for by the player: it runs as theirs when play ends.
  bool pendingManual_ = false;
  bool expensive_ = true;
  bool online_ = true;
  bool checking_ = false;
  std::unique_ptr<Waiter> timer_;
  std::unique_ptr<Waiter> retry_;
  std::unique_ptr<Waiter> clear_;
  std::jthread task_;
  // Ends work a stopped or destroyed scheduler still has posted.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrel
