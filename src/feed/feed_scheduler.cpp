/*
 * Decides when to look for feed updates and carries one check from the index to the installed pack
 * or engine. The timer, a retry, the end of play and the player's choice all lead into check(),
 * which starts a worker thread running runCheck(): accept the index, fetch its history pages, then
 * install from the merged result. The outcome travels back through post() to checkEnded(), which
 * settles the retry state, marks the check as pending or schedules a retry. Fields shared between
 * the threads sit behind lock_, and observers and the callbacks from start() are called after it
 * is released.
 */
#include "feed/feed_scheduler.h"

#include <cstdlib>
#include <set>

#include "base/blanks.h"
#include "base/byte_count.h"
#include "base/error.h"
#include "base/issue_code.h"
#include "base/localizer.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "engine/feed_engine_archive.h"
#include "engine/feed_failure.h"
#include "engine/runtime_folder.h"
#include "engine/runtime_memo.h"
#include "compat/catalog_store.h"
#include "core/preferences.h"
#include "compat/compat_db.h"
#include "engine/engine_delta.h"
#include "engine/feed_runtime.h"
#include "feed/compat_feed.h"
#include "feed/feed_engine_choice.h"
#include "feed/feed_index_text.h"
#include "feed/feed_runtime_trust.h"
#include "feed/feed_trust.h"
#include "feed/sha256.h"
#include "feed/verified_feed_memo.h"
#include "base/paths.h"
#include "platform/continuous_clock.h"
#include "platform/disk_space.h"
#include "platform/own_file.h"
#include "platform/idle_time.h"
#include "service/device_label.h"
#include "service/feed_config.h"
#include "service/gated_downloads.h"
#include "service/trusted_keys.h"

namespace ombrel {

namespace fs = std::filesystem;
using namespace FeedRetryPlan;

namespace {

constexpr const char* waitingLine = "Engine updates wait until you stop playing.";
constexpr const char* checkingLine = "Checking for engine updates…";
constexpr const char* checkFailedLine =
    "Couldn’t check for engine updates. Check your internet connection and try again.";
constexpr const char* diskFullLine =
    "Couldn’t check for engine updates because the disk is full. Free some space and try again.";
constexpr const char* readyTitle = "Engine update ready";
constexpr const char* failedTitle =
    "Couldn’t install the engine update. You can keep playing on your current engine.";
constexpr const char* coolDownLine =
    "The engine update installs once the power-saver profile is off and your computer has "
    "cooled down.";
constexpr const char* downloadingTitle = "Downloading the engine update";
constexpr const char* preparingTitle = "Getting the engine update ready";
constexpr const char* upToDateLine = "The engine is up to date.";
constexpr const char* readyLine = "Engine and game updates are ready.";
constexpr const char* pausedLine = "Engine updates are paused for a day.";
constexpr const char* downloadFailedLine = "Couldn’t download the engine update. Try again later.";
constexpr const char* cutOffLine =
    "The engine update download was cut off. It continues from where it stopped.";
constexpr const char* countedLine =
    "Couldn’t install the engine update. Try Update Now again later. If it keeps failing, use "
    "Export Diagnostics in Settings › Support.";
// Counted failures of one item, by its hash, after which automatic checks pass it over; a manual
// check still tries it.
constexpr int failuresToSkip = 3;
// Bounds the walk in fetchHistory(), however many archive links the pages carry.
constexpr std::size_t maxHistoryPages = 4'096;
// The platform's URL code of a cancelled transfer.
constexpr int cancelledCode = -999;

[[noreturn]] void fail(FeedFailure failure) { throw FeedFailureError(failure); }

// Rethrows the stored error to learn its type. Any other error gives nullopt, so comparing the
// result with a particular failure is simply false.
std::optional<FeedFailure> feedFailureOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FeedFailureError& e) {
    return e.failure();
  } catch (...) {
    return std::nullopt;
  }
}

std::string trimmed(std::string_view text) { return std::string(trimmedOf(text, " \t\r\n")); }

// The version is what tells an engine from a pack here; it decides the installer, the progress
// display and whether the power and idle conditions apply.
bool isEngine(const FeedItem& item) { return item.version.has_value(); }

// Returns a page's text only when its size, encoding and hash match the link that named it. A
// truncated or altered file therefore reads as absent, and fetchHistory() downloads it again.
std::optional<std::string> readPage(const fs::path& file, const FeedItem::Source& source) {
  // A negative size would turn into a huge limit in the unsigned cast below.
  if (source.size < 0) return std::nullopt;
  std::optional<std::string> bytes = readWholeFileText(file, static_cast<std::uint64_t>(source.size));
  if (!bytes || bytes->size() != static_cast<std::size_t>(source.size)) return std::nullopt;
  if (!isValidUTF8(*bytes) || sha256Hex(*bytes) != source.sha256) return std::nullopt;
  return bytes;
}

}  // namespace

// Sleeps on the clock for a while, then does its work; ends early when dropped.
class FeedScheduler::Waiter {
 public:
  explicit Waiter(std::function<void(std::stop_token)> body) : thread_(std::move(body)) {}
  // Stops the sleep and waits for the thread. A waiter can be dropped by its own work, as a fired
  // retry is when there is no main queue; a thread can't join itself, so it is detached in that
  // case.
  ~Waiter() {
    thread_.request_stop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (thread_.joinable()) thread_.detach();
  }

 private:
  std::jthread thread_;
};

FeedScheduler::FeedScheduler(Inputs inputs) : in_(std::move(inputs)) {
  if (!in_.clock) in_.clock = &ContinuousTimerClock::live();
}

// Builds a gate that asks for the manifest when it is called, not when it is built, so the time
// passed is that of the call. The path is copied, so the gate doesn't depend on the item staying
// alive.
FeedDownloader::Gate FeedScheduler::itemSource(std::shared_ptr<const GatedDownloads> downloads,
                                               const FeedItem& item,
                                               std::function<std::chrono::system_clock::time_point()> now) {
  return [downloads = std::move(downloads), path = item.path, now = std::move(now)] {
    std::vector<GatedDownloads::File> files = downloads->manifest({path}, now());
    if (files.empty()) fail(FeedFailure::invalid);
    return std::move(files.front());
  };
}

