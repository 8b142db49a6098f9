// The end of the first-run flow, the translation layer's install task and the app becoming
// active.
#include "model/onboarding.h"

#include <algorithm>

#include "base/own_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "platform/own_file.h"

namespace ombrel {

namespace Onboarding {

// The two lists grow together, so the index of a key is the index of its candidate. With one game
// found first on another volume, then a second game, then the first again on the same volume, the
// result is the last find followed by the second game: the better copy takes over the earlier
// place.
std::vector<ImportCandidate> importsToBringOver(const std::vector<ImportCandidate>& candidates,
                                               const std::set<OnboardingSource>& chosen,
                                               const GameLibrary& library) {
  std::vector<ImportCandidate> taken;
  std::vector<std::string> keys;
  for (const ImportCandidate& candidate : candidates) {
    const auto& from = candidate.source.value;
    const bool counts =
        (std::holds_alternative<ImportCandidate::Source::CrossOver>(from) &&
         chosen.contains(OnboardingSource::crossOver)) ||
        (std::holds_alternative<ImportCandidate::Source::Quarlo>(from) &&
         chosen.contains(OnboardingSource::quarlo));
    if (!counts) continue;
    const Game* known = library.game(candidate.gameID);
    // A game the library knows but that isn't installed still qualifies.
    if (known && known->isInstalled()) continue;
    // The library's own id is preferred, so candidates whose ids look up the same game count as
    // duplicates.
    const std::string key = known ? known->id.rawValue : candidate.gameID.rawValue;
    const auto same = std::find(keys.begin(), keys.end(), key);
    if (same == keys.end()) {
      keys.push_back(key);
      taken.push_back(candidate);
      continue;
    }
    ImportCandidate& earlier = taken[static_cast<std::size_t>(same - keys.begin())];
    if (candidate.sameVolume && !earlier.sameVolume) earlier = candidate;
  }
  return taken;
}

std::map<Store, std::vector<ImportCandidate>> groupByStore(
    const std::vector<ImportCandidate>& candidates) {
  std::map<Store, std::vector<ImportCandidate>> groups;
  for (const ImportCandidate& candidate : candidates) groups[candidate.store()].push_back(candidate);
  return groups;
}

}  // namespace Onboarding

OnboardingServices OnboardingServices::live() {
  OnboardingServices services;
  // The store choice and the sign-in browsers belong to the app's preferences, which
  // aren't built yet: nothing to add to and nothing to look up.
  services.chooseBattlenetRegions = [](const std::set<BattlenetRegion>&) { return false; };
  services.lookUpSignInBrowsers = [] {};
  services.createFolders = [] { Paths::createFolders(); };
  services.firstRunMarker = [] { return Paths::firstRunMarker(); };
  services.setUp = [](AppModel& model, Store store) { return model.setUp(store, std::nullopt); };
  services.bringOver = [](AppModel& model, const ImportCandidate& candidate) {
    model.bringOver(candidate);
  };
  services.discoverFresh = [](AppModel& model) { model.scanLibrary(true); };
  return services;
}

std::string AppModel::installingRosettaTitle() {
  return localized("Installing Rosetta", "An activity's title");
}

// A running install is recognised by its title, so installRosetta must start its task with the
// same installingRosettaTitle(), or a second press would start another.
AppModel::RosettaPress AppModel::rosettaPress(const std::vector<ActivityItem>& activities) {
  const bool installing = std::any_of(activities.begin(), activities.end(), [](const ActivityItem& a) {
    return a.scope.isApp() && !a.finished && a.title == installingRosettaTitle();
  });
  return installing ? RosettaPress::reopenPrompt : RosettaPress::install;
}

// Either brings the prompt back for an install already running or starts a cancellable task that
// waits for Rosetta. The task captures the readiness object by shared pointer, so it lives as long
// as the work, but the clock as a raw pointer, which has to outlive the task.
void AppModel::installRosetta() {
  assertMain();
  if (isDemo) return;
  std::shared_ptr<Readiness> readiness =
      runner().readiness ? runner().readiness : Readiness::shared();
  if (rosettaPress(tasks->activities) == RosettaPress::reopenPrompt) {
    try {
      readiness->reopenRosettaPrompt();
    } catch (const std::exception& error) {
      Log::error("model", "rosetta.reopen-failed", {{"error", error.what()}});
    }
    return;
  }
  std::function<void()> kept = afterRosetta;
  TaskRunner::Options options;
  options.cancellable = true;
  Clock* clock = rosettaClock;
  auto work = [readiness, clock](TaskRunner::Context& context) -> std::optional<TaskEnd> {
    if (!readiness->waitForRosetta(std::chrono::seconds(2), std::chrono::seconds(600),
                                   context.stop, *clock))
      throw OmbrelError(localized("Rosetta isn’t installed yet."), IssueCode::rosettaMissing);
    return TaskEnd{.title = localized("Rosetta is installed", "A finished activity's title"),
                   .action = std::nullopt};
  };
  const std::optional<std::string> key =
      runner().runTask(installingRosettaTitle(), ActivityItem::Scope::app(), work, options);
  // A weak pointer keeps the callback from prolonging the model's life; the kept follow-up runs
  // even when the model is gone.
  std::weak_ptr<AppModel> weak = weak_from_this();
  runner().afterWork(key, [weak, kept] {
    if (auto model = weak.lock()) {
      // Cleared before kept() runs, so a follow-up that sets afterRosetta again isn't wiped.
      model->afterRosetta = nullptr;
      if (!model->isDemo) model->checkMac();
    }
    if (kept) kept();
  });
}

void AppModel::finishOnboarding(const std::set<OnboardingSource>& chosen) {
  assertMain();
  if (isDemo) return;
  // A copy, so replacing onboardingServices during the steps below doesn't affect this run.
  const OnboardingServices services = onboardingServices;
  try {
    services.createFolders();
  } catch (const std::exception&) {
    // Onboarding ends all the same; without the marker it shows again at the next start.
  }
  {
    // Never waits on a FIFO or follows a link at the marker: such a thing is replaced by the
    // app's own empty file.
    std::error_code error;
    if (!Paths::openFileAt(services.firstRunMarker(),
                       {.access = OwnFile::Access::append,
                        .create = true,
                        .foreign = OwnFile::Foreign::replace},
                       error))
      Log::error("onboarding", "marker.write-failed", {{"error", error.message()}});
  }
  onboarding.set(chosen.empty() ? OnboardingState::done : OnboardingState::setup);

  // Runs before the candidates are filtered, because a rebuild can change which games the library
  // reports as installed. The service isn't called with an empty set.
  if (const std::set<BattlenetRegion> regions = onboardingSource::battlenetRegions(chosen);
      !regions.empty() && services.chooseBattlenetRegions(regions))
    rebuildLibrary();

  const auto groups = Onboarding::groupByStore(
      Onboarding::importsToBringOver(*importCandidates, chosen, *library));
  std::weak_ptr<AppModel> weak = weak_from_this();
  for (Store store : Onboarding::setUpOrder) {
    // A store with games to bring over is handled even when the player didn't choose it, and a
    // chosen store is handled even without games.
    const bool wanted = chosen.contains(onboardingSource::of(store));
    const auto group = groups.find(store);
    const std::vector<ImportCandidate> games =
        group == groups.end() ? std::vector<ImportCandidate>{} : group->second;
    if (!wanted && games.empty()) continue;
    std::function<void()> step;
    if (!games.empty()) {
      // The step may run after this function has returned, so it owns its copies of the games and
      // the service and checks for the model before each game.
      step = [weak, games, bring = services.bringOver] {
        for (const ImportCandidate& candidate : games) {
          if (auto model = weak.lock()) bring(*model, candidate);
        }
      };
    }
    // Read afresh for each store, since a set-up started in an earlier round may have added tasks.
    const std::vector<ActivityItem> active = tasks->active();
    const auto storeTask = std::find_if(active.begin(), active.end(), [&](const ActivityItem& a) {
      return a.scope == ActivityItem::Scope::store(store);
    });
    if (storeTask != active.end()) {
      // The store is already being worked on: the games wait for that task instead of a second
      // set-up being started.
      if (step) runner().afterWork(storeTask->id, step);
      continue;
    }
    if (bottleReady->contains(store) && clientReady->contains(store)) {
      if (step) step();
      continue;
    }
    const std::optional<std::string> key = services.setUp(*this, store);
    if (step) runner().afterWork(key, step);
  }

  if (chosen.contains(OnboardingSource::crossOver) || chosen.contains(OnboardingSource::quarlo))
    services.discoverFresh(*this);
}

void AppModel::appDidBecomeActive() {
  assertMain();
  refreshAfterActivation();
  // Coming back to the app repeats the check while onboarding stands at the mac step.
  if (*onboarding == OnboardingState::mac) checkMac();
  const std::vector<Store> offered = shownStores();
  if (std::find(offered.begin(), offered.end(), Store::battlenetCN) != offered.end())
    findChinaSignInBrowser();
}

}  // namespace ombrel
