// Fixing, dismissing and cancelling: what the player's answer to an issue does, and the
// issues of the app's own data files that were restored or lost.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "base/brand.h"
#include "base/log.h"
#include "base/paths.h"
#include "core/paths.h"
#include "library/library_collections.h"
#include "library/library_store.h"
#include "model/action_targets.h"
#include "core/preference_store.h"
#include "model/app_model.h"
#include "model/failure_description.h"
#include "model/task_runner.h"

namespace ombrel {
namespace {

// The app's own data files the issue catalogue can describe when they are lost.
constexpr std::array<std::string_view, 5> ownDataFiles{
    "library.json", "settings.json", "playtime.json", "run-reports.json", "collections.json"};

bool isOwnDataFile(const std::string& name) {
  return std::find(ownDataFiles.begin(), ownDataFiles.end(), name) != ownDataFiles.end();
}

}  // namespace

ActionTargets& AppModel::targets() {
  // Made at first use, since weak_from_this gives an empty pointer while the model is still being
  // constructed. Targets that were set earlier are kept, and the weak pointer lets the model own
  // them without a cycle.
  if (!actionTargets) actionTargets = ActionTargets::live(weak_from_this());
  return *actionTargets;
}

// Carries out the remedy on an issue's card. A component install, a store restart that has to wait
// and the copy kinds return with the card in place; the others take the retry, clear the card and
// go on to recover. An unknown id does nothing.
void AppModel::fixIssue(const std::string& issueID) {
  if (isDemo) return;
  const auto& issues = tasks->issues;
  const auto found = std::find_if(issues.begin(), issues.end(),
                                  [&](const Issue& issue) { return issue.id == issueID; });
  if (found == issues.end()) return;
  // A copy, since clearing the issue below removes the element found points to, while recovery is
  // read after that.
  const Issue issue = *found;
  const Recovery& recovery = issue.recovery;
  switch (recovery.kind) {
    case Recovery::Kind::installComponent:
      // The install clears the issue itself once the component is in.
      if (recovery.component && recovery.gameID)
        targets().installComponent(*recovery.component, *recovery.gameID, issue.id);
      return;
    case Recovery::Kind::useDirectX11:
      // Steam has to restart to read new launch options; not while it is needed.
      if (running->clients.contains(Store::steam) && !canRestart(Store::steam)) return;
      break;
    case Recovery::Kind::restartStore:
      if (recovery.store && !canRestart(*recovery.store)) return;
      break;
    case Recovery::Kind::copyPath:
    case Recovery::Kind::copyDraft:
    case Recovery::Kind::copyLink:
      // The card copies the text itself and stays until it is dismissed.
      return;
    default:
      break;
  }
  std::function<void()> retry;
  // The retry is taken out before recover runs: the same issue may be posted again with a new
  // retry under this id, which must not be erased then.
  if (auto kept = runner().retries.find(issue.id); kept != runner().retries.end()) {
    retry = std::move(kept->second);
    runner().retries.erase(kept);
  }
  tasks.modify([&](TaskCenter& center) { center.clearIssue(issue.id); });
  recover(recovery, std::move(retry));
}

void AppModel::resolveIssue(const std::string& issueID) { fixIssue(issueID); }

// The erase from removalCardsLeft tells whether this was a removal card; dismissing another issue
// can't end the process. The callback is taken out of endAfterRemoval before it is called, so it
// runs once.
void AppModel::dismissIssue(const std::string& issueID) {
  if (isDemo) return;
  tasks.modify([&](TaskCenter& center) { center.clearIssue(issueID); });
  runner().retries.erase(issueID);
  // The removed app's process ends once its last card is read.
  if (removalCardsLeft.erase(issueID) && removalCardsLeft.empty() && endAfterRemoval)
    std::exchange(endAfterRemoval, nullptr)();
}

// Runs one remedy, mostly through the action targets. A kind that needs a store, game, component
// or setting does nothing when it is missing. retry is used by tryAgain and the two quit-and-retry
// kinds; elsewhere it is dropped. A component install started here passes no issue id, unlike the
// one fixIssue starts.
void AppModel::recover(const Recovery& recovery, std::function<void()> retry) {
  if (isDemo) return;
  using Kind = Recovery::Kind;
  ActionTargets& to = targets();
  switch (recovery.kind) {
    case Kind::setUpStore:
      if (recovery.store) to.setUp(*recovery.store, std::nullopt);
      return;
    case Kind::openStore:
      if (recovery.store) to.openStore(*recovery.store);
      return;
    case Kind::showStore:
      if (recovery.store) to.bringStoreToFront(*recovery.store);
      return;
    case Kind::chooseProgram:
      if (recovery.gameID) to.locate(*recovery.gameID);
      return;
    case Kind::quitStoreAndRetry: {
      if (!recovery.store) return;
      const auto key = to.closeStore(*recovery.store);
      // The retry is queued behind the closing under its key, as starting it now could find the
      // store still open.
      if (key && retry) runner().afterWork(key, std::move(retry));
      return;
    }
    case Kind::showInFinder: {
      if (!recovery.gameID) return;
      const Game* game = library->game(GameID{*recovery.gameID});
      if (!game) return;
      // The program is shown in preference to the install folder; with neither, nothing opens.
      if (auto program = game->programURL())
        to.revealInFinder(*program);
      else if (game->installDir)
        to.revealInFinder(*game->installDir);
      return;
    }
    case Kind::restartStore:
      if (recovery.store) restartStore(*recovery.store);
      return;
    case Kind::useDirectX11:
      if (recovery.gameID) to.useDirectX11(*recovery.gameID);
      return;
    case Kind::installComponent:
      if (recovery.component && recovery.gameID)
        to.installComponent(*recovery.component, *recovery.gameID, std::nullopt);
      return;
    case Kind::openSetting:
      if (recovery.setting) to.showSettings(*recovery.setting);
      return;
    case Kind::tryAgain:
      if (retry)
        retry();
      else
        to.discoverGames(true);
      return;
    case Kind::repairEngine:
      to.repairEngine();
      return;
    case Kind::installRosetta:
      to.installRosetta();
      return;
    case Kind::openStorageSettings:
      // No storage pane here: the file manager at the data root shows where space goes.
      to.openInFileManager(Paths::dataRoot());
      return;
    case Kind::downloadOmbrel:
      to.open(Recovery::downloadURL());
      return;
    case Kind::quitAllAndRetry: {
      std::vector<std::string> keys;
      for (Store store : store::allCases()) {
        // Either a running client or a ready bottle is reason enough to close the store; with
        // neither it is passed over.
        if (!running->clients.contains(store) && !bottleReady->contains(store)) continue;
        if (auto key = to.closeStore(store)) keys.push_back(*key);
      }
      // No store gave a key, so there is no closing to wait for and the retry runs at once.
      if (keys.empty()) {
        if (retry) retry();
        return;
      }
      if (!retry) return;
      // Retried only once every store closed well: a store still open would fail it again.
      auto left = std::make_shared<std::size_t>(keys.size());
      // Count and retry are shared by the callbacks of all keys. With three stores the count goes
      // 3, 2, 1, 0 and the last to finish runs the retry; a closing whose callback doesn't come
      // keeps it from running.
      auto again = std::make_shared<std::function<void()>>(std::move(retry));
      for (const std::string& key : keys) {
        runner().afterWork(key, [left, again] {
          if (--*left == 0) (*again)();
        });
      }
      return;
    }
    case Kind::moveToApplications:
      to.moveToApplications();
      return;
    case Kind::openSoftwareUpdate:
      // The system's packages are updated by its own tools, which the app doesn't drive.
      Log::info("model", "recovery.unavailable", {{"recovery", std::string("openSoftwareUpdate")}});
      return;
    case Kind::copyPath:
    case Kind::copyDraft:
    case Kind::copyLink:
    case Kind::none:
      return;
  }
}

const std::string& Recovery::downloadURL() {
  static const std::string url = std::string(Brand::site) + "/download/";
  return url;
}

namespace {

// A store's quit countdown is only a timer: called off, it ends at once.
bool isCountdown(const std::string& key) { return key.starts_with("store-quit:"); }

}  // namespace

// Stops the work under a key, wherever it runs. The engine feed has its own stop; other keys are
// tried in the runner and then in works.
void AppModel::cancelWork(const std::string& key) {
  if (key == "feed:engine") {
    targets().stopFeedWork();
    return;
  }
  runner().cancel(key);
  // The store quit countdowns and the shader preparation after play run outside the runner.
  const auto work = works.find(key);
  if (work == works.end()) return;
  // A stop request is a signal, not an end. Entries other than countdowns stay in works, so that
  // waitForWorks goes on waiting for work that is still winding down.
  work->second.request_stop();
  if (isCountdown(key)) works.erase(work);
}

void AppModel::cancelTask(const std::string& key) {
  if (isDemo) return;
  cancelWork(key);
}

void AppModel::cancelAllWork() {
  runner().cancelAll();
  for (auto work = works.begin(); work != works.end();) {
    work->second.request_stop();
    // erase returns the following entry, as an erased iterator can't be advanced.
    work = isCountdown(work->first) ? works.erase(work) : std::next(work);
  }
}

void AppModel::stopAllWork(std::chrono::milliseconds within, std::function<void(bool)> done) {
  cancelAllWork();
  waitForWorks(within, setup_.continuousNow() + within, std::move(done));
}

bool AppModel::afterPlayWorkRuns() const {
  if (isDemo) return false;
  // A shader preparation counts while it has no finishedAt; a finished one may still be held and
  // doesn't count.
  const bool shadersRun = shaderPrep.get() && !shaderPrep.get()->finishedAt;
  return !storeQuitPending.empty() || !shaderQueue.empty() || shadersRun ||
         frameRateSharesPending > 0;
}

void AppModel::waitForWorks(std::chrono::milliseconds left, ContinuousClock::time_point deadline,
                            std::function<void(bool)> done) {
  // Tested before the time is, so work that ended just at the deadline still reports true.
  if (works.empty()) {
    if (done) done(true);
    return;
  }
  // Steps counted and the clock both bound the wait: a timer that fires late ends no later.
  if (left <= std::chrono::milliseconds::zero() || setup_.continuousNow() >= deadline) {
    if (done) done(false);
    return;
  }
  // The last step is cut to what is left: if pollEvery were 50 ms, 120 ms would go as 50, 50 and
  // 20.
  const auto step = std::min(TaskRunner::pollEvery, left);
  // mutable, so that done can be moved on to the next round. The model is held weakly and may go
  // during the wait; done then hears true.
  after(step, [weak = weak_from_this(), left, step, deadline, done = std::move(done)]() mutable {
    if (auto self = weak.lock())
      self->waitForWorks(left - step, deadline, std::move(done));
    else if (done)
      done(true);
  });
}

// A restart would cut off the store's running games or a launch that waits for it, so either
// forbids it. Running ids the library doesn't know can't be tied to a store and are passed over.
bool AppModel::canRestart(Store store) const {
  for (const std::string& gameID : running->games) {
    const Game* game = library->game(GameID{gameID});
    if (game && game->store == store) return false;
  }
  return !launchWaiting(store);
}

void AppModel::restartStore(Store store) {
  if (isDemo) return;
  if (!canRestart(store)) {
    Log::info("model", "store.restart-waits", {{"store", std::string(rawValue(store))}});
    return;
  }
  ActionTargets& to = targets();
  // With neither a client nor a session there is nothing to close, and opening is the whole
  // restart.
  if (!running->clients.contains(store) && !to.storeSessionRuns(store)) {
    to.openStore(store);
    return;
  }
  const auto key = to.closeStore(store);
  if (!key) {
    to.openStore(store);
    return;
  }
  // Opened after the closing work, not beside it; if the model is gone by then, nothing is opened.
  runner().afterWork(key, [weak = weak_from_this(), store] {
    if (auto model = weak.lock()) model->targets().openStore(store);
  });
}

Issue AppModel::restoredFilesIssue(const std::vector<std::filesystem::path>& paths) const {
  // The namespace is spelled out because the member's own name hides the free function.
  return ombrel::restoredFilesIssue(*ports().issues, paths);
}

// Builds one issue for all lost files the catalogue can describe; other files are skipped, and if
// none is left there is no issue.
std::optional<Issue> AppModel::lostFilesIssue(
    const std::vector<JSONStoreState::LostFile>& files) const {
  IssueContext context;
  for (const auto& file : files) {
    const std::string name = file.path.filename().string();
    if (!isOwnDataFile(name)) continue;
    context.lostFiles.push_back(name);
    // The set-aside copy lies beside the file it was taken of.
    if (file.copy) context.lostCopies[name] = (file.path.parent_path() / *file.copy).string();
  }
  if (context.lostFiles.empty()) return std::nullopt;
  Issue issue = ports().issues->issue(IssueCode::restoredFromBackup, std::nullopt, context);
  // The code is that of a restored file, so "-lost" in the id marks this card as one about lost
  // files.
  issue.id = std::string(rawValue(issue.code)) + "-lost@" + issue.scope.key();
  return issue;
}

void AppModel::announceStoreRecoveries() {
  if (isDemo) return;
  JSONStoreState& state = *JSONStoreState::shared();
  if (auto restored = state.newlyRestored()) {
    const Issue issue = restoredFilesIssue(*restored);
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
  }
  if (auto lost = state.newlyLost()) {
    if (auto issue = lostFilesIssue(*lost))
      tasks.modify([&](TaskCenter& center) { center.post(*issue); });
  }
  announceFailedSaves();
}

// Brings the save-failure cards in line with the stores: a failure without a card gets one with a
// retry, and a choice without a failure has its card cleared.
void AppModel::announceFailedSaves() {
  if (isDemo) return;
  const auto shown = [&](SavedChoice choice) {
    const std::string id = issueID(choice);
    return std::any_of(tasks->issues.begin(), tasks->issues.end(),
                       [&](const Issue& issue) { return issue.id == id; });
  };
  const auto announce = [&](SavedChoice choice, const std::exception_ptr& failure,
                            std::function<void()> retry) {
    if (!failure) {
      clearSaveFailure(choice);
      return;
    }
    // Posted once per failure; a retry that fails again brings it back.
    if (shown(choice)) return;
    const Issue issue = saveFailureIssue(choice, failure, Paths::dataRoot());
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
    // Kept under the card's id, where fixIssue takes it out. fixIssue also clears the card before
    // the retry runs, so a new failure passes the shown test and is posted again.
    runner().retries[issue.id] = std::move(retry);
  };
  std::shared_ptr<LibraryStore> store = LibraryStore::shared();
  announce(SavedChoice::library, store->saveFailure(), [weak = weak_from_this(), store] {
    auto self = weak.lock();
    if (!self) return;
    // The write blocks on the disk; the next poll tells how it went.
    self->spawn([store](std::stop_token) {
      // An exception ends here and doesn't leave the worker; the outcome is read from saveFailure
      // at a later call.
      try {
        store->flush();
      } catch (const std::exception&) {
      }
    });
  });
  std::shared_ptr<LibraryCollections> collections = LibraryCollections::shared();
  announce(SavedChoice::collections, collections->saveFailure(),
           [weak = weak_from_this(), collections] {
             if (!weak.lock()) return;
             // Called right here, not on a spawned worker, and the result is announced straight
             // after. The model is looked up again then and not held during the save.
             collections->saveAgain();
             if (auto self = weak.lock()) self->announceFailedSaves();
           });
  if (std::shared_ptr<UIPreferences> preferences = setup_.ports.uiPreferences) {
    announce(SavedChoice::preferences, preferences->store().saveFailure(),
             [weak = weak_from_this(), preferences] {
               // The save needs only the preferences, which the closure holds; a model that is
               // gone just means no card to update.
               preferences->store().saveAgain();
               if (auto self = weak.lock()) self->announceFailedSaves();
             });
  }
}

// The one gate for the update actions below: in a demo, or with no update controller, they do
// nothing.
void AppModel::askUpdates(const std::function<void(UpdateController&)>& operation) {
  if (isDemo || !updates) return;
  operation(*updates);
}
void AppModel::installUpdate() {
  askUpdates([](UpdateController& controller) { controller.installUpdate(); });
}
void AppModel::remindLaterAboutUpdate() {
  askUpdates([](UpdateController& controller) { controller.remindLater(); });
}
void AppModel::skipUpdate() {
  askUpdates([](UpdateController& controller) { controller.skipUpdate(); });
}
void AppModel::checkForUpdates() {
  askUpdates([](UpdateController& controller) { controller.checkForUpdates(); });
}

}  // namespace ombrel