// Connects the scheduler to the process-wide services. Most inputs are functions rather than
// values, so settings, keys, power and installed revisions are read at the moment a check needs
// them.
FeedScheduler::Inputs FeedScheduler::liveInputs(MainQueue* main, std::shared_ptr<TrustedKeys> trust,
                                                bool presentation,
                                                std::shared_ptr<const GatedDownloads> downloads) {
  Inputs in;
  if (downloads) {
    in.itemSource = [downloads](const FeedItem& item) { return itemSource(downloads, item); };
  }
  in.state = std::dynamic_pointer_cast<FeedStateStore>(FeedState::shared());
  // When the shared state isn't a FeedStateStore, one is created and put in the shared holder, so
  // the scheduler and other users of the shared state work on the same records.
  if (!in.state) {
    in.state = std::make_shared<FeedStateStore>(Paths::dataRoot() / "feeds");
    FeedState::sharedHolder().set(in.state);
  }
  in.ring = [] { return FeedRuntimeTrust::keyRing(); };
  in.floor = [] { return FeedRuntimeTrust::adoptedTrust(); };
  // Registering the store, even the same one again, invalidates the engine memo, so the next
  // in_.ring() works the key ring out afresh.
  in.prepare = [trust] { FeedRuntimeTrust::registerTrust(trust); };
  if (trust) {
    in.refreshForUnknownKid = [trust] {
      // The store itself decides whether a fetch for an unknown key is allowed now; an index
      // naming such a key doesn't force one by itself.
      if (trust->mayFetchForUnknownKid(std::chrono::system_clock::now())) trust->refreshEpoch();
    };
  }
  in.clock = &ContinuousTimerClock::live();
  in.main = main;
  in.monitor = std::make_shared<NetworkManagerMonitor>();
  in.appVersion = appVersionText(mainBundleInfo());
  in.appBuild = FeedConfig::appBuild();
  in.engineInUse = [] { return RuntimeMemo::shared()->engineVersion(); };
  in.installEngineUpdates = [] { return Preferences::load().installEngineUpdates; };
  in.power = [] {
    PowerState power = PowerState::current();
    power.lowPowerMode = isLowPowerModeEnabled();
    return power;
  };
  in.idleSeconds = [] { return secondsSinceLastInput(); };
  in.dataRoot = Paths::dataRoot();
  in.hasRoom = [root = in.dataRoot](std::int64_t needed) { return DiskSpace().hasRoom(needed, root, 0); };
  in.installPack = [state = in.state](const FeedItem& item, const FeedDownloader::Result& file,
                                      const FeedIndex& index, const std::function<bool()>&,
                                      std::stop_token) {
    ProfileFeed::install(item, file.file, index, file.receipt, *state, FeedConfig::appBuild());
  };
  in.installEngine = [state = in.state](const FeedItem& item, const FeedDownloader::Result& file,
                                               const FeedIndex& index,
                                               const std::function<bool()>& playing,
                                               std::stop_token stop) {
    EngineDelta::ArchiveRequest request;
    request.item = item;
    request.size = item.size;
    request.archive = file.file;
    request.page = index;
    request.receipt = file.receipt;
    EngineDelta::installArchive(request, *state, RuntimeFolder::live(), playing,
                                EngineCodeCheck::defaultCheck(), DiskSpace(), stop);
  };
  // Having no pack counts as revision 0.
  in.packRevisionInUse = [] {
    std::optional<ProfilePack> pack = CatalogStore::currentPack();
    return pack ? pack->revision : std::int64_t{0};
  };
  in.compatRevisionInUse = [] { return CompatDB::current()->revision; };
  in.installCompat = [state = in.state](const FeedItem& item, const FeedDownloader::Result& file,
                                        const FeedIndex& index, const std::function<bool()>&,
                                        std::stop_token) {
    CompatFeed::install(item, file.file, index, *state);
  };
  in.installDelta = [state = in.state](const FeedItem& item, const FeedItem::Delta& delta,
                                       const FeedDownloader::Result& file,
                                       const FeedState::Record& base, const FeedIndex& index,
                                       const std::function<bool()>& playing, std::stop_token stop) {
    EngineDelta::Request request;
    request.item = item;
    request.delta = EngineDelta::Delta{delta.from, delta.path, delta.sha256, delta.size,
                                       delta.installedBytes};
    request.archive = file.file;
    request.base = base;
    request.page = index;
    request.receipt = file.receipt;
    EngineDelta::install(request, *state, RuntimeFolder::live(), playing,
                         EngineCodeCheck::defaultCheck(), stop);
  };
  in.adopt = [state = in.state](const FeedItem& item, const FeedIndex& index, std::stop_token stop) {
    EngineDelta::adopt(item, index, *state, RuntimeFolder::live(), EngineCodeCheck::defaultCheck(),
                       stop);
  };
  // Looks up the record of an installed engine to serve as the base of a delta. Without a match
  // the result is empty and installItem() takes the full archive.
  in.installedRecord = [](std::string_view version) -> std::optional<FeedState::Record> {
    for (const InstalledFeedItem& installed : FeedRuntime::shared()->engineItems()) {
      if (installed.item.version == version) return installed.record;
    }
    return std::nullopt;
  };
  in.presentation = presentation;
  return in;
}

// The flag is cleared first, so work still waiting on the main queue finds it false and does
// nothing. The waiters are moved out under the lock but destroyed after it is released, because
// their destructors join threads that may themselves need lock_. The worker is joined before the
// members it uses go away.
FeedScheduler::~FeedScheduler() {
  *alive_ = false;
  if (in_.monitor) in_.monitor->stop();
  std::unique_ptr<Waiter> timer, retry, clear;
  {
    std::scoped_lock lock(lock_);
    timer = std::move(timer_);
    retry = std::move(retry_);
    clear = std::move(clear_);
  }
  task_.request_stop();
  if (task_.joinable()) task_.join();
}

// Hands work to the main queue, or runs it at once on the calling thread when there is none.
// Because of the second case callers release lock_ before posting: the work usually takes it
// again. The flag is tested when the work runs, not when it is queued.
void FeedScheduler::post(std::function<void()> work) {
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [alive, work = std::move(work)] {
    if (auto live = alive.lock(); live && *live) work();
  };
  if (in_.main) {
    in_.main->post(std::move(guarded));
  } else {
    guarded();
  }
}

// ---------------------------------------------------------------- published members

