// Repairing the engine and keeping its facts current.
#include "model/engine_repair.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/issue_code.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "core/localizer.h"
#include "engine/engine_choice.h"
#include "engine/engine_install.h"
#include "engine/feed_engine_archive.h"
#include "engine/feed_runtime.h"
#include "engine/runtime_manifest.h"
#include "feed/feed_index_text.h"
#include "feed/feed_runtime_trust.h"
#include "model/app_model.h"
#include "model/task_runner.h"

namespace ombrel {

namespace {

std::string repairingTitle() { return localized("Repairing the engine", "An activity's title"); }
std::string repairedTitle() {
  return localized("The engine is repaired", "A finished activity's title");
}
std::string bundledTitle() {
  return localized("Using the bundled engine", "A finished activity's title");
}

// Any one of the three lists is enough. `isBusy` asks this of the model's current snapshot, and
// the repair task asks it again of a fresh one before it changes anything.
bool holdsAnything(const Processes::Snapshot& snapshot) {
  return !snapshot.clients.empty() || !snapshot.busyBottles.empty() || !snapshot.games.empty();
}

// What the task captures when it is made.
struct RepairFacts {
  // A copy, like the other facts here, taken on the main thread so the task can work without
  // reading the model while it may be changing.
  GameLibrary library;
  std::optional<std::string> version;
  std::optional<std::filesystem::path> engineFolder;
  std::optional<InstalledFeedItem> feedEngine;
  std::optional<EngineRelease> baseline;
  // The key of the shader preparation the repair stopped.
  std::optional<std::string> stoppedPrep;
  std::function<Processes::Snapshot(const GameLibrary&)> snapshot;
};

}  // namespace

// Nearly every entry is a function that looks its value up when called, so a repair sees the feed
// items, releases and folders of that moment. The code check is the exception: it is made once,
// here. `disk` and `settleWait` keep their defaults.
EngineRepairServices EngineRepairServices::live() {
  EngineRepairServices services;
  services.feedItems = [] { return FeedRuntime::shared()->engineItems(); };
  services.keyRing = [] { return FeedRuntimeTrust::keyRing(); };
  services.baseline = [] { return EngineRelease::builtIn(); };
  services.releases = [] { return EngineRelease::known(); };
  services.archiveOf = [](const EngineRelease& release) { return release.bundledArchiveURL(); };
  services.downloader = [] { return FeedDownloader{}; };
  services.feedState = [] { return FeedState::shared(); };
  services.runtimes = [] { return RuntimeFolder::live(); };
  services.check = EngineCodeCheck::defaultCheck();
  services.installChosen = [](const ProgressCallback& progress, std::stop_token stop) {
    EngineInstall::installChosen(progress, stop);
  };
  services.info = [] {
    return EngineInfo{.version = EngineChoice::engineVersion(),
                      .previousVersion = EngineRelease::previousAvailable(),
                      .usingPrevious = EngineRelease::previousInUse(),
                      .features = EngineFeatures::inUseOrChosen(),
                      .labelFeatures = EngineFeatures::current()};
  };
  services.serverRunning = [](Store store) { return Bottle(store).serverRunning(); };
  services.stopBottle = [](Store store, const std::filesystem::path& engine,
                           const Preferences& preferences, std::stop_token stop) {
    BottleSession::stop(Bottle(store), engine, preferences, BottleServices::fromShared(), stop);
  };
  return services;
}

namespace EngineRepair {

// A digest on one side alone counts as a mismatch. For example, manifest "a1" with item "a1" gives
// the feed, "a1" with "b2" gives the baseline, and "a1" with no item digest gives the baseline
// too.
Source sourceFor(const std::optional<std::string>& manifestDigest,
                 const std::optional<std::string>& itemDigest) {
  if (manifestDigest && itemDigest)
    return *manifestDigest == *itemDigest ? Source::feed : Source::baseline;
  if (!manifestDigest && !itemDigest) return Source::feed;
  return Source::baseline;
}

}  // namespace EngineRepair

// Launches are counted besides the snapshot, so a start that is under way blocks a repair even
// when the snapshot lists nothing yet.
bool AppModel::isBusy() const { return holdsAnything(*running) || !launches->empty(); }

void AppModel::repairEngine() {
  assertMain();
  if (isDemo) return;
  // This first check gives an immediate answer and starts no task. It can be out of date once the
  // task runs, which is why the task looks again and throws the same issue code.
  if (isBusy()) {
    const Issue issue = setup_.ports.issues->issue(IssueCode::quitBeforeRepair, std::nullopt, {});
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
    return;
  }

  const EngineRepairServices services = engineRepair;
  auto facts = std::make_shared<RepairFacts>();
  facts->library = *library;
  facts->version = engineVersion();
  facts->engineFolder = engineFolder();
  facts->snapshot = setup_.snapshot;
  // Both sides are optional, so an item without a version matches when the engine's version is
  // unknown as well. The task therefore tests the item's version again before it uses it.
  for (const InstalledFeedItem& installed : services.feedItems()) {
    if (installed.item.version == facts->version) {
      facts->feedEngine = installed;
      break;
    }
  }
  if (const std::vector<EngineRelease> own = services.baseline(); !own.empty())
    facts->baseline = own.front();
  // A finished preparation is left alone. The key is kept just when the cancel reports success,
  // and it tells the task which work to wait for.
  if (const auto& prep = shaderPrep.get(); prep && !prep->finishedAt) {
    const std::string key = prep->job.key();
    if (cancelShaderPrep(true)) facts->stoppedPrep = key;
  }

  // The retry and the refresh after the work outlive this call, so they hold the model weakly and
  // do nothing once it is gone.
  std::weak_ptr<AppModel> weak = weak_from_this();
  TaskRunner::Options options;
  options.cancellable = true;
  options.readiness.emplace(Readiness::Repair{});
  // A retry starts from the top and collects its facts anew, so a changed version or feed item is
  // picked up.
  options.retry = [weak] {
    if (auto model = weak.lock()) model->repairEngine();
  };

  // The order matters: wait for stopped work, make sure nothing runs, end leftover sessions, and
  // only then replace the engine's files. The closure owns its facts and services, so it stays
  // valid after `repairEngine` has returned.
  auto work = [facts, services](TaskRunner::Context& context) -> std::optional<TaskEnd> {
    std::stop_token stop = context.stop;
    const ProgressCallback progress = [report = context.progress](const std::string& message,
                                                                  std::optional<double> fraction) {
      if (report) report(message, fraction);
    };

    // The cancel above only asks the preparation to end; its work may still be using the engine.
    if (facts->stoppedPrep) waitUntilWorkEnds(context.model, stop, *facts->stoppedPrep);

    const auto again = [facts] { return facts->snapshot(facts->library); };
    // Each look takes a new snapshot through `again`, with `settleWait` as the pause, 3000 ms
    // unless it was set otherwise. That gives a session that is just closing time to go.
    const Processes::Snapshot settled =
        Processes::settledSnapshot(again(), std::nullopt, services.settleWait, again, stop);
    // Throwing here ends the task before a session is stopped or a file is replaced.
    if (holdsAnything(settled))
      throw OmbrelError(localized("Quit your stores and games first."),
                        IssueCode::quitBeforeRepair);

    // Stopping a session takes the engine's folder, so without one this step is left out. The stop
    // token is tested before each store, so a cancel does not have to wait for the remaining ones.
    if (facts->engineFolder) {
      for (Store store : allCases<Store>()) {
        if (stop.stop_requested()) throw CancellationError();
        if (services.serverRunning(store))
          services.stopBottle(store, *facts->engineFolder, context.settings, stop);
      }
    }

    const RuntimeFolder runtimes = services.runtimes();
    // Shared by every path that gives up on the feed's engine. It captures local variables by
    // reference, so it must not outlive this run of the task.
    const auto useBaseline = [&]() -> std::optional<TaskEnd> {
      const std::optional<std::filesystem::path> archive =
          facts->baseline ? services.archiveOf(*facts->baseline) : std::nullopt;
      // An absent baseline also leaves `archive` empty, so this one test protects the uses of
      // `*facts->baseline` below.
      if (!archive) throw EngineRelease::missingArchiveText();
      EngineInstall::install(EngineInstall::Request{.release = *facts->baseline,
                                                    .archive = *archive,
                                                    .force = true,
                                                    .check = nullptr,
                                                    .confirm = nullptr,
                                                    .progress = progress},
                             runtimes, services.disk, stop);
      const EngineRelease release = *facts->baseline;
      try {
        // Not bound to the stop: the engine is installed, so its choice is recorded.
        onMain(context.model, std::stop_token{},
               [release](AppModel& model) { model.useBaselineEngine(release); });
      } catch (const CancellationError&) {
        // The model went first: the settings file alone records the choice.
        Preferences settings = Preferences::load();
        settings.engineID = release.id;
        settings.usePreviousEngine = false;
        settings.save();
      }
      return TaskEnd{.title = bundledTitle(), .action = std::nullopt};
    };

    // No usable feed item belongs to the current version. Usually the normal install handles that,
    // but a release that is listed without an archive and digest has nothing to install from. If
    // the version is "5" and the list has a "5" with both fields empty, the baseline is used; if
    // that entry names an archive, `installChosen` runs.
    if (!facts->feedEngine || !facts->feedEngine->item.version) {
      // The baseline's archive is looked for first, so this path falls through to `installChosen`
      // instead of throwing about a missing archive.
      if (facts->version && facts->baseline && services.archiveOf(*facts->baseline)) {
        const std::vector<EngineRelease> releases = services.releases();
        const bool notCarried =
            std::any_of(releases.begin(), releases.end(), [&](const EngineRelease& r) {
              return r.runtimeVersion == *facts->version && r.runtimeArchive.empty() &&
                     r.runtimeSHA256.empty();
            });
        if (notCarried) return useBaseline();
      }
      services.installChosen(progress, stop);
      return TaskEnd{.title = repairedTitle(), .action = std::nullopt};
    }

    // These references point into `facts`, which the closure keeps alive for the whole run.
    const FeedItem& item = facts->feedEngine->item;
    const FeedState::Record& record = facts->feedEngine->record;
    std::optional<std::string> digest;
    // A manifest that is missing or unreadable is an expected result of damage, so it becomes an
    // empty digest rather than a failure. With an item digest present, `sourceFor` then answers
    // baseline.
    try {
      digest = sha256(RuntimeManifest::file(runtimes.url / *item.version));
    } catch (const std::exception&) {
      digest.reset();
    }
    if (EngineRepair::sourceFor(digest, item.runtimeSHA256) == EngineRepair::Source::baseline)
      return useBaseline();

    // The index text stored with the installed engine is parsed against the current key ring. If
    // that yields no page, there is nothing to check the item against and the baseline is used.
    const std::optional<FeedIndex> page =
        parseFeedIndex(record.index, services.keyRing(), KeyAcceptance::lenient);
    if (!page) return useBaseline();

    // Narrower than `holdsAnything`: an open store client alone does not count here. The state is
    // read anew on each call, because a game can start while the download runs.
    const auto busy = [facts] {
      const Processes::Snapshot now = facts->snapshot(facts->library);
      return !now.games.empty() || !now.busyBottles.empty();
    };
    // Any failure of the download or the install, other than a cancellation, ends in the bundled
    // engine rather than in a failed repair.
    try {
      FeedDownloader downloader = services.downloader();
      downloader.progress = [](double) {};
      downloader.isPlaying = busy;
      const FeedDownloader::Result file = downloader.download(item, {}, stop);
      EngineDelta::ArchiveRequest request;
      request.item = item;
      request.size = item.size;
      request.archive = file.file;
      request.page = *page;
      // The receipt that came with this download goes first; the one recorded at the earlier
      // install fills in when there is none.
      request.receipt = file.receipt ? file.receipt : record.receipt;
      request.force = true;
      EngineDelta::installArchive(request, *services.feedState(), runtimes, busy, services.check,
                                  services.disk, stop);
    } catch (...) {
      // Both tests are needed: a stop can surface as some other error, such as a broken transfer,
      // and a cancellation can arrive without this token being set. Falling back in either case
      // would install an engine after the player cancelled.
      if (stop.stop_requested() || issue_code::isCancellation(std::current_exception())) throw;
      Log::info("feed", "feed.skip", {{"reason", "repair-using-baseline"}});
      return useBaseline();
    }
    return TaskEnd{.title = repairedTitle(), .action = std::nullopt};
  };

  // The refresh is tied to the key of this task, so the facts are worked out after the engine's
  // files have changed.
  const std::optional<std::string> key =
      runner().runTask(repairingTitle(), ActivityItem::Scope::engine(), work, options);
  runner().afterWork(key, [weak] {
    if (auto model = weak.lock()) model->refreshEngineInfo();
  });
}

// The choice is recorded in two places, the settings and the feed's state, and they must name the
// same engine. The repair reaches this through `onMain`.
void AppModel::useBaselineEngine(const EngineRelease& release) {
  assertMain();
  // Through the model's own settings, so a later save of them keeps this choice.
  Preferences next = settings();
  next.engineID = release.id;
  next.usePreviousEngine = false;
  if (next == settings()) {
    // Nothing changes in the model, so nothing saves; the file must say the same all the same.
    // A failed write is logged there.
    static_cast<void>(next.save());
  } else {
    setSettings(std::move(next));
  }
  // The chosen version moves to this release and a pin on another own version is dropped, so the
  // feed's state does not contradict the settings.
  engineRepair.feedState()->update("engine-choice", true, [&](FeedState::State& state) {
    state.chosenVersion = release.runtimeVersion;
    state.pinnedOwnVersion.reset();
  });
}

// The facts are computed on a worker, and the result is posted back to the main thread, where the
// model is touched again.
void AppModel::refreshEngineInfo() {
  assertMain();
  if (isDemo) return;
  // The functions are copied out here because the worker must not reach into the model for them.
  const auto version = setup_.engineVersion;
  const auto compute = engineRepair.info;
  // The number is taken and compared on the main thread, so it needs no lock. If refreshes 4 and 5
  // overlap and 5 answers first, 4 is dropped because the counter stands at 5.
  const long long refresh = ++engineInfoRefreshes;
  // The worker never holds the model, so the model never ends on its own worker.
  spawn([weak = weak_from_this(), main = setup_.main, version, compute,
         refresh](std::stop_token stop) {
    EngineInfo info = compute();
    // The model's own version source replaces the one `compute` filled in, so the facts agree with
    // what the model reports elsewhere.
    info.version = version();
    if (stop.stop_requested()) return;
    main->post([weak, info, refresh] {
      auto self = weak.lock();
      // An older refresh that answers late would undo a newer one.
      if (!self || refresh != self->engineInfoRefreshes) return;
      // Equal facts are not set again, which spares the views a needless change.
      if (*self->engineInfo != info) self->engineInfo.set(info);
    });
  });
}

}  // namespace ombrel