std::string FeedScheduler::line() const {
  std::scoped_lock lock(lock_);
  return line_;
}
std::optional<FeedActivity> FeedScheduler::activity() const {
  std::scoped_lock lock(lock_);
  return activity_;
}
std::optional<std::string> FeedScheduler::selectedEngine() const {
  std::scoped_lock lock(lock_);
  return selectedEngine_;
}
std::optional<std::string> FeedScheduler::requestedEngine() const {
  std::scoped_lock lock(lock_);
  return requestedEngine_;
}
FeedScheduler::Retries FeedScheduler::retries() const {
  std::scoped_lock lock(lock_);
  return retries_;
}
bool FeedScheduler::pending() const {
  std::scoped_lock lock(lock_);
  return pending_;
}
bool FeedScheduler::checking() const {
  std::scoped_lock lock(lock_);
  return checking_;
}
// The timer is created at the very end of start(), so this stays false in presentation mode and
// when the offline variable stops it.
bool FeedScheduler::started() const {
  std::scoped_lock lock(lock_);
  return timer_ != nullptr;
}
// A retry leaves retry_ when it fires, so this is about one still sleeping, not one whose check is
// running.
bool FeedScheduler::retryWaiting() const {
  std::scoped_lock lock(lock_);
  return retry_ != nullptr;
}
NetworkPath FeedScheduler::network() const {
  std::scoped_lock lock(lock_);
  return {online_, expensive_};
}

// Stores the text under the lock and tells the observer outside it. The posted work carries its
// own copy, so the observer gets each text in turn even if line_ has changed again before the
// queue reaches it.
void FeedScheduler::setLine(const std::string& text) {
  {
    std::scoped_lock lock(lock_);
    line_ = text;
  }
  if (auto observer = in_.observer) post([observer, text] { observer->lineChanged(text); });
}

void FeedScheduler::setActivity(std::optional<FeedActivity> activity) {
  {
    std::scoped_lock lock(lock_);
    activity_ = activity;
  }
  if (auto observer = in_.observer) post([observer, activity] { observer->activityChanged(activity); });
}

void FeedScheduler::setSelected(std::optional<std::string> version) {
  {
    std::scoped_lock lock(lock_);
    selectedEngine_ = version;
  }
  if (auto observer = in_.observer) {
    post([observer, version] { observer->selectedEngineChanged(version); });
  }
}

// Copies the callback under the lock and calls it after release, so a callback that reads the
// scheduler can't block on lock_. The worker calls this as well, so the function given to start()
// must be fit to run on that thread.
bool FeedScheduler::isPlayingNow() const {
  std::function<bool()> playing;
  {
    std::scoped_lock lock(lock_);
    playing = playing_;
  }
  return playing();
}

bool FeedScheduler::isAutomatic() const {
  std::function<bool()> automatic;
  {
    std::scoped_lock lock(lock_);
    automatic = automatic_;
  }
  return automatic();
}

// ---------------------------------------------------------------- scheduling

void FeedScheduler::start(std::function<bool()> playing, std::function<bool()> automatic) {
  {
    std::scoped_lock lock(lock_);
    // Once the timer exists, a second start changes nothing. Before that, for example in
    // presentation mode, another call still replaces both callbacks.
    if (timer_) return;
    // Taken before the early returns: a manual check still asks whether a game plays, and
    // the stand-in answer "playing" would hold it back forever.
    playing_ = std::move(playing);
    automatic_ = std::move(automatic);
  }
  // No timer and no network watch in presentation mode, but check() can still be called by hand.
  if (in_.presentation) return;
  if (const char* offline = std::getenv("OMBREL_OFFLINE"); offline && std::string_view(offline) == "1") {
    return;
  }
  try {
    // A failed save is logged and no more: it shouldn't keep the timer from starting. runCheck()
    // tries the same again before each check.
    in_.state->forgetFailures(in_.appVersion);
  } catch (const std::exception& e) {
    Log::error("feed", "state.save-failed", {{"what", "forget-failures"}, {"error", e.what()}});
  }
  if (in_.monitor) {
    std::weak_ptr<FeedScheduler> weak = weak_from_this();
    // The monitor holds a weak pointer, so it doesn't keep the scheduler alive, and the change is
    // handled through post() like the other events.
    in_.monitor->start([this, weak](const NetworkPath& path) {
      if (auto self = weak.lock()) post([this, path] { networkChanged(path); });
    });
  }
  std::weak_ptr<FeedScheduler> weak = weak_from_this();
  Clock* clock = in_.clock;
  // Waits for the first check, then ticks at a fixed period. The automatic setting is read on each
  // tick, so turning it off or on needs no new timer. A tick is only an offer: check() may still
  // refuse it because of the freshness window or a pause.
  auto timer = std::make_unique<Waiter>([this, weak, clock](std::stop_token stop) {
    clock->sleep(std::chrono::seconds(static_cast<int>(firstCheckSeconds)), stop);
    while (!stop.stop_requested() && !weak.expired()) {
      post([this] {
        if (isAutomatic()) check();
      });
      clock->sleep(std::chrono::seconds(static_cast<int>(periodSeconds)), stop);
    }
  });
  std::scoped_lock lock(lock_);
  timer_ = std::move(timer);
}

// Records the connection and, when it returns while a retry is sleeping, replaces that retry's
// delay. Without a waiting retry nothing is started, since no failed check is owed one.
void FeedScheduler::networkChanged(const NetworkPath& path) {
  bool cameBack = false;
  std::optional<Seconds> delay;
  {
    std::scoped_lock lock(lock_);
    const bool wasOnline = online_;
    // Being offline counts as expensive, so the update phase doesn't take a missing connection for
    // a cheap one.
    expensive_ = path.expensive || !path.online;
    online_ = path.online;
    // Needs a change from offline to online; repeated reports of a working connection don't
    // restart the wait.
    cameBack = online_ && !wasOnline && retry_;
    if (cameBack) delay = retries_.manualDelay(in_.now());
  }
  if (delay) scheduleRetry(*delay);
}

// The single way into a check. It drops the call while another check runs, puts it off while a
// game runs, and holds automatic calls to the pause and the freshness window. A manual call skips
// both; a retry skips the window but still respects the pause.
void FeedScheduler::check(bool manual, bool eager, bool retrying) {
  {
    std::scoped_lock lock(lock_);
    if (checking_) return;
  }
  if (isPlayingNow()) {
    {
      std::scoped_lock lock(lock_);
      // playChanged() picks this up once play ends. What kind of check it was is kept too, so a
      // manual request still reports its result and a retry isn't swallowed by the freshness
      // window.
      pending_ = true;
      if (retrying) retries_.owed = true;
      if (manual) pendingManual_ = true;
    }
    if (manual) setLine(localized(waitingLine));
    return;
  }
  const FeedState::State state = in_.state->current();
  const Date now = in_.now();
  if (manual) {
    setLine(localized(checkingLine));
  } else {
    if (state.pausedUntil && *state.pausedUntil > now) return;
    // eager changes which window applies and nothing else; a check younger than that window is
    // enough.
    const double window = eager ? eagerFreshnessSeconds : freshnessSeconds;
    if (!retrying && state.checkedAt && now.secondsSince(*state.checkedAt) < window) return;
  }
  std::scoped_lock lock(lock_);
  retries_.markTry(now);
  checking_ = true;
  // Assigning over a joinable jthread would join it, which fails if this call comes from that very
  // thread. So the previous worker is joined here when possible and otherwise detached.
  if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
  if (task_.joinable()) task_.detach();
  std::weak_ptr<FeedScheduler> weak = weak_from_this();
  task_ = std::jthread([this, weak, manual, retrying](std::stop_token stop) {
    // The error is carried as a pointer, since an exception leaving the thread function would end
    // the process.
    std::exception_ptr error;
    try {
      runCheck(manual, stop);
    } catch (...) {
      error = std::current_exception();
    }
    if (weak.expired()) return;
    // Read here on the worker so that the file access stays off the main queue.
    const std::optional<std::int64_t> issuedAt = storedIndexIssueTime();
    post([this, error, manual, retrying, issuedAt] {
      // The age is noted after failed checks too: an index grows stale precisely when checks keep
      // failing.
      noteIndexAge(issuedAt);
      checkEnded(error, manual, retrying);
    });
  });
}

// Sorts the outcome of a check. Success settles the retry state; play or cancellation leaves the
// check pending; a full disk is reported without a retry; of the remaining errors, just those of
// the network schedule one. Failures are shown on the line for a manual check and otherwise
// logged.
void FeedScheduler::checkEnded(const std::exception_ptr& error, bool manual, bool retrying) {
  if (!error) {
    std::scoped_lock lock(lock_);
    retries_.settle();
  } else if (issue_code::isCancellation(error) || feedFailureOf(error) == FeedFailure::busy) {
    const bool busy = !issue_code::isCancellation(error);
    {
      std::scoped_lock lock(lock_);
      pending_ = true;
      if (retrying) retries_.owed = true;
      if (manual) pendingManual_ = true;
    }
    // For a cancelled check the line is emptied, as the checking text would otherwise stay.
    if (manual) setLine(busy ? localized(waitingLine) : std::string());
  } else if (feedFailureOf(error) == FeedFailure::space) {
    // The update phase has told the player already.
  } else if (isDiskFull(error, in_.dataRoot)) {
    if (manual) setLine(localized(diskFullLine));
    Log::info("feed", "feed.skip", {{"reason", "disk-full"}, {"error", failureLabel(error)}});
  } else {
    if (manual) setLine(localized(checkFailedLine));
    Log::info("feed", "feed.skip", {{"reason", "check-failed"}, {"error", failureLabel(error)}});
    // An index that is invalid isn't retried early, as asking again soon would likely bring the
    // same answer; the next tick of the timer tries it.
    if (isNetworkFailure(error) || feedFailureOf(error) == FeedFailure::network) {
      Seconds delay;
      {
        std::scoped_lock lock(lock_);
        delay = retries_.nextDelay();
      }
      scheduleRetry(delay);
    }
  }
  std::optional<FeedActivity> unfinished;
  {
    std::scoped_lock lock(lock_);
    checking_ = false;
    // Without a main queue the end runs on the check's own thread, which can't join itself.
    if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
    unfinished = activity_;
  }
  // An unfinished activity belongs to a download that was interrupted, and nothing else would
  // remove it. A finished one stays for the waiter that finish() started.
  if (unfinished && !unfinished->finished) setActivity(std::nullopt);
}

// Asks the running check to end and drops the waiting retry. The retry is destroyed on return,
// after the lock is released, because that joins its thread. The timer isn't touched, so periodic
// checks go on.
void FeedScheduler::stop() {
  std::unique_ptr<Waiter> retry;
  {
    std::scoped_lock lock(lock_);
    task_.request_stop();
    retry = std::move(retry_);
    retries_.owed = false;
    pending_ = false;
    pendingManual_ = false;
  }
  setActivity(std::nullopt);
}

// When play starts, the running check is asked to stop and a check is marked pending even if none
// was running. When play ends, a pending check starts; unless it was manual or an owed retry, the
// freshness window can still refuse it.
void FeedScheduler::playChanged() {
  if (isPlayingNow()) {
    std::scoped_lock lock(lock_);
    task_.request_stop();
    pending_ = true;
    return;
  }
  bool manual = false;
  bool owed = false;
  {
    std::scoped_lock lock(lock_);
    if (!pending_) return;
    pending_ = false;
    // Taken and cleared together, so one manual request leads to one manual check.
    manual = std::exchange(pendingManual_, false);
    owed = retries_.owed;
  }
  check(manual, false, owed);
}

// Selects an installed engine at once; otherwise remembers the request and starts a manual check.
// True means the choice was accepted, not that the engine is there. If a check is already running
// the new one is dropped, but the request stays until a release with that version is installed.
bool FeedScheduler::choose(const std::string& engine) {
  // The text comes from the player's choice and is joined into a path below.
  if (!FeedEngineChoice::isEngineVersion(engine)) return false;
  const bool installed = in_.isInstalled ? in_.isInstalled(engine) : RuntimeFolder::isInstalled(engine);
  if (installed) {
    setSelected(engine);
    return true;
  }
  {
    std::scoped_lock lock(lock_);
    requestedEngine_ = engine;
  }
  check(true);
  return true;
}

// Turns the running activity into a result that disappears after a while. Without an activity it
// does nothing; a pack sets none up. The given text, such as a message about disk space, takes the
// place of the standard title.
void FeedScheduler::finish(bool failed, const std::optional<std::string>& text) {
  std::optional<FeedActivity> current = activity();
  if (!current) return;
  current->finished = true;
  current->cancellable = false;
  current->fraction = failed ? std::nullopt : std::optional<double>(1.0);
  current->title = text.value_or(failed ? localized(failedTitle) : localized(readyTitle));
  setActivity(current);
  const Date startedAt = current->startedAt;
  Clock* clock = in_.clock;
  auto clear = std::make_unique<Waiter>([this, clock, startedAt](std::stop_token stop) {
    clock->sleep(std::chrono::seconds(static_cast<int>(clearAfterSeconds)), stop);
    post([this, startedAt] {
      std::optional<FeedActivity> now = activity();
      // The start time identifies the activity, so a download begun in the meantime isn't cleared
      // by the waiter of an earlier one.
      if (now && now->finished && now->startedAt == startedAt) setActivity(std::nullopt);
    });
  });
  std::scoped_lock lock(lock_);
  clear_ = std::move(clear);
}

// Marks a check as pending so that the next end of play brings it back; the line is changed just
// for a manual check.
void FeedScheduler::waitForCoolDown(bool show) {
  {
    std::scoped_lock lock(lock_);
    pending_ = true;
  }
  if (show) setLine(localized(coolDownLine));
}

// Replaces the waiting retry, so at most one is kept. The old waiter leaves the field under the
// lock and is destroyed outside it, since joining a thread that wants lock_ would hang.
void FeedScheduler::scheduleRetry(Seconds delay) {
  Clock* clock = in_.clock;
  std::unique_ptr<Waiter> previous;
  {
    std::scoped_lock lock(lock_);
    previous = std::move(retry_);
  }
  previous.reset();
  auto retry = std::make_unique<Waiter>([this, clock, delay](std::stop_token stop) {
    clock->sleep(std::chrono::duration_cast<Clock::Duration>(delay), stop);
    // A dropped waiter wakes early from its sleep and must not start a check then.
    if (stop.stop_requested()) return;
    post([this] {
      // The waiter is taken out before the check, so the check may schedule the next retry in its
      // place. It dies when this work ends, which without a main queue is on its own thread.
      std::unique_ptr<Waiter> fired;
      {
        std::scoped_lock lock(lock_);
        fired = std::move(retry_);
      }
      if (isAutomatic()) check(false, false, true);
    });
  });
  std::scoped_lock lock(lock_);
  retry_ = std::move(retry);
}

// ---------------------------------------------------------------- one check

std::optional<FeedIndex> FeedScheduler::verifiedStoredIndex(const KeyRing& ring) const {
  // Reads the saved index back and verifies it against the present ring, since keys may have
  // changed after it was stored. The result is empty when the file can't be read, no longer
  // verifies or counts as revoked.
  std::optional<std::string> text =
      readWholeFileText(FeedStateStore::indexURL(in_.state->root()), FeedDownloader::maxIndexBytes);
  if (!text) return std::nullopt;
  std::optional<FeedIndex> index = parseFeedIndex(trimmed(*text), ring, KeyAcceptance::lenient);
  if (!index || isRevokedPage(*index, ring, in_.floor())) return std::nullopt;
  return index;
}

// Takes the time the text claims, without the key ring. That is enough for its one use, the notice
// about age; nothing is installed on the strength of it.
std::optional<std::int64_t> FeedScheduler::storedIndexIssueTime() const {
  std::error_code ignored;
  const std::optional<std::string> text = OwnFile::readText(
      FeedStateStore::indexURL(in_.state->root()), FeedDownloader::maxIndexBytes, ignored);
  if (!text) return std::nullopt;
  return FeedKeyTrust::claimedIssueTime(trimmed(*text));
}

// Sets or withdraws the stale notice and tells the observer just when it changes, so an old index
// isn't logged again after each check. Without an issue time the age is 0 and there is no notice.
void FeedScheduler::noteIndexAge(std::optional<std::int64_t> issuedAt) {
  const double age = issuedAt ? in_.now().unixSeconds() - static_cast<double>(*issuedAt) : 0;
  std::optional<std::string> notice;
  if (issuedAt && age > staleIndexSeconds) notice = staleIndexNotice;
  {
    std::scoped_lock lock(lock_);
    if (staleNotice_ == notice) return;
    staleNotice_ = notice;
  }
  if (notice) {
    // Whole days, rounded down: an age of 1,000,000 seconds is logged as 11.
    Log::error("feed", "index.stale",
               {{"issuedAt", *issuedAt}, {"days", static_cast<std::int64_t>(age / 86'400)}});
  }
  if (auto observer = in_.observer) observer->staleIndexChanged(notice);
}

std::optional<std::string> FeedScheduler::staleNotice() const {
  std::scoped_lock lock(lock_);
  return staleNotice_;
}

// Asks for the index with the saved tag and returns a verified one or throws. The loop runs at
// most twice, the second time without the tag. A fresh answer must pass strict acceptance before
// it is stored.
FeedIndex FeedScheduler::acceptIndex(bool, const FeedDownloader& downloader, std::stop_token stop) {
  std::optional<std::string> etag = in_.state->current().etag;
  for (int attempt = 0;; ++attempt) {
    const HttpRequest request = FeedDownloader::request(indexPath, etag, downloader.baseURL);
    int status = 0;
    std::optional<std::string> answerTag;
    std::string body;
    try {
      downloader.session.get(
          request,
          [&](const HttpResponse& response) -> HttpClient::Body {
            status = response.status;
            answerTag = response.header("ETag");
            return [&](std::span<const std::uint8_t> piece) {
              body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            };
          },
          stop);
    } catch (const HttpError& e) {
      // An oversized answer is cut while it arrives; it is a bad index, not a network fault.
      if (e.code() == HttpError::Code::dataLengthExceedsMaximum) fail(FeedFailure::invalid);
      throw;
    }
    if (isPlayingNow()) fail(FeedFailure::busy);
    // The status is still 0 when no response head arrived.
    if (status == 0) fail(FeedFailure::network);
    if (status == 304) {
      // The saved copy is verified again here rather than trusted because of the 304.
      if (std::optional<FeedIndex> stored = verifiedStoredIndex(in_.ring())) return *stored;
      // The tag names an index we no longer hold: ask once more for the whole one.
      if (etag && attempt == 0) {
        etag.reset();
        continue;
      }
      fail(FeedFailure::invalid);
    }
    if (status != 200 || body.size() > FeedDownloader::maxIndexBytes || !isValidUTF8(body)) {
      fail(FeedFailure::invalid);
    }
    const std::string text = trimmed(body);
    std::optional<FeedIndex> parsed = parseFeedIndex(text, in_.ring(), KeyAcceptance::strict);
    if (!parsed && in_.refreshForUnknownKid) {
      // A key id the ring doesn't know may come with a newer key epoch.
      std::optional<std::pair<std::int64_t, std::int64_t>> claimed = FeedKeyTrust::claimedKey(text);
      // Just a key id missing from the ring causes a refresh. Text that fails under a key the ring
      // does know is turned down without asking for new keys.
      if (claimed && !in_.ring().status(claimed->first)) {
        in_.refreshForUnknownKid();
        // With the live inputs this registers the store again, so the parse below sees a ring that
        // includes the refreshed keys.
        if (in_.prepare) in_.prepare();
      }
    }
    if (!parsed) parsed = parseFeedIndex(text, in_.ring(), KeyAcceptance::strict);
    if (!parsed) fail(FeedFailure::invalid);
    // Index and tag are saved together and after verification, because a later 304 answer falls
    // back on exactly this copy.
    in_.state->storeIndex(*parsed, answerTag, in_.now());
    return *parsed;
  }
}

// Walks the archive links breadth first and makes sure each page reached is on disk, taking a
// valid local copy over a download. It returns nothing: updatePhase() reads the same files again
// when it merges the history.
void FeedScheduler::fetchHistory(const FeedIndex& index, const fs::path& feeds, const KeyRing& ring,
                                 const FeedDownloader& downloader,
                                 const std::function<bool()>& mustStop, std::stop_token stop) {
  std::deque<FeedItem::Source> queue(index.archives.begin(), index.archives.end());
  std::set<std::string> visited;
  while (!queue.empty()) {
    // At the limit the walk ends without an error, and the check goes on with the pages fetched so
    // far.
    if (visited.size() >= maxHistoryPages) return;
    if (mustStop && mustStop()) fail(FeedFailure::busy);
    if (stop.stop_requested()) throw CancellationError();
    const FeedItem::Source source = queue.front();
    queue.pop_front();
    // Pages are known by hash, so two links to the same content are followed once and a loop of
    // links ends.
    if (!visited.insert(source.sha256).second) continue;
    const fs::path file = feeds / source.path;
    std::optional<std::string> text = readPage(file, source);
    if (!text) {
      int status = 0;
      std::string body;
      HttpRequest request = FeedDownloader::request(source.path, std::nullopt, downloader.baseURL);
      // A body past the size its link names can't be that page: it is cut as it arrives.
      request.maxBodyBytes = std::min<std::size_t>(
          FeedDownloader::maxIndexBytes, static_cast<std::size_t>(std::max<std::int64_t>(source.size, 0)));
      try {
        downloader.session.get(
            request,
            [&](const HttpResponse& response) -> HttpClient::Body {
              status = response.status;
              return [&](std::span<const std::uint8_t> piece) {
                body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
              };
            },
            stop);
      } catch (const HttpError& e) {
        if (e.code() == HttpError::Code::dataLengthExceedsMaximum) fail(FeedFailure::mismatch);
        throw;
      }
      // Size and hash come from the link in a page already verified, so a body that matches them
      // is the page that link meant. A negative size is treated as 0, as in the limit above.
      if (status != 200 || body.size() != static_cast<std::size_t>(std::max<std::int64_t>(source.size, 0)) ||
          !isValidUTF8(body) || sha256Hex(body) != source.sha256) {
        fail(FeedFailure::mismatch);
      }
      // Written after the checks, so a bad answer doesn't replace the file.
      Paths::writeOwnFile(file, body);
      text = std::move(body);
    }
    std::optional<FeedIndex> page = parseFeedIndex(trimmed(*text), ring, KeyAcceptance::lenient);
    if (!page) fail(FeedFailure::invalid);
    queue.insert(queue.end(), page->archives.begin(), page->archives.end());
  }
}

// The work of one check, on the worker thread. Keys are prepared before the ring is first read,
// and the history is fetched before the update phase, which merges from local files and doesn't
// download pages. Errors go to the caller, which passes them to checkEnded().
void FeedScheduler::runCheck(bool manual, std::stop_token stop) {
  try {
    in_.state->forgetFailures(in_.appVersion);
  } catch (const std::exception& e) {
    Log::error("feed", "state.save-failed", {{"what", "forget-failures"}, {"error", e.what()}});
  }
  if (in_.prepare) in_.prepare();
  FeedKeyTrust::apply(in_.ring(), in_.floor(), *in_.state);
  FeedDownloader downloader = in_.downloader();
  downloader.isPlaying = [this] { return isPlayingNow(); };
  if (isPlayingNow()) fail(FeedFailure::busy);
  const FeedIndex accepted = acceptIndex(manual, downloader, stop);
  fetchHistory(accepted, in_.state->root(), in_.ring(), downloader, [this] { return isPlayingNow(); },
               stop);
  updatePhase(accepted, manual, downloader, stop);
}

// ---------------------------------------------------------------- the update phase

namespace {

// Asks again, after a download that may have taken long, whether the item may still be installed
// under the keys of this moment. The merged index must pass strictly and the page that lists the
// item leniently.
bool stillVouched(const FeedItem& item, const FeedIndex& merged, const KeyRing& ring,
                  std::int64_t floor) {
  if (!parseFeedIndex(merged.text, ring, KeyAcceptance::strict)) return false;
  // An item that carries the text of its own page is judged by that page; otherwise the merged
  // index stands for it.
  std::optional<FeedIndex> page =
      parseFeedIndex(item.indexText.value_or(merged.text), ring, KeyAcceptance::lenient);
  if (!page) return false;
  const std::optional<KidStatus> status = ring.status(page->kid);
  if (!status) return true;
  // Pages signed with a compromised key count up to the floor: with a floor of 40, sequence 40
  // passes and 41 doesn't.
  if (*status == KidStatus::compromised) return page->seq <= floor;
  return true;
}

}  // namespace

// Merges the history, cleans up downloads, and then installs the compatibility list, a pack and an
// engine in that order. Returning early because conditions are poor isn't an error, so the check
// counts as successful.
void FeedScheduler::updatePhase(const FeedIndex& accepted, bool manual, FeedDownloader& downloader,
                                std::stop_token stop) {
  const KeyRing ring = in_.ring();
  const std::int64_t floor = in_.floor();
  const fs::path feeds = in_.state->root();
  const FeedIndex merged = mergingHistory(accepted, ring, floor, [&](const FeedItem::Source& source) {
    return readPage(feeds / source.path, source);
  });
  // Collects the hashes of everything the merged index still offers, deltas included, so that
  // prune() spares the downloads that can still be used.
  std::set<std::string> keep;
  for (const FeedItem& item : merged.engines) {
    keep.insert(item.sha256);
    for (const FeedItem::Delta& delta : item.deltas.value_or(std::vector<FeedItem::Delta>{})) {
      keep.insert(delta.sha256);
    }
  }
  for (const FeedItem& item : merged.profiles) keep.insert(item.sha256);
  if (merged.compat) keep.insert(merged.compat->sha256);
  downloader.prune(keep);
  const Date now = in_.now();
  // Marked once index and history are in, before anything is installed. A failing install
  // therefore doesn't make the next tick check again early; a retry gets past the window by its
  // own flag.
  in_.state->change(true, [&](FeedState::State& state) { state.checkedAt = now; });
  if (stop.stop_requested()) throw CancellationError();

  // The compatibility list is not held back by power or an expensive network.
  if (merged.compat && in_.installCompat && merged.compat->revision &&
      merged.compat->isSupported(in_.appBuild, in_.system) &&
      *merged.compat->revision > in_.compatRevisionInUse()) {
    downloader.progress = [](double) {};
    // Errors here don't pass through decideFailure(): they end the whole check, before any pack or
    // engine is looked at.
    const FeedDownloader::Result file = downloader.download(*merged.compat, {}, stop);
    if (isPlayingNow()) fail(FeedFailure::busy);
    in_.installCompat(*merged.compat, file, merged, [this] { return isPlayingNow(); }, stop);
  }

  bool expensive = false;
  {
    std::scoped_lock lock(lock_);
    expensive = expensive_;
  }
  if (!mayUpdateNow(isPlayingNow(), in_.power().lowPowerMode, expensive, manual)) return;
  if (in_.adopt) {
    for (const FeedItem& item : merged.engines) {
      // The state is read anew for each engine, because adopting one may have added records.
      // Adoption covers engines found on disk without a record for their path.
      if (!needsAdoption(item, in_.state->current())) continue;
      if (isPlayingNow()) fail(FeedFailure::busy);
      in_.adopt(item, merged, stop);
    }
  }
  const std::int64_t packRevision = in_.packRevisionInUse();
  const std::optional<std::string> inUse = in_.engineInUse();
  if (stop.stop_requested()) throw CancellationError();

  std::vector<FeedItem> updates;
  std::vector<FeedItem> packs =
      FeedEngineChoice::packCandidates(merged.profiles, packRevision, in_.appBuild, in_.system);
  // One pack and one engine at most per check, the pack first, so a long engine download doesn't
  // hold it up.
  if (!packs.empty()) updates.push_back(packs.front());
  FeedEngineChoice::Context context;
  context.requestedEngine = requestedEngine();
  context.engineInUse = inUse;
  context.salt = in_.state->current().salt;
  context.manual = manual;
  context.now = now;
  context.appBuild = in_.appBuild;
  context.system = in_.system;
  context.isInstalled = in_.isInstalled;
  std::vector<FeedItem> engines;
  for (const FeedItem& item : merged.engines) {
    if (FeedEngineChoice::isEngineCandidate(item, context)) engines.push_back(item);
  }
  FeedEngineChoice::sortCandidates(engines, context.requestedEngine);
  // A manual check overrides the setting that turns automatic engine updates off.
  if (!engines.empty() && (manual || in_.installEngineUpdates())) updates.push_back(engines.front());
  if (updates.empty()) {
    if (manual) setLine(localized(upToDateLine));
    return;
  }
  for (const FeedItem& item : updates) {
    if (stop.stop_requested()) throw CancellationError();
    if (isPlayingNow()) continue;
    const auto failures = in_.state->current().failures;
    // Read anew for each item. With two counted failures an automatic check tries once more; with
    // three it moves on to the next item.
    if (!manual && failures.contains(item.sha256) && failures.at(item.sha256) >= failuresToSkip) continue;
    // False ends the phase, so a pack whose download was cut off also puts off the engine. A
    // counted failure returns true and lets the next item have its turn.
    if (!installItem(item, merged, manual, downloader, stop)) return;
  }
}

// Installs one item, by delta where possible and otherwise from the full archive. The result tells
// the caller whether to go on with the next item, not whether this one was installed.
bool FeedScheduler::installItem(const FeedItem& item, const FeedIndex& merged, bool manual,
                                FeedDownloader& downloader, std::stop_token stop) {
  // Archive and unpacked files exist side by side for a time, so both count: 300 MB unpacking to
  // 900 MB needs 1,200 MB plus the margin. Saturating sums keep absurd sizes from wrapping to a
  // small number.
  const std::int64_t needed = ByteCount::saturatingAdd(
      ByteCount::saturatingAdd(item.size, item.installedBytes.value_or(0)), spaceMargin);
  if (!in_.hasRoom(needed)) {
    setLine(spaceMessage(needed, isEngine(item)));
    // Thrown outside the try below, so it goes past decideFailure() to checkEnded(), which stays
    // silent because the line is already set.
    fail(FeedFailure::space);
  }
  if (isEngine(item)) {
    setActivity(FeedActivity{localized(downloadingTitle), 0.0, false, true, in_.now()});
    downloader.progress = [this](double fraction) {
      post([this, fraction] {
        std::optional<FeedActivity> current = activity();
        // A late report must not bring back an activity that stop() has removed.
        if (!current) return;
        current->fraction = std::clamp(fraction, 0.0, 1.0);
        setActivity(current);
      });
    };
  } else {
    downloader.progress = [](double) {};
  }
  try {
    std::optional<bool> installed;
    const FeedItem::Delta* delta = nullptr;
    std::optional<FeedState::Record> base;
    if (isEngine(item) && item.deltas && in_.installDelta) {
      for (const FeedItem::Delta& candidate : *item.deltas) {
        const bool onDisk = in_.isInstalled ? in_.isInstalled(candidate.from)
                                            : RuntimeFolder::isInstalled(candidate.from);
        // Takes the first delta whose base engine is on disk. Its record is needed as well;
        // without one the full archive is used.
        if (onDisk) {
          delta = &candidate;
          break;
        }
      }
      if (delta) base = in_.installedRecord(delta->from);
    }
    if (delta && base) {
      try {
        installed = deltaPath(item, *delta, *base, merged, manual, downloader, stop);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Play, cancellation, a lost connection and a full disk would stop the full archive just
        // as well, so they go on to decideFailure(). Any other trouble with the delta falls
        // through to the full download.
        if (feedFailureOf(error) == FeedFailure::busy || issue_code::isCancellation(error) ||
            isNetworkFailure(error) || isDiskFull(error, in_.dataRoot)) {
          throw;
        }
        Log::info("feed", "feed.skip", {{"reason", "delta-fallback"}, {"error", failureLabel(error)}});
      }
    }
    // Empty means that no delta was tried or that it failed. False means the delta is ready but
    // must wait, and that doesn't start a second, larger download.
    if (!installed) installed = fullPath(item, merged, manual, downloader, stop);
    if (!*installed) return false;
  } catch (...) {
    return decideFailure(std::current_exception(), item, manual);
  }
  // A success wipes the item's count, so earlier failures don't add up with later ones.
  in_.state->update("failures", true, clearFailure(item.sha256));
  {
    std::scoped_lock lock(lock_);
    retries_.cutOffs = 0;
  }
  if (isEngine(item)) {
    finish(false, std::nullopt);
    // Only a release can answer the player's request; a pack leaves the selection alone.
    bool answered = false;
    {
      std::scoped_lock lock(lock_);
      // Compared with the version just installed: another release leaves the player's request
      // standing for a later check.
      answered = requestedEngine_ && requestedEngine_ == item.version;
      if (answered) requestedEngine_.reset();
    }
    if (answered) setSelected(item.version);
  }
  setLine(localized(readyLine));
  return true;
}

bool FeedScheduler::needsAdoption(const FeedItem& item, const FeedState::State& state) const {
  // The version is tested before it is used to look for a folder.
  if (!item.version || !FeedEngineChoice::isEngineVersion(*item.version)) return false;
  const bool onDisk = in_.isInstalled ? in_.isInstalled(*item.version)
                                      : RuntimeFolder::isInstalled(*item.version);
  return onDisk && !state.records.contains(item.path);
}

// Asked after the download, as power, idle time and play may have changed since it began. False
// isn't a failure: nothing is counted against the item, and the check is left pending.
bool FeedScheduler::mayInstallEngineNow(bool manual) {
  if (mayInstallNow(isPlayingNow(), in_.power(), manual, in_.idleSeconds())) return true;
  waitForCoolDown(manual);
  return false;
}

// Changes the title and drops the fraction, as the install steps report no progress of their own.
void FeedScheduler::preparing() {
  if (std::optional<FeedActivity> current = activity()) {
    current->title = localized(preparingTitle);
    current->fraction.reset();
    setActivity(current);
  }
}

bool FeedScheduler::fullPath(const FeedItem& item, const FeedIndex& merged, bool manual,
                             FeedDownloader& downloader, std::stop_token stop) {
  FeedDownloader::Gate gate = in_.itemSource ? in_.itemSource(item) : FeedDownloader::Gate{};
  const FeedDownloader::Result result = downloader.download(item, gate, stop);
  if (isPlayingNow()) fail(FeedFailure::busy);
  // Ring and floor are read anew here, so a key withdrawn during the download still stops the
  // install.
  if (!stillVouched(item, merged, in_.ring(), in_.floor())) fail(FeedFailure::invalid);
  // Packs go in without the power and idle conditions below, which concern engines alone.
  if (!isEngine(item)) {
    in_.installPack(item, result, merged, [this] { return isPlayingNow(); }, stop);
    return true;
  }
  if (!mayInstallEngineNow(manual)) return false;
  preparing();
  in_.installEngine(item, result, merged, [this] { return isPlayingNow(); }, stop);
  return true;
}

bool FeedScheduler::deltaPath(const FeedItem& item, const FeedItem::Delta& delta,
                              const FeedState::Record& base, const FeedIndex& merged, bool manual,
                              FeedDownloader& downloader, std::stop_token stop) {
  // A copy of the item that points at the delta's file, so the downloader and the gate handle it
  // like any other. The original item is used for the trust check and the install, because it
  // describes the engine that results.
  FeedItem asDelta = item;
  asDelta.path = delta.path;
  asDelta.sha256 = delta.sha256;
  asDelta.size = delta.size;
  FeedDownloader::Gate gate = in_.itemSource ? in_.itemSource(asDelta) : FeedDownloader::Gate{};
  const FeedDownloader::Result result = downloader.download(asDelta, gate, stop);
  if (!stillVouched(item, merged, in_.ring(), in_.floor())) fail(FeedFailure::invalid);
  if (!mayInstallEngineNow(manual)) return false;
  preparing();
  in_.installDelta(item, delta, result, base, merged, [this] { return isPlayingNow(); }, stop);
  return true;
}

// Chooses what a failed install means, in an order that matters: refusal, then play or
// cancellation, then disk space, then failures counted against the item, and last a cut-off that
// is retried. True lets the update loop continue.
bool FeedScheduler::decideFailure(const std::exception_ptr& error, const FeedItem& item, bool manual) {
  const Date now = in_.now();
  try {
    std::rethrow_exception(error);
  } catch (const GatedDownloads::Failure& refusal) {
    // Other kinds of this failure fall through to the general cases below.
    if (refusal.kind() == GatedDownloads::Failure::Kind::refused) {
      if (refusal.message() == "paused") {
        in_.state->change(true, pauseForADay(now));
        setLine(localized(pausedLine));
      } else if (manual) {
        setLine(localized(downloadFailedLine));
      }
      finish(true, std::nullopt);
      // Limits how much of the refusal's text reaches the log.
      Log::info("feed", "feed.skip", {{"reason", "refused"}, {"error", refusal.message().substr(0, 200)}});
      return false;
    }
  } catch (const HttpError& e) {
    // A cancelled transfer arrives as an HTTP error; as a cancellation it is neither counted nor
    // retried. This throw leaves the function, since the handler after it doesn't catch what a
    // sibling throws.
    if (e.number() == cancelledCode) throw CancellationError();
  } catch (...) {
  }
  if (feedFailureOf(error) == FeedFailure::busy || issue_code::isCancellation(error)) {
    std::rethrow_exception(error);
  }
  const std::string label = failureLabel(error);
  // Tested before the count, so a full disk isn't held against the item.
  if (isDiskFull(error, in_.dataRoot)) {
    const std::int64_t needed = ByteCount::saturatingAdd(
        ByteCount::saturatingAdd(item.size, item.installedBytes.value_or(0)), spaceMargin);
    const std::string message = spaceMessage(needed, isEngine(item));
    setLine(message);
    finish(true, message);
    Log::info("feed", "feed.skip", {{"reason", "disk-full"}, {"error", label}});
    return false;
  }
  if (countsAsFailure(error, in_.dataRoot)) {
    in_.state->change(true, countFailure(item.sha256, now));
    finish(true, std::nullopt);
    if (manual) setLine(localized(countedLine));
    Log::info("feed", "feed.skip", {{"reason", "install-failed"}, {"error", label}});
    return true;
  }
  setActivity(std::nullopt);
  const bool network = isNetworkFailure(error);
  // The promise to continue is made just when a retry would really act: automatic checks are on
  // and, for an engine, its updates are too.
  if (isAutomatic() && network && (!isEngine(item) || in_.installEngineUpdates())) {
    setLine(localized(cutOffLine));
  } else if (manual || network) {
    setLine(localized(downloadFailedLine));
  }
  Seconds delay;
  {
    std::scoped_lock lock(lock_);
    delay = retries_.nextDelay();
  }
  // Posted so that the retry is set up on the main queue, when there is one, and not from the
  // worker.
  post([this, delay] { scheduleRetry(delay); });
  Log::info("feed", "feed.skip", {{"reason", "cut-off"}, {"error", label}});
  return false;
}

}  // namespace ombrel
